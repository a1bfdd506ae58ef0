// The Win32 installation platform for real (under Wine here): registry values
// read back with RegQueryValueExA, shortcuts loaded back with IShellLinkA, files
// in place; and the staging platform's .lnk files loaded by the shell's own
// link object.
//
// CompareStringOrdinal, the machine's rule for names, needs the Vista headers.
#undef _WIN32_WINNT
// Must come before windows.h so that the headers declare CompareStringOrdinal and CSTR_EQUAL; the
// #undef above keeps a value given by the build from clashing with this one.
#define _WIN32_WINNT 0x0600
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "install/install_worker.h"
#include "install/shortcuts.h"
#include "install_test_support.h"
#include "platform/staging/name_case.h"
#include "platform/staging/staging_platform.h"
#include "platform/win32/install_platform_win32.h"
#include "platform/win32/uninstall_platform_win32.h"
#include "platform/win32/wide_text.h"
#include "test_support.h"
#include "uninstall/uninstall_plan.h"
#include "uninstall/uninstall_run.h"

namespace vela::test {
namespace {

namespace fs = std::filesystem;

// Process id plus millisecond tick count, so that keys, products and extensions differ between
// runs and between test processes running side by side; two calls in the same tick of one process
// give the same text, so each test takes one value and reuses it.
std::string Unique() {
    return std::to_string(GetCurrentProcessId()) + "-" + std::to_string(GetTickCount());
}

// A string value of HKEY_LOCAL_MACHINE\key, with its type; false when missing.
bool QueryString(const std::string& key, const std::string& name, std::string& value, DWORD* typeOut = nullptr) {
    // Opened with KEY_READ only, so asking about a missing key never creates it.
    HKEY handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    // A value longer than 2048 bytes makes RegQueryValueExA fail, and the function then returns
    // false.
    char buffer[2048];
    DWORD size = sizeof buffer, type = 0;
    // An empty name asks for the key's default value, which the API takes as a null name.
    LONG status = RegQueryValueExA(handle, name.empty() ? nullptr : name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    // A zero size is refused here so that size - 1 below cannot wrap around.
    if (status != ERROR_SUCCESS || size == 0)
        return false;
    if (typeOut != nullptr)
        *typeOut = type;
    // For example "C:\T\" comes back as 6 bytes, 5 characters and the NUL, and value gets the 5
    // characters.
    value.assign(buffer, size - 1);  // the stored bytes end with the NUL
    // True only when the last stored byte is the NUL; value has been assigned either way.
    return buffer[size - 1] == '\0';
}

// The shell link object's reading of a .lnk file.
struct LoadedLink {
    bool loaded = false;
    std::string path, workingFolder, arguments, description;
};

// Needs COM initialised on the calling thread, which the fixture's SetUp does; a failed
// CoCreateInstance returns a result with loaded false.
LoadedLink LoadLink(const std::string& file) {
    LoadedLink out;
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return out;
    IPersistFile* persist = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&persist)))) {
        WCHAR wide[MAX_PATH];
        // The name goes through the ANSI code page and a MAX_PATH buffer, so only short names of
        // that code page load here.
        MultiByteToWideChar(CP_ACP, 0, file.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(persist->Load(wide, STGM_READ))) {
            char text[1024];
            out.loaded = true;
            // SLGP_RAWPATH gives the target as stored, without expanding environment strings, so
            // it can be compared with the text written.
            if (SUCCEEDED(link->GetPath(text, sizeof text, nullptr, SLGP_RAWPATH)))
                out.path = text;
            if (SUCCEEDED(link->GetWorkingDirectory(text, sizeof text)))
                out.workingFolder = text;
            if (SUCCEEDED(link->GetArguments(text, sizeof text)))
                out.arguments = text;
            if (SUCCEEDED(link->GetDescription(text, sizeof text)))
                out.description = text;
        }
        // Each interface obtained is released once, the file interface before the link it came
        // from.
        persist->Release();
    }
    link->Release();
    return out;
}

// SetUp starts COM for LoadLink and the shell link object; TearDown deletes each key tree the test
// listed, with its subkeys, and then ends COM.
class Win32PlatformTest : public ::testing::Test {
protected:
    void SetUp() override { CoInitialize(nullptr); }
    void TearDown() override {
        // Tests list the shared parent Software\VelaTest, so this also removes subkeys left by
        // earlier runs.
        for (const std::string& key : keys_)
            SHDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
        CoUninitialize();
    }
    // Registry keys removed after the test.
    std::vector<std::string> keys_;
};

