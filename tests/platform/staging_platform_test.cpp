// The staging machine: Windows paths on a folder, special folders, the registry
// file (REGEDIT4 and the Unicode form), Shell Link files and the fault injector.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "platform/staging/host_files.h"
#include "platform/staging/name_case.h"
#include "platform/staging/registry_file.h"
#include "platform/staging/shell_link_file.h"
#include "platform/staging/staging_platform.h"
#include "platform/staging/utf16_text.h"
#include "test_support.h"

namespace vela::test {
namespace {

namespace fs = std::filesystem;

TEST(StagingPaths, MapWindowsPathsOntoTheRoot) {
    TempDir root;
    fs::create_directories(root / "drive_c" / "Program Files" / "Maker");
    WriteFileText(root / "drive_c" / "Program Files" / "Maker" / "README.TXT", "x");
    StagingInstallPlatform platform(root.path().string());
    const fs::path c = root / "drive_c";
    struct Case {
        const char* windows;
        fs::path host;  // empty: no such path on the staged machine
    } cases[] = {
        {"C:\\Apps\\Tool\\x.exe", c / "Apps" / "Tool" / "x.exe"},
        {"c:/apps/tool/", c / "apps" / "tool"},
        {"C:\\PROGRAM FILES\\maker\\readme.txt", c / "Program Files" / "Maker" / "README.TXT"},
        {"C:\\Program Files\\Maker\\New.txt", c / "Program Files" / "Maker" / "New.txt"},
        {"C:\\a\\\\b//c", c / "a" / "b" / "c"},
        {"C:\\..\\..\\a\\.\\b\\..\\c", c / "a" / "c"},
        {"C:\\name. \\x", c / "name" / "x"},
        {"\\Apps", c / "Apps"},
        {"Apps\\x", c / "Apps" / "x"},
        {"C:", c},
        {"D:\\x", {}},
        {"\\\\server\\share\\x", {}},
        {"C:\\a<b", {}},
        {"C:\\a?", {}},
        {"C:\\a\\b:c", {}},
        // Device names, which Windows opens as devices rather than files
        // (whatever the extension); a Windows host would too.
        {"C:\\a\\CON", {}},
        {"C:\\a\\nul.txt", {}},
        {"C:\\a\\Com1\\x", {}},
        {"C:\\a\\lpt9.log", {}},
        {"C:\\a\\aux .txt", {}},
        {"C:\\a\\CONIN$", {}},
        {"C:\\a\\conout$.txt", {}},
        {"C:\\a\\COM0", {}},
        {"C:\\a\\LPT0.log", {}},
        {"C:\\a\\com\xB9", {}},  // superscript one in code page 1252
        {"C:\\a\\LPT\xB3.txt", {}},
        {"C:\\a\\NUL .txt", {}},
        {"C:\\a\\COM10", c / "a" / "COM10"},
        {"C:\\a\\COM\xB9\xB9", c / "a" / "COM\xB9\xB9"},
        {"C:\\a\\CONSOLE", c / "a" / "CONSOLE"},
        {"C:\\a\\x.nul", c / "a" / "x.nul"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.windows);
        std::string host;
        bool mapped = platform.HostPath(test.windows, host);
        EXPECT_EQ(mapped, !test.host.empty());
        if (mapped) {
            EXPECT_EQ(fs::path(host), test.host);
        }
    }
    fs::create_directories(root / "drive_d");
    std::string host;
    EXPECT_TRUE(platform.HostPath("d:\\x", host));
    EXPECT_EQ(fs::path(host), root / "drive_d" / "x");
}

TEST(StagingFiles, BehaveLikeTheWin32Calls) {
    TempDir root;
    StagingInstallPlatform platform(root.path().string());
    // One level at a time; existing folders and drives count as failures.
    EXPECT_FALSE(platform.CreateFolder("C:\\a\\b"));
    EXPECT_TRUE(platform.CreateFolder("C:\\a"));
    EXPECT_FALSE(platform.CreateFolder("C:\\A"));
    EXPECT_FALSE(platform.CreateFolder("C:"));
    EXPECT_FALSE(platform.CreateFolder("C:\\"));
    EXPECT_TRUE(platform.CreateFolder("c:/A/b/"));
    EXPECT_TRUE(fs::is_directory(root / "drive_c" / "a" / "b"));

    std::string why;
    const uint8_t bytes[] = {'M', 'Z', 0, 1};
    const fs::path folder = root / "drive_c" / "a";
    auto names = [&] {
        std::set<std::string> found;
        for (const auto& item : fs::directory_iterator(folder))
            found.insert(item.path().filename().string());
        return found;
    };
    EXPECT_EQ(platform.BeginFile("C:\\missing\\x.exe", why), 0u);
    EXPECT_NE(why.find("cannot open"), std::string::npos);
    EXPECT_EQ(platform.BeginFile("C:\\a\\b", why), 0u);
    // Written in pieces beside the target, which changes only with the commit.
    WriteFileText(folder / "Tool.EXE", "old and longer");
    FileHandle file = platform.BeginFile("C:\\A\\tool.exe", why);
    ASSERT_NE(file, 0u) << why;
    EXPECT_TRUE(platform.WriteFilePiece(file, bytes, 1, why));
    EXPECT_TRUE(platform.WriteFilePiece(file, bytes + 1, 3, why));
    EXPECT_EQ(ReadFileText(folder / "Tool.EXE"), "old and longer");
    EXPECT_EQ(names(), (std::set<std::string>{"b", "Tool.EXE", "tool.exe.vela~"}));
    EXPECT_TRUE(platform.CommitFile(file, why)) << why;
    EXPECT_EQ(ReadFileBytes(folder / "Tool.EXE"), std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(names(), (std::set<std::string>{"b", "Tool.EXE"}));
    // Abandoned: the target keeps its content and the partial file goes.
    file = platform.BeginFile("C:\\a\\TOOL.exe", why);
    ASSERT_NE(file, 0u) << why;
    EXPECT_TRUE(platform.WriteFilePiece(file, bytes, 2, why));
    EXPECT_TRUE(platform.AbandonFile(file));
    EXPECT_EQ(ReadFileBytes(folder / "Tool.EXE"), std::vector<uint8_t>(bytes, bytes + 4));
    EXPECT_EQ(names(), (std::set<std::string>{"b", "Tool.EXE"}));
    // A commit over a folder fails and leaves the partial file to abandon.
    file = platform.BeginFile("C:\\a\\c", why);
    ASSERT_NE(file, 0u) << why;
    fs::create_directory(folder / "c");
    EXPECT_FALSE(platform.CommitFile(file, why));
    EXPECT_TRUE(fs::exists(folder / "c.vela~"));
    EXPECT_TRUE(platform.AbandonFile(file));
    EXPECT_EQ(names(), (std::set<std::string>{"b", "c", "Tool.EXE"}));
    EXPECT_TRUE(platform.SetNormalAttributes("C:\\a\\tool.exe"));
    EXPECT_FALSE(platform.SetNormalAttributes("C:\\a\\none.exe"));
}

TEST(StagingFolders, AreThoseOfAWindowsUser) {
    TempDir root;
    StagingInstallPlatform platform(root.path().string(), "Anna");
    const std::string programs = "C:\\users\\Anna\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    struct Case {
        std::function<bool(std::string&)> get;
        std::string expected;
    } cases[] = {
        {[&](std::string& p) { return platform.GetSpecialFolder(SpecialFolder::Programs, p); }, programs},
        {[&](std::string& p) { return platform.GetSpecialFolder(SpecialFolder::Startup, p); }, programs + "\\Startup"},
        {[&](std::string& p) { return platform.GetSpecialFolder(SpecialFolder::Desktop, p); }, "C:\\users\\Anna\\Desktop"},
        {[&](std::string& p) { return platform.GetWindowsFolder(p); }, "C:\\windows"},
        {[&](std::string& p) { return platform.GetSystemFolder(p); }, "C:\\windows\\system32"},
    };
    for (const Case& test : cases) {
        std::string path, host;
        ASSERT_TRUE(test.get(path));
        EXPECT_EQ(path, test.expected);
        ASSERT_TRUE(platform.HostPath(path, host));
        EXPECT_TRUE(fs::is_directory(host)) << host;
    }
}

TEST(StagingRegistry, KeepsRegedit4TextAndUpdatesInPlace) {
    TempDir root;
    {
        StagingInstallPlatform platform(root.path().string());
        RegistryHandle key = platform.OpenKey("Software\\Maker\\Product");
        ASSERT_NE(key, 0u);
        EXPECT_TRUE(platform.SetString(key, "Path", "C:\\Program Files\\\"Q\"\\"));
        EXPECT_TRUE(platform.SetString(key, "", "default"));
        EXPECT_TRUE(platform.SetString(key, "Lines", "a\r\nb"));
        EXPECT_TRUE(platform.CloseKey(key));
        EXPECT_FALSE(platform.CloseKey(key));
        EXPECT_FALSE(platform.SetString(key, "Late", "x"));
        // Held in memory until the flush.
        EXPECT_FALSE(fs::exists(root / "registry.reg"));
        EXPECT_TRUE(platform.FlushRegistry());
    }
    const std::string first =
        "REGEDIT4\r\n\r\n"
        "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Product]\r\n"
        "\"Path\"=\"C:\\\\Program Files\\\\\\\"Q\\\"\\\\\"\r\n"
        "@=\"default\"\r\n"
        "\"Lines\"=hex(1):61,0d,0a,62,00\r\n\r\n";
    EXPECT_EQ(ReadFileText(root / "registry.reg"), first);

    StagingInstallPlatform again(root.path().string());
    ASSERT_TRUE(again.Ready());
    std::string value;
    ASSERT_TRUE(again.Registry().GetString("HKEY_LOCAL_MACHINE\\Software\\Maker\\Product", "lines", value));
    EXPECT_EQ(value, "a\r\nb");
    // Names match without regard to case and keep their first spelling.
    RegistryHandle key = again.OpenKey("SOFTWARE\\MAKER\\PRODUCT\\");
    ASSERT_NE(key, 0u);
    EXPECT_TRUE(again.SetString(key, "PATH", "D:\\"));
    EXPECT_TRUE(again.CloseKey(key));
    RegistryHandle sub = again.OpenKey("software\\maker\\Other");
    EXPECT_TRUE(again.SetString(sub, "x", "y"));
    EXPECT_TRUE(again.FlushRegistry());
    EXPECT_FALSE(fs::exists(root / "registry.reg.saving"));
    EXPECT_EQ(ReadFileText(root / "registry.reg"),
              "REGEDIT4\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Product]\r\n"
              "\"Path\"=\"D:\\\\\"\r\n"
              "@=\"default\"\r\n"
              "\"Lines\"=hex(1):61,0d,0a,62,00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Maker\\Other]\r\n"
              "\"x\"=\"y\"\r\n\r\n");

    // Paths the registry refuses, and the root key, which takes no values.
    // Names a REGEDIT4 line cannot carry (a line break would end the key's line
    // and let the rest pass for other keys and values) are refused as well.
    for (const std::string& bad : {std::string("\\Software\\X"), std::string("\\\\Software"),
                                  std::string("Software\\X]\r\n[HKEY_LOCAL_MACHINE\\Y"), std::string("Software\\X\nY"),
                                  "Software\\" + std::string(256, 'n')})
        EXPECT_EQ(again.OpenKey(bad), 0u) << bad;
    EXPECT_TRUE(again.FlushRegistry());
    EXPECT_FALSE(again.SetString(sub, "a\"=\"b\"\r\n\"c", "y"));
    EXPECT_FALSE(again.SetString(sub, std::string("a\0b", 3), "y"));
    StagingInstallPlatform reread(root.path().string());
    EXPECT_TRUE(reread.Ready()) << reread.Problem();
    EXPECT_EQ(reread.Registry().Keys().size(), 2u);
    RegistryHandle rootKey = again.OpenKey("");
    ASSERT_NE(rootKey, 0u);
    EXPECT_FALSE(again.SetString(rootKey, "x", "y"));
}

// Key paths as the registry reads them: doubled backslashes count as one, "."
// and ".." are plain names. The same table runs against the registry of Wine in
// install_win32_test (RegistryPathsAgreeWithWindows).
TEST(StagingRegistry, ReadsKeyPathsAsWindowsDoes) {
    TempDir root;
    StagingInstallPlatform platform(root.path().string(), "user", 1251);
    struct Case {
        const char* path;
        const char* key;  // where the value lands, below HKEY_LOCAL_MACHINE\SOFTWARE\T
    } cases[] = {
        {"Software\\T\\A\\\\B", "A\\B"},       {"Software\\\\\\T\\C", "C"},  {"Software\\T\\D\\", "D"},
        {"Software\\T\\E\\\\\\", "E"},         {"Software\\T\\J\\.\\K", "J\\.\\K"},
        {"Software\\T\\L\\..\\M", "L\\..\\M"},
        // Cyrillic names fold case in code page 1251: "ёлка" and "ЁЛКА", "я" and "Я".
        {"Software\\T\\\xB8\xEB\xEA\xE0", "\xB8\xEB\xEA\xE0"}, {"Software\\T\\\xA8\xCB\xCA\xC0", "\xB8\xEB\xEA\xE0"},
        {"SOFTWARE\\t\\\xFF", "\xFF"},            {"software\\T\\\xDF", "\xFF"},
    };
    for (const Case& c : cases) {
        RegistryHandle key = platform.OpenKey(c.path);
        ASSERT_NE(key, 0u) << c.path;
        EXPECT_TRUE(platform.SetString(key, c.path, "x"));
        platform.CloseKey(key);
        std::string value;
        EXPECT_TRUE(platform.Registry().GetString(std::string("HKEY_LOCAL_MACHINE\\SOFTWARE\\T\\") + c.key, c.path, value))
            << c.path;
    }
    // In code page 1252 the same bytes are other letters: "\xB8" and "\xA8" are no pair.
    StagingInstallPlatform western((root / "w").string(), "user", 1252);
    RegistryHandle a = western.OpenKey("Software\\\xB8"), b = western.OpenKey("Software\\\xA8");
    EXPECT_TRUE(western.SetString(a, "", "lower"));
    EXPECT_TRUE(western.SetString(b, "", "upper"));
    EXPECT_EQ(western.Registry().Keys().size(), 2u);
}

TEST(StagingFiles, NamesFoldCaseByTheCodePage) {
    TempDir root;
    StagingInstallPlatform platform(root.path().string(), "user", 1251);
    ASSERT_TRUE(platform.CreateFolder("C:\\\xA8\xEB\xEA\xE0"));              // "Ёлка"
    EXPECT_FALSE(platform.CreateFolder("C:\\\xB8\xCB\xCA\xC0"));             // "ёЛКА": the same folder
    std::string why;
    ASSERT_TRUE(platform.WriteFile("C:\\\xB8\xCB\xCA\xC0\\\xDF.txt", reinterpret_cast<const uint8_t*>("1"), 1, why));
    ASSERT_TRUE(platform.WriteFile("C:\\\xA8\xEB\xEA\xE0\\\xFF.TXT", reinterpret_cast<const uint8_t*>("2"), 1, why));
    // Host paths as bytes (a Windows host reads them in its ANSI code page).
    const std::string separator(1, host_files::kSeparator);
    const std::string folder = root.path().string() + separator + "drive_c" + separator + "\xA8\xEB\xEA\xE0";
    std::string text;
    ASSERT_TRUE(host_files::ReadAll(folder + separator + "\xDF.txt", text));
    EXPECT_EQ(text, "2");
    std::vector<std::string> names;
    ASSERT_TRUE(host_files::ListNames(folder, names));
    EXPECT_EQ(names, std::vector<std::string>{"\xDF.txt"});
    // A name created on the host while the platform runs is found too.
    ASSERT_TRUE(host_files::WriteAll(folder + separator + "\xC0.txt", "host", 4, why));
    std::string host;
    ASSERT_TRUE(platform.HostPath("C:\\\xB8\xCB\xCA\xC0\\\xE0.txt", host));
    EXPECT_EQ(host, folder + separator + "\xC0.txt");
    // The shell's limit counts UTF-16 units: a double-byte character is one.
    StagingInstallPlatform japanese((root / "j").string(), "user", 932);
    EXPECT_EQ(japanese.WideLength("C:\\\x82\xA0\x82\xA2.lnk"), 9u);
    EXPECT_EQ(platform.WideLength("C:\\\x82\xA0\x82\xA2.lnk"), 11u);
    // In UTF-8: "Вела" is four units in eight bytes, "演示" two in six, and a
    // character beyond the 16-bit plane (U+1F600) two units in four bytes.
    StagingInstallPlatform utf8((root / "u").string(), "user", 65001);
    EXPECT_EQ(utf8.WideLength("C:\\\xD0\x92\xD0\xB5\xD0\xBB\xD0\xB0"), 7u);
    EXPECT_EQ(utf8.WideLength("\xE6\xBC\x94\xE7\xA4\xBA.lnk"), 6u);
    EXPECT_EQ(utf8.WideLength("\xF0\x9F\x98\x80"), 2u);
}

// In a UTF-8 package names fold as Windows folds their UTF-16 text, beyond ASCII.
TEST(StagingFiles, Utf8NamesFoldCaseAsWindowsDoes) {
    struct Case {
        const char* what;
        const char* a;
        const char* b;
        bool same;
    };
    const Case cases[] = {
        {"Cyrillic with yo", "\xD0\x81\xD0\xBB\xD0\xBA\xD0\xB0", "\xD1\x91\xD0\x9B\xD0\x9A\xD0\x90", true},  // Ёлка, ёЛКА
        {"Polish", "\xC5\x81\xC3\xB3\x64\xC5\xBA", "\xC5\x82\xC3\x93\x44\xC5\xB9", true},                   // Łódź, łÓDŹ
        {"Greek with tonos and final sigma", "\xCE\xAF\xCF\x82", "\xCE\x8A\xCE\xA3", true},                      // ίς, ΊΣ
        {"y with diaeresis", "\xC3\xBF", "\xC5\xB8", true},                                                            // ÿ, Ÿ
        {"full-width Latin", "\xEF\xBD\x81", "\xEF\xBC\xA1", true},                                                  // ａ, Ａ
        {"different letters", "\xD0\xB5", "\xD1\x91", false},                                                          // е, ё
        {"Chinese has no case", "\xE6\xBC\x94", "\xE6\xBC\x94", true},
        {"multiplication sign is no letter", "\xC3\x97", "\xC3\xB7", false},                                          // ×, ÷
    };
    for (const Case& c : cases)
        EXPECT_EQ(name_case::Same(c.a, c.b, 65001), c.same) << c.what;
    // Stray bytes and characters beyond the 16-bit plane pass unchanged.
    EXPECT_EQ(name_case::Folded("a\xFF\xD0\xF0\x9F\x98\x80" "b", 65001), "A\xFF\xD0\xF0\x9F\x98\x80" "B");
    // The staged machine: a folder and a file found under another case.
    TempDir root;
    StagingInstallPlatform platform(root.path().string(), "user", 65001);
    ASSERT_TRUE(platform.CreateFolder("C:\\\xC5\x81\xC3\xB3\x64\xC5\xBA"));
    EXPECT_FALSE(platform.CreateFolder("C:\\\xC5\x82\xC3\x93\x44\xC5\xB9")) << "the same folder";
    std::string why;
    ASSERT_TRUE(platform.WriteFile("C:\\\xC5\x82\xC3\x93\x44\xC5\xB9\\\xD0\xB0.txt", reinterpret_cast<const uint8_t*>("1"), 1, why));
    std::string host;
    ASSERT_TRUE(platform.HostPath("C:\\\xC5\x81\xC3\xB3\x64\xC5\xBA\\\xD0\x90.TXT", host));
    const std::string separator(1, host_files::kSeparator);
    EXPECT_EQ(host, root.path().string() + separator + "drive_c" + separator + "\xC5\x81\xC3\xB3\x64\xC5\xBA" +
                        separator + "\xD0\xB0.txt");
}

TEST(StagingRegistry, LeavesADamagedFileAlone) {
    TempDir root;
    WriteFileText(root / "registry.reg", "REGEDIT4\r\n\r\n\"orphan\"=\"value\"\r\n");
    StagingInstallPlatform platform(root.path().string());
    EXPECT_FALSE(platform.Ready());
    EXPECT_NE(platform.Problem().find("REGEDIT4"), std::string::npos);
    EXPECT_EQ(platform.OpenKey("Software\\X"), 0u);
    EXPECT_EQ(ReadFileText(root / "registry.reg"), "REGEDIT4\r\n\r\n\"orphan\"=\"value\"\r\n");
}

TEST(RegistryFile, ReadsWhatTheRegistryEditorWrites) {
    RegistryFile file;
    ASSERT_TRUE(file.Parse("REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\A]\n\"n\"=dword:00000001\n"
                           "\"s\"=hex(1):41,\\\n  42,00\n@=\"q\\\\\"\n"));
    std::string value;
    EXPECT_TRUE(file.GetString("hkey_local_machine\\a", "S", value));
    EXPECT_EQ(value, "AB");
    EXPECT_TRUE(file.GetString("HKEY_LOCAL_MACHINE\\A", "", value));
    EXPECT_EQ(value, "q\\");
    EXPECT_FALSE(file.GetString("HKEY_LOCAL_MACHINE\\A", "n", value));
    // Other value types are kept as they are.
    EXPECT_NE(file.Text().find("\"n\"=dword:00000001\r\n"), std::string::npos);
    EXPECT_FALSE(file.Parse("Windows Registry Editor Version 5.00\n"));
}

// The Unicode form holds any text; an ANSI registry does not take it for its own.
TEST(RegistryFile, UnicodeFormHoldsAnyText) {
    RegistryFile file(65001);
    const int key = file.AddKey("HKEY_LOCAL_MACHINE\\software\\\xD0\x92\xD0\xB5\xD0\xBB\xD0\xB0");  // Вела
    file.SetString(key, "Path", "C:\\Vela \xE6\xBC\x94\xE7\xA4\xBA\\");                           // 演示
    file.SetString(key, "\xC5\x81\xC3\xB3\x64\xC5\xBA", "a\r\n\xF0\x9F\x98\x80");                           // Łódź, U+1F600
    const std::string bytes = file.Text();
    ASSERT_EQ(bytes.compare(0, 2, "\xFF\xFE"), 0);
    std::string text;
    ASSERT_TRUE(utf16_text::ToUtf8(bytes.substr(2), text));
    EXPECT_EQ(text,
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\\xD0\x92\xD0\xB5\xD0\xBB\xD0\xB0]\r\n"
              "\"Path\"=\"C:\\\\Vela \xE6\xBC\x94\xE7\xA4\xBA\\\\\"\r\n"
              // hex(1): UTF-16LE units and a NUL unit; U+1F600 is a surrogate pair.
              "\"\xC5\x81\xC3\xB3\x64\xC5\xBA\"=hex(1):61,00,0d,00,0a,00,3d,d8,00,de,00,00\r\n\r\n");
    RegistryFile again(65001);
    ASSERT_TRUE(again.Parse(bytes));
    std::string value;
    // Names fold in UTF-8: "вЕЛА" and "ŁÓDŹ" find what was written.
    ASSERT_TRUE(again.GetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\\xD0\xB2\xD0\x95\xD0\x9B\xD0\x90",
                                "\xC5\x81\xC3\x93\x44\xC5\xB9", value));
    EXPECT_EQ(value, "a\r\n\xF0\x9F\x98\x80");
    EXPECT_FALSE(RegistryFile(1251).Parse(bytes)) << "an ANSI registry cannot hold these texts";
    // A REGEDIT4 file of UTF-8 bytes, as staged machines kept one before: read,
    // and its hex(1) string becomes UTF-16 units.
    RegistryFile old(65001);
    ASSERT_TRUE(old.Parse("REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n\"s\"=hex(1):d0,92,0a,00\r\n"));
    ASSERT_TRUE(old.GetString("HKEY_LOCAL_MACHINE\\A", "s", value));
    EXPECT_EQ(value, "\xD0\x92\n");
    ASSERT_TRUE(utf16_text::ToUtf8(old.Text().substr(2), text));
    EXPECT_NE(text.find("\"s\"=hex(1):12,04,0a,00,00,00\r\n"), std::string::npos) << text;
}

