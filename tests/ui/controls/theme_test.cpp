// The theme accessor: its fallbacks without the library or without an export,
// the owner-drawn button's themed path through a fake theme library, and a
// planted UxTheme.dll beside a program that must stay unloaded. ctest runs this
// program with WINEDLLOVERRIDES asking Wine to prefer a native uxtheme, so a
// load by bare name would take the planted file.
#include <windows.h>
#include <uxtheme.h>
#include <vsstyle.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "ui/controls/button_st.h"
#include "ui/controls/theme_library.h"

namespace {

std::string ProgramFolder() {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, length);
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

bool FileExists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void ExpectEveryFallback(const ThemeLibrary& themes) {
    RECT rect = {0, 0, 10, 10};
    EXPECT_FALSE(themes.IsAppThemed());
    EXPECT_EQ(themes.OpenThemeData(nullptr, L"BUTTON"), nullptr);
    EXPECT_EQ(themes.CloseThemeData(reinterpret_cast<HTHEME>(1)), E_FAIL);
    EXPECT_EQ(themes.DrawThemeParentBackground(nullptr, nullptr, &rect), E_FAIL);
    EXPECT_EQ(themes.DrawThemeBackground(reinterpret_cast<HTHEME>(1), nullptr, BP_PUSHBUTTON, PBS_NORMAL, &rect,
                                         nullptr),
              E_FAIL);
}

TEST(ThemeLibraryTest, FallbacksWithoutTheLibraryOrWithoutItsExports) {
    EXPECT_EQ(ThemeLibrary::Current(), nullptr);
    {
        ThemeLibrary absent("C:\\no such folder\\UxTheme.dll");
        EXPECT_EQ(absent.module, nullptr);
        EXPECT_EQ(ThemeLibrary::Current(), &absent);
        ExpectEveryFallback(absent);
    }
    EXPECT_EQ(ThemeLibrary::Current(), nullptr);

    // A library without any of the five exports: each operation falls back alone.
    char system[MAX_PATH];
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    ThemeLibrary wrong((std::string(system) + "\\version.dll").c_str());
    ASSERT_NE(wrong.module, nullptr);
    ExpectEveryFallback(wrong);
}

TEST(ThemeLibraryTest, LoadsTheSystemFoldersLibraryByItsFullPath) {
    char path[MAX_PATH + 16], system[MAX_PATH];
    ASSERT_TRUE(ThemeLibrary::SystemLibraryPath(path, sizeof path));
    ASSERT_GT(GetSystemDirectoryA(system, MAX_PATH), 0u);
    EXPECT_STREQ(path, (std::string(system) + "\\UxTheme.dll").c_str());
    char small[8];
    EXPECT_FALSE(ThemeLibrary::SystemLibraryPath(small, sizeof small));

    ThemeLibrary themes;
    ASSERT_NE(themes.module, nullptr);
    char loaded[MAX_PATH];
    GetModuleFileNameA(themes.module, loaded, MAX_PATH);
    EXPECT_EQ(lstrcmpiA(loaded, path), 0) << loaded;
}

// ----------------------------------------------------------------- the fake theme

using TakeCallsFunction = int(WINAPI*)(char*, int, int*, int*, WCHAR*);

class FakeThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        fake_ = std::make_unique<ThemeLibrary>((ProgramFolder() + "fake_theme.dll").c_str());
        ASSERT_NE(fake_->module, nullptr);
        FARPROC found = GetProcAddress(fake_->module, "FakeThemeTakeCalls");
        ASSERT_NE(found, nullptr);
        takeCalls_ = reinterpret_cast<TakeCallsFunction>(reinterpret_cast<void (*)()>(found));
        TakeCalls();