// Writes through the platform, then reads back through the raw API: replacing a value, the default
// value by empty name, the REG_SZ type and the key's class text.
TEST_F(Win32PlatformTest, RegistryKeysAndStringValues) {
    Win32InstallPlatform platform;
    const std::string key = "Software\\VelaTest\\" + Unique();
    // The parent, not the unique key, is listed, so TearDown removes the whole test tree.
    keys_.push_back("Software\\VelaTest");
    RegistryHandle handle = platform.OpenKey(key);
    // A handle of 0 is the platform's failure value, as the last two checks show.
    ASSERT_NE(handle, 0u);
    EXPECT_TRUE(platform.SetString(handle, "Path", "C:\\Program Files\\T\\"));
    EXPECT_TRUE(platform.SetString(handle, "", "default"));
    // Written twice; the read below expects only the later text, so the second write must replace
    // and not add.
    EXPECT_TRUE(platform.SetString(handle, "Path", "C:\\T\\"));  // replaced
    EXPECT_TRUE(platform.CloseKey(handle));

    std::string value;
    DWORD type = 0;
    ASSERT_TRUE(QueryString(key, "Path", value, &type));
    EXPECT_EQ(value, "C:\\T\\");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    ASSERT_TRUE(QueryString(key, "", value));
    EXPECT_EQ(value, "default");

    // The key is created with its class text.
    HKEY opened;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &opened), ERROR_SUCCESS);
    char keyClass[64] = {};
    DWORD classSize = sizeof keyClass;
    EXPECT_EQ(RegQueryInfoKeyA(opened, keyClass, &classSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(opened);
    // The class text of a key created by OpenKey must read back as exactly this.
    EXPECT_STREQ(keyClass, "binary data");

    // Handle 0 is refused by both calls rather than passed on to the registry.
    EXPECT_FALSE(platform.SetString(0, "x", "y"));
    EXPECT_FALSE(platform.CloseKey(0));
}

TEST_F(Win32PlatformTest, FoldersOfTheMachine) {
    Win32InstallPlatform platform;
    std::string windows, system, programs;
    ASSERT_TRUE(platform.GetWindowsFolder(windows));
    ASSERT_TRUE(platform.GetSystemFolder(system));
    ASSERT_TRUE(platform.GetSpecialFolder(SpecialFolder::Programs, programs));
    // None of the three may end with a backslash, and each must be an existing folder.
    for (const std::string* folder : {&windows, &system, &programs}) {
        EXPECT_NE(folder->back(), '\\') << *folder;
        EXPECT_TRUE(fs::is_directory(*folder)) << *folder;
    }
    // rfind at position 0 matches only at the start, so this checks that the system folder lies
    // inside the Windows folder.
    EXPECT_EQ(system.rfind(windows, 0), 0u) << system;
}

// The uninstaller reads a recorded path as Windows resolves it: a short (8.3)
// name along it is the folder it names, also when the rest is gone already.
TEST_F(Win32PlatformTest, ShortNamesResolveToTheLongOnes) {
    wchar_t temporary[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
    const fs::path folder = fs::path(temporary) / L"Vela long folder name" / L"Another long name";
    fs::create_directories(folder);
    wchar_t shortForm[MAX_PATH];
    // GetShortPathNameW needs the folder to exist, which is why it was created just above.
    ASSERT_GT(GetShortPathNameW(folder.c_str(), shortForm, MAX_PATH), 0u);
    std::string shortPath, longPath;
    ASSERT_TRUE(wide_text::Narrow(shortForm, -1, shortPath));
    ASSERT_TRUE(wide_text::Narrow(folder.c_str(), -1, longPath));
    // If the volume makes no 8.3 names the short form equals the long one and the test would prove
    // nothing; this makes sure the long component really is absent.
    ASSERT_EQ(shortPath.find("Vela long folder name"), std::string::npos) << shortPath;
    Win32UninstallPlatform platform;
    EXPECT_EQ(platform.LongPath(shortPath), longPath);
    // The tail below the existing folders does not exist; the resolved prefix must still be
    // lengthened and the tail kept as written.
    EXPECT_EQ(platform.LongPath(shortPath + "\\gone\\file.txt"), longPath + "\\gone\\file.txt");
    // A path that cannot be resolved at all comes back unchanged.
    EXPECT_EQ(platform.LongPath("Q:\\no\\such\\drive"), "Q:\\no\\such\\drive");
    fs::remove_all(fs::path(temporary) / L"Vela long folder name");
}

// A link inside the installation folder is removed, never followed: the
// files and folder behind it stay. (Skipped where the system makes no links.)
TEST_F(Win32PlatformTest, TheUninstallerNeverFollowsALink) {
    wchar_t temporary[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temporary), 0u);
    const fs::path root = fs::path(temporary) / L"Vela link test";
    // Leftovers of an earlier, interrupted run are removed before the folders are made again.
    fs::remove_all(root);
    fs::create_directories(root / L"App");
    fs::create_directories(root / L"Elsewhere");
    WriteFileText(root / L"Elsewhere" / L"precious.txt", "keep");
    const fs::path link = root / L"App" / L"data";
    // Wine 8.0 answers CreateSymbolicLinkW with a link that leads nowhere.
    if (!CreateSymbolicLinkW(link.c_str(), (root / L"Elsewhere").c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY) ||
        GetFileAttributesW((link / L"precious.txt").c_str()) == INVALID_FILE_ATTRIBUTES) {
        // The tree is removed before skipping, since GTEST_SKIP returns from the test at once.
        fs::remove_all(root);
        GTEST_SKIP() << "no symbolic links that lead somewhere here";
    }
    std::string app;
    ASSERT_TRUE(wide_text::Narrow((root / L"App").c_str(), -1, app));
    Win32UninstallPlatform platform;
    // Removing a file reached through the link is refused with Kept, and the file behind the link
    // stays.
    EXPECT_EQ(platform.RemoveFile(app + "\\data\\precious.txt"), Removal::Kept);
    EXPECT_TRUE(fs::exists(root / L"Elsewhere" / L"precious.txt"));
    // Removing the link as a folder removes the link itself, although the folder it leads to is
    // not empty.
    EXPECT_EQ(platform.RemoveEmptyFolder(app + "\\data"), Removal::Removed);
    // symlink_status looks at the link itself; status would follow it to the folder, which still
    // exists.
    EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
    EXPECT_TRUE(fs::exists(root / L"Elsewhere" / L"precious.txt"));
    fs::remove_all(root);
}

// A file is written in pieces beside its target, which changes only with the
// commit; an abandoned or refused file leaves the target as it was.
TEST_F(Win32PlatformTest, FilesAreWrittenBesideTheTargetAndMovedOver) {
    TempDir temp;
    Win32InstallPlatform platform;
    const std::string target = (temp / "tool.exe").string();
    // Sorted names of the folder, so that the checks do not depend on the order in which the
    // directory is listed.
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& item : fs::directory_iterator(temp.path()))
            found.push_back(item.path().filename().string());
        std::sort(found.begin(), found.end());
        return found;
    };
    std::string why;
    // The partial file is made at BeginFile in the target's folder, so a missing folder fails
    // here, returning 0 with the reason in why.
    EXPECT_EQ(platform.BeginFile((temp / "missing" / "x.exe").string(), why), 0u);
    EXPECT_NE(why.find("cannot open"), std::string::npos) << why;

    // The earlier text is longer than the new one: if the file were rewritten in place, its tail
    // would survive, while "MZ new" below shows a whole replacement.
    WriteFileText(target, "earlier and longer");
    FileHandle file = platform.BeginFile(target, why);
    ASSERT_NE(file, 0u) << why;
    EXPECT_TRUE(platform.WriteFilePiece(file, reinterpret_cast<const uint8_t*>("MZ"), 2, why));
    EXPECT_TRUE(platform.WriteFilePiece(file, reinterpret_cast<const uint8_t*>(" new"), 4, why));
    EXPECT_EQ(ReadFileText(target), "earlier and longer");
    // Until the commit, the pieces go to the target name plus ".vela~" and the target is
    // untouched.
    EXPECT_EQ(names(), (std::vector<std::string>{"tool.exe", "tool.exe.vela~"}));
    ASSERT_TRUE(platform.CommitFile(file, why)) << why;
    EXPECT_EQ(ReadFileText(target), "MZ new");
    EXPECT_EQ(names(), std::vector<std::string>{"tool.exe"});

    file = platform.BeginFile(target, why);
    ASSERT_NE(file, 0u) << why;
    EXPECT_TRUE(platform.WriteFilePiece(file, reinterpret_cast<const uint8_t*>("half"), 4, why));
    // Abandoning removes the partial file and leaves the committed one as it was.
    EXPECT_TRUE(platform.AbandonFile(file));
    EXPECT_EQ(ReadFileText(target), "MZ new");
    EXPECT_EQ(names(), std::vector<std::string>{"tool.exe"});

    // A folder in the target's place is not replaced; the partial file is left to abandon.
    const std::string folder = (temp / "data").string();
    // Nothing is at "data" yet, so Begin succeeds; the folder made next is what the commit then
    // runs into.
    file = platform.BeginFile(folder, why);
    ASSERT_NE(file, 0u) << why;
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr));
    EXPECT_TRUE(platform.WriteFilePiece(file, reinterpret_cast<const uint8_t*>("x"), 1, why));
    EXPECT_FALSE(platform.CommitFile(file, why));
    EXPECT_NE(why.find("cannot be moved into place"), std::string::npos) << why;
    // A refused commit leaves the handle open; AbandonFile must still be called to remove the
    // partial file.
    EXPECT_TRUE(platform.AbandonFile(file));
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(ReadFileText(target), "MZ new");
    EXPECT_EQ(names(), (std::vector<std::string>{"data", "tool.exe"}));
}

