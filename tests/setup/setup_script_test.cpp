/*
 * Checks how setup script text becomes a SetupScript record and how the checks judge it. Read
 * feeds a text to the reader, and kFullScript sets every key. The parameterised ScriptChecks suite
 * adds one faulty line to a clean script per case and expects that problem at the named place with
 * the named severity. Further tests pin the helper rules for install folders, for paths that must
 * stay inside a folder and for product keys. The last test copies a script into the global setup
 * state, builds an install job from it and picks the package path.
 */
#include <gtest/gtest.h>

#include <string>

#include "setup/setup_script.h"
#include "setup/setup_state.h"

namespace {

// Hands the reader the text's bytes and their count.
SetupScript Read(const std::string& text) {
    return ReadSetupScriptText(text.data(), text.size());
}

// Key names may have blanks around the equals sign. Numbers may be hex (0x1, 0x0D) or start with a
// zero and read as octal, so 010 gives 8. File section [1] is absent.
const char kFullScript[] =
    "[General]\n"
    "Title=Demo Setup\n"
    "Product name = Demo\n"
    "Copyright=(c) Demo Ltd\n"
    "Registry key=Software\\Demo\\Demo\n"
    "Default folder=C:\\Program Files\\Demo\n"
    "Default program folder=Demo\n"
    "Main executable=0\n"
    "Readme=1\n"
    "Run with '/install'=1\n"
    "Run with '/uninstall'=0x1\n"
    "Advanced options=0x0D\n"
    "Advanced options def=010\n"
    "Version=1.2.3\n"
    "Publisher=Demo Ltd\n"
    "Number of file types=2\n"
    "File type 0.Description=Demo document\n"
    "File type 0.Name=Demo.Document\n"
    "File type 0.Extensions=.dem .dmo\n"
    "File type 0.Icon=-131069\n"
    "File type 0.Open command=\"%1\"\n"
    "File type 0.Open command file=-1\n"
    "File type 1. Name=not read\n"
    "Number of files=3\n"
    "[0]\nName=demo.exe\nCreate name=bin/demo.exe\nShortcut name=Demo\nArguments=/x\nCan uninstall = 1\n"
    "[2]\nName=uninst.exe\nCreate name=uninst.exe\nTo windows folder=1\nTo system folder=1\nCan uninstall=1\n";

TEST(SetupScript, ReadsEveryKeyIntoItsRecord) {
    SetupScript s = Read(kFullScript);
    EXPECT_EQ(s.title, "Demo Setup");
    EXPECT_EQ(s.productName, "Demo");
    EXPECT_EQ(s.noticeText, "(c) Demo Ltd");
    EXPECT_EQ(s.registryKey, "Software\\Demo\\Demo");
    EXPECT_EQ(s.defaultFolder, "C:\\Program Files\\Demo");
    EXPECT_EQ(s.defaultProgramFolder, "Demo");
    EXPECT_EQ(s.mainExecutable, 0);
    EXPECT_EQ(s.readme, 1);
    EXPECT_EQ(s.runWithInstall, 1);
    EXPECT_EQ(s.runWithUninstall, 1);
    // 0x0D is 13, the bits 1, 4 and 8.
    EXPECT_EQ(s.advancedOptions, OptionDesktopShortcut | OptionRunProgram | OptionOpenReadme);
    EXPECT_EQ(s.advancedOptionsDefault, 8);
    EXPECT_EQ(s.version, "1.2.3");
    EXPECT_EQ(s.publisher, "Demo Ltd");

    ASSERT_EQ(s.fileTypes.size(), 2u);
    const FileTypeRecord& t = s.fileTypes[0];
    EXPECT_EQ(t.description, "Demo document");
    EXPECT_EQ(t.name, "Demo.Document");
    EXPECT_EQ(t.extensions, ".dem .dmo");
    // -131069 is -2 * 65536 + 3. The low 16 bits give file number 3, and the rest, shifted down
    // with its sign, gives index -2.
    EXPECT_EQ(IconFileNumber(t.icon), 3);
    EXPECT_EQ(IconIndex(t.icon), -2);
    EXPECT_EQ(t.openCommand, "\"%1\"");
    EXPECT_EQ(t.openCommandFile, -1);
    EXPECT_EQ(s.fileTypes[1].name, "") << "a key with a blank after the full stop is another key";

    ASSERT_EQ(s.files.size(), 3u);
    EXPECT_EQ(s.files[0].name, "demo.exe");
    EXPECT_EQ(s.files[0].createName, "bin/demo.exe");
    EXPECT_EQ(s.files[0].shortcutName, "Demo");
    EXPECT_EQ(s.files[0].arguments, "/x");
    EXPECT_EQ(s.files[0].canUninstall, 1);
    EXPECT_EQ(s.files[1].name, "") << "a missing section gives a record of defaults";
    EXPECT_EQ(s.files[1].canUninstall, 0);
    EXPECT_EQ(s.files[2].toWindowsFolder, 1);
    EXPECT_EQ(s.files[2].toSystemFolder, 1);
}

TEST(SetupScript, DefaultsAndOddValues) {
    SetupScript bare = Read("[General]\n");
    // A bare [General] section leaves the built-in title and no files, file types or options.
    EXPECT_EQ(bare.title, "Tavro Ltd");
    EXPECT_TRUE(bare.files.empty());
    EXPECT_TRUE(bare.fileTypes.empty());
    EXPECT_EQ(bare.advancedOptions, 0);

    // The value x for a number reads as 0, and a negative file count gives an empty list.
    SetupScript odd = Read("[General]\nTitle=\nMain executable=x\nNumber of files=-3\nNumber of file types=2147483647\n");
    EXPECT_EQ(odd.title, "") << "an empty value is not the default";
    EXPECT_EQ(odd.mainExecutable, 0);
    EXPECT_TRUE(odd.files.empty());
    EXPECT_EQ(odd.fileTypes.size(), static_cast<size_t>(kMaxScriptRecords) + 1)
        << "reading stops one record past the limit, which the checks refuse";
}

TEST(SetupScript, IconPacking) {
    // The file number is the low 16 bits and the index is the high bits with the sign. So 65537
    // gives file 1 and index 1, and INT32_MAX gives 0xFFFF and 0x7FFF.
    struct { int32_t icon; int32_t file; int32_t index; } cases[] = {
        {0, 0, 0}, {1, 1, 0}, {65537, 1, 1}, {-131069, 3, -2}, {INT32_MAX, 0xFFFF, 0x7FFF}};
    for (auto c : cases) {
        EXPECT_EQ(IconFileNumber(c.icon), c.file) << c.icon;
        EXPECT_EQ(IconIndex(c.icon), c.index) << c.icon;
    }
}

// Each problem of a script once, against a clean script.
struct CheckCase {
    // This also becomes the generated test's name, through the lambda that ends the instantiation.
    const char* name;
    std::string general;  // lines added to [General]
    std::string sections; // file sections replacing the default two
    ScriptProblem::Severity severity;
    // The problem's place, compared whole with ScriptProblem::where, such as "[0] Name" or
    // "[General] Readme".
    const char* where;
};

// Holds no state; it only gives TEST_P its CheckCase parameter.
class ScriptChecks : public testing::TestWithParam<CheckCase> {};

// A script that passes every check, with two files and both Main executable and Readme inside the
// list.
const char kCleanGeneral[] = "[General]\nProduct name=P\nRegistry key=Software\\P\nDefault folder=C:\\Apps\\P\nMain executable=0\nReadme=1\nNumber of files=2\n";
const char kCleanFiles[] = "[0]\nName=p.exe\nCreate name=p.exe\nShortcut name=P\n[1]\nName=u.exe\nCreate name=u.exe\n";

// Any reported problem, warning or error, fails the test and is shown with its place.
TEST(ScriptChecks, CleanScriptHasNoProblems) {
    auto problems = CheckSetupScript(Read(std::string(kCleanGeneral) + kCleanFiles));
    for (const auto& p : problems)
        ADD_FAILURE() << p.where << ": " << p.message;
}

TEST_P(ScriptChecks, ReportsTheProblem) {
    const CheckCase& c = GetParam();
    // Later lines of a key do not override earlier ones, so the case's lines go first.
    std::string general = "[General]\n" + c.general + std::string(kCleanGeneral).substr(10);
    std::string text = general + (c.sections.empty() ? std::string(kCleanFiles) : c.sections);
    auto problems = CheckSetupScript(Read(text));
    // The case passes only if one problem has both the expected place and the expected severity.
    bool found = false;
    for (const auto& p : problems)
        if (p.where == c.where && p.severity == c.severity)
            found = true;
    std::string all;
    for (const auto& p : problems)
        all += p.where + ": " + p.message + "\n";
    EXPECT_TRUE(found) << "expected a problem at " << c.where << ", got:\n" << all;
    // A warning case must raise no error at all, so HasErrors must be false; an error case must
    // make it true.
    EXPECT_EQ(HasErrors(problems), c.severity == ScriptProblem::Error) << all;
}

// A Readme outside the list is only a warning, but it becomes an error once Advanced options
// offers the readme bit 8. ". ." climbs like "..". Registry keys in shared or system subtrees, or
// with a /S word, are refused. The final lambda names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Problems, ScriptChecks,
    testing::Values(
        CheckCase{"NoFiles", "Number of files=0\n", "", ScriptProblem::Error, "[General] Number of files"},
        CheckCase{"MainExecutableOutside", "Main executable=2\n", "", ScriptProblem::Error, "[General] Main executable"},
        CheckCase{"NegativeMainExecutable", "Main executable=-1\n", "", ScriptProblem::Error, "[General] Main executable"},
        CheckCase{"EmptyRegistryKey", "Registry key=\n", "", ScriptProblem::Error, "[General] Registry key"},
        CheckCase{"EmptyName", "", "[0]\nName=\nCreate name=a\n[1]\nName=u.exe\nCreate name=u.exe\n", ScriptProblem::Error, "[0] Name"},
        CheckCase{"ReadmeOutside", "Readme=5\n", "", ScriptProblem::Warning, "[General] Readme"},
        CheckCase{"ReadmeOutsideButOffered", "Readme=5\nAdvanced options=8\n", "", ScriptProblem::Error, "[General] Readme"},
        CheckCase{"EmptyProductName", "Product name=\n", "", ScriptProblem::Warning, "[General] Product name"},
        CheckCase{"FileTypeWithoutName", "Number of file types=1\nFile type 0.Extensions=.a\n", "", ScriptProblem::Warning, "[General] File type 0.Name"},
        CheckCase{"EmptyExtensionPieces", "Number of file types=1\nFile type 0.Name=A\nFile type 0.Extensions=.a  .b\n", "", ScriptProblem::Warning, "[General] File type 0.Extensions"},
        CheckCase{"IconPastList", "Number of file types=1\nFile type 0.Name=A\nFile type 0.Extensions=.a\nFile type 0.Icon=3\n", "", ScriptProblem::Warning, "[General] File type 0.Icon"},
        CheckCase{"AbsoluteCreateName", "", "[0]\nName=p.exe\nCreate name=\\p.exe\n[1]\nName=u.exe\nCreate name=u.exe\n", ScriptProblem::Error, "[0] Create name"},
        CheckCase{"DriveCreateName", "", "[0]\nName=p.exe\nCreate name=C:p.exe\n[1]\nName=u.exe\nCreate name=u.exe\n", ScriptProblem::Error, "[0] Create name"},
        CheckCase{"ClimbingCreateName", "", "[0]\nName=p.exe\nCreate name=bin/../../p.exe\n[1]\nName=u.exe\nCreate name=u.exe\n", ScriptProblem::Error, "[0] Create name"},
        CheckCase{"DotsClimbLikeTwo", "", "[0]\nName=p.exe\nCreate name=p.exe\n[1]\nName=u.exe\nCreate name=. .\\u.exe\n", ScriptProblem::Error, "[1] Create name"},
        CheckCase{"TooManyFiles", "Number of files=70000\n", "", ScriptProblem::Error, "[General] Number of files"},
        CheckCase{"BackslashRegistryKey", "Registry key=\\\\\n", "", ScriptProblem::Error, "[General] Registry key"},
        CheckCase{"ClassesAsRegistryKey", "Registry key=software\\\\classes\\\n", "", ScriptProblem::Error, "[General] Registry key"},
        CheckCase{"SoftwareAsRegistryKey", "Registry key=SOFTWARE\n", "", ScriptProblem::Error, "[General] Registry key"},
        CheckCase{"RunKeyAsRegistryKey", "Registry key=SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\n", "", ScriptProblem::Error, "[General] Registry key"},
        CheckCase{"SystemKeyAsRegistryKey", "Registry key=SYSTEM\\Vela\n", "", ScriptProblem::Error, "[General] Registry key"},
        CheckCase{"ClimbingShortcutName", "", "[0]\nName=p.exe\nCreate name=p.exe\nShortcut name=..\\Startup\\Run\n[1]\nName=u.exe\nCreate name=u.exe\n", ScriptProblem::Error, "[0] Shortcut name"},
        CheckCase{"ClimbingProgramFolder", "Default program folder=..\\Other\n", "", ScriptProblem::Error, "[General] Default program folder"},
        CheckCase{"AbsoluteProgramFolder", "Default program folder=C:\\windows\n", "", ScriptProblem::Error, "[General] Default program folder"},
        CheckCase{"BackslashInProductName", "Product name=Other\\Part\n", "", ScriptProblem::Error, "[General] Product name"},
        CheckCase{"SystemClassAsFileType", "Number of file types=1\nFile type 0.Name=TxtFile\nFile type 0.Extensions=.txt\n", "", ScriptProblem::Error, "[General] File type 0.Name"},
        CheckCase{"SwitchInRegistryKey", "Registry key=Software\\Vela /S\n", "", ScriptProblem::Error, "[General] Registry key"},
        CheckCase{"BackslashProductName", "Product name=\\\\\n", "", ScriptProblem::Warning, "[General] Product name"},
        CheckCase{"BackslashFileTypeName", "Number of file types=1\nFile type 0.Name=\\\nFile type 0.Extensions=.a\n", "", ScriptProblem::Warning, "[General] File type 0.Name"},
        CheckCase{"BackslashExtension", "Number of file types=1\nFile type 0.Name=A\nFile type 0.Extensions=.a \\\\\n", "", ScriptProblem::Warning, "[General] File type 0.Extensions"},
        CheckCase{"RelativeDefaultFolder", "Default folder=relfolder\n", "", ScriptProblem::Error, "[General] Default folder"},
        CheckCase{"NoDefaultFolder", "Default folder=\n", "", ScriptProblem::Error, "[General] Default folder"},
        CheckCase{"ProgramFilesAsDefaultFolder", "Default folder=C:\\Program Files\n", "", ScriptProblem::Error, "[General] Default folder"},
        CheckCase{"BackslashShortcut", "", "[0]\nName=p.exe\nCreate name=p.exe\nShortcut name=Tools\\Run\n[1]\nName=u.exe\nCreate name=u.exe\n", ScriptProblem::Warning, "[0] Shortcut name"}),
    [](const testing::TestParamInfo<CheckCase>& param) { return param.param.name; });

