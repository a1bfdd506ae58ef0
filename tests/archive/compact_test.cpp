// Compaction builds the new file beside the archive and keeps the archive as it
// was when anything goes wrong.
#include <gtest/gtest.h>

#include <filesystem>

#include "archive/package_writer.h"
#include "archive_test_util.h"
#include "test_support.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#endif

using namespace archive_test;

namespace {

#ifndef _WIN32
// The disk fills while the compacted copy is written: the archive stays as it was.
TEST(ArchiveCompaction, OnAFullDiskKeepsTheArchive) {
    vela::test::TempDir dir;
    std::string path = (dir / "full.pak").string();
    {
        TPackageWriter archive(path.c_str(), true);
        for (int i = 0; i < 4; i++)
            Add(archive, "e" + std::to_string(i), RandomContent(100000, i));
        Add(archive, "e0", RandomContent(1000, 9));  // leaves a dead body behind
    }
    Bytes before = vela::test::ReadFileBytes(path);

    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 150000;  // the copy needs about 300 KB
    auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool failed;
    {
        TPackageWriter archive(path.c_str(), true);
        archive.Compact();
        failed = archive.Failed();
        setrlimit(RLIMIT_FSIZE, &saved);
        // The instance still works on the untouched file.
        EXPECT_EQ(Read(archive, "e3").content, RandomContent(100000, 3));
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(failed);
    EXPECT_EQ(vela::test::ReadFileBytes(path), before);
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"full.pak"});
}
#endif

TEST(ArchiveCompaction, RefusesBodiesOutsideTheDataArea) {
    Bytes data = ToBytes("0123456789");
    Record good = RawRecord("good", 0, ToBytes("01234"));
    Record bad = RawRecord("bad", 5, ToBytes("56789"));
    bad.storedLength = 500;
    Bytes file = Version5Archive(data, {good, bad});
    vela::test::TempDir dir;
    std::string path = (dir / "bad.pak").string();
    vela::test::WriteFileBytes(path, file.data(), file.size());
    {
        TPackageWriter archive(path.c_str(), true);
        ASSERT_FALSE(archive.Failed());
        archive.Compact();
        EXPECT_TRUE(archive.Failed());
    }
    EXPECT_EQ(vela::test::ReadFileBytes(path), file);
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"bad.pak"});
}

}  // namespace
