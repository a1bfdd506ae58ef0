// Crash-safe file replacement.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/file_replace.h"
#include "test_support.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fs = std::filesystem;

namespace {

TEST(FileReplacement, CommitReplacesAbandonKeeps) {
    vela::test::TempDir dir;
    std::string target = (dir / "target.bin").string();
    vela::test::WriteFileText(target, "old content");

    FileReplacement a, b;
    ASSERT_TRUE(a.Begin(target.c_str()));
    ASSERT_TRUE(b.Begin(target.c_str()));
    EXPECT_NE(a.TemporaryPath(), b.TemporaryPath()) << "every temporary gets a name of its own";
    EXPECT_EQ(fs::path(a.TemporaryPath()).parent_path(), dir.path()) << "beside the target";
    EXPECT_EQ(vela::test::FolderNames(dir.path()).size(), 3u);

    std::fputs("new content", a.File());
    std::fputs("abandoned", b.File());
    b.Abandon();
    EXPECT_EQ(vela::test::ReadFileText(target), "old content") << "nothing changes before Commit";
    ASSERT_TRUE(a.Commit());
    EXPECT_EQ(vela::test::ReadFileText(target), "new content");
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"target.bin"});

    {
        FileReplacement dropped;  // going away uncommitted removes the temporary
        ASSERT_TRUE(dropped.Begin(target.c_str()));
        std::fputs("lost", dropped.File());
    }
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"target.bin"});
    EXPECT_EQ(vela::test::ReadFileText(target), "new content");
}

TEST(FileReplacement, FailuresLeaveNothingBehind) {
    vela::test::TempDir dir;
    FileReplacement missingFolder;
    EXPECT_FALSE(missingFolder.Begin((dir / "no such folder" / "x").string().c_str()));
    EXPECT_FALSE(missingFolder.Commit());

    // A target that is a folder cannot be replaced by a file.
    fs::create_directory(dir / "folder");
    FileReplacement onFolder;
    ASSERT_TRUE(onFolder.Begin((dir / "folder").string().c_str()));
    std::fputs("x", onFolder.File());
    EXPECT_FALSE(onFolder.Commit());
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_EQ(vela::test::FolderNames(dir.path()), std::vector<std::string>{"folder"});
}

#ifndef _WIN32
TEST(FileReplacement, KeepsThePermissionBits) {
    vela::test::TempDir dir;
    std::string target = (dir / "setup.exe").string();
    vela::test::WriteFileText(target, "x");
    ASSERT_EQ(chmod(target.c_str(), 0750), 0);
    FileReplacement r;
    ASSERT_TRUE(r.Begin(target.c_str()));
    ASSERT_TRUE(r.Commit());
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0750u);
}
#endif

}  // namespace
