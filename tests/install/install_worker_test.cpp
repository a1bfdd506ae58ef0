// The installation worker on the staging machine: registry layout and order,
// progress, target folders, folder creation, shortcuts, the refused scripts and
// every failure path, and a sweep of injected platform faults.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <tuple>

#include "setup/setup_state.h"
#include "install/registry_entries.h"
#include "install/shortcuts.h"
#include "install_test_support.h"
#include "platform/staging/host_files.h"
#include "platform/staging/shell_link_file.h"
#include "platform/staging/staging_platform.h"
#include "test_support.h"

namespace vela::test {
namespace {

namespace fs = std::filesystem;

const std::string kPrograms = "C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
const std::string kUninstall = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Three files: the main program (kept for uninstall, with a group shortcut), a
// readme in a subfolder, and the uninstaller last.
const std::string kScript =
    "[General]\n"
    "Product name=Vela Demo\n"
    "Registry key=Software\\Vela\\Demo\n"
    "Default folder=C:\\Apps\\Demo\n"
    "Default program folder=Vela Demo\n"
    "Main executable=0\n"
    "Number of files=3\n"
    "[0]\nName=demo.exe\nCreate name=demo.exe\nShortcut name=Demo\nArguments=-x\nCan uninstall=1\n"
    "[1]\nName=readme.txt\nCreate name=doc\\readme.txt\n"
    "[2]\nName=uninst.exe\nCreate name=uninst.exe\nCan uninstall=1\n";

const std::string kFileTypes =
    "[General]\n"
    "Run with '/uninstall'=1\n"
    "Number of file types=2\n"
    "File type 0.Description=Demo document\n"
    "File type 0.Name=Vela.Demo\n"
    "File type 0.Extensions=.aaa .bbb\n"
    "File type 0.Icon=65537\n"
    "File type 0.Open command=\"%1\"\n"
    "File type 0.Open command file=0\n"
    "File type 1.Description=Plain\n"
    "File type 1.Name=Vela.Plain\n"
    "File type 1.Extensions=.ccc\n"
    "File type 1.Open command=notepad.exe \"%1\"\n"
    "File type 1.Open command file=-1\n";

// A staging root, its platform and the package contents of kScript.
struct Staged {
    Staged() : platform_(root_.path().string()) {
        source_.entries = {{"demo.exe", "MZ demo program"}, {"readme.txt", "read me\r\n"}, {"uninst.exe", "MZ uninstaller"}};
    }

    // The ini reader takes the first of repeated sections' keys, so extra lines
    // for [General] are put in front of the base script.
    InstallResult Install(const std::string& extra = "", std::function<void(InstallJob&)> adjust = nullptr) {
        InstallJob job = JobFromText(extra + kScript);
        if (adjust)
            adjust(job);
        return RunInstallation(job, platform_, source_);
    }
    fs::path Host(const std::string& windowsPath) {
        std::string host;
        EXPECT_TRUE(platform_.HostPath(windowsPath, host)) << windowsPath;
        return host;
    }
    std::string Content(const std::string& windowsPath) { return ReadFileText(Host(windowsPath)); }
    ValueList Values(const std::string& key) { return KeyValues(platform_.Registry(), key); }

