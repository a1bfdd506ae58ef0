// The installer's start-up: the process-wide objects in the order they must be
// constructed, the application object and its InitInstance. The process ends
// when the setup dialog ends.
#include "installer/setup_app.h"

#include "installer/setup_dialog.h"
#include "setup/setup_flow.h"
#include "setup/setup_state.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/window_tree_win32.h"
#include "ui/controls/button_st.h"
#include "ui/controls/theme_library.h"
#include "ui/framework/application.h"

#include <shellapi.h>

#include <cstdio>

namespace {

// DLLs are searched for in the system folder only. An installer is typically
// started from a Downloads folder where anything may lie beside it; this runs
// before any library is loaded on demand. SetDefaultDllDirectories exists from
// Windows 7 (and Vista with its update) on and is looked up at run time.
class DllSearchGuard {
public:
    DllSearchGuard() {
        using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
        HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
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
        SetDllDirectoryW(L"");
    }
};

// Opens the package: the first argument when there is one and it is not empty,
// otherwise the program's own file as the system knows it. Both are taken in
// UTF-16, so that a folder whose name the machine's code page cannot write (a
// user's Downloads folder) opens too. From then on the package's texts are
// read in the code page it records.
void OpenPackage(TPackageArchive& archive) {
    static wchar_t self[32768];
    const DWORD length = GetModuleFileNameW(nullptr, self, sizeof self / sizeof self[0]);
    if (length == 0 || length >= sizeof self / sizeof self[0])
        self[0] = L'\0';
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    const wchar_t* path = ChoosePackagePath(argv != nullptr ? argc : 0, argv, self);
    std::FILE* file = path[0] != L'\0' ? _wfopen(path, L"rb") : nullptr;
    if (argv != nullptr)
        LocalFree(argv);
    archive.OpenStream(file);
    wide_text::SetCodePage(archive.TextCodePage());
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

TPackageArchive package;
namespace {
struct PackageOpening {
    PackageOpening() { OpenPackage(package); }
} packageOpening;
}  // namespace
LanguageCatalogue catalogue(Win32Windows());
HANDLE installDone = nullptr;
InstallResult installResult;

namespace {

// The built-in texts of the start-up failures: the dialog's own language
// (Russian) first, then English, in UTF-16 so that they read right whatever the
// system's code page.
void ShowStartFailure(const std::string& englishDetail) {
    wchar_t detail[512];
    if (MultiByteToWideChar(CP_ACP, 0, englishDetail.c_str(), -1, detail, 512) == 0)
        detail[0] = L'\0';
    detail[511] = L'\0';
    wchar_t text[1024];  // wsprintfW writes at most 1024 units
    wsprintfW(text,
              L"\x041F\x0430\x043A\x0435\x0442 \x0443\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0438 "
              L"\x043F\x043E\x0432\x0440\x0435\x0436\x0434\x0451\x043D \x0438\x043B\x0438 \x043D\x0435\x043F"
              L"\x043E\x043B\x043E\x043D. \x0423\x0441\x0442\x0430\x043D\x043E\x0432\x043A\x0430 \x043D\x0435"
              L"\x0432\x043E\x0437\x043C\x043E\x0436\x043D\x0430.\n\nThis installer cannot run: %s",
              detail);
    MessageBoxW(nullptr, text, L"Setup", MB_OK | MB_ICONERROR);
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
