// The setup dialog's window-free decisions: option rows, the "/install" command
// line, what a package must hold, and the completion text.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "setup/setup_flow.h"
#include "archive/package_writer.h"
#include "foundation/byte_stream.h"
#include "test_support.h"

namespace {

// OptionRow gives an offered option's row by counting the offered bits below it among 1, 2, 4 and
// 8, or -1 when its own bit is not offered. For 13 (1|4|8), desktop is row 0. The program bit 4
// has one offered bit below it, so it is row 1, and readme bit 8 is row 2. Startup bit 2 is not
// offered, so it gets -1.
TEST(SetupFlow, OptionRowsCountTheOfferedLowerBits) {
    struct Case {
        int32_t offered;
        int desktop, startup, exec, readme;
    } cases[] = {
        {0, -1, -1, -1, -1},
        {13, 0, -1, 1, 2},  // desktop, exec, readme
        {8, -1, -1, -1, 0},  // readme only: row 0
        {6, -1, 0, 1, -1},
        {15, 0, 1, 2, 3},
        {0x7FFFFFF0, -1, -1, -1, -1},  // only bits the list never shows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offered);
        EXPECT_EQ(OptionRow(c.offered, 1), c.desktop);
        EXPECT_EQ(OptionRow(c.offered, 2), c.startup);
        EXPECT_EQ(OptionRow(c.offered, 4), c.exec);
        EXPECT_EQ(OptionRow(c.offered, 8), c.readme);
    }
}

// The path is the folder followed by the file, and only the row whose folder has a space quotes
// it. In both rows the language follows /install in quotes.
TEST(SetupFlow, InstallRunCommandQuotesAPathWithSpaces) {
    EXPECT_EQ(InstallRunCommand("C:\\Apps\\Tool\\", "tool.exe", "English"),
              "C:\\Apps\\Tool\\tool.exe /install \"English\"");
    EXPECT_EQ(InstallRunCommand("C:\\Program Files\\Tool\\", "bin\\tool.exe", "Russian (x)"),
              "\"C:\\Program Files\\Tool\\bin\\tool.exe\" /install \"Russian (x)\"");
    // Far longer than any fixed buffer: nothing is cut.
    std::string deep(3000, 'a');
    std::string command = InstallRunCommand("C:\\" + deep + "\\", "t.exe", "English");
    // Expected length: 3 for C:\, 3000 for the folder, 1 for its trailing backslash, 5 for t.exe
    // and 19 for a blank, /install, a blank and "English" with its quotes. The path has no space,
    // so it gets no quotes.
    EXPECT_EQ(command.size(), 3 + deep.size() + 1 + 5 + 19);
}

// PackageProblem looks for the script and logo entries by exact name. A lowercase vela.ini counts
// as no script, and an extra language file makes no difference.
TEST(SetupFlow, PackageMustHoldScriptAndLogo) {
    vela::test::TempDir dir;
    struct Case {
        const char* name;
        std::vector<const char*> entries;
        const char* problem;  // substring; empty: none
    } cases[] = {
        {"complete", {"Vela.ini", "logo.bmp", "English.clg"}, ""},
        {"no script", {"logo.bmp"}, "no setup script"},
        {"no logo", {"Vela.ini"}, "no logo"},
        {"script under another case", {"vela.ini", "logo.bmp"}, "no setup script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = (dir / (std::string(c.name) + ".pak")).string();
        {
            // The writer lives in its own block, so it is gone before the same path is opened for
            // reading.
            TPackageWriter archive(path.c_str(), true);
            for (const char* entry : c.entries) {
                // Each entry holds one byte, since only the names matter to the check.
                MemoryInput input("x", 1);
                ASSERT_NE(archive.AddEntry(input, entry, 0), nullptr) << archive.FailureText();
            }
        }
        TPackageArchive package(path.c_str(), false);
        std::string problem = PackageProblem(package);
        // An empty expected text demands no problem at all; otherwise only a substring of the
        // problem is checked.
        if (c.problem[0] == '\0')
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
    // A file that is no package, and one that does not exist.
    std::string plain = (dir / "plain.exe").string();
    vela::test::WriteFileText(plain, "MZ and nothing else");
    // A file without the package layout and a path with no file both give the same "cannot be
    // read" text.
    for (const std::string& path : {plain, (dir / "missing.exe").string()}) {
        TPackageArchive package(path.c_str(), false);
        EXPECT_NE(PackageProblem(package).find("cannot be read"), std::string::npos) << path;
    }
}

// A fresh job fails on more than one count, and one refusal text names them all. Two files with
// the same name pass. Main executable counts from zero, so with two files 2 is outside and 1 is
// fine.
TEST(SetupFlow, ScriptRefusalNamesEveryReason) {
    InstallJob job;
    EXPECT_NE(ScriptRefusal(job).find("Number of files"), std::string::npos);
    EXPECT_NE(ScriptRefusal(job).find("Registry key"), std::string::npos);
    job.script.files.resize(2);
    job.script.files[0].name = job.script.files[1].name = "a.exe";
    job.script.registryKey = "Software\\Vela\\Demo";
    job.script.mainExecutable = 2;
    EXPECT_NE(ScriptRefusal(job).find("Main executable: file 2 is not in the file list"), std::string::npos);
    job.script.mainExecutable = 1;
    EXPECT_EQ(ScriptRefusal(job), "");
}

// Only the clean result reports success. Failures are listed under the failure heading, one "path:
// reason" per line, while warnings alone give just the unrecorded text.
TEST(SetupFlow, CompletionTextSaysWhatFailed) {
    InstallResult clean;
    clean.success = true;
    CompletionMessage m = CompletionText(clean, "Done.", "Undone.", "Failed:", "Unrecorded.");
    EXPECT_TRUE(m.success);
    EXPECT_EQ(m.text, "Done.");

    InstallResult damaged;
    damaged.failures.push_back({InstallIssue::File, "C:\\App\\a.dll", "the content does not match its checksum"});
    m = CompletionText(damaged, "Done.", "Undone.", "Failed:", "Unrecorded.");
    EXPECT_FALSE(m.success);
    EXPECT_EQ(m.text, "Failed:\nC:\\App\\a.dll: the content does not match its checksum");

    InstallResult unrecorded;
    unrecorded.warnings.push_back({InstallIssue::Uninstall, "Software\\...\\Demo: UninstallString", "not written"});
    m = CompletionText(unrecorded, "Done.", "Undone.", "Failed:", "Unrecorded.");
    EXPECT_FALSE(m.success);
    EXPECT_EQ(m.text, "Unrecorded.");

    InstallResult many;
    for (int i = 0; i < 5; i++)
        many.failures.push_back({InstallIssue::File, "f" + std::to_string(i), "cannot be written"});
    many.warnings.push_back({InstallIssue::ProductKey, "k", "not written"});
    // With a limit of 3, five failures show three lines and "(2 more)". The warning then adds the
    // unrecorded text after a blank line.
    m = CompletionText(many, "Done.", "Undone.", "Failed:", "Unrecorded.", 3);
    EXPECT_EQ(m.text, "Failed:\nf0: cannot be written\nf1: cannot be written\nf2: cannot be written\n(2 more)"
                      "\n\nUnrecorded.");

    // Undone, stopped by the user or after a failure: what failed, and what
    // could not be taken back (registry keys too), under the undo's text.
    InstallResult stopped;
    // An undone run with nothing to report shows the undo text alone.
    stopped.undone = stopped.stopped = true;
    m = CompletionText(stopped, "Done.", "Undone.", "Failed:", "Unrecorded.");
    EXPECT_FALSE(m.success);
    EXPECT_EQ(m.text, "Undone.");
    InstallResult undone;
    undone.undone = true;
    undone.failures.push_back({InstallIssue::File, "C:\\App\\a.dll", "no space left on device"});
    undone.warnings.push_back({InstallIssue::ProductKey, "SOFTWARE\\Classes\\.abc", "the registry key could not be removed"});
    // After an undo, the failures and then the warnings follow the undo text line by line, with no
    // heading and no unrecorded text.
    m = CompletionText(undone, "Done.", "Undone.", "Failed:", "Unrecorded.");
    EXPECT_FALSE(m.success);
    EXPECT_EQ(m.text, "Undone.\nC:\\App\\a.dll: no space left on device\n"
                      "SOFTWARE\\Classes\\.abc: the registry key could not be removed");
}

}  // namespace