    TempDir root_;
    StagingInstallPlatform platform_;
    MemorySource source_;
};

class InstallWorkerTest : public ::testing::Test, public Staged {};

TEST_F(InstallWorkerTest, WritesTheRegistryLayoutInOrder) {
    struct Case {
        const char* name;
        std::string extra;
        std::function<void(InstallJob&)> adjust;
        std::map<std::string, ValueList> keys;
    };
    const std::string group = kPrograms + "\\Vela Demo\\";
    const std::string spaced = "C:\\Program Files\\Demo\\";
    const Case cases[] = {
        {"files, group, desktop and start-up shortcuts, no file types",
         "",
         [](InstallJob& job) { job.choices.desktopShortcut = job.choices.startupShortcut = true; },
         {{"Software\\Vela\\Demo",
           {{"Vela record", "1"},
            {"Path", "C:\\Apps\\Demo\\"},
            {"Product", "Vela Demo"},
            {"Program folder", group},
            // The uninstaller and its registration come first, so that an
            // installation that stops anywhere later can be removed.
            {"0.file", "C:\\Apps\\Demo\\uninst.exe"},
            {"0.regkey", kUninstall + "Vela Demo"},
            {"1.file", "C:\\Apps\\Demo\\demo.exe"},
            {"2.file", group + "Demo.lnk"},
            {"3.file", "C:\\users\\user\\Desktop\\Demo.lnk"},
            {"4.file", kPrograms + "\\Startup\\Demo.lnk"},
            {"1.regkey", "Software\\Vela\\Demo"}}},
          {kUninstall + "Vela Demo",
           {{"DisplayName", "Vela Demo"}, {"UninstallString", "C:\\Apps\\Demo\\uninst.exe Software\\Vela\\Demo"}}}}},
        {"main executable and file types, in a folder with a space",
         kFileTypes,
         [](InstallJob& job) { job.choices.installPath = "C:\\Program Files\\Demo"; },
         {{"Software\\Vela\\Demo",
           {{"Vela record", "1"},
            {"Path", spaced},
            {"Product", "Vela Demo"},
            {"Program folder", group},
            {"0.file", spaced + "uninst.exe"},
            {"0.regkey", kUninstall + "Vela Demo"},
            {"1.file", spaced + "demo.exe"},
            {"2.file", group + "Demo.lnk"},
            {"Main executable", spaced + "demo.exe"},
            {"1.regkey", "SOFTWARE\\Classes\\Vela.Demo"},
            {"2.regkey", "SOFTWARE\\Classes\\.aaa"},
            {"3.regkey", "SOFTWARE\\Classes\\.bbb"},
            {"4.regkey", "SOFTWARE\\Classes\\Vela.Plain"},
            {"5.regkey", "SOFTWARE\\Classes\\.ccc"},
            {"6.regkey", "Software\\Vela\\Demo"}}},
          {kUninstall + "Vela Demo",
           {{"DisplayName", "Vela Demo"},
            {"UninstallString", "\"" + spaced + "uninst.exe\" Software\\Vela\\Demo"}}},
          {"SOFTWARE\\Classes\\Vela.Demo\\shell\\open\\command", {{"", "\"" + spaced + "demo.exe\" \"%1\""}}},
          {"SOFTWARE\\Classes\\Vela.Demo\\DefaultIcon", {{"", spaced + "demo.exe,1"}}},
          {"SOFTWARE\\Classes\\Vela.Demo", {{"", "Demo document"}}},
          {"SOFTWARE\\Classes\\.aaa", {{"", "Vela.Demo"}}},
          {"SOFTWARE\\Classes\\.bbb", {{"", "Vela.Demo"}}},
          {"SOFTWARE\\Classes\\Vela.Plain\\shell\\open\\command", {{"", "notepad.exe \"%1\""}}},
          {"SOFTWARE\\Classes\\Vela.Plain\\DefaultIcon", {}},
          {"SOFTWARE\\Classes\\Vela.Plain", {{"", "Plain"}}},
          {"SOFTWARE\\Classes\\.ccc", {{"", "Vela.Plain"}}}}},
        {"icon of the third file with a negative index, main executable without a space",
         "[General]\nRun with '/uninstall'=1\nNumber of file types=1\nFile type 0.Name=T\n"
         "File type 0.Icon=-131069\nFile type 0.Open command=/open\nFile type 0.Extensions=.t\n",
         nullptr,
         {{"SOFTWARE\\Classes\\T\\DefaultIcon", {{"", "C:\\Apps\\Demo\\uninst.exe,-2"}}},
          {"SOFTWARE\\Classes\\T\\shell\\open\\command", {{"", "C:\\Apps\\Demo\\demo.exe /open"}}},
          {"SOFTWARE\\Classes\\T", {{"", ""}}}}},
        {"version and publisher in the Uninstall entry, when the script gives them",
         "[General]\nVersion=2.1.0\nPublisher=Tavro Ltd\n",
         nullptr,
         {{kUninstall + "Vela Demo",
           {{"DisplayName", "Vela Demo"},
            {"UninstallString", "C:\\Apps\\Demo\\uninst.exe Software\\Vela\\Demo"},
            {"DisplayVersion", "2.1.0"},
            {"Publisher", "Tavro Ltd"}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        StagingInstallPlatform platform(root.path().string());
        InstallJob job = JobFromText(c.extra + kScript);
        if (c.adjust)
            c.adjust(job);
        InstallResult result = RunInstallation(job, platform, source_);
        EXPECT_TRUE(result.success);
        EXPECT_TRUE(result.failures.empty());
        EXPECT_TRUE(result.warnings.empty());
        for (const auto& [key, values] : c.keys)
            EXPECT_EQ(KeyValues(platform.Registry(), key), values) << key;
        // SOFTWARE\Classes itself is never touched.
        EXPECT_EQ(platform.Registry().FindKey("HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes"), -1);
    }
}

TEST_F(InstallWorkerTest, RegistryFileIsRegedit4TextInTheOrderWritten) {
    InstallResult result = Install("[General]\nProduct name=Say \"Hi\"\n");
    ASSERT_TRUE(result.success);
    const std::string group = "C:\\\\users\\\\user\\\\AppData\\\\Roaming\\\\Microsoft\\\\Windows\\\\Start Menu\\\\Programs\\\\Vela Demo\\\\";
    EXPECT_EQ(ReadFileText(platform_.RegistryFilePath()),
              "REGEDIT4\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Vela\\Demo]\r\n"
              "\"Vela record\"=\"1\"\r\n"
              "\"Path\"=\"C:\\\\Apps\\\\Demo\\\\\"\r\n"
              "\"Product\"=\"Say \\\"Hi\\\"\"\r\n"
              "\"Program folder\"=\"" + group + "\"\r\n"
              "\"0.file\"=\"C:\\\\Apps\\\\Demo\\\\uninst.exe\"\r\n"
              "\"0.regkey\"=\"SOFTWARE\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Say \\\"Hi\\\"\"\r\n"
              "\"1.file\"=\"C:\\\\Apps\\\\Demo\\\\demo.exe\"\r\n"
              "\"2.file\"=\"" + group + "Demo.lnk\"\r\n"
              "\"1.regkey\"=\"Software\\\\Vela\\\\Demo\"\r\n"
              "\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Say \"Hi\"]\r\n"
              "\"DisplayName\"=\"Say \\\"Hi\\\"\"\r\n"
              "\"UninstallString\"=\"C:\\\\Apps\\\\Demo\\\\uninst.exe Software\\\\Vela\\\\Demo\"\r\n"
              "\r\n");
}

TEST_F(InstallWorkerTest, SecondInstallationUpdatesValuesAndKeepsHigherNumbers) {
    ASSERT_TRUE(Install("", [](InstallJob& job) { job.choices.desktopShortcut = true; }).success);
    // Again, elsewhere, without the desktop shortcut: 3.file of the first run stays.
    StagingInstallPlatform again(root_.path().string());
    InstallJob job = JobFromText(kScript);
    job.choices.installPath = "C:\\Other";
    ASSERT_TRUE(RunInstallation(job, again, source_).success);
    ValueList values = KeyValues(again.Registry(), "Software\\Vela\\Demo");
    ValueList expected = {{"Vela record", "1"},
                          {"Path", "C:\\Other\\"},
                          {"Product", "Vela Demo"},
                          {"Program folder", kPrograms + "\\Vela Demo\\"},
                          {"0.file", "C:\\Other\\uninst.exe"},
                          {"0.regkey", kUninstall + "Vela Demo"},
                          {"1.file", "C:\\Other\\demo.exe"},
                          {"2.file", kPrograms + "\\Vela Demo\\Demo.lnk"},
                          {"3.file", "C:\\users\\user\\Desktop\\Demo.lnk"},
                          {"1.regkey", "Software\\Vela\\Demo"}};
    EXPECT_EQ(values, expected);
    EXPECT_EQ(again.Registry().Keys().size(), 2u);
}

// The progress only moves forward, follows the bytes (so that a large file moves
// it while it is written), and ends at 100 whatever happened to the files.
TEST_F(InstallWorkerTest, ProgressOnlyMovesForwardWithTheBytesAndEndsAt100) {
    struct Case {
        const char* name;
        std::function<void(Staged&)> prepare;
        size_t atLeast;  // values published in all
    } cases[] = {
        {"three small files", nullptr, 4},
        {"a large file among small ones",
         [](Staged& t) { t.source_.entries["demo.exe"] = std::string(7000, 'x'); }, 60},
        {"a missing and a damaged entry",
         [](Staged& t) {
             t.source_.entries.erase("readme.txt");
             t.source_.entries["demo.exe"] = std::string(700, 'u');
             t.source_.damaged.insert("demo.exe");
         },
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Staged staged;
        if (c.prepare)
            c.prepare(staged);
        std::vector<int32_t> seen;
        InstallJob job = JobFromText(kScript);
        job.progress = [&](int32_t v) { seen.push_back(v); };
        InstallResult result = RunInstallation(job, staged.platform_, staged.source_);
        EXPECT_EQ(result.progress, seen);
        ASSERT_GE(seen.size(), c.atLeast);
        EXPECT_EQ(seen.front(), 0);
        EXPECT_EQ(seen.back(), 100);
        for (size_t i = 1; i < seen.size(); i++)
            EXPECT_LT(seen[i - 1], seen[i]) << "at " << i;
    }
}

TEST_F(InstallWorkerTest, ChoosesTargetFoldersAndWritesFilesWithTheirFolders) {
    InstallResult result = Install("", [](InstallJob& job) {
        job.script.files[0].toSystemFolder = 1;
        job.script.files[1].toWindowsFolder = 1;
        job.script.files[1].toSystemFolder = 1;  // the Windows folder wins
        job.script.files[1].createName = "sub/deeper\\readme.txt";
        job.choices.installPath = "C:\\Apps\\Tool";
    });
    ASSERT_TRUE(result.success);
    EXPECT_EQ(result.installPath, "C:\\Apps\\Tool\\");
    EXPECT_EQ(result.files, (std::vector<std::string>{"C:\\Apps\\Tool\\uninst.exe",
                                                     "C:\\windows\\system32\\demo.exe",
                                                     "C:\\windows\\sub/deeper\\readme.txt"}));
    EXPECT_EQ(Content("C:\\windows\\system32\\demo.exe"), "MZ demo program");
    EXPECT_EQ(Content("C:\\windows\\sub\\deeper\\readme.txt"), "read me\r\n");
    EXPECT_EQ(Content("C:\\Apps\\Tool\\uninst.exe"), "MZ uninstaller");
    EXPECT_EQ(result.targetFolders,
              (std::vector<std::string>{"C:\\windows\\system32\\", "C:\\windows\\", "C:\\Apps\\Tool\\"}));
    EXPECT_EQ(ReadFileText(root_ / "drive_c" / "windows" / "sub" / "deeper" / "readme.txt"), "read me\r\n");
    // The group shortcut of a file in the system folder still works in the installation folder.
    ShortcutLink link;
    ASSERT_TRUE(ParseShellLink(ReadFileBytes(Host(kPrograms + "\\Vela Demo\\Demo.lnk")), link));
    EXPECT_EQ(link.target, "C:\\windows\\system32\\demo.exe");
    EXPECT_EQ(link.workingFolder, "C:\\Apps\\Tool\\");
}

// Russian text in code page 1251, written here in UTF-8 (Cyrillic letters and
// ASCII only).
std::string Cp1251(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size(); i++) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x80) {
            out += static_cast<char>(byte);
            continue;
        }
        unsigned code = ((byte & 0x1Fu) << 6) | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
        out += static_cast<char>(code == 0x401 ? 0xA8 : code == 0x451 ? 0xB8 : code - 0x410 + 0xC0);
    }
    return out;
}

// A product, folder, group, shortcut and file type in Russian on a machine of
// code page 1251: the files and links land under their Cyrillic names, the
// REGEDIT4 text holds the code-page bytes, and names that differ only in the
// case of Cyrillic letters are one folder and one key.
TEST(InstallCyrillic, ProductFolderGroupShortcutAndFileTypeEndToEnd) {
    TempDir root;
    MemorySource source;
    source.entries = {{"prog.exe", "MZ prog"}, {"readme.txt", "read me"}, {"uninst.exe", "MZ uninst"}};
    const std::string script = Cp1251(
        "[General]\nProduct name=Пример программы\nRegistry key=Software\\Пример\\Программа\n"
        "Default folder=C:\\Программы\\Пример\nDefault program folder=Пример\\Утилиты\n"
        "Run with '/uninstall'=1\nNumber of file types=1\n"
        "File type 0.Name=Пример.Документ\nFile type 0.Description=Документ примера\n"
        "File type 0.Extensions=.прм\nFile type 0.Icon=1\nFile type 0.Open command=\"%1\"\n"
        "Number of files=3\n"
        "[0]\nName=prog.exe\nCreate name=Программа.exe\nShortcut name=Запуск примера\nCan uninstall=1\n"
        "[1]\nName=readme.txt\nCreate name=Справка\\Прочти.txt\n"
        "[2]\nName=uninst.exe\nCreate name=Удалить.exe\nCan uninstall=1\n");
    const std::string folder = Cp1251("C:\\Программы\\Пример\\");
    const std::string group = kPrograms + Cp1251("\\Пример\\Утилиты\\");
    const std::string key = Cp1251("Software\\Пример\\Программа");
    const std::string link = group + Cp1251("Запуск примера.lnk");
    std::string firstText;
    for (const char* pass : {"first", "again in other case"}) {
        SCOPED_TRACE(pass);
        StagingInstallPlatform platform(root.path().string(), "user", 1251);
        InstallJob job = JobFromText(script);
        job.choices.desktopShortcut = true;
        const bool again = std::string(pass) != "first";
        if (again) {
            job.choices.installPath = Cp1251("c:\\ПРОГРАММЫ\\пример");
            job.script.registryKey = Cp1251("SOFTWARE\\ПРИМЕР\\программа");
        }
        InstallResult result = RunInstallation(job, platform, source);
        ASSERT_TRUE(result.success) << (result.failures.empty() ? "" : result.failures[0].subject);
        EXPECT_TRUE(result.warnings.empty());
        if (!again) {
            firstText = ReadFileText(root.path() / "registry.reg");
            std::string host, bytes;
            ASSERT_TRUE(platform.HostPath(link, host));
            ASSERT_TRUE(host_files::ReadAll(host, bytes));
            ShortcutLink read;
            ASSERT_TRUE(ParseShellLink(std::vector<uint8_t>(bytes.begin(), bytes.end()), read));
            EXPECT_EQ(read.target, folder + Cp1251("Программа.exe"));
            EXPECT_EQ(read.description, Cp1251("Запуск примера"));
        }
    }
    // The second installation found the same folders and keys, under their first
    // spelling. Host paths as bytes (a Windows host reads them in its code page).
    const std::string separator(1, host_files::kSeparator);
    const std::string c = root.path().string() + separator + "drive_c";
    const std::string installed = c + separator + Cp1251("Программы") + separator + Cp1251("Пример");
    std::string content;
    std::vector<std::string> names;
    EXPECT_TRUE(host_files::ReadAll(installed + separator + Cp1251("Программа.exe"), content));
    EXPECT_EQ(content, "MZ prog");
    EXPECT_TRUE(host_files::ReadAll(installed + separator + Cp1251("Справка") + separator + Cp1251("Прочти.txt"), content));
    EXPECT_EQ(content, "read me");
    ASSERT_TRUE(host_files::ListNames(c, names));
    EXPECT_EQ(names.size(), 2u);  // Программы, users
    ASSERT_TRUE(host_files::ListNames(installed, names));
    EXPECT_EQ(names.size(), 3u);
    StagingInstallPlatform platform(root.path().string(), "user", 1251);
    EXPECT_EQ(platform.Registry().Keys().size(), 6u);
    EXPECT_EQ(ReadFileText(root.path() / "registry.reg").find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + Cp1251("ПРИМЕР")),
              std::string::npos);

    auto quoted = [](const std::string& text) { return RegistryFile::Quote(text); };
    for (const std::string& line : {
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + Cp1251("Пример\\Программа") + "]",
             quoted("Path") + "=" + quoted(folder),
             quoted("Product") + "=" + quoted(Cp1251("Пример программы")),
             quoted("2.file") + "=" + quoted(link),
             quoted("0.regkey") + "=" + quoted(kUninstall + Cp1251("Пример программы")),
             "[HKEY_LOCAL_MACHINE\\" + kUninstall + Cp1251("Пример программы") + "]",
             quoted("UninstallString") + "=" + quoted(folder + Cp1251("Удалить.exe ") + key),
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\" + Cp1251("Пример.Документ") + "]",
             "@=" + quoted(Cp1251("Документ примера")),
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes\\" + Cp1251(".прм") + "]",
             "@=" + quoted(Cp1251("Пример.Документ")),
         })
        EXPECT_NE(firstText.find(line + "\r\n"), std::string::npos) << line;
}

// Records the folders the worker asks for.
class FolderRecorder : public StagingInstallPlatform {
public:
    using StagingInstallPlatform::StagingInstallPlatform;
    bool CreateFolder(const std::string& path) override {
        folders.push_back(path);
        return StagingInstallPlatform::CreateFolder(path);
    }
    std::vector<std::string> folders;
};

TEST(CreateDirectoryPath, CreatesEveryFolderBeforeTheLastSeparator) {
    TempDir root;
    FolderRecorder platform(root.path().string());
    CreateDirectoryPath(platform, "C:\\Apps/Tool\\bin/x.dll");
    EXPECT_EQ(platform.folders, (std::vector<std::string>{"C:", "C:\\Apps", "C:\\Apps\\Tool", "C:\\Apps\\Tool\\bin"}));
    EXPECT_TRUE(fs::is_directory(root.path() / "drive_c" / "Apps" / "Tool" / "bin"));
    EXPECT_FALSE(fs::exists(root.path() / "drive_c" / "Apps" / "Tool" / "bin" / "x.dll"));
    // Existing folders do not stop the walk; a path ending in a separator creates its last folder.
    platform.folders.clear();
    CreateDirectoryPath(platform, "C:\\apps\\TOOL\\new\\\\");
    EXPECT_EQ(platform.folders.size(), 5u);
    EXPECT_TRUE(fs::is_directory(root.path() / "drive_c" / "Apps" / "Tool" / "new"));
}

TEST_F(InstallWorkerTest, MakesTheThreeKindsOfShortcut) {
    InstallResult result = Install("", [](InstallJob& job) {
        job.choices.desktopShortcut = job.choices.startupShortcut = true;
        job.choices.programGroup = "Tools\\Demo";
    });
    ASSERT_TRUE(result.success);
    const std::string group = kPrograms + "\\Tools\\Demo\\";
    EXPECT_EQ(result.programGroup, group);
    struct Expected {
        std::string file, description;
    } expected[] = {{group + "Demo.lnk", "Demo"},
                    {"C:\\users\\user\\Desktop\\Demo.lnk", "\\Demo"},
                    {kPrograms + "\\Startup\\Demo.lnk", "\\Demo"}};
    ASSERT_EQ(result.shortcuts.size(), 3u);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_EQ(result.shortcuts[i], expected[i].file);
        ShortcutLink link;
        ASSERT_TRUE(ParseShellLink(ReadFileBytes(Host(expected[i].file)), link)) << expected[i].file;
        EXPECT_EQ(link.target, "C:\\Apps\\Demo\\demo.exe");
        EXPECT_EQ(link.workingFolder, "C:\\Apps\\Demo\\");
        EXPECT_EQ(link.arguments, "-x");
        EXPECT_EQ(link.description, expected[i].description);
    }
}

