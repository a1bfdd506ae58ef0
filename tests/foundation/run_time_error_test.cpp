/*
 * Tests the run-time error report: FormatRunTimeReport builds the text, and ReportError writes a
 * record to "error.lst" in the current folder, shows a box through the display given to
 * SetRunTimeErrorDisplay, and then exits or returns depending on whether the report is fatal and
 * on the answer. Paths that exit run inside EXPECT_EXIT child processes, so each child first calls
 * EnterDeathTestFolder and the parent reads the log afterwards. A FatalReportsThrow scope swaps
 * the whole fatal path for a thrown FatalReportException. The fixture gives every test its own
 * folder and resets the global display and reportInProgress afterwards.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <regex>
#include <string>

#include "foundation/fatal_report_exception.h"
#include "foundation/resource_provider.h"
#include "foundation/run_time_error.h"
#include "test_support.h"

namespace {

using vela::test::StderrErrorDisplay;
using vela::test::TempDir;

// Each test runs in a fresh folder, where the reports write "error.lst".
class RunTimeError : public testing::Test {
protected:
    // The current folder is switched before any report because the log is named only "error.lst";
    // SetDeathTestFolder hands the same folder to death-test children.
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        vela::test::SetDeathTestFolder(dir_.path());
    }
    // The display, the current folder and reportInProgress are all global, so each is restored
    // here to keep one test's state out of the next.
    void TearDown() override {
        std::filesystem::current_path(previous_);
        SetRunTimeErrorDisplay(nullptr);
        reportInProgress = false;
    }
    std::string Log() { return vela::test::ReadFileText(dir_ / "error.lst"); }

    TempDir dir_;
    std::filesystem::path previous_;
};

// The records of the log: ctime line, report text, line end and empty line.
std::vector<std::string> LogRecords(const std::string& log) {
    // Each match is a ctime-style timestamp line, then the report text captured lazily up to the
    // first empty line. CRLF is folded to LF so the same expectations hold on Windows and
    // elsewhere.
    static const std::regex record(
        "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:[0-9]{2} [0-9]{4}\r?\n"
        "((?:.|\r?\n)*?)\r?\n\r?\n");
    std::vector<std::string> texts;
    for (auto it = std::sregex_iterator(log.begin(), log.end(), record); it != std::sregex_iterator(); ++it)
        texts.push_back(std::regex_replace((*it)[1].str(), std::regex("\r\n"), "\n"));
    return texts;
}

TEST_F(RunTimeError, ReportTextHasTheFixedLayout) {
    char text[1000];
    // The buffer is 1000 bytes, so the 5000-character message is cut to 999 characters plus the
    // terminator.
    FormatRunTimeReport(text, sizeof text, "compress", 123, "EOF!");
    EXPECT_EQ(std::string(text), std::string("File compress, line 123:\nEOF!\nPlease report to ") + kSupportAddress);
    std::string longMessage(5000, 'x');
    FormatRunTimeReport(text, sizeof text, "compress", 1, longMessage.c_str());
    EXPECT_EQ(std::strlen(text), 999u);
}

TEST_F(RunTimeError, FatalReportAppendsOneRecordAndExitsWithOne) {
    // This earlier content must survive, which shows the log is appended to rather than rewritten.
    vela::test::WriteFileText(dir_ / "error.lst", "earlier record\n\n");
    EXPECT_EXIT(
        {
            vela::test::EnterDeathTestFolder();
            static StderrErrorDisplay display;
            SetRunTimeErrorDisplay(&display);
            ReportError("compress", 42, "streamBad!", true);
        },
        testing::ExitedWithCode(1), "Run-time error\nFile compress, line 42:\nstreamBad!\nPlease report to .*\nApplication will be closed\\.");
    std::string log = Log();
    ASSERT_EQ(log.rfind("earlier record\n\n", 0), 0u) << log;
    // substr(16) skips exactly the 16 characters of "earlier record\n\n", so only the child's new
    // record is parsed.
    std::vector<std::string> records = LogRecords(log.substr(16));
    ASSERT_EQ(records.size(), 1u) << log;
    EXPECT_EQ(records[0], std::string("File compress, line 42:\nstreamBad!\nPlease report to ") + kSupportAddress);
}

TEST_F(RunTimeError, ReportDuringAReportIsCritical) {
    // The box of the first report raises a second one: that one is critical.
    EXPECT_EXIT(
        {
            vela::test::EnterDeathTestFolder();
            struct Reentrant : StderrErrorDisplay {
                // The nested report is raised while the first box is still showing (one caption
                // recorded so far). It ends with exit code 3 and "Critical", not 1, yet both
                // records reach the log in order.
                Answer ShowBox(const char* caption, const char* text, unsigned style) override {
                    StderrErrorDisplay::ShowBox(caption, text, style);
                    if (captions.size() == 1)
                        ReportError("acollect", 2, "second", true);
                    return Ok;
                }
            };
            static Reentrant display;
            SetRunTimeErrorDisplay(&display);
            ReportError("acollect", 1, "first", true);
        },
        testing::ExitedWithCode(3), "Critical run-time error!\nFile acollect, line 2:\nsecond\n.*\nApplication will be terminated\\.");
    std::vector<std::string> records = LogRecords(Log());
    ASSERT_EQ(records.size(), 2u) << Log();
    EXPECT_NE(records[0].find("first"), std::string::npos);
    EXPECT_NE(records[1].find("second"), std::string::npos);
}

TEST_F(RunTimeError, NonFatalReportAnsweredNoReturnsAndClearsTheFlag) {
    // Answering No lets a non-fatal report return. Its flag is cleared, so the second report is an
    // ordinary one, not a nested critical one.
    StderrErrorDisplay display(RunTimeErrorDisplay::No);
    SetRunTimeErrorDisplay(&display);
    ReportError("compress", 7, "gradedSort", false);
    EXPECT_FALSE(reportInProgress);
    ReportError("compress", 8, "spotBlock", false);
    ASSERT_EQ(display.captions.size(), 2u);
    for (size_t i = 0; i < 2; i++) {
        EXPECT_EQ(display.captions[i], "Run-time error");
        // Non-fatal boxes use this style value, while the fatal box below shows 0x12010.
        EXPECT_EQ(display.styles[i], 0x12014u);
        EXPECT_NE(display.texts[i].find("\nClose application?"), std::string::npos);
    }
    // One beep per report, and one log record per report.
    EXPECT_EQ(display.beeps, 2);
    EXPECT_EQ(LogRecords(Log()).size(), 2u);
}

TEST_F(RunTimeError, NonFatalReportAnsweredYesExits) {
    EXPECT_EXIT(
        {
            vela::test::EnterDeathTestFolder();
            static StderrErrorDisplay display(RunTimeErrorDisplay::Yes);
            SetRunTimeErrorDisplay(&display);
            ReportError("compress", 7, "gradedSort", false);
        },
        testing::ExitedWithCode(1), "Close application\\?");
}

TEST_F(RunTimeError, BoxShowsOemLettersConvertedWhileTheLogKeepsTheBytes) {
    // "При" in the OEM code page 866.
    const char oem[] = "\x8f\xe0\xa8";
#ifdef _WIN32
    const std::string shown = "\xcf\xf0\xe8";  // the same word in the ANSI code page 1251
#else
    const std::string shown = "\xd0\x9f\xd1\x80\xd0\xb8";  // and in UTF-8
#endif
    StderrErrorDisplay display(RunTimeErrorDisplay::No);
    SetRunTimeErrorDisplay(&display);
    // The box receives converted text, with the expected bytes depending on the platform, while
    // the log record keeps the message bytes unchanged.
    ReportError("compress", 1, oem, false);
    ASSERT_EQ(display.texts.size(), 1u);
    EXPECT_NE(display.texts[0].find("\n" + shown + "\n"), std::string::npos) << display.texts[0];
    EXPECT_NE(LogRecords(Log())[0].find(std::string("\n") + oem + "\n"), std::string::npos);
}

class LoudProvider : public TResourceProvider {
public:
    // Release prints so that the child's stderr shows when the provider is released relative to
    // the box.
    char* ReadResource(const char*, int32_t, int32_t, int32_t) override { return nullptr; }
    int32_t Release() override {
        std::fprintf(stderr, "provider released\n");
        return TResourceProvider::Release();
    }
};

TEST_F(RunTimeError, FatalReportReleasesTheProviderBeforeTheBox) {
    EXPECT_EXIT(
        {
            vela::test::EnterDeathTestFolder();
            static StderrErrorDisplay display;
            SetRunTimeErrorDisplay(&display);
            ResourceProvider = new LoudProvider;
            ReportError("compress", 1, "EOF!", true);
        },
        testing::ExitedWithCode(1), "provider released\n\\[box 0x12010\\] Run-time error");

    // The provider lives on the stack here. After a non-fatal report, its count must still be 1.
    LoudProvider provider;  // a non-fatal report leaves it alone
    ResourceProvider = &provider;
    StderrErrorDisplay display(RunTimeErrorDisplay::No);
    SetRunTimeErrorDisplay(&display);
    ReportError("compress", 1, "EOF!", false);
    EXPECT_EQ(provider.RefCount(), 1);
    // Cleared so the global does not keep pointing at the stack object after the test.
    ResourceProvider = nullptr;
}

TEST_F(RunTimeError, FatalHandlerReplacesTheWholeFatalPath) {
    StderrErrorDisplay display;
    SetRunTimeErrorDisplay(&display);
    {
        // Within this scope a fatal ReportError throws FatalReportException carrying the module,
        // line and message, and it neither returns nor exits.
        FatalReportsThrow scope;
        try {
            ReportError("compress", 99, "Compressed stream EOF", true);
            FAIL() << "a fatal report returned";
        } catch (const FatalReportException& e) {
            EXPECT_EQ(e.Module(), "compress");
            EXPECT_EQ(e.Line(), 99);
            EXPECT_EQ(e.Message(), "Compressed stream EOF");
        }
    }
    // The handler replaces everything: no box, no flag left set, and no log file written.
    EXPECT_TRUE(display.captions.empty());
    EXPECT_FALSE(reportInProgress);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "error.lst"));
    // Without the scope the default path is back.
    EXPECT_EQ(SetFatalReportHandler(nullptr), nullptr);
}

}  // namespace
