// TPackageArchive: writing and reading back, directory order, every directory
// form, host prefixes, replacement and compaction, disk-file fallback.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>

#include "archive/body_overlap.h"
#include "archive/package_archive.h"
#include "archive/package_writer.h"
#include "archive_test_util.h"
#include "compress/lz.h"
#include "test_support.h"

using namespace archive_test;
namespace fs = std::filesystem;

namespace {

std::string PathText(const fs::path& path) {
    return path.string();
}

// Reads the trailer from the file's last kTrailerSize bytes, so it suits only files that end with
// the archive.
archive_format::Trailer TrailerOf(const Bytes& file) {
    return archive_format::ParseTrailer(file.data() + file.size() - archive_format::kTrailerSize);
}

// Counts every entry in the folder; tests use it to show that compaction left no temporary file
// beside the archive.
size_t FileCount(const fs::path& folder) {
    return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Counter bumped by CountProgress; ProgressAndMemo zeroes it before the read it measures.
int progressCalls = 0;
void CountProgress() {
    progressCalls++;
}

TEST(PackageArchive, EmptyArchiveHasTheDescribedBytes) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "empty.pak");
    {
        TPackageWriter archive(path.c_str(), true);
        ASSERT_FALSE(archive.Failed()) << archive.FailureText();
        // A new file has no host prefix, so the archive starts at 0 and no body has been written
        // yet.
        EXPECT_EQ(archive.Base(), 0);
        EXPECT_EQ(archive.DataEnd(), 0);
        // Compact on an archive with no entries still writes a full directory and trailer, which
        // the expected bytes below spell out.
        archive.Compact();
        EXPECT_FALSE(archive.Failed()) << archive.FailureText();
    }
    // Expected directory: magic, list length 0, count 0, then the block-sort stream of an empty
    // list, whose length then feeds the trailer.
    Bytes stream = BlockSortCompressed({});
    Bytes expected = ToBytes("ix50");
    PutU32(expected, 0);
    PutU32(expected, 0);
    expected.insert(expected.end(), stream.begin(), stream.end());
    uint32_t directoryLength = static_cast<uint32_t>(expected.size());
    PutU32(expected, 0x56425273);  // "sRBV"
    PutU32(expected, 0);
    // The third trailer field counts back from the file's end to the directory start: the
    // directory plus the 16-byte trailer, negated.
    PutU32(expected, static_cast<uint32_t>(-static_cast<int32_t>(directoryLength + 16)));
    // Version 5 in the low byte and nothing in bits 16-31, where a code page would go.
    PutU32(expected, 0x305);
    EXPECT_EQ(vela::test::ReadFileBytes(path), expected);

    // Reopened read-only, the file parses back to no entries and no error.
    TPackageArchive again(path.c_str(), false);
    EXPECT_FALSE(again.Failed()) << again.FailureText();
    EXPECT_EQ(again.Count(), 0);
    EXPECT_EQ(again.FirstEntry(), nullptr);
}

// Every combination of options the packager uses: flags, stored length and the
// codec that actually decodes the body in the file.
TEST(PackageArchive, OptionsGiveFlagsAndCodecs) {
    struct Case {
        uint32_t options;
        uint32_t flags;
    } cases[] = {
        {0, 0},
        {AddMark, EntryMarked},
        {AddCompress, EntryCompressed},
        {AddCompress | AddMark, 3},
        {AddCompress | AddBlockSort, EntryCompressed | EntryBlockSorted},
        {AddCompress | AddBlockSort | AddMark, 7},
        {AddBlockSort, EntryBlockSorted},  // without AddCompress the body stays raw
    };
    vela::test::TempDir dir;
    std::string path = PathText(dir / "flags.pak");
    // 50000 bytes of repeated words compress well, so every compressed case must come out shorter
    // than the content.
    Bytes content = TextContent(50000);
    {
        TPackageWriter archive(path.c_str(), true);
        for (const Case& c : cases) {
            TArchiveEntry* e = Add(archive, "entry" + std::to_string(c.options), content, c.options);
            ASSERT_NE(e, nullptr) << archive.FailureText();
            EXPECT_EQ(e->flags, c.flags) << c.options;
            EXPECT_EQ(e->length, content.size());
            EXPECT_EQ(e->checksum, archiveCrc(content.data(), content.size()));
            // Options without AddCompress store the body raw whatever else they ask for, so stored
            // length equals length.
            if ((c.options & AddCompress) == 0)
                EXPECT_EQ(e->storedLength, e->length) << c.options;
            else
                EXPECT_LT(e->storedLength, e->length) << c.options;
        }
    }
    Bytes file = vela::test::ReadFileBytes(path);
    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    // Bodies start at offset 0 relative to the archive base and follow each other, so each offset
    // is the sum of the stored lengths before it.
    uint32_t expectedOffset = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        std::string name = "entry" + std::to_string(c.options);
        TArchiveEntry* e = archive.FindEntry(name);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->flags, c.flags);
        EXPECT_EQ(e->offset, expectedOffset) << "bodies follow each other in the order added";
        expectedOffset += e->storedLength;
        ReadResult r = Read(archive, name);
        EXPECT_FALSE(archive.Failed()) << archive.FailureText();
        EXPECT_TRUE(r.found && r.terminated);
        EXPECT_EQ(r.content, content);
        // The body in the file is decoded by the codec the flags name.
        MemoryInput body(file.data() + e->offset, e->storedLength);
        Bytes decoded(content.size());
        // Only EntryCompressed decides whether the body is encoded; the AddBlockSort-only case
        // carries EntryBlockSorted yet is compared byte for byte as raw content.
        if ((c.flags & EntryCompressed) == 0) {
            EXPECT_TRUE(std::equal(content.begin(), content.end(), file.begin() + e->offset));
        } else {
            // EntryBlockSorted picks the block-sort decoder; any other compressed body goes
            // through LZ.
            size_t n = (c.flags & EntryBlockSorted) != 0
                           ? blockSortDecompress(body, decoded.data(), decoded.size(), nullptr)
                           : lzDecompress(body, decoded.data(), decoded.size(), nullptr);
            EXPECT_EQ(n, content.size());
            EXPECT_EQ(decoded, content);
        }
    }
    // The directory starts right after the last body, at the sum of all stored lengths.
    EXPECT_EQ(TrailerOf(file).directoryOffset, expectedOffset) << "the directory follows the last body";
}