// A group that names no folder puts the shortcuts straight into the Programs
// menu, with single separators everywhere; one that would leave the menu is
// refused before anything is written, typed in the dialog as in the script.
TEST_F(InstallWorkerTest, TheProgramGroupStaysInTheProgramsMenu) {
    struct Case {
        const char* group;
        std::string shortcut;  // where the group shortcut goes
    } cases[] = {{"", kPrograms + "\\Demo.lnk"},
                 {".", kPrograms + "\\Demo.lnk"},
                 {"./", kPrograms + "\\Demo.lnk"},
                 {"Tools\\.\\\\Demo\\", kPrograms + "\\Tools\\Demo\\Demo.lnk"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        TempDir root;
        StagingInstallPlatform platform(root.path().string());
        InstallJob job = JobFromText(kScript);
        job.choices.programGroup = c.group;
        InstallResult result = RunInstallation(job, platform, source_);
        ASSERT_TRUE(result.success);
        ASSERT_EQ(result.shortcuts.size(), 1u);
        EXPECT_EQ(result.shortcuts[0], c.shortcut);
        for (const RegistryWrite& write : result.registry)
            EXPECT_EQ(write.value.find("\\\\"), std::string::npos) << write.name << "=" << write.value;
        const bool grouped = std::string(c.group).find("Tools") != std::string::npos;
        EXPECT_EQ(std::any_of(result.registry.begin(), result.registry.end(),
                              [](const RegistryWrite& write) { return write.name == "Program folder"; }),
                  grouped);
    }
    for (const char* group : {"..\\Startup", "Tools\\..\\..\\x", "\\Startup", "C:\\windows", "D:x", ". .\\x"}) {
        SCOPED_TRACE(group);
        TempDir root;
        StagingInstallPlatform platform(root.path().string());
        // The script's own group is the dialog's first choice: refused alike,
        // and vela check reports it.
        const std::string script = std::string("[General]\nDefault program folder=") + group + "\n" + kScript;
        InstallJob job = JobFromText(script);
        EXPECT_EQ(job.choices.programGroup, group);
        std::vector<ScriptProblem> problems = CheckSetupScript(ReadSetupScriptText(script.data(), script.size()));
        EXPECT_TRUE(std::any_of(problems.begin(), problems.end(), [](const ScriptProblem& p) {
            return p.severity == ScriptProblem::Error && p.where == "[General] Default program folder";
        }));
        InstallResult result = RunInstallation(job, platform, source_);
        EXPECT_TRUE(result.refused);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].subject, group);
        EXPECT_EQ(platform.Operations(), 0);
    }
}

