// The package archive as the installation's source: only entries of the package
// count, each is written in pieces as it is decoded, and a content that is
// damaged in any way leaves no installed file and the earlier file whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "archive/package_archive.h"
#include "archive/package_writer.h"
#include "foundation/byte_stream.h"
#include "foundation/fatal_report_exception.h"
#include "install/package_source.h"
#include "install_test_support.h"
#include "platform/staging/staging_platform.h"
#include "test_support.h"

namespace vela::test {
namespace {

namespace fs = std::filesystem;

struct PackageEntry {
    std::string name;
    std::string content;
    uint32_t options;
};

// A package of the given entries.
void WritePackage(const fs::path& path, const std::vector<PackageEntry>& entries) {
    TPackageWriter archive(path.string().c_str(), true);
    ASSERT_FALSE(archive.Failed());
    for (const PackageEntry& entry : entries) {
        MemoryInput input(entry.content.data(), entry.content.size());
        ASSERT_NE(archive.AddEntry(input, entry.name, entry.options), nullptr) << entry.name;
    }
    archive.Flush();
    ASSERT_FALSE(archive.Failed());
}

const std::string kScript =
    "[General]\nProduct name=P\nRegistry key=Software\\P\nDefault folder=C:\\P\nNumber of files=2\n"
    "[0]\nName=a.exe\nCreate name=a.exe\nCan uninstall=1\n[1]\nName=u.exe\nCreate name=u.exe\nCan uninstall=1\n";

// Text-like content of some 300 KB: several pieces of every decoder's output.
std::string LargeContent() {
    std::string text;
    for (int line = 0; text.size() < 300000; line++)
        text += "line " + std::to_string(line) + ": the quick brown fox " + std::to_string(line * 7919 % 1000) + "\n";
    return text;
}

TEST(PackageInstallSource, ReadsCheckedEntriesOnly) {
    TempDir temp;
    const fs::path package = temp / "p.pkg";
    WritePackage(package, {{"Vela.ini", kScript, 0}, {"a.exe", "AAAAAAAAAAAAAAAAAAAAAAAA", 0}, {"u.exe", "UUUUUUUU", 0}});

    // Damage one byte of a.exe's stored body.
    std::vector<uint8_t> bytes = ReadFileBytes(package);
    const std::string body = "AAAAAAAAAAAAAAAAAAAAAAAA";
    auto at = std::search(bytes.begin(), bytes.end(), body.begin(), body.end());
    ASSERT_NE(at, bytes.end());
    at[5] = 'B';
    WriteFileBytes(package, bytes.data(), bytes.size());
    // A file of a missing entry's name in the current folder is not taken instead.
    const fs::path previous = fs::current_path();
    fs::current_path(temp.path());
    WriteFileText(temp / "missing.exe", "from the disk");

    TPackageArchive archive(package.string().c_str(), false);
    ASSERT_FALSE(archive.Failed());
    PackageInstallSource source(archive);
    std::string why;
    MemoryOutput u;
    ASSERT_TRUE(source.ReadTo("u.exe", u, why)) << why;
    EXPECT_EQ(std::string(u.Bytes().begin(), u.Bytes().end()), "UUUUUUUU");
    MemoryOutput a;
    EXPECT_FALSE(source.ReadTo("a.exe", a, why));
    EXPECT_NE(why.find("checksum"), std::string::npos) << why;
    MemoryOutput missing;
    EXPECT_FALSE(source.ReadTo("missing.exe", missing, why));
    EXPECT_NE(why.find("no such entry"), std::string::npos) << why;
    EXPECT_TRUE(missing.Bytes().empty());

    // Installed, the damaged file is a failure and is not written.
    StagingInstallPlatform platform((temp / "root").string());
    InstallJob job = JobFromText(kScript);
    InstallResult result = RunInstallation(job, platform, source);
    fs::current_path(previous);
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].subject, "C:\\P\\a.exe");
    EXPECT_FALSE(fs::exists(temp / "root" / "drive_c" / "P" / "a.exe"));
    EXPECT_EQ(ReadFileText(temp / "root" / "drive_c" / "P" / "u.exe"), "UUUUUUUU");
}

// A fatal report would end the installer: none may come from damage. Counted,
// and turned into an exception so that the test can go on to say so.
int reports = 0;
void RecordReport(const RunTimeReport& report) {
    reports++;
    throw FatalReportException(report.module != nullptr ? report.module : "", report.line,
                               report.message != nullptr ? report.message : "");
}

// Flips the bits of the byte at offset in the file.
void FlipByte(const fs::path& file, int64_t offset) {
    std::vector<uint8_t> bytes = ReadFileBytes(file);
    ASSERT_LT(static_cast<size_t>(offset), bytes.size());
    bytes[static_cast<size_t>(offset)] ^= 0xff;
    WriteFileBytes(file, bytes.data(), bytes.size());
}