TEST(PackageArchive, NamesAreOrderedByUnsignedBytes) {
    const std::vector<std::string> added = {"readme.txt", "Readme.txt", "b", "B", "a", "ab", "",
                                            "\xC0\xE1\xE2",  // Cyrillic in code page 1251: above 0x7F
                                            "A b (x)", "a\x7F", "a\x80", "~"};
    // Order is by unsigned byte value: the empty name first, uppercase before lowercase, "ab"
    // before "a\x7F" since 0x62 < 0x7F, 0x7F before 0x80, and '~' (0x7E) before the 0xC0 name; a
    // signed char compare would put bytes above 0x7F first.
    std::vector<std::string> expected = {"", "A b (x)", "B", "Readme.txt", "a", "ab", "a\x7F",
                                         "a\x80", "b", "readme.txt", "~", "\xC0\xE1\xE2"};
    vela::test::TempDir dir;
    std::string path = PathText(dir / "names.pak");
    {
        TPackageWriter archive(path.c_str(), true);
        for (const std::string& name : added)
            ASSERT_NE(Add(archive, name, ToBytes("content of " + name)), nullptr);
        // The writer's in-memory directory is sorted before anything is written, and reopening
        // yields the same order.
        EXPECT_EQ(ListNames(archive), expected);
    }
    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed());
    EXPECT_EQ(ListNames(archive), expected);
    for (const std::string& name : added)
        EXPECT_EQ(Read(archive, name).content, ToBytes("content of " + name)) << name;
    EXPECT_EQ(archive.FindEntry("README.TXT"), nullptr) << "lookup is case-sensitive";
    // Lookup matches whole names only: a prefix or a trailing space finds nothing.
    EXPECT_EQ(archive.FindEntry("readme.tx"), nullptr);
    EXPECT_EQ(archive.FindEntry("readme.txt "), nullptr);
}

TEST(PackageArchive, IterationStartsOnlyWithFirstEntry) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "iter.pak");
    {
        TPackageWriter archive(path.c_str(), true);
        Add(archive, "one", ToBytes("1"));
        Add(archive, "two", ToBytes("2"));
    }
    TPackageArchive archive(path.c_str(), false);
    EXPECT_EQ(archive.NextEntry(), nullptr) << "the cursor starts at the end";
    ASSERT_NE(archive.FirstEntry(), nullptr);
    // Removing the entry under the cursor moves the cursor on.
    archive.RemoveEntry("two");
    // With two removed nothing follows one, so NextEntry ends rather than returning the removed
    // record.
    EXPECT_EQ(archive.NextEntry(), nullptr);
    // Removal works on the in-memory directory even though this archive was opened read-only.
    EXPECT_EQ(archive.Count(), 1);
}

TEST(PackageArchive, ZeroLengthRawEntry) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "zero.pak");
    {
        TPackageWriter archive(path.c_str(), true);
        TArchiveEntry* e = Add(archive, "nothing", {});
        ASSERT_NE(e, nullptr);
        // No bytes are stored, and the checksum of empty content is 0, as in the stated checksum
        // values.
        EXPECT_EQ(e->storedLength, 0u);
        EXPECT_EQ(e->checksum, 0u);
    }
    TPackageArchive archive(path.c_str(), false);
    // size starts at 99 so the test sees ReadEntry overwrite it with 0.
    uint32_t size = 99;
    std::unique_ptr<uint8_t[]> buffer = archive.ReadEntry("nothing", true, &size);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(size, 0u);
    // Even an empty entry comes back as a buffer holding just the terminating zero.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_FALSE(archive.Failed());
}

