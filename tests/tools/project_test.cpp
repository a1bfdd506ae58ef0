/*
 * Builds throwaway project folders and runs them through LoadProject and then CheckProject. Each
 * folder holds the script Vela.ini, two payload files, a logo and a catalogue. Both stages fill
 * one shared list of ScriptProblem entries, each with a place and a severity. A clean folder must
 * yield no problem, while each parameterised case spoils one thing and expects a problem at a
 * named place with the right severity. Further tests cover ProgramArch reading a PE header,
 * ResolveBelow keeping script paths inside the folder, and LogoFormatProblem judging logo bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "installer_stub.h"
#include "project.h"
#include "test_support.h"
#include "uninstall/uninstaller_marker.h"

namespace {

using vela::test::TempDir;
using vela::test::WriteFileText;

// Script template: %OPTIONS% and %NAME0% are placeholders that must be filled before the script is
// written; entry 1, u.exe, is the last file, and the cases about the last file report at "[1]
// Name".
const char kScript[] =
    "[General]\nProduct name=P\nRegistry key=Software\\P\nDefault folder=C:\\P\nAdvanced options=%OPTIONS%\nNumber of files=2\n"
    "[0]\nName=%NAME0%\nCreate name=p.exe\n[1]\nName=u.exe\nCreate name=u.exe\n";
// Catalogue with one [Main] text and one [Options] label; CatalogueLacksOfferedOption sets
// Advanced options to 5 and expects a warning placed on English.clg.
const char kCatalogue[] = "[Main]\ncomplete=Done\n[Options]\ndesktop=Desktop\n";

// Replaces only the first occurrence and returns the text unchanged when from is absent, so a
// pattern that no longer matches silently leaves the script as it was. Example:
// Replace("Name=u.exe\nCreate name=u.exe", "Name=u.exe", "Name=v.exe") touches only the first
// line, since the second has a lower-case n.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

// A project folder that a case then damages in one way.
struct ProjectCase {
    const char* name;
    // Spoils the already written folder; it receives the raw template with the placeholders still
    // in it, so a case that rewrites the script must fill them itself.
    void (*damage)(const TempDir& dir, std::string& script);
    bool error;         // an error (else a warning) ...
    const char* where;  // ... at this place
};

class ProjectChecks : public testing::TestWithParam<ProjectCase> {};

// Returns the problems of both stages; when LoadProject fails, only its own problems come back and
// CheckProject is skipped. Characters are judged against code page 1252 unless a test passes
// another.
std::vector<ScriptProblem> Check(const TempDir& dir, int codePage = 1252) {
    vela::Project project;
    std::vector<ScriptProblem> problems;
    if (vela::LoadProject(dir.path(), codePage, project, problems))
        vela::CheckProject(project, codePage, problems);
    return problems;
}

// The smallest BMP the picture loader shows: one pixel.
const std::string kOnePixelBmp = vela::test::BmpFile(1, 1);

// Writes the clean project: options 1, entry 0 named p.exe, and a u.exe whose bytes carry
// VELA_UNINSTALLER_MARKER so the last file counts as Vela's uninstaller.
void MakeProject(const TempDir& dir, std::string script) {
    WriteFileText(dir / "Vela.ini", Replace(Replace(script, "%OPTIONS%", "1"), "%NAME0%", "p.exe"));
    WriteFileText(dir / "p.exe", "program");
    WriteFileText(dir / "u.exe", std::string("MZ ... ") + VELA_UNINSTALLER_MARKER + " ...");
    WriteFileText(dir / "logo.bmp", kOnePixelBmp);
    WriteFileText(dir / "English.clg", kCatalogue);
}

TEST(ProjectChecks, CleanProjectHasNoProblems) {
    TempDir dir;
    MakeProject(dir, kScript);
    for (const auto& p : Check(dir))
        ADD_FAILURE() << p.where << ": " << p.message;
}

// A path past MAX_PATH, temporary suffix and all, is written in the long form:
// C:\ + 200 + \ (204) + 50 + ".vela~" (6) = 260 is no problem. (No script line
// can hold a path past the long form's limit: the installer reads at most 249
// bytes of a line.)
TEST(ProjectChecks, PathsPastMaxPathAreNoProblem) {
    TempDir dir;
    // Swaps the short default folder for one of 200 characters and, below, the first Create name
    // for one of 50, giving the 260 worked out above.
    std::string script = Replace(kScript, "Default folder=C:\\P", "Default folder=C:\\" + std::string(200, 'd'));
    MakeProject(dir, Replace(script, "Create name=p.exe", "Create name=" + std::string(50, 'x')));
    for (const auto& p : Check(dir))
        ADD_FAILURE() << p.where << ": " << p.message;
}

// A problem counts as found only when its place equals c.where exactly and its severity agrees
// with c.error; every problem is gathered into all, so a miss shows what was reported instead.
TEST_P(ProjectChecks, ReportsTheProblem) {
    const ProjectCase& c = GetParam();
    TempDir dir;
    // The template, placeholders included, goes to the damage function, while MakeProject fills
    // its own copy.
    std::string script = kScript;
    MakeProject(dir, script);
    c.damage(dir, script);
    std::string all;
    bool found = false;
    for (const auto& p : Check(dir)) {
        all += p.where + ": " + p.message + "\n";
        if (p.where == c.where && (p.severity == ScriptProblem::Error) == c.error)
            found = true;
    }
    EXPECT_TRUE(found) << "expected a problem at " << c.where << ", got:\n" << all;
}

// Overwrites the script verbatim, with no placeholder filling.
void Rewrite(const TempDir& dir, const std::string& script) {
    WriteFileText(dir / "Vela.ini", script);
}

// Test names come from each case's name field, so those names must stay unique and valid as test
// names.
INSTANTIATE_TEST_SUITE_P(
    Problems, ProjectChecks,
    testing::Values(
        ProjectCase{"MissingLogo", [](const TempDir& d, std::string&) { std::filesystem::remove(d / "logo.bmp"); }, true,
                    "logo.bmp"},
        ProjectCase{"EntryWithoutFile", [](const TempDir& d, std::string&) { std::filesystem::remove(d / "u.exe"); }, true,
                    "[1] Name"},
        ProjectCase{"EntryClimbingOut",
                    [](const TempDir& d, std::string& s) {
                        // Options 0 and an entry name that leaves the folder; the error must sit
                        // on that entry's Name.
                        Rewrite(d, Replace(Replace(s, "%OPTIONS%", "0"), "%NAME0%", "../outside.exe"));
                    },
                    true, "[0] Name"},
        ProjectCase{"LastFileIsAPlaceholder",
                    [](const TempDir& d, std::string&) { WriteFileText(d / "u.exe", "put your uninstaller here"); },
                    false, "[1] Name"},
        ProjectCase{"LastFileIsAnotherProgram",
                    [](const TempDir& d, std::string&) { WriteFileText(d / "u.exe", "MZ another program"); }, false,
                    "[1] Name"},
        ProjectCase{"VelaUninstallerNowhere",
                    [](const TempDir& d, std::string& s) {
                        // Names entry 1 vela-uninstall.exe, a file absent from the folder, and
                        // Check passes no outside path, so the entry has nowhere to resolve.
                        Rewrite(d, Replace(Replace(Replace(s, "%OPTIONS%", "1"), "%NAME0%", "p.exe"), "Name=u.exe",
                                           "Name=vela-uninstall.exe"));
                    },
                    true, "[1] Name"},
        ProjectCase{"NoCatalogues", [](const TempDir& d, std::string&) { std::filesystem::remove(d / "English.clg"); },
                    false, "*.clg"},
        ProjectCase{"CatalogueLacksOfferedOption",
                    [](const TempDir& d, std::string& s) {
                        // Only the options value differs from the clean script; the catalogue's
                        // lack is reported as a warning, not an error.
                        Rewrite(d, Replace(Replace(s, "%OPTIONS%", "5"), "%NAME0%", "p.exe"));
                    },
                    false, "English.clg"},
        ProjectCase{"CharacterOutsideCodePage",
                    [](const TempDir& d, std::string& s) {
                        Rewrite(d, "; \xD0\x9F\n" + Replace(Replace(s, "%OPTIONS%", "1"), "%NAME0%", "p.exe"));
                    },
                    true, "Vela.ini:1"},
        ProjectCase{"DeviceNameAsFile",
                    [](const TempDir& d, std::string& s) {
                        // Only the options placeholder is filled here; the Create name becomes a
                        // device name inside a subfolder.
                        Rewrite(d, Replace(Replace(s, "%OPTIONS%", "1"), "Create name=p.exe", "Create name=bin\\NUL.txt"));
                    },
                    true, "[0] Create name"},
        ProjectCase{"DeviceNameAsShortcut",
                    [](const TempDir& d, std::string& s) {
                        // Adds a Shortcut name line under entry 0 whose last part is a device
                        // name.
                        Rewrite(d, Replace(Replace(Replace(s, "%OPTIONS%", "1"), "%NAME0%", "p.exe"), "Create name=p.exe",
                                           "Create name=p.exe\nShortcut name=Tools\\com1"));
                    },
                    true, "[0] Shortcut name"},
        ProjectCase{"MixedEncodings",
                    [](const TempDir& d, std::string&) { WriteFileText(d / "English.clg", std::string(kCatalogue) + "; Caf\xC3\xA9\n; Caf\xE9\n"); },
                    false, "English.clg"}),
    [](const testing::TestParamInfo<ProjectCase>& param) { return param.param.name; });

// A program of the publisher's that says what it is, and Vela's own uninstaller
// named by the script and found outside the folder, are uninstallers.
TEST(ProjectChecks, UninstallersAreRecognised) {
    // First half: u.exe holds just "MZ" without the marker, and its Create name of Uninstall.exe
    // is what must mark it as an uninstaller.
    TempDir dir;
    MakeProject(dir, kScript);
    WriteFileText(dir / "u.exe", "MZ");
    std::string script = Replace(Replace(kScript, "%OPTIONS%", "1"), "%NAME0%", "p.exe");
    WriteFileText(dir / "Vela.ini", Replace(script, "Create name=u.exe", "Create name=Uninstall.exe"));
    for (const auto& p : Check(dir))
        ADD_FAILURE() << p.where << ": " << p.message;

    // Second half: the marked uninstaller lives in another folder and is handed to LoadProject as
    // its fifth argument.
    TempDir outside;
    WriteFileText(outside / "vela-uninstall.exe", std::string("MZ") + VELA_UNINSTALLER_MARKER);
    WriteFileText(dir / "Vela.ini", Replace(script, "Name=u.exe", "Name=vela-uninstall.exe"));
    vela::Project project;
    std::vector<ScriptProblem> problems;
    // Calls the two stages directly, because Check cannot pass the outside path.
    ASSERT_TRUE(vela::LoadProject(dir.path(), 1252, project, problems, outside / "vela-uninstall.exe"));
    vela::CheckProject(project, 1252, problems);
    for (const auto& p : problems)
        ADD_FAILURE() << p.where << ": " << p.message;
    ASSERT_EQ(project.files.size(), 2u);
    // The last entry's source is the outside file rather than a path in the project folder.
    EXPECT_EQ(project.files[1].source, outside / "vela-uninstall.exe");
}

TEST(ProjectPaths, ProgramArchReadsThePeHeader) {
    TempDir dir;
    auto program = [&](unsigned machine) {
        std::string bytes(0x90, '\0');
        // Offset 60 (0x3C) of the MZ header holds the offset of the PE signature, here 0x80; the
        // machine field follows the four signature bytes, low byte first, so 0x8664 is stored as
        // 0x64, 0x86.
        bytes[0] = 'M', bytes[1] = 'Z', bytes[60] = 0x80;
        bytes.replace(0x80, 6, std::string("PE\0\0", 4) + static_cast<char>(machine & 0xFF) +
                                   static_cast<char>(machine >> 8));
        WriteFileText(dir / "p.exe", bytes);
        return dir / "p.exe";
    };
    // arch starts at X86 so that the first call has to change it to pass.
    vela::StubArch arch = vela::StubArch::X86;
    EXPECT_TRUE(vela::ProgramArch(program(0x8664), arch));
    EXPECT_EQ(arch, vela::StubArch::X64);
    EXPECT_TRUE(vela::ProgramArch(program(0x014C), arch));
    EXPECT_EQ(arch, vela::StubArch::X86);
    // A machine value other than the two above is refused.
    EXPECT_FALSE(vela::ProgramArch(program(0xAA64), arch));
    WriteFileText(dir / "text.exe", "MZ stand-in stub");
    // A file starting with MZ but too short to hold the header offset is refused too.
    EXPECT_FALSE(vela::ProgramArch(dir / "text.exe", arch));
}

TEST(ProjectChecks, MissingScriptIsNamed) {
    TempDir dir;
    vela::Project project;
    std::vector<ScriptProblem> problems;
    // An empty folder: loading fails and leaves exactly one problem whose place names the script.
    EXPECT_FALSE(vela::LoadProject(dir.path(), 1252, project, problems));
    ASSERT_EQ(problems.size(), 1u);
    EXPECT_NE(problems[0].where.find("Vela.ini"), std::string::npos);
}

// Backslashes in script paths become path separators; an empty result means the path was refused.
TEST(ProjectPaths, ResolveBelowRefusesWhatLeavesTheFolder) {
    std::filesystem::path dir = "/project";
    EXPECT_EQ(vela::ResolveBelow(dir, "bin\\a.exe"), dir / "bin/a.exe");
    EXPECT_EQ(vela::ResolveBelow(dir, "a.exe"), dir / "a.exe");
    // Refused: empty, absolute or rooted paths, a drive letter, any path that climbs out, and
    // "a/..", which ends at the folder itself rather than below it.
    for (const char* bad : {"", "/etc/passwd", "\\x", "C:\\x", "..\\x", "a/../../x", "a/.."})
        EXPECT_TRUE(vela::ResolveBelow(dir, bad).empty()) << bad;
}

}  // namespace

// LogoFormatProblem returns an empty string for an accepted logo and a message otherwise; each
// case checks only that the message contains its fragment.
TEST(ProjectChecks, LogoFormatsThePictureLoaderReads) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;  // part of the problem text; none when the logo is fine
    } cases[] = {
        {"one-pixel BMP", kOnePixelBmp, nullptr},
        {"JPEG", std::string("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), nullptr},
        {"GIF", "GIF89a\1\0\1\0", nullptr},
        {"icon", std::string("\0\0\1\0\1\0", 6), nullptr},
        {"PNG", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR", "PNG"},
        {"BMP headers only", kOnePixelBmp.substr(0, 54), "cut short"},
        {"BMP of two bytes", "BM", "too short"},
        {"BMP with an unknown header", kOnePixelBmp.substr(0, 14) + std::string("\x07\0\0\0", 4) + kOnePixelBmp.substr(18),
         "unknown size"},
        {"text", "not a picture", "no picture"},
        {"empty", "", "no picture"},
    };
    // "BMP headers only" keeps the 54 bytes of file and info header and drops the pixels; the
    // unknown-header case sets the four bytes at offset 14, the info header's size field, to 7.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        std::string problem = vela::LogoFormatProblem(test.bytes);
        if (test.problem == nullptr)
            EXPECT_EQ(problem, "");
        else
            EXPECT_NE(problem.find(test.problem), std::string::npos) << problem;
    }
}