        host_ = CreateWindowExA(0, "STATIC", "", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        button_ = CreateWindowExA(0, "BUTTON", "OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 80, 24, host_,
                                  reinterpret_cast<HMENU>(1), GetModuleHandleA(nullptr), nullptr);
        // Unsmoothed text, so that caption pixels have exactly the text colour.
        font_ = CreateFontA(-11, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                            CLIP_DEFAULT_PRECIS, NONANTIALIASED_QUALITY, DEFAULT_PITCH, "Tahoma");
        SendMessageA(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        ASSERT_TRUE(control_.Subclass(button_));
        memory_ = CreateCompatibleDC(nullptr);
        HDC screen = GetDC(nullptr);
        bitmap_ = CreateCompatibleBitmap(screen, 80, 24);
        ReleaseDC(nullptr, screen);
        previous_ = SelectObject(memory_, bitmap_);
    }
    void TearDown() override {
        if (memory_ != nullptr) {
            SelectObject(memory_, previous_);
            DeleteObject(bitmap_);
            DeleteDC(memory_);
        }
        if (host_ != nullptr)
            DestroyWindow(host_);
        if (font_ != nullptr)
            DeleteObject(font_);
    }

    std::string TakeCalls() {
        char calls[64];
        WCHAR classList[32] = {};
        takeCalls_(calls, sizeof calls, &part_, &state_, classList);
        classList_ = classList;
        return calls;
    }

    // DrawItem as the dialog sends it back, for one set of state flags.
    void Draw(UINT itemState) {
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.CtlID = 1;
        item.itemAction = ODA_DRAWENTIRE;
        item.itemState = itemState;
        item.hwndItem = button_;
        item.hDC = memory_;
        item.rcItem = RECT{0, 0, 80, 24};
        ASSERT_TRUE(control_.DrawItem(item));
    }

    std::unique_ptr<ThemeLibrary> fake_;
    TakeCallsFunction takeCalls_ = nullptr;
    int part_ = 0, state_ = 0;
    std::wstring classList_;
    HWND host_ = nullptr, button_ = nullptr;
    HFONT font_ = nullptr;
    CButtonST control_;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

TEST_F(FakeThemeTest, ThemedBodyFollowsTheButtonsStateAndOnlyTheCaptionIsOurs) {
    struct Case {
        UINT flags;
        int32_t hovering;
        int state;
    };
    const Case cases[] = {
        {0, 0, PBS_NORMAL},
        {ODS_DEFAULT, 0, PBS_DEFAULTED},
        {ODS_DEFAULT, 1, PBS_HOT},
        {ODS_SELECTED | ODS_DEFAULT, 1, PBS_PRESSED},
        {ODS_DISABLED | ODS_SELECTED, 1, PBS_DISABLED},
    };
    for (const Case& c : cases) {
        control_.isHovering = c.hovering;
        Draw(c.flags);
        EXPECT_EQ(TakeCalls(), "IOPBC") << "flags " << c.flags;
        EXPECT_EQ(part_, BP_PUSHBUTTON);
        EXPECT_EQ(state_, c.state) << "flags " << c.flags << " hovering " << c.hovering;
        EXPECT_EQ(classList_, L"BUTTON");
        // The body is the theme's: the fake's colour for this state, edge to edge.
        EXPECT_EQ(GetPixel(memory_, 0, 0), RGB(10 * BP_PUSHBUTTON, 10 * c.state, 99));
        EXPECT_EQ(GetPixel(memory_, 79, 23), RGB(10 * BP_PUSHBUTTON, 10 * c.state, 99));
    }
    control_.isHovering = 0;

    // The caption is still drawn over it, in the button's text colour.
    Draw(0);
    TakeCalls();
    int ink = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 80; ++x)
            ink += GetPixel(memory_, x, y) == GetSysColor(COLOR_BTNTEXT);
    EXPECT_GT(ink, 10);

    // Without visual styles for this button the theme is not even asked.
    control_.useVisualStyles = false;
    Draw(0);
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_NE(GetPixel(memory_, 0, 0), RGB(10, 10, 99));

    // Through the window itself: WM_PRINTCLIENT comes back as WM_DRAWITEM only
    // through a dialog, so the button's own drawing request is checked by the
    // controls test; here the accessor must be gone with its scope.
    fake_.reset();
    EXPECT_EQ(ThemeLibrary::Current(), nullptr);
}

// ----------------------------------------------------------------- the planted library

class PlantedLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        char temp[MAX_PATH];
        GetTempPathA(MAX_PATH, temp);
        folder_ = std::string(temp) + "vela-planted-" + std::to_string(GetCurrentProcessId()) + "\\";
        // Wine reuses process numbers: an earlier run that was cut short may
        // have left a folder of the same name.
        TearDown();
        ASSERT_TRUE(CreateDirectoryA(folder_.c_str(), nullptr)) << folder_;
        const std::string bin = ProgramFolder();
        ASSERT_TRUE(CopyFileA((bin + "planted_uxtheme.dll").c_str(), (folder_ + "UxTheme.dll").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((bin + "theme_probe.exe").c_str(), (folder_ + "theme_probe.exe").c_str(), FALSE));
        ASSERT_TRUE(CopyFileA((bin + VELA_SETUP_EXE_NAME).c_str(), (folder_ + "vela-setup.exe").c_str(), FALSE));
        // A package for the installer to open, so that it goes as far as its dialog.
        ASSERT_EQ(Run("\"" + bin + "vela.exe\" init project", 60000), 0u);
        ASSERT_EQ(Run("\"" + bin + "vela.exe\" build project -o demo.pkg --stub \"" + bin + VELA_SETUP_EXE_NAME + "\"",
                      60000),
                  0u);
    }
    void TearDown() override {
        for (const char* name : {"UxTheme.dll", "theme_probe.exe", "vela-setup.exe", "demo.pkg", "planted-dll-loaded"})
            DeleteFileA((folder_ + name).c_str());
        if (GetFileAttributesA((folder_ + "project").c_str()) != INVALID_FILE_ATTRIBUTES)
            Run("cmd /c rmdir /s /q project", 30000);
        RemoveDirectoryA(folder_.c_str());
    }