#ifndef _WIN32
// Code page 1251 for the tests: the Cyrillic letters, Ё and ё; 0x98 is no
// character of the code page.
bool Cp1251ToUtf8(const std::string& text, std::string& utf8) {
    utf8.clear();
    for (unsigned char c : text) {
        unsigned code = c;
        if (c == 0x98)
            return false;
        if (c >= 0xC0)
            code = 0x410 + (c - 0xC0);
        else if (c == 0xA8 || c == 0xB8)
            code = c == 0xA8 ? 0x401 : 0x451;
        else if (c >= 0x80)
            code = 0xFFFD;
        if (code < 0x80) {
            utf8 += static_cast<char>(code);
        } else if (code < 0x800) {
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            utf8 += static_cast<char>(0xE0 | (code >> 12));
            utf8 += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return true;
}

// Texts of an ANSI code page reach the host as UTF-8 when the platform is given
// a converter: names, registry file and shortcuts show the real names. (A
// Linux host's names are UTF-8; the tool passes no converter on Windows, whose
// host calls take names in the ANSI code page.)
TEST(StagingFiles, AnAnsiMachineKeepsUtf8NamesOnTheHost) {
    TempDir root;
    StagingInstallPlatform platform(root.path().string(), "\xC0\xED\xED\xE0", 1251, Cp1251ToUtf8);  // Анна
    const std::string vela = "\xC2\xE5\xEB\xE0", velaUtf8 = "\xD0\x92\xD0\xB5\xD0\xBB\xD0\xB0";  // Вела
    ASSERT_TRUE(platform.CreateFolder("C:\\" + vela));
    EXPECT_FALSE(platform.CreateFolder("C:\\\xE2\xC5\xCB\xC0")) << "\"вЕЛА\" is the same folder";
    std::string why;
    ASSERT_TRUE(platform.WriteFile("C:\\" + vela + "\\\xA8.txt", reinterpret_cast<const uint8_t*>("1"), 1, why)) << why;
    EXPECT_EQ(ReadFileText(root / "drive_c" / velaUtf8 / "\xD0\x81.txt"), "1");
    // A byte the code page does not define names nothing.
    EXPECT_FALSE(platform.CreateFolder("C:\\\x98"));
    EXPECT_EQ(platform.OpenKey("Software\\\x98"), 0u);
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "drive_c"), fs::directory_iterator()), 1);

    std::string programs;
    ASSERT_TRUE(platform.GetSpecialFolder(SpecialFolder::Programs, programs));
    ASSERT_EQ(platform.SaveShortcut(ShortcutLink{"C:\\" + vela + "\\\xA8.txt", "C:\\" + vela, "/x", vela},
                                    programs + "\\" + vela + ".lnk"),
              ShortcutOk);
    ShortcutLink back;
    uint32_t flags = 0;
    ASSERT_TRUE(ParseShellLink(ReadFileBytes(root / "drive_c" / "users" / "\xD0\x90\xD0\xBD\xD0\xBD\xD0\xB0" / "AppData" /
                                             "Roaming" / "Microsoft" / "Windows" / "Start Menu" / "Programs" /
                                             (velaUtf8 + ".lnk")),
                               back, &flags));
    EXPECT_NE(flags & LinkIsUnicode, 0u);
    EXPECT_EQ(back.target, "C:\\" + velaUtf8 + "\\\xD0\x81.txt");
    EXPECT_EQ(back.description, velaUtf8);
    EXPECT_EQ(back.workingFolder, "C:\\" + velaUtf8);

    RegistryHandle key = platform.OpenKey("Software\\" + vela);
    ASSERT_NE(key, 0u);
    EXPECT_TRUE(platform.SetString(key, "\xCF\xF3\xF2\xFC", "C:\\" + vela + "\\"));  // Путь
    EXPECT_FALSE(platform.SetString(key, "x", "\x98"));
    EXPECT_TRUE(platform.FlushRegistry());
    std::string text;
    ASSERT_TRUE(utf16_text::ToUtf8(ReadFileText(root / "registry.reg").substr(2), text));
    EXPECT_EQ(text, "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + velaUtf8 +
                        "]\r\n\"\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C\"=\"C:\\\\" + velaUtf8 + "\\\\\"\r\n\r\n");

    // A REGEDIT4 file of the code page's bytes, kept by an earlier staging run,
    // is read in UTF-8 and written back in the Unicode form.
    TempDir older;
    WriteFileText(older / "registry.reg", "REGEDIT4\r\n\r\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\" + vela + "]\r\n\"a\"=\"b\"\r\n");
    StagingInstallPlatform reading(older.path().string(), "user", 1251, Cp1251ToUtf8);
    ASSERT_TRUE(reading.Ready()) << reading.Problem();
    std::string value;
    EXPECT_TRUE(reading.Registry().GetString("HKEY_LOCAL_MACHINE\\SOFTWARE\\" + velaUtf8, "a", value));
    EXPECT_TRUE(reading.FlushRegistry());
    EXPECT_EQ(ReadFileText(older / "registry.reg").compare(0, 2, "\xFF\xFE"), 0);
}
#endif