TEST(PackageArchive, HostPrefixBeforeAndAfterCompact) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "setup.exe");
    Bytes prefix = RandomContent(30000, 99);
    // The first two bytes make the random prefix start like an executable; the writer still treats
    // the whole existing file as host bytes.
    prefix[0] = 'M';
    prefix[1] = 'Z';
    vela::test::WriteFileBytes(path, prefix.data(), prefix.size());
    Bytes first = TextContent(20000, 1), second = TextContent(7000, 2), replaced = RandomContent(3000, 3);
    {
        TPackageWriter archive(path.c_str(), true);
        ASSERT_FALSE(archive.Failed());
        // Opening an existing file that holds no archive makes its full length the base, and the
        // data area starts empty there.
        EXPECT_EQ(archive.Base(), static_cast<int64_t>(prefix.size()));
        EXPECT_EQ(archive.DataEnd(), static_cast<int64_t>(prefix.size()));
        EXPECT_EQ(archive.Count(), 0);
        ASSERT_NE(Add(archive, "first", first), nullptr);
        // Flush writes the directory and trailer now, while the writer stays open.
        archive.Flush();
    }
    // The file is the executable, the body, the directory and the trailer.
    Bytes file = vela::test::ReadFileBytes(path);
    ASSERT_GT(file.size(), prefix.size() + first.size() + 16);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin()));
    EXPECT_TRUE(std::equal(first.begin(), first.end(), file.begin() + prefix.size()));
    // Trailer offsets are relative to the base, so the directory sits at first.size(), not past
    // the prefix.
    EXPECT_EQ(TrailerOf(file).directoryOffset, first.size());
    EXPECT_EQ(std::string(file.begin() + prefix.size() + first.size(), file.begin() + prefix.size() + first.size() + 4),
              "ix50");

    TArchiveEntry* firstRecord = nullptr;
    {
        TPackageWriter archive(path.c_str(), true);
        ASSERT_FALSE(archive.Failed()) << archive.FailureText();
        // On reopening, the archive is found after the prefix and the base is the same.
        EXPECT_EQ(archive.Base(), static_cast<int64_t>(prefix.size()));
        firstRecord = archive.FindEntry("first");
        ASSERT_NE(firstRecord, nullptr);
        ASSERT_NE(Add(archive, "second", second, AddCompress | AddBlockSort), nullptr);
        // Replacing keeps the record where it is and leaves the old body dead.
        EXPECT_EQ(Add(archive, "first", replaced, AddCompress), firstRecord);
        EXPECT_EQ(firstRecord->length, replaced.size());
        archive.Flush();
        Bytes withDead = vela::test::ReadFileBytes(path);
        // live is what compaction will keep; the replaced raw body of first still takes
        // first.size() bytes ahead of them.
        uint32_t live = archive.FindEntry("first")->storedLength + archive.FindEntry("second")->storedLength;
        EXPECT_EQ(TrailerOf(withDead).directoryOffset, live + first.size()) << "the dead body is still there";

        // Compaction rewrites the live bodies and the directory after the unchanged prefix, and
        // the same instance keeps working on the result.
        archive.Compact();
        ASSERT_FALSE(archive.Failed()) << archive.FailureText();
        EXPECT_EQ(archive.Base(), static_cast<int64_t>(prefix.size()));
        // DataEnd is an absolute position: the prefix length plus the live bodies.
        EXPECT_EQ(archive.DataEnd(), static_cast<int64_t>(prefix.size() + live));
        // Still usable after compaction: read, add and flush again.
        EXPECT_EQ(Read(archive, "second").content, second);
        // third exists only in memory here; the destructor's flush writes it, which the reopen
        // below relies on.
        ASSERT_NE(Add(archive, "third", ToBytes("3")), nullptr);
    }
    file = vela::test::ReadFileBytes(path);
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), file.begin())) << "the host prefix is untouched";
    EXPECT_EQ(FileCount(dir.path()), 1u) << "no temporary file is left behind";

    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    EXPECT_EQ(archive.Base(), static_cast<int64_t>(prefix.size()));
    EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(Read(archive, "first").content, replaced);
    EXPECT_EQ(Read(archive, "second").content, second);
    EXPECT_EQ(Read(archive, "third").content, ToBytes("3"));
    EXPECT_FALSE(archive.Failed());
    // Compaction laid out the live bodies in directory order.
    EXPECT_EQ(archive.FindEntry("first")->offset, 0u);
    EXPECT_EQ(archive.FindEntry("second")->offset, archive.FindEntry("first")->storedLength);
}

TEST(PackageArchive, CompactDropsDeadBodies) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "dead.pak");
    TPackageWriter archive(path.c_str(), true);
    // Three rounds of adding a, b and c leave two dead bodies per name; removing b leaves its last
    // body dead as well.
    for (int round = 0; round < 3; round++)
        for (const char* name : {"a", "b", "c"})
            Add(archive, name, TextContent(1000 + 100 * round, round), AddCompress | AddBlockSort);
    archive.RemoveEntry("b");
    archive.Compact();
    ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    Bytes file = vela::test::ReadFileBytes(path);
    uint32_t sum = archive.FindEntry("a")->storedLength + archive.FindEntry("c")->storedLength;
    // After compaction only the last bodies of a and c remain, so the directory starts at their
    // summed stored lengths.
    EXPECT_EQ(TrailerOf(file).directoryOffset, sum);
    EXPECT_EQ(archive.DataEnd(), static_cast<int64_t>(sum));
    // c's live body is the one from round 2, sized 1000 + 100 * 2.
    EXPECT_EQ(Read(archive, "c").content, TextContent(1200, 2));

    TPackageArchive reopened(path.c_str(), false);
    EXPECT_EQ(ListNames(reopened), (std::vector<std::string>{"a", "c"}));
}

