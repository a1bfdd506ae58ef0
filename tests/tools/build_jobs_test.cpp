// vela build and vela add with -j: the package is the same byte for byte at
// every thread count, and a source that fails part way is reported exactly as
// when the entries are packed one by one, with nothing left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "cli.h"
#include "entry_packer.h"
#include "foundation/byte_stream.h"
#include "test_support.h"
#include "uninstall/uninstaller_marker.h"

namespace {

using vela::test::FolderNames;
using vela::test::ReadFileBytes;
using vela::test::TempDir;
using vela::test::WriteFileBytes;
using vela::test::WriteFileText;

void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value);
#else
    setenv(name, value, 1);
#endif
}

// Packages built in a test carry a fixed time stamp, so that two builds of the
// same files can be compared whole; the scratch-file limit is lowered so that
// entries of a few hundred KB already go through scratch files.
class PackingTest : public testing::Test {
protected:
    void SetUp() override {
        SetEnvironment("SOURCE_DATE_EPOCH", "1700000000");
        previousLimit_ = vela::SetBodyMemoryLimit(64 * 1024);
    }
    void TearDown() override {
        SetEnvironment("SOURCE_DATE_EPOCH", "");
        vela::SetBodyMemoryLimit(previousLimit_);
    }

private:
    size_t previousLimit_ = 0;
};

struct CommandResult {
    int status;
    std::string errors;  // standard error
};

// Runs a vela command as the program does; its output is swallowed, its error
// messages kept.
CommandResult Vela(const std::vector<std::string>& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = vela::RunCommand(*vela::FindCommand(args[0]), std::vector<std::string>(args.begin() + 1, args.end()));
    std::string errors = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();
    return {status, errors};
}

// Content that compresses (lines of numbers) or does not (a fixed-seed
// generator's bytes), reproducible from run to run.
std::string TextBytes(size_t size, unsigned seed) {
    std::string text;
    for (unsigned n = seed; text.size() < size; n++)
        text += "line " + std::to_string(n * 7919u % 100003u) + " of the file\n";
    text.resize(size);
    return text;
}

std::string NoiseBytes(size_t size, uint32_t seed) {
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>(seed >> 24);
    }
    return bytes;
}

// A project folder: the script names the files in order, the last one the
// uninstaller.
void MakeProject(const TempDir& dir, const std::vector<std::pair<std::string, std::string>>& files) {
    std::string script = "[General]\nProduct name=P\nRegistry key=Software\\P\nDefault folder=C:\\P\nNumber of files=" +
                         std::to_string(files.size() + 1) + "\n";
    for (size_t i = 0; i < files.size(); i++) {
        script += "[" + std::to_string(i) + "]\nName=" + files[i].first + "\nCreate name=" + files[i].first + "\n";
        WriteFileText(dir / files[i].first, files[i].second);
    }
    script += "[" + std::to_string(files.size()) + "]\nName=u.exe\nCreate name=u.exe\n";
    WriteFileText(dir / "u.exe", std::string("MZ ... ") + VELA_UNINSTALLER_MARKER + " ...");
    WriteFileText(dir / "Vela.ini", script);
    WriteFileText(dir / "logo.bmp", vela::test::BmpFile(40, 25, 5));
    WriteFileText(dir / "English.clg", "[Main]\ncomplete=Done\n");
}

using ProjectFiles = std::vector<std::pair<std::string, std::string>>;

ProjectFiles OneFile() {
    return {{"program.exe", TextBytes(20000, 1) + NoiseBytes(5000, 1)}};
}

ProjectFiles ManySmallFiles() {
    ProjectFiles files;
    for (int i = 0; i < 40; i++)
        files.push_back({"f" + std::to_string(i) + ".txt", i % 3 == 0 ? NoiseBytes(static_cast<size_t>(i * 37), i)
                                                                       : TextBytes(static_cast<size_t>(i * 211), i)});
    return files;
}

// A body far beyond the scratch limit, an empty file, one that does not
// compress and small ones around them.
ProjectFiles LargeAndEmptyMix() {
    return {{"a.txt", TextBytes(5000, 2)},
            {"large.bin", TextBytes(300000, 3) + NoiseBytes(150000, 3)},
            {"empty.dat", ""},
            {"noise.bin", NoiseBytes(90000, 4)},
            {"b.txt", TextBytes(700, 5)}};
}

struct IdentityCase {
    const char* name;
    ProjectFiles (*files)();
    const char* codec;
};