TEST_F(InstallWorkerTest, ShortcutPathsTooLongAreFailuresNotCutOff) {
    const std::string longName(240, 'n');
    InstallResult result = Install("", [&](InstallJob& job) { job.script.files[0].shortcutName = longName; });
    EXPECT_FALSE(result.success);
    const std::string linkPath = kPrograms + "\\Vela Demo\\" + longName + ".lnk";
    ASSERT_EQ(result.failures.size(), 1u);
    EXPECT_EQ(result.failures[0].subject, linkPath);
    EXPECT_NE(result.failures[0].message.find("259"), std::string::npos);
    EXPECT_TRUE(result.shortcuts.empty());
    EXPECT_TRUE(fs::is_empty(Host(kPrograms + "\\Vela Demo")));
    // Exactly 259 characters is still saved.
    const std::string base = kPrograms + "\\Vela Demo\\";
    const std::string fits(kMaxShortcutPath - base.size() - 4, 'f');
    EXPECT_EQ(CreateShortcut(platform_, "C:\\x.exe", "C:\\", base + fits, "", ""), ShortcutOk);
    EXPECT_EQ(CreateShortcut(platform_, "C:\\x.exe", "C:\\", base + fits + "f", "", ""), ShortcutPathTooLong);
}

// Names Windows cannot write, by the rule `vela check` and the staging machine
// apply: each such file (or shortcut) fails before anything is opened for it,
// so no partial file and no warning, and the rest installs. A path past
// MAX_PATH, suffix and all, installs.
TEST_F(InstallWorkerTest, NamesWindowsCannotWriteFailBeforeAnyWrite) {
    const std::string base = "C:\\Apps\\Demo\\";
    const size_t room = kMaxFilePath - base.size() - std::string(kPartialSuffix).size();
    // A relative name of length units, of folders of 200 characters.
    auto deepName = [](size_t length) {
        std::string name;
        while (name.size() + 201 < length)
            name += std::string(200, 'n') + "\\";
        return name + std::string(length - name.size(), 'n');
    };
    struct Case {
        const char* name;
        std::string createName, shortcutName, failedPath, message;
    } cases[] = {
        {"a device as the name", "NUL.txt", "", base + "NUL.txt", "\"NUL.txt\" is a name Windows keeps for a device"},
        {"a device as a folder", "doc\\CON\\readme.txt", "", base + "doc\\CON\\readme.txt", "\"CON\" is a name"},
        {"one unit too long with the suffix", deepName(room + 1), "", base + deepName(room + 1),
         "32759 characters long; Windows takes at most 32758"},
        {"a device as a shortcut's name", "doc\\readme.txt", "AUX", kPrograms + "\\Vela Demo\\AUX.lnk",
         "\"AUX.lnk\" is a name Windows keeps for a device"},
        {"a path past MAX_PATH", std::string(200, 'd') + "\\" + std::string(60, 'e'), "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallResult result = Install("", [&](InstallJob& job) {
            job.script.files[1].createName = c.createName;
            job.script.files[1].shortcutName = c.shortcutName;
        });
        EXPECT_TRUE(result.warnings.empty());
        if (c.failedPath.empty()) {
            EXPECT_TRUE(result.success);
            continue;
        }
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].subject, c.failedPath);
        EXPECT_NE(result.failures[0].message.find(c.message), std::string::npos) << result.failures[0].message;
        EXPECT_EQ(result.files.size(), c.shortcutName.empty() ? 2u : 3u);
    }
}