TEST(PackageArchive, RemoveAloneDoesNotReachTheFile) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "rm.pak");
    {
        TPackageWriter archive(path.c_str(), true);
        Add(archive, "keep", ToBytes("k"));
        Add(archive, "drop", ToBytes("d"));
    }
    Bytes before = vela::test::ReadFileBytes(path);
    {
        TPackageWriter archive(path.c_str(), true);
        archive.RemoveEntry("drop");
        archive.RemoveEntry("not there");
        // Removing a name, or one that is not there, does not count as a change, so Flush leaves
        // the file's bytes as they were.
        EXPECT_FALSE(archive.Modified());
        archive.Flush();
        // The removal still holds in memory.
        EXPECT_EQ(archive.Count(), 1);
    }
    EXPECT_EQ(vela::test::ReadFileBytes(path), before);
    {
        // With an addition the next directory written leaves it out.
        TPackageWriter archive(path.c_str(), true);
        // The earlier removal never reached the file, so drop is back and has to be removed again.
        archive.RemoveEntry("drop");
        Add(archive, "new", ToBytes("n"));
        EXPECT_TRUE(archive.Modified());
        // Flush writes a directory without drop and clears Modified.
        archive.Flush();
        EXPECT_FALSE(archive.Modified());
    }
    TPackageArchive archive(path.c_str(), false);
    EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"keep", "new"}));
}

// The texts' code page lives in the trailer: absent from a package written
// without it, kept by every later rewrite (an addition, a removal, compaction).
TEST(PackageArchive, TextCodePageIsRecordedAndKeptByRewrites) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "cp.pak");
    {
        TPackageWriter archive(path.c_str(), true);
        Add(archive, "a", ToBytes("a"));
    }
    // Opening read-only is enough to read the code page from the trailer; 0 means none recorded.
    EXPECT_EQ(TPackageArchive(path.c_str(), false).TextCodePage(), 0);
    // 0x305 has nothing in bits 16-31.
    EXPECT_EQ(TrailerOf(vela::test::ReadFileBytes(path)).formatFlags, 0x305u);
    {
        // Recording it alone is a change that reaches the file.
        TPackageWriter archive(path.c_str(), true);
        // Only the trailer changes, yet Modified is set, so the destructor writes it out.
        archive.SetTextCodePage(65001);
        EXPECT_TRUE(archive.Modified());
    }
    EXPECT_EQ(TPackageArchive(path.c_str(), false).TextCodePage(), 65001);
    {
        TPackageWriter archive(path.c_str(), true);
        // A reopened writer picks up the recorded code page, and the addition's rewrite keeps it.
        EXPECT_EQ(archive.TextCodePage(), 65001);
        Add(archive, "b", TextContent(3000, 1), AddCompress);
    }
    EXPECT_EQ(TPackageArchive(path.c_str(), false).TextCodePage(), 65001);
    {
        TPackageWriter archive(path.c_str(), true);
        archive.RemoveEntry("a");
        archive.Compact();
        ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    }
    TPackageArchive reopened(path.c_str(), false);
    EXPECT_EQ(reopened.TextCodePage(), 65001);
    // Compaction writes a version-5 directory and keeps the code page too.
    EXPECT_EQ(reopened.FormatVersion(), 5);
    EXPECT_EQ(ListNames(reopened), (std::vector<std::string>{"b"}));
}

// Writing is the writer's: a plain archive opened for writing refuses it even in
// a program that links the writer.
TEST(PackageArchive, OnlyTheWriterWrites) {
    vela::test::TempDir dir;
    const std::string path = PathText(dir / "plain.pak");
    // A TPackageArchive opened for writing on a path with no file starts without failure; each
    // write is refused at the call instead.
    TPackageArchive plain(path.c_str(), true);
    ASSERT_FALSE(plain.Failed()) << plain.FailureText();
    MemoryInput input("b", 1);
    EXPECT_EQ(plain.AddEntry(input, "b", AddCompress), nullptr);
    // The failure text points to TPackageWriter as the class that writes.
    EXPECT_NE(std::string(plain.FailureText()).find("TPackageWriter"), std::string::npos);
    plain.Compact();
    EXPECT_TRUE(plain.Failed());
    // The refused addition left no entry behind.
    EXPECT_EQ(plain.Count(), 0);
}

TEST(PackageArchive, DuplicateNamesInALoadedDirectoryKeepTheLaterRecord) {
    Bytes data = ToBytes("firstsecond");
    Record earlier = RawRecord("twice", 0, ToBytes("first"));
    Record later = RawRecord("twice", 5, ToBytes("second"));
    vela::test::TempDir dir;
    std::string path = PathText(dir / "dup.pak");
    // Both records name twice and point at adjacent bodies in the data; the loader keeps only one
    // of them.
    Bytes file = Version5Archive(data, {earlier, later});
    vela::test::WriteFileBytes(path, file.data(), file.size());
    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    EXPECT_EQ(archive.Count(), 1);
    EXPECT_EQ(Read(archive, "twice").content, ToBytes("second"));
    EXPECT_EQ(archive.FindEntry("twice")->timeStamp, 1000u) << "version-5 stamps are kept";
}