// A whole installation on the real machine: files, two shortcuts loaded back by the shell, the
// product's record, the uninstall entry and a file type, all checked through the raw APIs.
TEST_F(Win32PlatformTest, InstallsFilesShortcutsAndRegistryForReal) {
    TempDir temp;
    const std::string unique = Unique();
    const std::string product = "VelaTest " + unique;
    const std::string productKey = "Software\\VelaTest\\" + unique;
    const std::string className = "VelaTest." + unique;
    const std::string extension = ".vt" + unique;
    const std::string uninstallKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product;
    // Four key trees are removed by TearDown even if the test stops early: the test parent, the
    // uninstall entry and the two class keys.
    keys_ = {"Software\\VelaTest", uninstallKey, "SOFTWARE\\Classes\\" + className, "SOFTWARE\\Classes\\" + extension};

    InstallJob job = JobFromText(
        "[General]\nProduct name=" + product + "\nRegistry key=" + productKey +
        "\nMain executable=0\nRun with '/uninstall'=1\nNumber of files=2\nNumber of file types=1\n"
        "File type 0.Name=" + className + "\nFile type 0.Description=Test document\nFile type 0.Extensions=" +
        extension + "\nFile type 0.Icon=1\nFile type 0.Open command=\"%1\"\n"
        "[0]\nName=tool.exe\nCreate name=bin\\tool.exe\nShortcut name=Tool\nArguments=-x\nCan uninstall=1\n"
        "[1]\nName=uninst.exe\nCreate name=uninst.exe\nCan uninstall=1\n");
    job.choices.installPath = (temp.path() / "Vela Test").string();
    job.choices.programGroup = "VelaTest " + unique;
    job.choices.desktopShortcut = true;
    MemorySource source;
    // The explicit length keeps the embedded NUL; the literal alone would end after "MZ".
    source.entries = {{"tool.exe", std::string("MZ\0tool", 7)}, {"uninst.exe", "MZ uninstaller"}};
    Win32InstallPlatform platform;
    InstallResult result = RunInstallation(job, platform, source);

    std::string desktop;
    ASSERT_TRUE(platform.GetSpecialFolder(SpecialFolder::Desktop, desktop));
    const std::string desktopLink = desktop + "\\Tool.lnk";
    // Its destructor runs even when an ASSERT below returns early, removing the program group and
    // desktop shortcut, which lie outside the temporary folder.
    struct Cleanup {
        std::string group, link;
        ~Cleanup() {
            std::error_code ec;
            if (!group.empty())
                fs::remove_all(group, ec);
            fs::remove(link, ec);
        }
    } cleanup{result.programGroup, desktopLink};

    ASSERT_TRUE(result.success) << (result.failures.empty() ? "" : result.failures[0].subject + ": " + result.failures[0].message);
    // The streamed text is built only when the expectation fails, so warnings[0] is read only when
    // there is one.
    EXPECT_TRUE(result.warnings.empty()) << result.warnings[0].subject << ": " << result.warnings[0].message;
    const std::string folder = result.installPath;
    // installPath ends with a backslash, so names are joined to it directly.
    EXPECT_EQ(ReadFileText(folder + "bin\\tool.exe"), std::string("MZ\0tool", 7));
    EXPECT_EQ(ReadFileText(folder + "uninst.exe"), "MZ uninstaller");
    // The installed uninstaller must not carry the read-only attribute.
    EXPECT_EQ(GetFileAttributesA((folder + "uninst.exe").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);

    for (const auto& [file, description] : {std::pair<std::string, std::string>{result.programGroup + "Tool.lnk", "Tool"},
                                            {desktopLink, "\\Tool"}}) {
        SCOPED_TRACE(file);
        LoadedLink link = LoadLink(file);
        ASSERT_TRUE(link.loaded);
        // Compared with SameName rather than byte equality, since the shell may give the path back
        // with another spelling of the same name.
        EXPECT_TRUE(RegistryFile::SameName(link.path, folder + "bin\\tool.exe")) << link.path;
        // The working folder is accepted with or without its trailing backslash.
        EXPECT_TRUE(RegistryFile::SameName(link.workingFolder, folder) ||
                    RegistryFile::SameName(link.workingFolder + "\\", folder)) << link.workingFolder;
        EXPECT_EQ(link.arguments, "-x");
        EXPECT_EQ(link.description, description);
    }

    // Each row is a key, a value name (empty for the default value) and the text it must hold.
    struct Expected {
        std::string key, name, value;
    } expected[] = {
        {productKey, "Path", folder},
        {productKey, "Product", product},
        {productKey, "Program folder", result.programGroup},
        {productKey, "0.file", folder + "uninst.exe"},
        {productKey, "1.file", folder + "bin\\tool.exe"},
        {productKey, "2.file", result.programGroup + "Tool.lnk"},
        {productKey, "3.file", desktopLink},
        {productKey, "Main executable", folder + "bin\\tool.exe"},
        {productKey, "0.regkey", uninstallKey},
        {productKey, "1.regkey", "SOFTWARE\\Classes\\" + className},
        {productKey, "2.regkey", "SOFTWARE\\Classes\\" + extension},
        {productKey, "3.regkey", productKey},
        {uninstallKey, "DisplayName", product},
        {uninstallKey, "UninstallString", "\"" + folder + "uninst.exe\" " + productKey},
        {"SOFTWARE\\Classes\\" + className, "", "Test document"},
        {"SOFTWARE\\Classes\\" + className + "\\shell\\open\\command", "", "\"" + folder + "bin\\tool.exe\" \"%1\""},
        {"SOFTWARE\\Classes\\" + className + "\\DefaultIcon", "", folder + "bin\\tool.exe,0"},
        {"SOFTWARE\\Classes\\" + extension, "", className},
    };
    for (const Expected& e : expected) {
        std::string value;
        EXPECT_TRUE(QueryString(e.key, e.name, value)) << e.key << " " << e.name;
        EXPECT_EQ(value, e.value) << e.key << " " << e.name;
    }
}

// A string value of HKEY_LOCAL_MACHINE\key read as UTF-16; false when missing.
bool QueryWide(const std::wstring& key, const std::wstring& name, std::wstring& value) {
    // Same checks as QueryString, but in UTF-16, so names outside the ANSI code page can be asked
    // for; only REG_SZ values count.
    HKEY handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS)
        return false;
    wchar_t buffer[2048];
    DWORD size = sizeof buffer, type = 0;
    LONG status = RegQueryValueExW(handle, name.empty() ? nullptr : name.c_str(), nullptr, &type,
                                   reinterpret_cast<BYTE*>(buffer), &size);
    RegCloseKey(handle);
    // size is in bytes; fewer than one unit would make the index below negative.
    if (status != ERROR_SUCCESS || size < sizeof(wchar_t) || type != REG_SZ)
        return false;
    // For example "ab" is stored as 6 bytes, 3 units, and value gets 2 characters.
    value.assign(buffer, size / sizeof(wchar_t) - 1);  // the stored units end with the NUL
    return buffer[size / sizeof(wchar_t) - 1] == L'\0';
}