TEST_F(InstallWorkerTest, FilesThatCannotBeInstalledAreFailuresAndTheRestGoesOn) {
    struct Case {
        const char* name;
        std::function<void(Staged&)> arrange;
        std::string failedPath, message;
    } cases[] = {
        {"missing entry", [](Staged& t) { t.source_.entries.erase("readme.txt"); },
         "C:\\Apps\\Demo\\doc\\readme.txt", "no such entry"},
        {"checksum failure", [](Staged& t) { t.source_.damaged.insert("readme.txt"); },
         "C:\\Apps\\Demo\\doc\\readme.txt", "checksum"},
        {"target cannot be opened",
         [](Staged& t) { fs::create_directories(t.root_.path() / "drive_c" / "Apps" / "Demo" / "doc" / "readme.txt"); },
         "C:\\Apps\\Demo\\doc\\readme.txt", "folder"},
        {"main program missing", [](Staged& t) { t.source_.entries.erase("demo.exe"); },
         "C:\\Apps\\Demo\\demo.exe", "no such entry"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        Staged t;
        c.arrange(t);
        InstallResult result = t.Install();
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.refused);
        ASSERT_FALSE(result.failures.empty());
        EXPECT_EQ(result.failures[0].subject, c.failedPath);
        EXPECT_NE(result.failures[0].message.find(c.message), std::string::npos) << result.failures[0].message;
        // Every other file is in place, and the failed one is not listed for the uninstaller.
        EXPECT_EQ(result.files.size(), 2u);
        EXPECT_EQ(t.Content("C:\\Apps\\Demo\\uninst.exe"), "MZ uninstaller");
        for (const auto& [name, value] : t.Values("Software\\Vela\\Demo"))
            EXPECT_NE(value, c.failedPath) << name;
        EXPECT_EQ(result.progress.back(), 100);
    }
}

// A platform on which the first piece written to a file whose name ends in
// failName fails, as on a full disk.
struct FailOneWrite : StagingInstallPlatform {
    FailOneWrite(const std::string& root, std::string name) : StagingInstallPlatform(root), failName(std::move(name)) {}
    FileHandle BeginFile(const std::string& target, std::string& why) override {
        armed = armed || target.ends_with(failName);
        return StagingInstallPlatform::BeginFile(target, why);
    }
    bool WriteFilePiece(FileHandle f, const uint8_t* d, size_t s, std::string& w) override {
        if (armed && !fired) {
            fired = true;
            FailOperation(Operations() + 1, false);
        }
        return StagingInstallPlatform::WriteFilePiece(f, d, s, w);
    }
    std::string failName;
    bool armed = false;
    bool fired = false;
};

TEST_F(InstallWorkerTest, ShortFileWriteIsAFailureAndKeepsTheEarlierFile) {
    // The program's write fails, over an earlier installation.
    ASSERT_TRUE(Install().success);
    source_.entries["demo.exe"] = "MZ demo program, version two";
    FailOneWrite platform(root_.path().string(), "demo.exe");
    InstallJob job = JobFromText(kScript);
    InstallResult result = RunInstallation(job, platform, source_);
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].subject, "C:\\Apps\\Demo\\demo.exe");
    EXPECT_NE(result.failures[0].message.find("no space"), std::string::npos);
    // Its group shortcut would point at a broken file.
    EXPECT_EQ(result.failures[1].subject, kPrograms + "\\Vela Demo\\Demo.lnk");
    // The earlier file is whole and the partial one is gone.
    EXPECT_EQ(Content("C:\\Apps\\Demo\\demo.exe"), "MZ demo program");
    EXPECT_EQ(std::distance(fs::directory_iterator(Host("C:\\Apps\\Demo")), fs::directory_iterator()), 3);
    EXPECT_EQ(result.files.size(), 2u);
}

// The files' bytes against the free space of the installation folder's
// volume, before anything is written: too little refuses the installation
// with the sizes in MB; exactly enough, or unknown, installs.
TEST_F(InstallWorkerTest, TooLittleFreeSpaceWritesNothingAndSaysHowMuchIsNeeded) {
    source_.entries["demo.exe"] = std::string(3 << 20, 'x');  // 3 MB and the two small files
    uint64_t needed = 0;
    for (const auto& [name, content] : source_.entries)
        needed += content.size();
    for (uint64_t free : {needed - 1, needed, uint64_t{0}}) {
        SCOPED_TRACE(free);
        TempDir root;
        StagingInstallPlatform platform(root.path().string());
        if (free != 0)
            platform.SetFreeSpace(free);
        InstallJob job = JobFromText(kScript);
        InstallResult result = RunInstallation(job, platform, source_);
        EXPECT_EQ(result.progress.back(), 100);
        if (free == needed - 1) {
            EXPECT_FALSE(result.success);
            ASSERT_EQ(result.failures.size(), 1u);
            EXPECT_EQ(result.failures[0].subject, "C:\\Apps\\Demo\\");
            EXPECT_NE(result.failures[0].message.find("needs 4 MB, the drive has 3 MB free"), std::string::npos)
                << result.failures[0].message;
            EXPECT_TRUE(result.files.empty());
            EXPECT_TRUE(result.registry.empty());
            EXPECT_FALSE(fs::exists(root / "drive_c" / "Apps" / "Demo"));
        } else {
            EXPECT_TRUE(result.success);
        }
    }
}

// Every file below a staging root with its content, and every folder (with a
// trailing "/"): the whole machine, registry file included.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
    std::map<std::string, std::string> machine;
    for (const auto& item : fs::recursive_directory_iterator(root)) {
        const std::string relative = fs::relative(item.path(), root).generic_string();
        if (item.is_directory())
            machine[relative + "/"] = "";
        else
            machine[relative] = ReadFileText(item.path());
    }
    return machine;
}

// What differs between two snapshots, one path a line; empty when nothing does.
std::string Differences(const std::map<std::string, std::string>& now,
                        const std::map<std::string, std::string>& before) {
    std::string lines;
    for (const auto& [path, content] : now)
        if (auto found = before.find(path); found == before.end() || found->second != content)
            lines += (found == before.end() ? "added " : "changed ") + path + "\n" +
                     (path == "registry.reg" ? content : "");
    for (const auto& [path, content] : before)
        if (now.count(path) == 0)
            lines += "missing " + path + "\n";
    return lines;
}

// The machine an installation is stopped on: another program's file in the
// installation folder, its value in a key the installation writes and its
// extension that a file type of the installation takes over; with or without
// an earlier installation of the product (other contents, a desktop shortcut)
// whose files the new one replaces.
struct StopMachine {
    TempDir root;
    std::string script = kFileTypes + kScript;
    MemorySource earlier, current;