// A directory as another packager might list it: out of order, a name repeated
// apart from its first record. Reading sorts it and keeps each name's last record.
TEST(PackageArchive, LoadedDirectoryOutOfOrderIsSortedAndKeepsEachNamesLastRecord) {
    // The escape is a separate literal so the c of clair is not read as another hex digit.
    const std::vector<std::pair<std::string, std::string>> listed = {
        {"kiwi", "k1"}, {"apple", "a1"}, {"fig", "f1"}, {"apple", "a2"}, {"\xE9" "clair", "e1"},
        {"date", "d1"}, {"kiwi", "k2"}, {"banana", "b1"}, {"apple", "a3"}, {"cherry", "c1"}};
    Bytes data;
    std::vector<Record> records;
    // Each body follows the previous one, so each record's offset is the data length so far.
    for (const auto& [name, content] : listed) {
        records.push_back(RawRecord(name, static_cast<uint32_t>(data.size()), ToBytes(content)));
        data.insert(data.end(), content.begin(), content.end());
    }
    vela::test::TempDir dir;
    std::string path = PathText(dir / "unsorted.pak");
    Bytes file = Version5Archive(data, records);
    vela::test::WriteFileBytes(path, file.data(), file.size());
    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    // Sorted by unsigned bytes, the name starting above 0x7F comes last.
    EXPECT_EQ(ListNames(archive),
              (std::vector<std::string>{"apple", "banana", "cherry", "date", "fig", "kiwi", "\xE9" "clair"}));
    // apple is listed three times and kiwi twice, apart from their first records, and the last
    // listing wins; fig and the 0xE9 name appear once each.
    const std::pair<const char*, const char*> kept[] = {{"apple", "a3"}, {"kiwi", "k2"}, {"fig", "f1"},
                                                         {"\xE9" "clair", "e1"}};
    for (const auto& [name, content] : kept)
        EXPECT_EQ(Read(archive, name).content, ToBytes(content)) << name;
}

// Directories of versions 0 to 4 in their three forms, written here byte by byte.
TEST(PackageArchive, OldVersionsAreRead) {
    struct Case {
        OldForm form;
        uint32_t version;
        const char* name;
    } cases[] = {
        {OldForm::Short48, 0, "48-byte records"},
        {OldForm::Long64, 3, "64-byte records"},
        {OldForm::Compressed, 4, "compressed records"},
    };
    Bytes raw = ToBytes("raw body");
    Bytes text = TextContent(5000);
    Bytes packed = BlockSortCompressed(text);
    Bytes data = raw;
    data.insert(data.end(), packed.begin(), packed.end());
    Record rawRecord = RawRecord("Vela.ini", 0, raw);
    // This stamp is not expected back: old directories get the loading time instead.
    rawRecord.timeStamp = 12345;
    Record packedRecord;
    packedRecord.name = std::string(23, 'n');  // the longest name a 48-byte record holds
    packedRecord.offset = static_cast<uint32_t>(raw.size());
    packedRecord.storedLength = static_cast<uint32_t>(packed.size());
    packedRecord.length = static_cast<uint32_t>(text.size());
    packedRecord.checksum = archiveCrc(text.data(), text.size());
    // The packed body is block-sort data, flagged compressed and block-sorted as the writer would
    // flag it.
    packedRecord.flags = EntryCompressed | EntryBlockSorted;

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        vela::test::TempDir dir;
        std::string path = PathText(dir / "old.pak");
        Bytes file = OldArchive(data, {rawRecord, packedRecord}, c.form, c.version);
        vela::test::WriteFileBytes(path, file.data(), file.size());
        // before and after bracket the load, so the loaded stamp must fall between them.
        uint32_t before = static_cast<uint32_t>(std::time(nullptr));
        {
            TPackageArchive archive(path.c_str(), false);
            uint32_t after = static_cast<uint32_t>(std::time(nullptr));
            ASSERT_FALSE(archive.Failed()) << archive.FailureText();
            EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"Vela.ini", packedRecord.name}));
            EXPECT_EQ(Read(archive, "Vela.ini").content, raw);
            EXPECT_EQ(Read(archive, packedRecord.name).content, text);
            EXPECT_FALSE(archive.Failed());
            TArchiveEntry* e = archive.FindEntry("Vela.ini");
            EXPECT_GE(e->timeStamp, before) << "the stamp becomes the loading time";
            EXPECT_LE(e->timeStamp, after);
        }
        // Once an entry is added, the directory written is a version-5 one.
        {
            TPackageWriter archive(path.c_str(), true);
            ASSERT_FALSE(archive.Failed());
            // Adding through the writer rewrites the directory in version-5 form.
            Add(archive, "added", ToBytes("new"), AddCompress);
        }
        Bytes rewritten = vela::test::ReadFileBytes(path);
        // 0x305: version 5 and no code page.
        EXPECT_EQ(TrailerOf(rewritten).formatFlags, 0x305u);
        TPackageArchive archive(path.c_str(), false);
        ASSERT_FALSE(archive.Failed());
        // The two old records plus the added one.
        EXPECT_EQ(archive.Count(), 3);
        EXPECT_EQ(Read(archive, packedRecord.name).content, text);
        EXPECT_EQ(Read(archive, "added").content, ToBytes("new"));
    }
}