// Damage of every kind is a failed file, as the installer reports it and goes
// on: never a fatal report, never a partial or lost file.
TEST(PackageInstallSource, DamagedEntriesLeaveTheEarlierFileWhole) {
    const std::string content = LargeContent();
    struct Case {
        const char* name;
        uint32_t options;  // how a.exe is stored
        std::function<void(TArchiveEntry&)> damage;  // to its record, once loaded
        // Besides: one byte of its body, halfway, flipped in the file.
        const char* message;  // in the failure
        bool flipMiddleByte = false;
    } cases[] = {
        {"checksum, block-sorted", AddCompress | AddBlockSort, [](TArchiveEntry& e) { e.checksum ^= 1; }, "checksum"},
        {"checksum, LZ", AddCompress, [](TArchiveEntry& e) { e.checksum ^= 0x100; }, "checksum"},
        {"checksum, raw", 0, [](TArchiveEntry& e) { e.checksum ^= 1; }, "checksum"},
        {"short output, block-sorted", AddCompress | AddBlockSort, [](TArchiveEntry& e) { e.length += 1000; },
         "too short"},
        {"short output, LZ", AddCompress, [](TArchiveEntry& e) { e.length += 1; }, "too short"},
        {"over-long output, block-sorted", AddCompress | AddBlockSort, [](TArchiveEntry& e) { e.length -= 70000; },
         "more than its length"},
        {"over-long output, LZ", AddCompress, [](TArchiveEntry& e) { e.length -= 1; }, "more than its length"},
        {"raw body cut short", 0, [](TArchiveEntry& e) { e.storedLength -= 1; }, "too short"},
        {"LZ stream cut short", AddCompress, [](TArchiveEntry& e) { e.storedLength /= 2; },
         "compressed body is damaged (lzDecompress: unexpected end of stream)"},
        {"block-sorted stream cut short", AddCompress | AddBlockSort, [](TArchiveEntry& e) { e.storedLength /= 2; },
         "compressed body is damaged (Compressed stream EOF)"},
        {"a byte flipped amid a block-sorted body", AddCompress | AddBlockSort, [](TArchiveEntry&) {},
         "compressed body is damaged (", true},
        {"a byte flipped amid an LZ body", AddCompress, [](TArchiveEntry&) {}, "checksum", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const fs::path package = temp / "p.pkg";
        WritePackage(package, {{"Vela.ini", kScript, 0}, {"a.exe", content, c.options}, {"u.exe", "UUUU", 0}});
        if (c.flipMiddleByte) {
            TPackageArchive probe(package.string().c_str(), false);
            const TArchiveEntry* entry = probe.FindEntry("a.exe");
            ASSERT_NE(entry, nullptr);
            FlipByte(package, probe.Base() + entry->offset + entry->storedLength / 2);
        }
        TPackageArchive archive(package.string().c_str(), false);
        ASSERT_FALSE(archive.Failed());
        if (!c.flipMiddleByte) {
            // Undamaged, the entry installs whole.
            TempDir clean;
            StagingInstallPlatform platform(clean.path().string());
            PackageInstallSource source(archive);
            InstallJob job = JobFromText(kScript);
            ASSERT_TRUE(RunInstallation(job, platform, source).success);
            ASSERT_EQ(ReadFileText(clean / "drive_c" / "P" / "a.exe"), content);
        }
        TArchiveEntry* entry = archive.FindEntry("a.exe");
        ASSERT_NE(entry, nullptr);
        c.damage(*entry);

        StagingInstallPlatform platform((temp / "root").string());
        std::string why;
        ASSERT_TRUE(platform.CreateFolder("C:\\P"));
        ASSERT_TRUE(platform.WriteFile("C:\\P\\a.exe", reinterpret_cast<const uint8_t*>("earlier"), 7, why));
        const fs::path folder = temp / "root" / "drive_c" / "P";
        reports = 0;
        FatalReportHandler previous = SetFatalReportHandler(RecordReport);
        PackageInstallSource source(archive);
        InstallJob job = JobFromText(kScript);
        InstallResult result = RunInstallation(job, platform, source);
        SetFatalReportHandler(previous);

        EXPECT_EQ(reports, 0);
        EXPECT_FALSE(result.success);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].subject, "C:\\P\\a.exe");
        EXPECT_NE(result.failures[0].message.find(c.message), std::string::npos) << result.failures[0].message;
        EXPECT_EQ(ReadFileText(folder / "a.exe"), "earlier");
        EXPECT_EQ(ReadFileText(folder / "u.exe"), "UUUU");
        EXPECT_FALSE(fs::exists(folder / "a.exe.vela~"));
        EXPECT_TRUE(result.warnings.empty());
    }
}

}  // namespace
}  // namespace vela::test