    explicit StopMachine(bool earlierInstallation) {
        current.entries = {{"demo.exe", "MZ demo program " + std::string(200, 'p')},
                           {"readme.txt", "read me\r\n"},
                           {"uninst.exe", "MZ uninstaller"}};
        earlier = current;
        for (auto& [name, content] : earlier.entries)
            content = "earlier " + content;
        StagingInstallPlatform platform(root.path().string());
        // The machine's own folders exist, as on Windows.
        std::string folder;
        for (SpecialFolder special : {SpecialFolder::Programs, SpecialFolder::Startup, SpecialFolder::Desktop})
            EXPECT_TRUE(platform.GetSpecialFolder(special, folder));
        EXPECT_TRUE(platform.GetWindowsFolder(folder) && platform.GetSystemFolder(folder));
        fs::create_directories(root / "drive_c" / "Apps" / "Demo");
        std::string why;
        EXPECT_TRUE(platform.WriteFile("C:\\Apps\\Demo\\notes.txt", reinterpret_cast<const uint8_t*>("mine"), 4, why));
        for (const auto& [key, name, value] : {std::tuple<std::string, std::string, std::string>{
                                                   "SOFTWARE\\Classes\\.ccc", "", "Other.Type"},
                                               {"Software\\Vela\\Demo", "Other", "kept"}}) {
            RegistryHandle handle = platform.OpenKey(key);
            EXPECT_TRUE(platform.SetString(handle, name, value));
            platform.CloseKey(handle);
        }
        EXPECT_TRUE(platform.FlushRegistry());
        if (earlierInstallation) {
            EXPECT_TRUE(RunInstallation(Job(true), platform, earlier).success);
        }
    }
    InstallJob Job(bool desktop = false) const {
        InstallJob job = JobFromText(script);
        job.choices.desktopShortcut = desktop;
        job.choices.startupShortcut = true;
        return job;
    }
};

// Stopped at any point the worker asks (before the first file, between the
// pieces of one, after the last), the installation takes back everything it
// wrote: the machine is byte for byte as before, files, folders, shortcuts and
// registry, whether the run was new or replaced an earlier installation.
// Not stopped, it leaves no earlier file kept aside.
TEST(InstallUndo, StoppedAnywhereTheMachineIsAsBefore) {
    for (bool earlierInstallation : {false, true}) {
        SCOPED_TRACE(earlierInstallation ? "over an earlier installation" : "on a new machine");
        int asked = 0;
        {
            StopMachine machine(earlierInstallation);
            StagingInstallPlatform platform(machine.root.path().string());
            InstallJob job = machine.Job();
            job.stopRequested = [&] { return ++asked < 0; };
            InstallResult result = RunInstallation(job, platform, machine.current);
            ASSERT_TRUE(result.success);
            EXPECT_FALSE(result.stopped || result.undone);
            for (const auto& [path, content] : Snapshot(machine.root.path()))
                EXPECT_FALSE(path.ends_with(kKeptSuffix)) << path;
        }
        ASSERT_GT(asked, 30);  // each file, each piece of 7 bytes
        for (int stopAt = 1; stopAt <= asked; stopAt++) {
            SCOPED_TRACE("stopped at question " + std::to_string(stopAt));
            StopMachine machine(earlierInstallation);
            const auto before = Snapshot(machine.root.path());
            StagingInstallPlatform platform(machine.root.path().string());
            InstallJob job = machine.Job();
            int question = 0;
            job.stopRequested = [&] { return ++question >= stopAt; };
            InstallResult result = RunInstallation(job, platform, machine.current);
            EXPECT_TRUE(result.stopped);
            EXPECT_TRUE(result.undone);
            EXPECT_FALSE(result.success);
            EXPECT_TRUE(result.failures.empty());
            EXPECT_TRUE(result.warnings.empty()) << result.warnings[0].subject << ": " << result.warnings[0].message;
            EXPECT_TRUE(result.files.empty() && result.shortcuts.empty() && result.registry.empty());
            EXPECT_EQ(result.progress.back(), 100);
            EXPECT_EQ(Differences(Snapshot(machine.root.path()), before), "");
        }
    }
}

// A file that cannot be written offers the roll-back once, with that failure:
// taken, the machine is as before; declined, the installation goes on as it
// always did. A damaged package entry is no fault of the machine and offers
// nothing.
TEST(InstallUndo, AWriteFailureOffersTheRollBackOnce) {
    struct Case {
        const char* name;
        bool damage;  // the entry is damaged instead of the write failing
        bool accept;
    } cases[] = {{"accepted", false, true}, {"declined", false, false}, {"damaged entry", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StopMachine machine(true);
        const auto before = Snapshot(machine.root.path());
        FailOneWrite platform(machine.root.path().string(), c.damage ? "never" : "readme.txt");
        if (c.damage)
            machine.current.damaged.insert("readme.txt");
        InstallJob job = machine.Job();
        std::vector<InstallIssue> offers;
        job.offerUndo = [&](const InstallIssue& issue) {
            offers.push_back(issue);
            // Declined, every operation from now on fails, as on a full
            // disk: it is asked once all the same.
            if (!c.accept)
                platform.FailOperation(platform.Operations() + 1, true);
            return c.accept;
        };
        InstallResult result = RunInstallation(job, platform, machine.current);
        EXPECT_FALSE(result.success);
        EXPECT_FALSE(result.stopped);
        if (c.damage) {
            EXPECT_TRUE(offers.empty());
            EXPECT_FALSE(result.undone);
            EXPECT_TRUE(Mentions(result.failures, "C:\\Apps\\Demo\\doc\\readme.txt"));
            EXPECT_EQ(ReadFileText(machine.root / "drive_c" / "Apps" / "Demo" / "doc" / "readme.txt"),
                      "earlier read me\r\n");
            continue;
        }
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0].subject, "C:\\Apps\\Demo\\doc\\readme.txt");
        EXPECT_NE(offers[0].message.find("no space"), std::string::npos) << offers[0].message;
        EXPECT_EQ(result.undone, c.accept);
        if (c.accept) {
            EXPECT_EQ(result.failures.size(), 1u);
            EXPECT_TRUE(result.warnings.empty());
            EXPECT_EQ(Differences(Snapshot(machine.root.path()), before), "");
        } else {
            EXPECT_GT(result.failures.size(), 1u);  // the later writes failed too, and went on
            EXPECT_NE(Snapshot(machine.root.path()), before);
        }
    }
}

// Without its uninstaller an installation could not be removed: when that
// file cannot be written, which happens first, nothing else is.
TEST_F(InstallWorkerTest, WithoutItsUninstallerNothingIsInstalledOrRegistered) {
    FailOneWrite platform(root_.path().string(), "uninst.exe");
    InstallJob job = JobFromText(kFileTypes + kScript);
    job.choices.desktopShortcut = true;
    InstallResult result = RunInstallation(job, platform, source_);
    EXPECT_FALSE(result.success);
    ASSERT_EQ(result.failures.size(), 2u);
    EXPECT_EQ(result.failures[0].subject, "C:\\Apps\\Demo\\uninst.exe");
    EXPECT_NE(result.failures[1].message.find("nothing was installed"), std::string::npos);
    EXPECT_TRUE(result.files.empty());
    EXPECT_TRUE(result.shortcuts.empty());
    EXPECT_TRUE(result.registry.empty());
    EXPECT_TRUE(KeyValues(platform.Registry(), "Software\\Vela\\Demo").empty());
    EXPECT_TRUE(KeyValues(platform.Registry(), kUninstall + "Vela Demo").empty());
    EXPECT_FALSE(fs::exists(Host("C:\\Apps\\Demo\\demo.exe")));
    EXPECT_FALSE(fs::exists(Host("C:\\Apps\\Demo\\uninst.exe.vela~")));
    EXPECT_EQ(result.progress.back(), 100);
}