// A package whose texts are UTF-8, installed on a machine whose ANSI code page
// (1251 in the test prefix) cannot write its names: every file, folder, key,
// value and shortcut lands under its real name, as UTF-16 shows it, and the
// uninstaller, reading the record as UTF-16, removes all of it. A file deeper
// than MAX_PATH is written, found and removed too.
TEST_F(Win32PlatformTest, Utf8TextsReachWindowsUnderTheirRealNames) {
    // Switches the narrow texts to UTF-8 for this test, and back to the ANSI code page on every
    // exit, early ASSERT returns included.
    struct Utf8Texts {
        Utf8Texts() { wide_text::SetCodePage(CP_UTF8); }
        ~Utf8Texts() { wide_text::SetCodePage(CP_ACP); }
    } utf8;
    TempDir temp;
    std::string base;
    ASSERT_TRUE(wide_text::Narrow(temp.path().wstring().c_str(), -1, base));
    const std::string unique = Unique();
    const std::string product = "Вела 演示 " + unique;                      // Cyrillic and Chinese
    // Widened character by character, which is exact because the unique text holds only digits and
    // '-'.
    const std::wstring wideProduct = L"Вела 演示 " + std::wstring(unique.begin(), unique.end());
    const std::string productKey = "Software\\VelaTest\\Łódź " + unique;  // Polish: outside 1251
    const std::wstring wideProductKey = L"Software\\VelaTest\\Łódź " + std::wstring(unique.begin(), unique.end());
    // The uninstall key is not listed here; Cleanup deletes it through the wide API under its real
    // name.
    keys_ = {"Software\\VelaTest"};
    const std::wstring uninstallKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + wideProduct;

    InstallJob job = JobFromText("[General]\nProduct name=" + product + "\nRegistry key=" + productKey +
                                 "\nMain executable=0\nRun with '/uninstall'=0\nNumber of files=2\n"
                                 "[0]\nName=a\nCreate name=Прочти меня 説明.txt\nShortcut name=Прочти\nCan uninstall=1\n"
                                 "[1]\nName=b\nCreate name=" + std::string(100, 'd') + "\\" + std::string(100, 'e') +
                                 "\\Łódź.txt\nCan uninstall=1\n");
    // A script line holds at most 249 bytes: the folder makes the path long.
    job.choices.installPath = base + "\\Вела 演示 " + std::string(60, 'f');
    job.choices.programGroup = "Вела 演示 " + unique;
    MemorySource source;
    source.entries = {{"a", "readme"}, {"b", "deep"}};
    Win32InstallPlatform platform;
    InstallResult result = RunInstallation(job, platform, source);
    // Removes the program group and the uninstall key by their UTF-16 names, since a narrow call
    // would pass them through the ANSI code page.
    struct Cleanup {
        std::string group;
        std::wstring uninstallKey;
        ~Cleanup() {
            std::error_code ec;
            std::wstring wide(wide_text::Wide(group).c_str());
            if (!wide.empty())
                fs::remove_all(wide, ec);
            SHDeleteKeyW(HKEY_LOCAL_MACHINE, uninstallKey.c_str());
        }
    } cleanup{result.programGroup, uninstallKey};
    ASSERT_TRUE(result.success) << (result.failures.empty() ? "" : result.failures[0].subject + ": " + result.failures[0].message);

    // The expected folder is built in UTF-16, independently of the platform's own conversion.
    const fs::path folder = temp.path() / (L"Вела 演示 " + std::wstring(60, L'f'));
    EXPECT_EQ(ReadFileText(folder / L"Прочти меня 説明.txt"), "readme");
    fs::path deep = folder / std::wstring(100, L'd') / std::wstring(100, L'e') / L"Łódź.txt";
    deep.make_preferred();  // the \\?\ form takes backslashes only
    // Confirms the deep file's path really exceeds MAX_PATH, so its check below is not vacuous.
    EXPECT_GT(deep.wstring().size(), static_cast<size_t>(MAX_PATH));
    EXPECT_NE(GetFileAttributesW((L"\\\\?\\" + deep.wstring()).c_str()), INVALID_FILE_ATTRIBUTES)
        << "the deep file";
    std::wstring value;
    EXPECT_TRUE(QueryWide(wideProductKey, L"Product", value));
    EXPECT_EQ(value, wideProduct);
    EXPECT_TRUE(QueryWide(wideProductKey, L"Path", value));
    // The recorded path ends with a backslash.
    EXPECT_EQ(value, folder.wstring() + L"\\");
    EXPECT_TRUE(QueryWide(uninstallKey, L"DisplayName", value));
    EXPECT_EQ(value, wideProduct);
    std::wstring group(wide_text::Wide(result.programGroup).c_str());
    EXPECT_NE(group.find(L"Вела 演示"), std::wstring::npos);
    EXPECT_TRUE(fs::exists(fs::path(group) / L"Прочти.lnk")) << "the shortcut under its real name";

    // The uninstaller's own reading of the record, in UTF-8 as it keeps its texts.
    Win32UninstallPlatform uninstallPlatform;
    // The record is found by the product key given in the script, and its product text must come
    // back as the same UTF-8 bytes.
    UninstallRecord record = ReadUninstallRecord(uninstallPlatform, productKey);
    ASSERT_TRUE(record.found);
    EXPECT_EQ(record.product, product);
    UninstallPlan plan = PlanUninstall(record, uninstallPlatform.Folders(), "");
    ASSERT_TRUE(plan.usable) << plan.unusableWhy;
    UninstallReport report = RunUninstall(plan, uninstallPlatform);
    // After the run, the folder, the group and both keys must all be gone.
    EXPECT_TRUE(report.Clean()) << (report.failed.empty() ? "" : report.failed[0]);
    EXPECT_FALSE(fs::exists(folder)) << "the installation folder is gone";
    EXPECT_FALSE(fs::exists(group)) << "the program group is gone";
    HKEY gone;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideProductKey.c_str(), 0, KEY_READ, &gone), ERROR_SUCCESS);
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, uninstallKey.c_str(), 0, KEY_READ, &gone), ERROR_SUCCESS);
}