TEST(PackageArchive, WithoutADirectoryEverythingActsOnAnEmptyOne) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "plain.txt");
    Bytes text = ToBytes("not an archive, just some text that is longer than a trailer");
    vela::test::WriteFileBytes(path, text.data(), text.size());
    // A file without a trailer and a missing path behave alike: failure, no entries, and calls
    // that act on nothing.
    for (const std::string& target : {path, PathText(dir / "missing.pak")}) {
        SCOPED_TRACE(target);
        TPackageArchive archive(target.c_str(), false);
        EXPECT_TRUE(archive.Failed());
        EXPECT_EQ(archive.Count(), 0);
        EXPECT_EQ(archive.FirstEntry(), nullptr);
        EXPECT_EQ(archive.NextEntry(), nullptr);
        EXPECT_EQ(archive.FindEntry("x"), nullptr);
        archive.RemoveEntry("x");
        EXPECT_EQ(Add(archive, "x", ToBytes("x")), nullptr) << "a read-only archive is never written";
        // Compact on a failed read-only archive fails as well and changes nothing on disk.
        archive.Compact();
        EXPECT_TRUE(archive.Failed());
    }
    EXPECT_EQ(vela::test::ReadFileBytes(path), text);
    // Opening read-only never creates the file.
    EXPECT_FALSE(fs::exists(dir / "missing.pak"));
}

TEST(PackageArchive, NamesNotInTheArchiveAreReadFromDisk) {
    vela::test::TempDir dir;
    std::string diskFile = PathText(dir / "on disk.txt");
    vela::test::WriteFileBytes(diskFile, "disk content", 12);
    std::string archivePath = PathText(dir / "a.pak");
    {
        TPackageWriter archive(archivePath.c_str(), true);
        Add(archive, "inside", ToBytes("archive content"));
    }
    std::string plainPath = PathText(dir / "plain");
    vela::test::WriteFileBytes(plainPath, "no trailer here, nothing else", 29);

    // A valid archive and a file with no archive both fall back to disk for names they do not
    // hold.
    for (const std::string& package : {archivePath, plainPath}) {
        SCOPED_TRACE(package);
        TPackageArchive archive(package.c_str(), false);
        bool failedBefore = archive.Failed();
        // The name is a full path on disk; neither package has an entry of that name.
        ReadResult r = Read(archive, diskFile);
        EXPECT_TRUE(r.found && r.terminated);
        EXPECT_EQ(r.content, ToBytes("disk content"));
        EXPECT_EQ(archive.Failed(), failedBefore) << "the disk path leaves the flag alone";
        EXPECT_FALSE(Read(archive, PathText(dir / "nowhere")).found);
        // A 13-byte name with a NUL inside finds nothing.
        EXPECT_FALSE(Read(archive, std::string("on disk.txt\0x", 13)).found);
    }
}

TEST(PackageArchive, NameLengthLimit) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "long.pak");
    // 32767 bytes is the longest name accepted; one byte more is refused, and the failure text
    // names 32768.
    std::string longest(32767, 'L');
    {
        TPackageWriter archive(path.c_str(), true);
        ASSERT_NE(Add(archive, longest, ToBytes("fits")), nullptr);
        EXPECT_EQ(Add(archive, std::string(32768, 'M'), ToBytes("too long")), nullptr);
        EXPECT_TRUE(archive.Failed());
        EXPECT_NE(std::string(archive.FailureText()).find("32768"), std::string::npos) << archive.FailureText();
        // A name past 65535 bytes, too long even for the two-byte field, is refused as well.
        EXPECT_EQ(Add(archive, std::string(70000, 'N'), ToBytes("far too long")), nullptr);
        // Refused additions leave no record behind.
        EXPECT_EQ(archive.Count(), 1);
    }
    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    EXPECT_EQ(ListNames(archive), std::vector<std::string>{longest});
    EXPECT_EQ(Read(archive, longest).content, ToBytes("fits"));
}

// A directory larger than readers accept is never written: the writer says so.
// (The bodies added have already overwritten the old directory: the tool edits
// a copy beside the package, which it drops after such a failure.)
TEST(PackageArchive, DirectoryBeyondWhatReadersAcceptIsRefused) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "huge.pak");
    {
        TPackageWriter archive(path.c_str(), true);
        ASSERT_NE(Add(archive, "first", ToBytes("before")), nullptr);
        archive.Flush();
        ASSERT_FALSE(archive.Failed()) << archive.FailureText();
        // 2,050 records with 32,767-byte names: 67.2 MB of record list.
        for (int i = 0; i < 2050; i++) {
            // Each record is 2 + 32767 + 24 = 32793 bytes; 2050 of them make 67,225,650 bytes,
            // above 64 MiB (67,108,864).
            std::string name(32767, 'n');
            // 1000 + i has four digits for every i below 2050, so the first four bytes make each
            // name distinct.
            name.replace(0, 4, std::to_string(1000 + i));
            ASSERT_NE(Add(archive, name, ToBytes("x")), nullptr) << i;
        }
        // Every addition succeeded; the size limit is checked only when the directory is written.
        archive.Flush();
        EXPECT_TRUE(archive.Failed());
        EXPECT_NE(std::string(archive.FailureText()).find("64 MiB"), std::string::npos) << archive.FailureText();
        // Later flushes (the destructor's too) keep refusing.
        archive.Flush();
        EXPECT_TRUE(archive.Failed());
    }
}

