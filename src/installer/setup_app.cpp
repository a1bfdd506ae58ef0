// The installer's start-up: the process-wide objects in the order they must be
// constructed, the application object and its InitInstance. The process ends
// when the setup dialog ends.
#include "installer/setup_app.h"

#include "installer/setup_dialog.h"
#include "setup/setup_flow.h"
#include "setup/setup_state.h"
#include "platform/win32/window_tree_win32.h"
#include "ui/controls/button_st.h"
#include "ui/controls/theme_library.h"
#include "ui/framework/application.h"

namespace {

// DLLs are searched for in the system folder only. An installer is typically
// started from a Downloads folder where anything may lie beside it; this runs
// before any library is loaded on demand. SetDefaultDllDirectories exists from
// Windows 7 (and Vista with its update) on and is looked up at run time.
class DllSearchGuard {
public:
    DllSearchGuard() {
        using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
        HMODULE kernel = GetModuleHandleA("kernel32.dll");
        FARPROC found = kernel != nullptr ? GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
        if (found != nullptr) {
            // GetProcAddress hands out a generic function pointer; the detour through
            // void (*)() is the documented way to convert it without a warning.
            auto setDefault =
                reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void (*)()>(found));
            setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32);
        }
        // Takes the current folder out of the search order where the call above
        // is missing.
        SetDllDirectoryA("");
    }
};

// The package path: the first argument when there is one and it is not empty,
// otherwise the program's own file as the system knows it.
const char* PackagePath() {
    static char self[MAX_PATH * 4];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    if (length == 0 || length >= sizeof self)
        self[0] = '\0';
    return ChoosePackagePath(__argc, __argv, self);
}

class CSetupApp : public CApplication {
public:
    bool InitInstance() override;
    int exitCode = 0;
};

// Static initialisation, in this order: the DLL search order first, so that
// the theme accessor (the first process-wide object, ahead of the application
// and the package) already loads under it.
DllSearchGuard dllSearchGuard;
ThemeLibrary themeLibrary;
CSetupApp theApp;

}  // namespace

TPackageArchive package(PackagePath(), false);
LanguageCatalogue catalogue(Win32Windows());
HANDLE installDone = nullptr;
InstallResult installResult;

namespace {

// The built-in texts of the start-up failures: the dialog's own language
// (Russian) first, then English, in UTF-16 so that they read right whatever the
// system's code page.
void ShowStartFailure(const std::string& englishDetail) {
    std::wstring text =
        L"\x041F\x0430\x043A\x0435\x0442 \x0443\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0438 "
        L"\x043F\x043E\x0432\x0440\x0435\x0436\x0434\x0451\x043D \x0438\x043B\x0438 \x043D\x0435\x043F\x043E\x043B"
        L"\x043E\x043D. \x0423\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0430 \x043D\x0435\x0432\x043E\x0437"
        L"\x043C\x043E\x0436\x043D\x0430.\n\n";
    text += L"This installer cannot run: ";
    int wide = MultiByteToWideChar(CP_ACP, 0, englishDetail.c_str(), -1, nullptr, 0);
    if (wide > 0) {
        std::wstring detail(static_cast<size_t>(wide), L'\0');
        MultiByteToWideChar(CP_ACP, 0, englishDetail.c_str(), -1, detail.data(), wide);
        detail.resize(static_cast<size_t>(wide - 1));
        text += detail;
    }
    MessageBoxW(nullptr, text.c_str(), L"Setup", MB_OK | MB_ICONERROR);
}

bool CSetupApp::InitInstance() {
    CButtonST::bevelTable = CButtonST::kInstallerBevelTable;

    // The common controls are registered by the first modal dialog (the window
    // layer loads comctl32 then, under the DLL search guard).

    // A package that cannot be installed is said at once, before any window.
    std::string problem = PackageProblem(package);
    if (!problem.empty()) {
        ShowStartFailure(problem);
        exitCode = 1;
        return false;
    }

    CSetupDlg dialog(nullptr);
    mainWindow = &dialog;
    INT_PTR result = dialog.DoModal();
    mainWindow = nullptr;
    if (result == IDABORT || result == -1)
        exitCode = 1;
    else if (result == IDOK && !installResult.success)
        exitCode = 1;
    return false;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    RunApplication(instance);
    return theApp.exitCode;
}