TEST_F(Win32PlatformTest, LongShortcutPathsAreRefusedWhole) {
    TempDir temp;
    Win32InstallPlatform platform;
    // A 300-character name is longer than any allowed path, so the shortcut must be refused, not
    // shortened.
    const std::string base = temp.path().string() + "\\" + std::string(300, 'n');
    EXPECT_EQ(CreateShortcut(platform, "C:\\x.exe", "C:\\", base, "", ""), ShortcutPathTooLong);
    // The platform itself does not cut the name either.
    EXPECT_NE(platform.SaveShortcut(ShortcutLink{"C:\\x.exe", "C:\\", "", ""}, base + ".lnk"), ShortcutOk);
    // Neither refusal may leave a file, whole or partial, behind.
    EXPECT_TRUE(fs::is_empty(temp.path()));
}

// Every key below HKEY_LOCAL_MACHINE\base, with its values, as "path: name=data"
// lines; paths in upper case (as the machine compares them).
void ListKeys(HKEY key, const std::string& path, std::vector<std::string>& out) {
    // Values are listed before subkeys, then each subkey is walked recursively; only the key path
    // is case-folded with code page 1251, not the value names.
    char name[512];
    for (DWORD i = 0;; i++) {
        // Reset each time, because RegEnumValueA overwrites size with the length it found.
        DWORD size = sizeof name;
        char data[512];
        DWORD dataSize = sizeof data, type = 0;
        if (RegEnumValueA(key, i, name, &size, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) != ERROR_SUCCESS)
            break;
        out.push_back(name_case::Folded(path, 1251) + ": " + name + "=" + data);
    }
    for (DWORD i = 0;; i++) {
        DWORD size = sizeof name;
        if (RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        HKEY sub;
        if (RegOpenKeyExA(key, name, 0, KEY_READ, &sub) == ERROR_SUCCESS) {
            ListKeys(sub, path + "\\" + name, out);
            RegCloseKey(sub);
        }
    }
}

// The staging registry reads key paths as this machine's registry does: the
// same inputs give the same keys (doubled backslashes, a trailing backslash, "."
// and "..", Cyrillic names differing in case) and the same refusals.
TEST_F(Win32PlatformTest, RegistryPathsAgreeWithWindows) {
    // The inputs are 1251 bytes and the staging side is set to 1251, so the comparison only means
    // something on a machine with that ANSI code page.
    ASSERT_EQ(GetACP(), 1251u);
    const std::string base = "Software\\VelaTest\\Paths" + Unique();
    keys_.push_back("Software\\VelaTest");
    // The last input has a 256-character component, one past the registry's 255-character limit
    // for key names, and both sides must refuse it.
    const std::vector<std::string> inputs = {
        base + "\\A\\\\B", base + "\\\\C", base + "\\D\\", base + "\\E\\\\\\", "\\" + base + "\\F",
        base + "\\J\\.\\K", base + "\\L\\..\\M", base + "\\\xCF\xF0\xE8\xEC\xE5\xF0",
        base + "\\\xCF\xD0\xC8\xCC\xC5\xD0", base + "\\\xB8\xEB\xEA\xE0", base + "\\\xA8\xCB\xCA\xC0",
        base + "\\" + std::string(256, 'n'),
    };
    TempDir temp;
    Win32InstallPlatform windows;
    StagingInstallPlatform staging(temp.path().string(), "user", 1251);
    for (size_t i = 0; i < inputs.size(); i++) {
        SCOPED_TRACE(inputs[i]);
        RegistryHandle real = windows.OpenKey(inputs[i]), staged = staging.OpenKey(inputs[i]);
        // Both sides must accept or refuse the same input.
        EXPECT_EQ(real != 0, staged != 0);
        // Each accepted input writes its own value name, so the listings show which input reached
        // which key.
        const std::string name = "v" + std::to_string(i);
        if (real != 0) {
            EXPECT_TRUE(windows.SetString(real, name, inputs[i]));
        }
        if (staged != 0) {
            EXPECT_TRUE(staging.SetString(staged, name, inputs[i]));
        }
        windows.CloseKey(real);
        staging.CloseKey(staged);
    }
    std::vector<std::string> real, staged;
    HKEY top;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, base.c_str(), 0, KEY_READ, &top), ERROR_SUCCESS);
    ListKeys(top, "HKEY_LOCAL_MACHINE\\" + base, real);
    RegCloseKey(top);
    // Folded as well, so staging keys are matched to the test's base whatever case they were
    // stored in; other keys are skipped.
    const std::string prefix = name_case::Folded("HKEY_LOCAL_MACHINE\\" + base, 1251);
    for (const RegistryFile::Key& key : staging.Registry().Keys()) {
        if (name_case::Folded(key.path, 1251).rfind(prefix, 0) != 0)
            continue;
        for (const RegistryFile::Value& value : key.values) {
            std::string data;
            RegistryFile::DecodeString(value.data, data);
            staged.push_back(name_case::Folded(key.path, 1251) + ": " + value.name + "=" + data);
        }
    }
    // Sorted, so that enumeration order does not matter.
    std::sort(real.begin(), real.end());
    std::sort(staged.begin(), staged.end());
    EXPECT_EQ(staged, real);
    // With twelve inputs and one value each, this allows at most two refusals, so equal but nearly
    // empty listings cannot pass.
    EXPECT_GE(real.size(), 10u);
}