TEST_F(InstallWorkerTest, RegistryFailuresAreWarningsAndFilesAndShortcutsStillInstall) {
    WriteFileText(root_ / "registry.reg", "not a registry file");
    StagingInstallPlatform platform(root_.path().string());
    ASSERT_FALSE(platform.Ready());
    InstallJob job = JobFromText(kFileTypes + kScript);
    job.choices.desktopShortcut = true;
    InstallResult result = RunInstallation(job, platform, source_);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.files.size(), 3u);
    EXPECT_EQ(result.shortcuts.size(), 2u);
    EXPECT_TRUE(Mentions(result.warnings, "Software\\Vela\\Demo"));
    EXPECT_TRUE(Mentions(result.warnings, kUninstall + "Vela Demo: UninstallString"));
    EXPECT_TRUE(Mentions(result.warnings, "SOFTWARE\\Classes\\.aaa"));
    for (const RegistryWrite& write : result.registry)
        EXPECT_FALSE(write.written) << write.key << " " << write.name;
    // The damaged file is left as it was.
    EXPECT_EQ(ReadFileText(root_ / "registry.reg"), "not a registry file");
}

// A chosen folder the installation could not be removed from again is
// refused by the engine itself, whoever chose it, before anything is written.
TEST_F(InstallWorkerTest, RefusesAnInstallationFolderItCouldNotBeRemovedFrom) {
    for (const char* folder : {"", "relfolder", "C:\\", "C:\\Program Files", "C:\\users\\user"}) {
        SCOPED_TRACE(folder);
        TempDir root;
        StagingInstallPlatform platform(root.path().string());
        InstallJob job = JobFromText(kScript);
        job.choices.installPath = folder;
        InstallResult result = RunInstallation(job, platform, source_);
        EXPECT_TRUE(result.refused);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].area, InstallIssue::Folder);
        EXPECT_EQ(result.failures[0].message.rfind("the installation folder ", 0), 0u) << result.failures[0].message;
        EXPECT_EQ(platform.Operations(), 0);
    }
}

TEST_F(InstallWorkerTest, RefusesScriptsBeforeWritingAnything) {
    struct Case {
        const char* name;
        std::string script;
        std::string subject;
    } cases[] = {
        {"no files", "[General]\nRegistry key=Software\\K\nDefault folder=C:\\K\nNumber of files=0\n", "[General] Number of files"},
        {"main executable past the list", "[General]\nMain executable=3\n" + kScript, "[General] Main executable"},
        {"negative main executable", "[General]\nMain executable=-1\n" + kScript, "[General] Main executable"},
        {"empty registry key", "[General]\nRegistry key=\n" + kScript, "[General] Registry key"},
        {"registry key of backslashes", "[General]\nRegistry key=\\\\\n" + kScript, "[General] Registry key"},
        {"the Uninstall key as product key",
         "[General]\nRegistry key=" + kUninstall + "\n" + kScript, "[General] Registry key"},
        {"readme outside while offered", "[General]\nReadme=7\nAdvanced options=8\n" + kScript, "[General] Readme"},
        {"file without a name", "[1]\nName=\n" + kScript, "[1] Name"},
        {"create name climbing out", "[1]\nName=readme.txt\nCreate name=..\\..\\windows\\evil.txt\n" + kScript,
         "[1] Create name"},
        {"create name with a drive", "[1]\nName=readme.txt\nCreate name=D:\\evil.txt\n" + kScript, "[1] Create name"},
        {"shortcut name climbing into the start-up folder",
         "[1]\nName=readme.txt\nCreate name=readme.txt\nShortcut name=..\\Startup\\Run\n" + kScript, "[1] Shortcut name"},
        {"product name reaching below another entry", "[General]\nProduct name=Other\\Part\n" + kScript,
         "[General] Product name"},
        {"the Run key as product key",
         "[General]\nRegistry key=SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run\n" + kScript, "[General] Registry key"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir root;
        StagingInstallPlatform platform(root.path().string());
        InstallJob job = JobFromText(c.script);
        job.choices.desktopShortcut = true;
        InstallResult result = RunInstallation(job, platform, source_);
        EXPECT_TRUE(result.refused);
        EXPECT_FALSE(result.success);
        ASSERT_EQ(result.failures.size(), 1u);
        EXPECT_EQ(result.failures[0].subject, c.subject);
        EXPECT_EQ(platform.Operations(), 0);
        EXPECT_TRUE(fs::is_empty(root.path() / "drive_c"));
        EXPECT_FALSE(fs::exists(root.path() / "registry.reg"));
        // vela check finds exactly these errors in the same script.
        std::vector<ScriptProblem> errors;
        for (const ScriptProblem& p : CheckSetupScript(ReadSetupScriptText(c.script.data(), c.script.size())))
            if (p.severity == ScriptProblem::Error)
                errors.push_back(p);
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_EQ(errors[0].where, c.subject);
        EXPECT_EQ(errors[0].message, result.failures[0].message);
    }
}

TEST_F(InstallWorkerTest, SkipsWhatWouldNameAKeyItselfOrLeaveTheList) {
    // Names empty once their backslashes are set aside would name SOFTWARE\Classes
    // or the Uninstall key themselves (the registry reads "Parent\\" as Parent).
    InstallResult result = Install(
        "[General]\nProduct name=\\\\\nNumber of file types=4\n"
        "File type 0.Name=\nFile type 0.Description=nameless\nFile type 0.Extensions=.x\n"
        "File type 1.Name=Vela.Doc\nFile type 1.Extensions= .doc  .dot \\ \\\\\nFile type 1.Icon=4\n"
        "File type 2.Name=Vela.None\nFile type 2.Extensions=\n"
        "File type 3.Name=\\\\\nFile type 3.Description=backslashes\nFile type 3.Extensions=.y\n");
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(Mentions(result.warnings, "nameless"));
    EXPECT_TRUE(Mentions(result.warnings, "backslashes"));
    EXPECT_TRUE(Mentions(result.warnings, "SOFTWARE\\Classes\\Vela.Doc\\DefaultIcon"));
    EXPECT_TRUE(Mentions(result.warnings, kUninstall));
    ValueList product = Values("Software\\Vela\\Demo");
    ValueList regkeys(product.end() - 5, product.end());
    EXPECT_EQ(regkeys, (ValueList{{"0.regkey", "SOFTWARE\\Classes\\Vela.Doc"},
                                  {"1.regkey", "SOFTWARE\\Classes\\.doc"},
                                  {"2.regkey", "SOFTWARE\\Classes\\.dot"},
                                  {"3.regkey", "SOFTWARE\\Classes\\Vela.None"},
                                  {"4.regkey", "Software\\Vela\\Demo"}}));
    for (const RegistryWrite& write : result.registry) {
        EXPECT_NE(CollapsedKeyPath(write.key), "SOFTWARE\\Classes");
        EXPECT_NE(CollapsedKeyPath(write.value), "SOFTWARE\\Classes");
    }
    for (const RegistryFile::Key& key : platform_.Registry().Keys()) {
        EXPECT_FALSE(RegistryFile::SameName(key.path, "HKEY_LOCAL_MACHINE\\SOFTWARE\\Classes")) << key.path;
        EXPECT_EQ(key.path.find("\\Uninstall"), std::string::npos) << key.path;
        EXPECT_EQ(key.path.find("DefaultIcon"), std::string::npos) << key.path;
    }
}

// The installer's way: the job taken from the shared setup state, and every
// final path handed back in the result while the shared state stays as the
// dialog wrote it.
TEST_F(InstallWorkerTest, JobFromTheSharedStateAndTheResultItHandsBack) {
    ApplySetupScript(ReadSetupScriptText(kScript.data(), kScript.size()));
    installPath = "C:\\Shared";
    programGroup = "Group";
    desktopShortcut = 1;
    startupShortcut = 0;
    InstallResult result = RunInstallation(JobFromSetupState(), platform_, source_);
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.installPath, "C:\\Shared\\");
    EXPECT_EQ(result.programGroup, kPrograms + "\\Group\\");
    EXPECT_EQ(result.targetFolders, (std::vector<std::string>(3, "C:\\Shared\\")));
    EXPECT_EQ(result.shortcuts.back(), "C:\\users\\user\\Desktop\\Demo.lnk");
    EXPECT_EQ(Content("C:\\Shared\\doc\\readme.txt"), "read me\r\n");
    EXPECT_EQ(installPath, "C:\\Shared");
    EXPECT_EQ(programGroup, "Group");
}