    // Starts a program of the folder with the folder as its current one; waits
    // for its end, or ends it after `patience` (the installer stops at a
    // message box when it carries no package). Returns the exit status.
    DWORD Run(const std::string& commandLine, DWORD patience) {
        std::string line = commandLine;
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION process = {};
        if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder_.c_str(), &startup,
                            &process)) {
            ADD_FAILURE() << "cannot start " << commandLine;
            return 999;
        }
        DWORD status = 999;
        if (WaitForSingleObject(process.hProcess, patience) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 998);
            WaitForSingleObject(process.hProcess, 5000);
        }
        GetExitCodeProcess(process.hProcess, &status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return status;
    }

    bool PlantedLoaded() const { return FileExists(folder_ + "planted-dll-loaded"); }

    std::string folder_;
};

TEST_F(PlantedLibraryTest, ALibraryBesideTheProgramIsNeverLoaded) {
    // Through the accessor: the system folder's library is loaded, the planted one is not.
    EXPECT_EQ(Run("\"" + folder_ + "theme_probe.exe\" system", 30000), 0u);
    EXPECT_FALSE(PlantedLoaded());
    DeleteFileA((folder_ + "planted-dll-loaded").c_str());

    // The installer itself, which also uses the common controls (they load the
    // theme library too): it shows its setup dialog and waits there.
    EXPECT_EQ(Run("\"" + folder_ + "vela-setup.exe\" \"" + folder_ + "demo.pkg\"", 6000), 998u)
        << "the installer did not stay in its dialog";
    EXPECT_FALSE(PlantedLoaded());
    DeleteFileA((folder_ + "planted-dll-loaded").c_str());

    // The control case: a load by bare name does take the planted file here,
    // so the two checks above could have seen it.
    Run("\"" + folder_ + "theme_probe.exe\" bare", 30000);
    EXPECT_TRUE(PlantedLoaded()) << "the planted library was not loadable by name; the checks above prove nothing";
}

}  // namespace