void PrintTo(const IdentityCase& c, std::ostream* os) {
    *os << c.name;
}

class BuildAtEveryThreadCount : public PackingTest, public testing::WithParamInterface<IdentityCase> {};

TEST_P(BuildAtEveryThreadCount, GivesTheSamePackage) {
    const IdentityCase& c = GetParam();
    TempDir dir;
    MakeProject(dir, c.files());
    std::vector<uint8_t> oneByOne;
    for (int jobs : {1, 2, 3, 8}) {
        std::string out = (dir / ("pkg-" + std::to_string(jobs))).string();
        CommandResult r = Vela({"build", dir.path().string(), "-o", out, "--no-stub", "--quiet",
                                std::string("--codec=") + c.codec, "-j", std::to_string(jobs)});
        ASSERT_EQ(r.status, 0) << "-j " << jobs << ": " << r.errors;
        std::vector<uint8_t> package = ReadFileBytes(out);
        if (jobs == 1) {
            oneByOne = package;
            ASSERT_FALSE(oneByOne.empty());
            EXPECT_EQ(Vela({"verify", out}).status, 0);
        } else {
            EXPECT_TRUE(package == oneByOne) << "-j " << jobs << " gives another package (" << package.size()
                                             << " bytes against " << oneByOne.size() << ")";
        }
    }
    // Nothing but the project and the packages: no scratch file is left.
    for (const std::string& name : FolderNames(dir.path()))
        EXPECT_TRUE(name.find(".new") == std::string::npos) << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Projects, BuildAtEveryThreadCount,
                         testing::Values(IdentityCase{"OneFile", OneFile, "auto"},
                                         IdentityCase{"ManySmallFiles", ManySmallFiles, "auto"},
                                         IdentityCase{"ManySmallFilesLz", ManySmallFiles, "lz"},
                                         IdentityCase{"MixAuto", LargeAndEmptyMix, "auto"},
                                         IdentityCase{"MixBlockSort", LargeAndEmptyMix, "bs"},
                                         IdentityCase{"MixLz", LargeAndEmptyMix, "lz"},
                                         IdentityCase{"MixStore", LargeAndEmptyMix, "store"}),
                         [](const testing::TestParamInfo<IdentityCase>& param) { return std::string(param.param.name); });

TEST_F(PackingTest, AddOfSeveralFilesGivesTheSamePackageAtEveryThreadCount) {
    TempDir dir;
    MakeProject(dir, OneFile());
    std::string base = (dir / "base.pkg").string();
    ASSERT_EQ(Vela({"build", dir.path().string(), "-o", base, "--no-stub", "--quiet"}).status, 0);
    std::vector<std::string> files;
    for (const auto& [name, bytes] : LargeAndEmptyMix()) {
        WriteFileText(dir / ("add-" + name), bytes);
        files.push_back((dir / ("add-" + name)).string());
    }
    files.push_back(files[0]);  // twice: the second replaces the first's record
    std::vector<uint8_t> oneByOne;
    for (const char* jobs : {"-j1", "-j2", "-j8"}) {
        std::string pkg = (dir / (std::string("pkg") + jobs)).string();
        WriteFileBytes(pkg, ReadFileBytes(base).data(), ReadFileBytes(base).size());
        std::vector<std::string> args = {"add", pkg};
        args.insert(args.end(), files.begin(), files.end());
        args.push_back(jobs);
        CommandResult r = Vela(args);
        ASSERT_EQ(r.status, 0) << jobs << ": " << r.errors;
        if (oneByOne.empty())
            oneByOne = ReadFileBytes(pkg);
        else
            EXPECT_TRUE(ReadFileBytes(pkg) == oneByOne) << jobs << " gives another package";
    }
    EXPECT_EQ(Vela({"add", base, files[0], files[1], "--name", "x"}).status, vela::ExitUsage)
        << "--name with two files";
}

// ---- A source that fails part way ----------------------------------------------