// The staging machine's case folding for each code page it knows, byte against
// byte, is the one this machine applies to names (CompareStringOrdinal ignoring
// case, the rule of the file system and the registry).
TEST(NameCaseAgreement, FoldsAsWindowsDoes) {
    for (int codePage : {1250, 1251, 1252, 1253, 1257}) {
        int disagreements = 0;
        // Every ordered pair of distinct bytes from 0x41 up, so each pair is checked both ways
        // round.
        for (int a = 0x41; a < 0x100; a++)
            for (int b = 0x41; b < 0x100; b++) {
                if (a == b)
                    continue;
                const char bytesA[2] = {static_cast<char>(a), 0}, bytesB[2] = {static_cast<char>(b), 0};
                WCHAR wideA[4], wideB[4];
                // Bytes that do not map to exactly one UTF-16 unit in this code page are skipped.
                if (MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytesA, 1, wideA, 4) != 1 ||
                    MultiByteToWideChar(static_cast<UINT>(codePage), 0, bytesB, 1, wideB, 4) != 1)
                    continue;
                const bool windows = CompareStringOrdinal(wideA, 1, wideB, 1, TRUE) == CSTR_EQUAL;
                const bool staged = name_case::Same(bytesA, bytesB, codePage);
                // Only the first five disagreements of each code page are reported, keeping the
                // output readable while still failing the test.
                if (windows != staged && disagreements++ < 5)
                    ADD_FAILURE() << "code page " << codePage << ": bytes " << std::hex << a << " and " << b
                                  << (windows ? " are one name on Windows" : " are two names on Windows");
            }
    }
}