TEST(PackageArchive, OverlappingBodiesAreFoundOnceEach) {
    // Each expected pair is (overlapping body, body it overlaps), by index. In the last case body
    // 3 at 105 lies past body 0's end at 100 but inside body 2's 90 to 110, so it pairs with 2;
    // zero-length bodies overlap nothing.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> bodies;  // offset, stored length
        std::vector<std::pair<size_t, size_t>> overlaps;    // entry, other
    } cases[] = {
        {"back to back", {{0, 10}, {10, 5}, {15, 1}}, {}},
        {"same body twice", {{0, 10}, {0, 10}}, {{1, 0}}},
        {"starts inside", {{20, 5}, {0, 10}, {9, 4}}, {{2, 1}}},
        {"nested in a long body", {{0, 100}, {10, 5}, {50, 5}}, {{1, 0}, {2, 0}}},
        {"empty bodies share nothing", {{0, 10}, {5, 0}, {5, 0}}, {}},
        {"furthest end is kept", {{0, 100}, {10, 5}, {90, 20}, {105, 1}}, {{1, 0}, {2, 0}, {3, 2}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // Records need only offset and stored length for the overlap search; the other fields keep
        // their defaults.
        std::vector<TArchiveEntry> records(test.bodies.size());
        std::vector<const TArchiveEntry*> pointers;
        for (size_t i = 0; i < records.size(); i++) {
            records[i].offset = test.bodies[i].first;
            records[i].storedLength = test.bodies[i].second;
            pointers.push_back(&records[i]);
        }
        std::vector<std::pair<size_t, size_t>> found;
        for (const BodyOverlap& overlap : FindOverlappingBodies(pointers))
            found.emplace_back(overlap.entry, overlap.other);
        // Sorted so the comparison does not depend on the order the pairs come back in.
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, test.overlaps);
    }
}

TEST(PackageArchive, BodyDecodingShortIsZeroFilledAndFailsTheChecksum) {
    // As in existing packages whose setup script counts line breaks twice: the
    // record's length is larger than what the body decodes to.
    Bytes content = ToBytes("[Setup]\nName=Vela\n");
    Bytes body = BlockSortCompressed(content);
    Record r;
    r.name = "Vela.ini";
    r.storedLength = static_cast<uint32_t>(body.size());
    // The record claims two bytes more than the body decodes to.
    r.length = static_cast<uint32_t>(content.size() + 2);
    Bytes counted = content;
    counted.insert(counted.end(), {0, 0});
    r.checksum = archiveCrc(content.data(), content.size());  // made over other bytes
    r.flags = EntryCompressed | EntryBlockSorted;
    vela::test::TempDir dir;
    std::string path = PathText(dir / "short.pak");
    Bytes file = Version5Archive(body, {r});
    vela::test::WriteFileBytes(path, file.data(), file.size());

    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed());
    ReadResult unchecked = Read(archive, "Vela.ini", false);
    EXPECT_FALSE(archive.Failed());
    // The two missing bytes come back as zeros, and without verification nothing fails.
    EXPECT_EQ(unchecked.content, counted);
    EXPECT_TRUE(unchecked.terminated);
    ReadResult checked = Read(archive, "Vela.ini", true);
    // With verification the checksum over the zero-filled buffer disagrees and sets Failed.
    EXPECT_TRUE(archive.Failed());
    EXPECT_EQ(checked.content, counted) << "the buffer is still returned";
}

TEST(PackageArchive, ProgressAndMemo) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "p.pak");
    TPackageWriter archive(path.c_str(), true);
    // 200000 bytes through block sort give the decoder enough work to report progress.
    Add(archive, "big", TextContent(200000), AddCompress | AddBlockSort);
    progressCalls = 0;
    archive.SetProgress(CountProgress);
    EXPECT_EQ(Read(archive, "big").content.size(), 200000u);
    EXPECT_GT(progressCalls, 0);
    archive.SetProgress(nullptr);
    int before = progressCalls;
    // With the callback cleared, the same read reports nothing.
    Read(archive, "big");
    EXPECT_EQ(progressCalls, before);

    archive.SetMemo("memo", 4);
    EXPECT_EQ(archive.Memo(), ToBytes("memo"));
    // A null pointer, a zero length and a negative length each leave the memo as it was.
    archive.SetMemo(nullptr, 3);
    archive.SetMemo("x", 0);
    archive.SetMemo("x", -1);
    EXPECT_EQ(archive.Memo(), ToBytes("memo"));
    EXPECT_EQ(std::string(archive.ClassName()), "TObject");
}

}  // namespace