// Reads a file, and fails once the read of pass failPass (1: measuring the
// content, 2: compressing it) reaches byte failAt. Each seek to the start begins
// a pass.
class FailingInput final : public ByteInput {
public:
    FailingInput(const std::string& path, int failPass, int64_t failAt)
        : file_(path.c_str()), failPass_(failPass), failAt_(failAt) {}
    bool IsOpen() const { return file_.IsOpen(); }

protected:
    size_t ReadSome(void* buffer, size_t size) override {
        if (pass_ == failPass_ && position_ + static_cast<int64_t>(size) > failAt_) {
            size_t n = file_.Read(buffer, static_cast<size_t>(failAt_ - position_));
            position_ += static_cast<int64_t>(n);
            error_ = true;
            return n;
        }
        size_t n = file_.Read(buffer, size);
        position_ += static_cast<int64_t>(n);
        eof_ = file_.Eof();
        error_ = file_.Error();
        return n;
    }
    bool SeekTo(int64_t position) override {
        if (position == 0)
            pass_++;
        position_ = position;
        return file_.Seek(position);
    }
    int64_t Position() override { return position_; }

private:
    FileInput file_;
    int failPass_;
    int64_t failAt_;
    int pass_ = 0;
    int64_t position_ = 0;
};

// How the sources named "bad*" fail in the current case (read by the workers).
struct FailureCase {
    const char* name;
    const char* codec;
    int failPass;         // 0: the file cannot be opened
    const char* message;  // what the report says
};
const FailureCase* currentFailure = nullptr;

void PrintTo(const FailureCase& c, std::ostream* os) {
    *os << c.name;
}

std::unique_ptr<ByteInput> OpenFailing(const std::string& path) {
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    if (name.rfind("bad", 0) == 0) {
        if (currentFailure->failPass == 0)
            return nullptr;
        return std::make_unique<FailingInput>(path, currentFailure->failPass, 70000);
    }
    auto input = std::make_unique<FileInput>(path.c_str());
    return input->IsOpen() ? std::move(input) : nullptr;
}

class FailingSource : public PackingTest, public testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override {
        PackingTest::SetUp();
        currentFailure = &GetParam();
        previousOpener_ = vela::SetSourceOpener(OpenFailing);
    }
    void TearDown() override {
        vela::SetSourceOpener(previousOpener_);
        PackingTest::TearDown();
    }

private:
    vela::SourceOpener previousOpener_ = nullptr;
};

TEST_P(FailingSource, IsReportedAsWhenPackingOneByOne) {
    const FailureCase& c = GetParam();
    TempDir dir;
    // The failing file among others, with more entries behind it (one of them
    // failing too: only the first failure in list order is reported).
    ProjectFiles files = ManySmallFiles();
    files.insert(files.begin() + 5, {"bad.bin", TextBytes(200000, 9)});
    files.insert(files.begin() + 20, {"bad-later.bin", TextBytes(150000, 10)});
    MakeProject(dir, files);
    std::string out = (dir / "setup.pkg").string();
    WriteFileText(out, "the previous package");
    std::vector<std::string> before = FolderNames(dir.path());

    std::string oneByOne;
    for (const char* jobs : {"1", "2", "3", "8"}) {
        CommandResult r = Vela({"build", dir.path().string(), "-o", out, "--no-stub", "--quiet",
                                std::string("--codec=") + c.codec, "-j", jobs});
        EXPECT_EQ(r.status, vela::ExitFailed) << "-j " << jobs;
        EXPECT_NE(r.errors.find(c.message), std::string::npos) << "-j " << jobs << ": " << r.errors;
        EXPECT_EQ(r.errors.find("bad-later"), std::string::npos) << "-j " << jobs << ": " << r.errors;
        if (oneByOne.empty())
            oneByOne = r.errors;
        else
            EXPECT_EQ(r.errors, oneByOne) << "-j " << jobs;
        EXPECT_EQ(vela::test::ReadFileText(out), "the previous package") << "-j " << jobs;
        EXPECT_EQ(FolderNames(dir.path()), before) << "-j " << jobs << ": a file was left behind";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailingSource,
    testing::Values(FailureCase{"CannotOpen", "auto", 0, "bad.bin: cannot open"},
                    FailureCase{"ReadFailsWhileMeasuring", "auto", 1, "bad.bin: cannot add (the source cannot be read)"},
                    // The block-sorting encoder meets the read error and makes a fatal
                    // report: an exception thrown on whichever thread compresses.
                    FailureCase{"ReadFailsWhileBlockSorting", "bs", 2, "vela: build: streamBad!"},
                    FailureCase{"ReadFailsWhileLzCompressing", "lz", 2,
                                "bad.bin: cannot add (writing the entry's body failed)"}),
    [](const testing::TestParamInfo<FailureCase>& param) { return std::string(param.param.name); });

}  // namespace
