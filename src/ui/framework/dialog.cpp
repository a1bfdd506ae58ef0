#include "ui/framework/dialog.h"

#include <commctrl.h>

#include "platform/win32/wide_text.h"
#include "ui/framework/application.h"
#include "ui/framework/data_exchange.h"

namespace {

// The dialog templates use the common controls (list view, tree view,
// progress bar): their window classes must exist before the first dialog.
//
// The library is loaded here, at run time, instead of being imported: an
// imported comctl32 is loaded before any of the program's code runs, and it
// loads the theme library by bare name, which would search the program's own
// folder before the program can restrict the DLL search to the system folder.
void RegisterCommonControls() {
    static const bool registered = [] {
        using InitFunction = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
        HMODULE library = LoadLibraryW(L"comctl32.dll");
        FARPROC found = library != nullptr ? GetProcAddress(library, "InitCommonControlsEx") : nullptr;
        if (found == nullptr)
            return false;
        // GetProcAddress's generic pointer, converted through void (*)() as -Wcast-function-type allows.
        auto initialise = reinterpret_cast<InitFunction>(reinterpret_cast<void (*)()>(found));
        INITCOMMONCONTROLSEX controls = {};
        controls.dwSize = sizeof controls;
        controls.dwICC = ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES;
        return initialise(&controls) != FALSE;
    }();
    (void)registered;
}

HWND DefaultOwner() {
    CApplication* application = CApplication::Current();
    if (application == nullptr || application->mainWindow == nullptr)
        return nullptr;
    HWND main = application->mainWindow->Handle();
    return main != nullptr && IsWindow(main) ? main : nullptr;
}

}  // namespace

CModalDialog::CModalDialog(UINT templateId, HWND parent) : templateId_(templateId), parent_(parent) {}

INT_PTR CModalDialog::DoModal() {
    RegisterCommonControls();
    HWND owner = parent_ != nullptr ? parent_ : DefaultOwner();
    INT_PTR result = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(templateId_), owner, DialogProc,
                                     reinterpret_cast<LPARAM>(this));
    window_ = nullptr;
    return result;
}

void CModalDialog::EndDialog(INT_PTR result) {
    ::EndDialog(window_, result);
}

bool CModalDialog::UpdateData(bool save) {
    CDataExchange exchange(*this, save);
    DoDataExchange(exchange);
    return true;
}

int CModalDialog::MessageBox(const char* text, const char* caption, UINT type) {
    return ::MessageBoxW(window_, wide_text::Wide(text != nullptr ? text : "").c_str(),
                         caption != nullptr ? wide_text::Wide(caption).c_str() : nullptr, type);
}

bool CModalDialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

bool CModalDialog::OnCommand(WORD id, WORD code, HWND) {
    // Buttons, the Enter and Escape keys and the close box all send BN_CLICKED (0).
    if (code != BN_CLICKED)
        return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

void CModalDialog::OnOK() {
    UpdateData(true);
    EndDialog(IDOK);
}

void CModalDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

INT_PTR CALLBACK CModalDialog::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    CModalDialog* dialog;
    if (message == WM_INITDIALOG) {
        dialog = reinterpret_cast<CModalDialog*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
        dialog->window_ = window;
    } else {
        // Messages before WM_INITDIALOG (WM_SETFONT and the creation messages) find no object yet.
        dialog = reinterpret_cast<CModalDialog*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (dialog == nullptr)
            return FALSE;
    }
    INT_PTR result = dialog->HandleMessage(message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, GWLP_USERDATA, 0);
        dialog->window_ = nullptr;
    }
    return result;
}

INT_PTR CModalDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    INT_PTR taken = 0;
    if (OnMessage(message, wParam, lParam, taken))
        return taken;
    switch (message) {
    case WM_INITDIALOG:
        return OnInitDialog() ? TRUE : FALSE;
    case WM_COMMAND:
        return OnCommand(LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam)) ? TRUE : FALSE;
    case WM_NOTIFY: {
        NMHDR* header = reinterpret_cast<NMHDR*>(lParam);
        LRESULT result = 0;
        if (!OnNotify(static_cast<int>(header->idFrom), header, result))
            return FALSE;
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_TIMER:
        OnTimer(static_cast<UINT_PTR>(wParam));
        return TRUE;
    case WM_PAINT:
        return OnPaint() ? TRUE : FALSE;
    case WM_QUERYDRAGICON:
        // One of the messages whose answer is the dialog procedure's own return value.
        return reinterpret_cast<INT_PTR>(OnQueryDragIcon());
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (wParam == 0 || item->CtlType == ODT_MENU)
            return FALSE;
        CSubclassedWindow* control = CSubclassedWindow::FromHandle(item->hwndItem);
        if (control == nullptr || !control->DrawItem(*item))
            return FALSE;
        SetWindowLongPtrW(window_, DWLP_MSGRESULT, TRUE);
        return TRUE;
    }
    default:
        return FALSE;
    }
}
