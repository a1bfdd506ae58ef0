// The catalogue start-up on real windows: a dialog-class window with a button, a
// label, a language box and an editable combo box whose edit field is a
// grandchild carrying the id 1001 of the Install button. The texts are
// Cyrillic in code page 1251, the ANSI code page the test machine runs with.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "l10n/language_catalogue.h"
#include "l10n_test_util.h"
#include "platform/win32/window_tree_win32.h"
#include "test_support.h"

using namespace l10n_test;

namespace {

// The language box as the setup dialog has it: an unsorted drop-down list.
class ComboLanguageList : public LanguageList {
public:
    explicit ComboLanguageList(HWND box) : box_(box) {}
    void Append(const std::string& name) override { SendMessageA(box_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str())); }
    void Select(int index) override { SendMessageA(box_, CB_SETCURSEL, index < 0 ? -1 : index, 0); }

private:
    HWND box_;
};

std::wstring WideText(HWND window) {
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    return text;
}

std::string AnsiText(HWND window) {
    char text[256] = {};
    GetWindowTextA(window, text, sizeof text);
    return text;
}

TEST(LanguageCatalogueWin32, TranslatesCaptionAndDirectChildrenInCodePage1251) {
    ASSERT_EQ(GetACP(), 1251u) << "the Wine prefix must run with the Cyrillic ANSI code page";
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND dialog = CreateWindowExA(0, "#32770", "built-in caption", WS_POPUP | WS_CAPTION, 0, 0, 400, 300, nullptr,
                                  nullptr, instance, nullptr);
    if (dialog == nullptr)
        GTEST_SKIP() << "no windows can be created here (Wine without an X display)";
    auto child = [&](const char* windowClass, const char* text, DWORD style, int id) {
        return CreateWindowExA(0, windowClass, text, WS_CHILD | WS_VISIBLE | style, 10, 10 + 30 * id % 200, 200, 100,
                               dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    HWND install = child("BUTTON", "built-in install", BS_PUSHBUTTON, 1001);
    HWND label = child("STATIC", "built-in label", 0, 1023);
    HWND group = child("COMBOBOX", "", CBS_DROPDOWN, 1006);
    HWND languageBox = child("COMBOBOX", "", CBS_DROPDOWNLIST, 1010);
    ASSERT_TRUE(install && label && group && languageBox);
    HWND groupEdit = GetWindow(group, GW_CHILD);
    ASSERT_NE(groupEdit, nullptr);
    ASSERT_EQ(GetParent(groupEdit), group);
    SetWindowTextA(groupEdit, "typed group");

    // "Русский", "Установка", "Установить" and "Папка" in code page 1251.
    const std::string russian = "\xD0\xF3\xF1\xF1\xEA\xE8\xE9";
    vela::test::TempDir dir;
    auto package = MakePackage(dir / "package.bin",
                               {{russian + ".clg", "[Main]\r\n0=\xD3\xF1\xF2\xE0\xED\xEE\xE2\xEA\xE0\r\n"
                                                   "1001=\xD3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC\r\n"
                                                   "1023=\xCF\xE0\xEF\xEA\xE0\\t1\r\n"},
                                {"Vela.ini", "[Main]\r\n"}});
    LanguageCatalogue catalogue(Win32Windows());
    ComboLanguageList box(languageBox);

    // No English catalogue: the Russian one is loaded, the box shows no selection.
    EXPECT_LT(LoadCatalogues(catalogue, *package, box, WindowRefOf(dialog)), 0);

    EXPECT_EQ(WideText(dialog), L"Установка");
    EXPECT_EQ(WideText(install), L"Установить");
    EXPECT_EQ(WideText(label), L"Папка\t1");
    EXPECT_EQ(AnsiText(install), "\xD3\xF1\xF2\xE0\xED\xEE\xE2\xE8\xF2\xFC");
    EXPECT_EQ(AnsiText(groupEdit), "typed group");  // a grandchild, though its id may be 1001 too
    EXPECT_EQ(SendMessageA(languageBox, CB_GETCOUNT, 0, 0), 1);
    EXPECT_EQ(SendMessageA(languageBox, CB_GETCURSEL, 0, 0), CB_ERR);
    wchar_t item[64] = {};
    SendMessageW(languageBox, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, L"Русский");

    DestroyWindow(dialog);
}

}  // namespace