TEST_F(Win32PlatformTest, StagingLinksLoadInTheShell) {
    TempDir temp;
    StagingInstallPlatform staging(temp.path().string());
    ASSERT_TRUE(staging.CreateFolder("C:\\Apps"));
    std::string why;
    ASSERT_TRUE(staging.WriteFile("C:\\Apps\\tool.exe", reinterpret_cast<const uint8_t*>("MZ"), 2, why));
    // Arguments with quotes and a space, and a description with a leading backslash, must
    // round-trip through the file unchanged.
    ShortcutLink link{"C:\\Apps\\tool.exe", "C:\\Apps\\", "--run \"x y\"", "\\The tool"};
    ASSERT_EQ(staging.SaveShortcut(link, "C:\\Apps\\Tool.lnk"), ShortcutOk);
    std::string host;
    // HostPath turns the staged Windows path into the real file under the staging root, which the
    // shell then opens.
    ASSERT_TRUE(staging.HostPath("C:\\Apps\\Tool.lnk", host));
    LoadedLink loaded = LoadLink(host);
    ASSERT_TRUE(loaded.loaded);
    EXPECT_EQ(loaded.path, link.target);
    EXPECT_EQ(loaded.workingFolder, link.workingFolder);
    EXPECT_EQ(loaded.arguments, link.arguments);
    EXPECT_EQ(loaded.description, link.description);
}

}  // namespace
}  // namespace vela::test