TEST(ShellLinkFile, HoldsTheDocumentedLayout) {
    ShortcutLink link{"C:\\Apps/Tool\\tool.exe", "C:\\Apps\\Tool\\", "-x \"y\"", "\\Tool"};
    ShellLinkTargetInfo target;
    target.attributes = 0x80;
    target.size = 1234;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(BuildShellLink(link, target, bytes));
    ASSERT_GE(bytes.size(), 76u);
    EXPECT_EQ(bytes[0], 0x4C);
    const uint8_t classId[16] = {0x01, 0x14, 0x02, 0, 0, 0, 0, 0, 0xC0, 0, 0, 0, 0, 0, 0, 0x46};
    EXPECT_TRUE(std::equal(classId, classId + 16, bytes.begin() + 4));
    uint32_t flags = bytes[20] | bytes[21] << 8;
    EXPECT_EQ(flags, LinkHasLinkInfo | LinkHasName | LinkHasWorkingDir | LinkHasArguments);
    EXPECT_EQ(bytes[52] | bytes[53] << 8, 1234);
    EXPECT_EQ(bytes[60], 1);  // normal window
    // The file ends with the terminal block.
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 4, bytes.end()), std::vector<uint8_t>(4, 0));

    ShortcutLink back;
    ASSERT_TRUE(ParseShellLink(bytes, back));
    EXPECT_EQ(back.target, "C:\\Apps\\Tool\\tool.exe");
    EXPECT_EQ(back.workingFolder, link.workingFolder);
    EXPECT_EQ(back.arguments, link.arguments);
    EXPECT_EQ(back.description, link.description);

    // Empty texts are left out; every cut-off file is refused.
    ASSERT_TRUE(BuildShellLink(ShortcutLink{"C:\\x.exe", "", "", ""}, target, bytes));
    EXPECT_EQ(bytes[20], LinkHasLinkInfo);
    for (size_t size = 0; size + 4 < bytes.size(); size++)
        EXPECT_FALSE(ParseShellLink(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)), back))
            << size;

    // UTF-8 texts: UTF-16 strings, and the path in ASCII ("?" for each other
    // character) beside its UTF-16 form in the link info.
    ASSERT_TRUE(BuildShellLink(ShortcutLink{"C:\\\xE6\xBC\x94/\xF0\x9F\x98\x80.exe", "", "", "\xD0\x92"}, target, bytes, true));
    EXPECT_EQ(bytes[20], LinkHasLinkInfo | LinkHasName | LinkIsUnicode);
    const std::string ascii = "C:\\?\\?.exe";
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), ascii.begin(), ascii.end()), bytes.end());
    ASSERT_TRUE(ParseShellLink(bytes, back));
    EXPECT_EQ(back.target, "C:\\\xE6\xBC\x94\\\xF0\x9F\x98\x80.exe");
    EXPECT_EQ(back.description, "\xD0\x92");
    for (size_t size = 0; size + 4 < bytes.size(); size++)
        EXPECT_FALSE(ParseShellLink(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(size)), back))
            << size;
}