// Dot segments count, so C:\Program Files\..\Tools\Vela is accepted while C:\Apps\.. is refused.
// The refused list holds empty and relative paths, drive and share roots, and Program Files,
// Windows, ProgramData and the user folders themselves. These are refused in any letter case and
// with a trailing dot, blank or backslash, and so are some user subfolders such as Desktop and
// AppData\Roaming.
TEST(ScriptChecks, WhatCanBeAnInstallationFolder) {
    for (const char* fine : {"C:\\Program Files\\Vela Demo", "d:/Apps/Tool", "C:\\Users\\Public\\Tools",
                             "C:\\Windows\\Vela", "C:\\Users\\ann\\AppData\\Local\\Tool", "\\\\server\\share\\Tool",
                             "C:\\Apps\\.\\Tool\\", "C:\\Program Files\\..\\Tools\\Vela"})
        EXPECT_EQ(InstallFolderProblem(fine), "") << fine;
    for (const char* refused :
         {"", "relfolder", "Apps\\Tool", "\\Apps", "C:Apps", "C:\\", "c:/", "\\\\server\\share", "\\\\server",
          "C:\\Program Files", "c:\\PROGRAM FILES\\", "C:\\Program Files.", "C:\\Program Files \\.",
          "C:\\Program Files (x86)", "C:\\Program Files\\Common Files", "C:\\Windows", "C:\\windows\\System32",
          "C:\\ProgramData", "C:\\Users", "C:\\users\\root", "C:\\Users\\ann\\Desktop", "C:\\Users\\ann\\AppData\\Roaming",
          "C:\\Apps\\..", "C:\\Apps\\..\\..\\Tool", "C:\\Tools\\...\\Windows"})
        EXPECT_NE(InstallFolderProblem(refused), "") << refused;
}