TEST(SplitExtensions, LeavesOutEmptyPieces) {
    EXPECT_EQ(SplitExtensions(".aaa .bbb"), (std::vector<std::string>{".aaa", ".bbb"}));
    EXPECT_EQ(SplitExtensions("\\ .a \\\\"), (std::vector<std::string>{".a"}));
    EXPECT_EQ(SplitExtensions("  .a  .b "), (std::vector<std::string>{".a", ".b"}));
    EXPECT_TRUE(SplitExtensions("").empty());
    EXPECT_TRUE(SplitExtensions("   ").empty());
}

// A failure names the path it concerns, or its end when a folder was unknown
// (a file for the Windows folder, a shortcut for the desktop), or the group
// folder when the Programs menu was unknown; when the uninstaller could not be
// written, one failure says that nothing was installed.
bool Reported(const std::vector<InstallIssue>& failures, const std::string& path) {
    for (const InstallIssue& failure : failures) {
        if (failure.message.find("nothing was installed") != std::string::npos)
            return true;
        const std::string& subject = failure.subject;
        if (subject.empty())
            continue;
        if (path.size() >= subject.size() && path.compare(path.size() - subject.size(), subject.size(), subject) == 0)
            return true;
        if (failure.area == InstallIssue::Folder && path.find(subject) != std::string::npos)
            return true;
    }
    return false;
}

// Every platform operation of a reinstallation, failed once or from then on:
// each outcome is complete or its failures and warnings name what is missing,
// and what the failure left behind is whole: every file holds the new content or
// (reported) the earlier installation's, no partial file remains, the registry
// file holds every value the result calls written, or (when the flush failed)
// is the earlier installation's file unchanged.
TEST_F(InstallWorkerTest, EveryInjectedFaultLeavesWholeFilesAndRecordedValues) {
    auto adjust = [](InstallJob& job) {
        job.choices.desktopShortcut = job.choices.startupShortcut = true;
        job.script.files[1].toWindowsFolder = 1;
    };
    const std::string script = kFileTypes + kScript;
    MemorySource earlier = source_;
    for (auto& [name, content] : earlier.entries)
        content = "earlier " + content;
    InstallJob reference = JobFromText(script);
    adjust(reference);
    InstallResult clean = RunInstallation(reference, platform_, source_);
    ASSERT_TRUE(clean.success);
    ASSERT_TRUE(clean.warnings.empty());
    const int operations = platform_.Operations();
    ASSERT_GT(operations, 30);

    for (bool persistent : {false, true}) {
        for (int n = 1; n <= operations; n++) {
            SCOPED_TRACE((persistent ? "from operation " : "operation ") + std::to_string(n));
            TempDir root;
            {
                StagingInstallPlatform first(root.path().string());
                InstallJob job = JobFromText(script);
                adjust(job);
                ASSERT_TRUE(RunInstallation(job, first, earlier).success);
            }
            const std::string earlierRegistry = ReadFileText(root / "registry.reg");
            StagingInstallPlatform platform(root.path().string());
            platform.FailOperation(n, persistent);
            InstallJob job = JobFromText(script);
            adjust(job);
            InstallResult result = RunInstallation(job, platform, source_);
            EXPECT_EQ(result.success, result.failures.empty());
            EXPECT_EQ(result.progress.back(), 100);

            for (size_t i = 0; i < reference.script.files.size(); i++) {
                const std::string path = clean.targetFolders[i] + reference.script.files[i].createName;
                std::string host;
                ASSERT_TRUE(platform.HostPath(path, host));
                const std::string content = ReadFileText(host);
                const std::string& name = reference.script.files[i].name;
                if (content != source_.entries[name]) {
                    // The earlier file is in its place or, when it could not
                    // be put back, beside it under the name the warning gives.
                    const std::string kept = path + kKeptSuffix;
                    if (!fs::exists(host) && Mentions(result.warnings, kept))
                        EXPECT_EQ(ReadFileText(host + kKeptSuffix), earlier.entries[name]) << path;
                    else
                        EXPECT_EQ(content, earlier.entries[name]) << path;
                    EXPECT_TRUE(Reported(result.failures, path)) << path;
                    EXPECT_FALSE(result.success);
                }
            }
            for (const auto& item : fs::recursive_directory_iterator(root.path())) {
                const std::string path = item.path().string();
                // Partial files, and earlier files kept aside, are left only
                // when a warning says so.
                if (path.ends_with(kPartialSuffix) || path.ends_with(kKeptSuffix)) {
                    EXPECT_TRUE(Mentions(result.warnings, item.path().filename().string())) << path;
                }
                EXPECT_EQ(path.find(".saving"), std::string::npos) << path;
            }
            for (const std::string& link : clean.shortcuts) {
                std::string host;
                bool present = platform.HostPath(link, host) && fs::is_regular_file(host);
                EXPECT_TRUE(present || Reported(result.failures, link)) << link;
            }

            StagingInstallPlatform reread(root.path().string());
            ASSERT_TRUE(reread.Ready());
            bool flushed = true;
            for (const InstallIssue& warning : result.warnings)
                if (warning.message.find("registry could not be saved") != std::string::npos)
                    flushed = false;
            if (!flushed) {
                EXPECT_EQ(ReadFileText(root / "registry.reg"), earlierRegistry);
            }
            for (const RegistryWrite& write : result.registry) {
                std::string value;
                bool present = reread.Registry().GetString("HKEY_LOCAL_MACHINE\\" + write.key, write.name, value) &&
                               value == write.value;
                // After a failed flush nothing counts as written, and the one
                // warning about the flush is the report.
                if (write.written) {
                    EXPECT_TRUE(present && flushed) << write.key << " " << write.name;
                } else {
                    EXPECT_TRUE(!flushed || Mentions(result.warnings, write.key)) << write.key << " " << write.name;
                }
            }
            for (const RegistryWrite& write : clean.registry) {
                std::string value;
                bool present = reread.Registry().GetString("HKEY_LOCAL_MACHINE\\" + write.key, write.name, value) &&
                               value == write.value;
                // A failure elsewhere may change what is written (an unknown
                // folder changes a path); then the failure is the report.
                EXPECT_TRUE(present || Mentions(result.warnings, write.key) || !result.failures.empty())
                    << write.key << " " << write.name;
            }
        }
    }
}

}  // namespace
}  // namespace vela::test
