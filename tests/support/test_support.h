// Helpers shared by the test programs.
#pragma once
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/run_time_error.h"

namespace vela::test {

// A fresh, empty temporary folder per test, removed with its contents afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Death tests run their statement in a child process. On Windows that child runs
// the whole test again from the start (a new TempDir included), so the folder the
// child must work in is handed over through the environment: the parent calls
// SetDeathTestFolder before EXPECT_EXIT, the statement calls EnterDeathTestFolder.
void SetDeathTestFolder(const std::filesystem::path& folder);
void EnterDeathTestFolder();

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);
// Text files written in text mode on Windows end their lines with CR LF.
std::string NormalizeLineEnds(std::string text);
void WriteFileBytes(const std::filesystem::path& path, const void* data, size_t size);
// The names of a folder's entries, sorted.
std::vector<std::string> FolderNames(const std::filesystem::path& folder);
inline void WriteFileText(const std::filesystem::path& path, const std::string& text) {
    WriteFileBytes(path, text.data(), text.size());
}

// A report display for tests: boxes become text on standard error (so death
// tests can match them) and never wait for anyone; Yes/No boxes answer with
// `answer`. The OEM conversion is the platform's real one.
class StderrErrorDisplay : public RunTimeErrorDisplay {
public:
    explicit StderrErrorDisplay(Answer answer = Yes) : answer_(answer) {}
    void Beep() override { beeps++; }
    void OemToDisplay(char* text, int capacity) override { DefaultRunTimeErrorDisplay().OemToDisplay(text, capacity); }
    Answer ShowBox(const char* caption, const char* text, unsigned style) override;

    int beeps = 0;
    std::vector<std::string> captions, texts;
    std::vector<unsigned> styles;

private:
    Answer answer_;
};

// A 24-bit BMP file of width x height pixels, filled with a pattern drawn
// from seed: a logo the installer's picture loader (and vela check) accepts.
std::string BmpFile(int width, int height, uint32_t seed = 1);

// Whether the tests run in continuous integration (CI=true), where everything a
// test needs is installed and a test that cannot run is a failure, not a skip.
inline bool UnderCi() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string(ci) == "true";
}

}  // namespace vela::test

// Skips the test for reason, except under CI, where it fails: a check that does
// not run proves nothing, and CI installs everything the checks need.
#define VELA_SKIP_UNLESS_CI(reason)                                               \
    do {                                                                          \
        if (vela::test::UnderCi())                                                \
            FAIL() << (reason) << " (under CI=true this must not happen)";        \
        else                                                                      \
            GTEST_SKIP() << (reason);                                             \
    } while (0)