TEST(ScriptChecks, WhatStaysInsideItsFolder) {
    // A path is inside while its .. segments never climb above the start: bin\..\a.exe stays,
    // a\..\..\b leaves. x..y and ...a are plain names, and an empty path counts as inside.
    for (const char* inside : {"a.exe", "bin/a.exe", "bin\\..\\a.exe", "a\\.\\b\\..\\..\\c", "x..y", "...a", ""})
        EXPECT_TRUE(StaysInsideFolder(inside)) << inside;
    // Roots, drive letters, a colon anywhere, shares, and segments of dots with blanks such as
    // "...", ". ." or ".. " all count as leaving.
    for (const char* outside : {"..\\a", "a\\..\\..\\b", "\\a", "/a", "C:\\a", "c:a", "a:stream", "\\\\server\\a",
                                "...\\a", ". .\\a", "a/../.. /b"})
        EXPECT_FALSE(StaysInsideFolder(outside)) << outside;
    // Runs of backslashes fold to one, and backslashes at either end are dropped.
    EXPECT_EQ(CollapsedKeyPath("\\\\A\\\\B\\"), "A\\B");
    // Extensions split on blanks, and pieces made only of backslashes are dropped.
    EXPECT_EQ(SplitExtensions(" .a \\ \\\\  .b"), (std::vector<std::string>{".a", ".b"}));
}