namespace {

// Content that compressing does not shrink is stored raw in the compressed
// body's place: no dead bytes, and the next body follows right after it.
TEST(PackageArchive, StoreIfLargerKeepsIncompressibleContentRaw) {
    vela::test::TempDir dir;
    std::string path = PathText(dir / "auto.pak");
    Bytes noise = RandomContent(30000);
    Bytes text = TextContent(30000);
    const uint32_t options = AddCompress | AddBlockSort | AddStoreIfLarger;
    {
        TPackageWriter archive(path.c_str(), true);
        TArchiveEntry* raw = Add(archive, "noise", noise, options);
        ASSERT_NE(raw, nullptr) << archive.FailureText();
        // Random bytes do not shrink, so the body is stored raw with no codec flags at all,
        // although compression was asked for.
        EXPECT_EQ(raw->flags, 0u);
        EXPECT_EQ(raw->storedLength, noise.size());
        TArchiveEntry* packed = Add(archive, "text", text, options | AddMark);
        ASSERT_NE(packed, nullptr) << archive.FailureText();
        EXPECT_EQ(packed->flags, EntryCompressed | EntryBlockSorted | EntryMarked);
        // The raw body took the compressed body's place, so the text body starts right at
        // noise.size().
        EXPECT_EQ(packed->offset, noise.size());
        EXPECT_EQ(archive.DataEnd(), static_cast<int64_t>(noise.size() + packed->storedLength));
    }
    TPackageArchive archive(path.c_str(), false);
    ASSERT_FALSE(archive.Failed()) << archive.FailureText();
    EXPECT_EQ(Read(archive, "noise").content, noise);
    EXPECT_EQ(Read(archive, "text").content, text);
    EXPECT_FALSE(archive.Failed()) << archive.FailureText();
}

}  // namespace

namespace {

// A signed installer: an executable, the archive, zero padding to a multiple of 8,
// and the certificate table that the PE header's security directory points to.
// The archive is found before the table whatever the padding and the PE form.
Bytes SignedExecutable(const Bytes& archive, bool pe32Plus, size_t padding, const Bytes& table) {
    // The archive starts at 0x200, and the certificate table follows it and the padding.
    const size_t header = 0x200, tableOffset = header + archive.size() + padding;
    Bytes file(tableOffset + table.size(), 0);
    file[0] = 'M';
    file[1] = 'Z';
    // Offset 0x3C holds the PE header's position, here 0x80.
    archive_format::StoreU32(&file[0x3C], 0x80);
    file[0x80] = 'P';
    file[0x81] = 'E';
    // The optional header follows the 4-byte signature and the 20-byte file header.
    uint8_t* optional = &file[0x80 + 24];
    optional[0] = 0x0B;
    // Optional-header magic 0x10B for PE32, 0x20B for PE32+.
    optional[1] = pe32Plus ? 0x02 : 0x01;
    // Data directories start 96 bytes (PE32) or 112 bytes (PE32+) into the optional header; the
    // security directory is the fifth of the 8-byte entries, hence +32.
    uint8_t* security = optional + (pe32Plus ? 112 : 96) + 32;
    archive_format::StoreU32(security, static_cast<uint32_t>(tableOffset));
    // The security directory holds the table's file offset and its size.
    archive_format::StoreU32(security + 4, static_cast<uint32_t>(table.size()));
    std::copy(archive.begin(), archive.end(), file.begin() + header);
    std::copy(table.begin(), table.end(), file.begin() + static_cast<long>(tableOffset));
    return file;
}

TEST(PackageArchive, SignedInstallersAreReadBeforeTheirCertificateTable) {
    vela::test::TempDir dir;
    std::string bare = PathText(dir / "bare.pak");
    {
        TPackageWriter archive(bare.c_str(), true);
        Add(archive, "Vela.ini", ToBytes("[General]\r\n"), AddCompress | AddBlockSort);
        Add(archive, "logo.bmp", TextContent(3000));
    }
    Bytes archiveBytes = vela::test::ReadFileBytes(bare);
    // The table's content does not matter; it ends in bytes that look like nothing.
    Bytes table(1500, 0x5A);

    for (bool pe32Plus : {false, true}) {
        for (size_t padding = 0; padding < 8; padding++) {
            SCOPED_TRACE(testing::Message() << (pe32Plus ? "PE32+" : "PE32") << ", padding " << padding);
            std::string path = PathText(dir / "signed.exe");
            Bytes file = SignedExecutable(archiveBytes, pe32Plus, padding, table);
            vela::test::WriteFileBytes(path, file.data(), file.size());
            TPackageArchive archive(path.c_str(), false);
            ASSERT_FALSE(archive.Failed()) << archive.FailureText();
            EXPECT_EQ(ListNames(archive), (std::vector<std::string>{"Vela.ini", "logo.bmp"}));
            EXPECT_EQ(Read(archive, "logo.bmp").content, TextContent(3000));
            EXPECT_FALSE(archive.Failed());
            // The base is where the archive was copied in, after the header area.
            EXPECT_EQ(archive.Base(), 0x200);
        }
    }

    // A security directory that points at something other than a table behind an
    // archive, or padding that is not zeros, finds no archive.
    struct Broken {
        const char* what;
        size_t padding;
        uint8_t paddingByte;
    } broken[] = {{"nonzero padding", 3, 0xFF}, {"padding of 8", 8, 0}};
    // Zero padding of 0 to 7 bytes is found above; 8 zero bytes, or padding that is not zero, is
    // not.
    for (const Broken& b : broken) {
        SCOPED_TRACE(b.what);
        Bytes file = SignedExecutable(archiveBytes, false, b.padding, table);
        // Overwrites the padding bytes between the archive and the table.
        std::fill_n(file.begin() + 0x200 + static_cast<long>(archiveBytes.size()), b.padding, b.paddingByte);
        std::string path = PathText(dir / "broken.exe");
        vela::test::WriteFileBytes(path, file.data(), file.size());
        TPackageArchive archive(path.c_str(), false);
        EXPECT_TRUE(archive.Failed());
    }
}

}  // namespace