TEST(StagingShortcuts, AreSavedWholeOrNotAtAll) {
    TempDir root;
    StagingInstallPlatform platform(root.path().string());
    ShortcutLink link{"C:\\t.exe", "C:\\", "", "first"};
    // The folder must exist (the link does not create it).
    EXPECT_NE(platform.SaveShortcut(link, "C:\\Tools\\Run.lnk"), ShortcutOk);
    EXPECT_FALSE(fs::exists(root / "drive_c" / "Tools"));
    ASSERT_EQ(platform.SaveShortcut(link, "C:\\Run.lnk"), ShortcutOk);
    link.description = "second";
    ASSERT_EQ(platform.SaveShortcut(link, "C:\\RUN.LNK"), ShortcutOk);
    ShortcutLink back;
    ASSERT_TRUE(ParseShellLink(ReadFileBytes(root / "drive_c" / "Run.lnk"), back));
    EXPECT_EQ(back.description, "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "drive_c"), fs::directory_iterator()), 1);
}

TEST(StagingFaults, FailTheNthOperationOnceOrFromThenOn) {
    TempDir root;
    StagingInstallPlatform platform(root.path().string());
    platform.FailOperation(2, false);
    EXPECT_TRUE(platform.CreateFolder("C:\\a"));
    EXPECT_FALSE(platform.CreateFolder("C:\\b"));
    EXPECT_TRUE(platform.CreateFolder("C:\\c"));
    platform.FailOperation(5, true);
    std::string path;
    EXPECT_TRUE(platform.GetWindowsFolder(path));
    EXPECT_FALSE(platform.GetSystemFolder(path));
    EXPECT_EQ(platform.OpenKey("Software\\X"), 0u);
    EXPECT_FALSE(platform.InitShell());
    EXPECT_EQ(platform.Operations(), 7);
    EXPECT_FALSE(fs::exists(root / "drive_c" / "b"));
    EXPECT_FALSE(fs::exists(root / "registry.reg"));
}

// lnkinfo (Debian's liblnk-utils), an independent reader, on a staged link.
TEST(StagingShortcuts, ReadByLnkinfo) {
#ifdef _WIN32
    GTEST_SKIP() << "lnkinfo runs on the Linux side";
#else
    if (std::system("command -v lnkinfo >/dev/null 2>&1") != 0)
        VELA_SKIP_UNLESS_CI("lnkinfo is not installed (liblnk-utils)");
    TempDir root;
    StagingInstallPlatform platform(root.path().string());
    ASSERT_TRUE(platform.CreateFolder("C:\\Apps"));
    std::string why;
    ASSERT_TRUE(platform.WriteFile("C:\\Apps\\tool.exe", reinterpret_cast<const uint8_t*>("MZ"), 2, why));
    ShortcutLink link{"C:\\Apps\\tool.exe", "C:\\Apps\\", "--run \"x y\"", "The tool"};
    ASSERT_EQ(platform.SaveShortcut(link, "C:\\Apps\\Tool.lnk"), ShortcutOk);
    const fs::path output = root / "lnkinfo.txt";
    const std::string command = "lnkinfo '" + (root / "drive_c" / "Apps" / "Tool.lnk").string() + "' >'" +
                                output.string() + "' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadFileText(output);
    const std::string text = ReadFileText(output);
    for (const char* expected : {"Local path", "C:\\Apps\\tool.exe", "Working directory", "C:\\Apps\\",
                                 "Command line arguments", "--run \"x y\"", "Description", "The tool",
                                 "File size", ": 2"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
#endif
}

}  // namespace
}  // namespace vela::test