// The product key rule that check, the installer and the uninstaller share,
// with the rows at each edge: a name that only starts like a shared key is no
// shared key, and "/S" counts only as a word.
TEST(ScriptChecks, WhatCanBeAProductKey) {
    // A null result means no problem. Shared names match only as whole segments, so ClassesX and
    // Wow6432NodeX pass. Doubled backslashes and backslashes at the ends are ignored. A /S glued
    // to a name or followed by letters is no switch.
    for (const char* good : {"Software\\Vela\\Demo", "SOFTWARE\\ClassesX", "SOFTWARE\\MicrosoftX\\Tool",
                             "Software\\Wow6432NodeX", "\\SOFTWARE\\\\Vela\\", "Software\\Vela/S",
                             "Software\\Vela /Sx", "Software\\Vela\\S /"})
        EXPECT_EQ(ProductKeyProblem(good), nullptr) << good;
    // Refused: empty or bare roots, keys outside SOFTWARE such as SYSTEM, SOFTWARE itself and keys
    // in the shared subtrees listed. A /S word in either letter case, after a blank or a tab, is
    // refused too.
    for (const char* bad : {"", "\\", "SOFTWARE", "SOFTWAREX\\Vela", "Vela\\Demo", "SYSTEM\\Vela",
                            "SOFTWARE\\Classes", "software\\classes\\txtfile",
                            "SOFTWARE\\Microsoft", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce",
                            "Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe",
                            "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Other",
                            "SOFTWARE\\Wow6432Node\\Vela", "SOFTWARE\\Policies\\Vela", "SOFTWARE\\Clients\\Mail",
                            "SOFTWARE\\RegisteredApplications", "Software\\Vela /S", "Software\\Vela /s Demo",
                            "Software\\Vela\t/S"})
        EXPECT_NE(ProductKeyProblem(bad), nullptr) << bad;
    // A leading /S with nothing before it counts, but one joined to a letter does not.
    EXPECT_TRUE(HasSilentSwitchWord("/S"));
    EXPECT_FALSE(HasSilentSwitchWord("a/S"));
}

TEST(SetupState, ApplyCopiesTheScriptAndChoosesThePackage) {
    // Set beforehand, so the test sees ApplySetupScript put the progress back to 0.
    installProgress = 55;
    ApplySetupScript(Read(kFullScript));
    EXPECT_EQ(installProgress, 0);
    EXPECT_EQ(productName, "Demo");
    EXPECT_EQ(registryKey, "Software\\Demo\\Demo");
    EXPECT_EQ(files.size(), 3u);
    EXPECT_EQ(fileTypes.size(), 2u);
    // 13 is the 0x0D of kFullScript's Advanced options.
    EXPECT_EQ(advancedOptions, 13);

    // The job carries the state whole: every value of the script, the user's choices.
    installPath = "D:\\Demo";
    desktopShortcut = 1;
    InstallJob job = JobFromSetupState();
    const SetupScript read = Read(kFullScript);
    // SetupKeys<SetupScript>::kAll lists each key row with either a text or a number member
    // pointer. Every row must hold the same value in the job as in a fresh read of the script.
    for (const SetupKey<SetupScript>& row : SetupKeys<SetupScript>::kAll) {
        if (row.text != nullptr)
            EXPECT_EQ(job.script.*row.text, read.*row.text) << row.key;
        else
            EXPECT_EQ(job.script.*row.number, read.*row.number) << row.key;
    }
    EXPECT_EQ(job.script.files.size(), 3u);
    EXPECT_EQ(job.script.fileTypes[0].name, "Demo.Document");
    EXPECT_EQ(job.choices.installPath, "D:\\Demo");
    EXPECT_TRUE(job.choices.desktopShortcut);
    // Only the desktop shortcut was set in the state above, so the startup choice is expected off.
    EXPECT_FALSE(job.choices.startupShortcut);

    // These are writable char arrays because ChoosePackagePath takes argv-style char* entries.
    char self[] = "setup.exe", empty[] = "", pkg[] = "demo.pkg", extra[] = "more";
    char* none[] = {self};
    char* emptyArg[] = {self, empty};
    char* withPkg[] = {self, pkg, extra};
    // With no argument, or an empty first argument, the program's own path is the package.
    // Otherwise the first argument is the package, and any further arguments are ignored.
    EXPECT_STREQ(ChoosePackagePath(1, none, "C:\\setup.exe"), "C:\\setup.exe");
    EXPECT_STREQ(ChoosePackagePath(2, emptyArg, "C:\\setup.exe"), "C:\\setup.exe");
    EXPECT_STREQ(ChoosePackagePath(3, withPkg, "C:\\setup.exe"), "demo.pkg");
}

}  // namespace
