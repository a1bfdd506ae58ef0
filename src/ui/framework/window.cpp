#include "ui/framework/window.h"

namespace {

// A subclassed window carries two properties: the object, and the procedure
// that ran before ours (kept as the LONG_PTR that GWLP_WNDPROC hands out).
// The second outlives the object when another procedure was put in front of
// ours, so that ours can still pass every message on.
constexpr char kObjectProperty[] = "Vela.WindowObject";
constexpr char kProcedureProperty[] = "Vela.WindowProcedure";

// GWLP_WNDPROC stores procedures as LONG_PTR values: our procedure goes in as
// one, the one it replaces comes out as one. These are the only two
// conversions; both sides have exactly the WNDPROC type.
LONG_PTR ProcedureValue(WNDPROC procedure) {
    return reinterpret_cast<LONG_PTR>(procedure);
}

LRESULT CallProcedureValue(LONG_PTR procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcA(reinterpret_cast<WNDPROC>(procedure), window, message, wParam, lParam);
}

LONG_PTR StoredProcedure(HWND window) {
    return reinterpret_cast<LONG_PTR>(GetPropA(window, kProcedureProperty));
}

}  // namespace

std::string CWindow::GetText() const {
    int length = GetWindowTextLengthA(window_);
    if (length <= 0)
        return std::string();
    // The length may overestimate (it can count a conversion's worst case);
    // keep what the copy really returns.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    int copied = GetWindowTextA(window_, text.data(), length + 1);
    text.resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

void CWindow::SetText(const char* text) {
    SetWindowTextA(window_, text != nullptr ? text : "");
}

void CWindow::Show(bool visible) {
    ShowWindow(window_, visible ? SW_SHOW : SW_HIDE);
}

void CWindow::Enable(bool enabled) {
    EnableWindow(window_, enabled ? TRUE : FALSE);
}

void CWindow::SetIcon(HICON icon, bool big) {
    Send(WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
}

RECT CWindow::ClientRect() const {
    RECT rect = {};
    GetClientRect(window_, &rect);
    return rect;
}

void CWindow::Invalidate(bool erase) {
    InvalidateRect(window_, nullptr, erase ? TRUE : FALSE);
}

CSubclassedWindow::~CSubclassedWindow() {
    Unsubclass();
}

bool CSubclassedWindow::Subclass(HWND window) {
    if (window == nullptr)
        return false;
    if (subclassed_ && window == window_)
        return true;
    Unsubclass();
    if (GetPropA(window, kObjectProperty) != nullptr)
        return false;  // another object has it
    if (!SetPropA(window, kObjectProperty, this))
        return false;
    LONG_PTR original = StoredProcedure(window);
    if (original == 0) {
        original = SetWindowLongPtrA(window, GWLP_WNDPROC, ProcedureValue(SubclassProc));
        if (original == 0) {
            RemovePropA(window, kObjectProperty);
            return false;
        }
        SetPropA(window, kProcedureProperty, reinterpret_cast<HANDLE>(original));
    }
    // else: our procedure is still in the window's chain from an earlier object; it takes this one.
    window_ = window;
    originalProcedure_ = original;
    subclassed_ = true;
    PreSubclassWindow();
    return true;
}

void CSubclassedWindow::Unsubclass() {
    if (subclassed_) {
        RemovePropA(window_, kObjectProperty);
        // Our procedure leaves the chain only when it is still at its head;
        // otherwise it stays, passing messages on, until the window ends.
        if (GetWindowLongPtrA(window_, GWLP_WNDPROC) == ProcedureValue(SubclassProc)) {
            SetWindowLongPtrA(window_, GWLP_WNDPROC, originalProcedure_);
            RemovePropA(window_, kProcedureProperty);
        }
    }
    subclassed_ = false;
    window_ = nullptr;
    originalProcedure_ = 0;
}

CSubclassedWindow* CSubclassedWindow::FromHandle(HWND window) {
    if (window == nullptr)
        return nullptr;
    return static_cast<CSubclassedWindow*>(GetPropA(window, kObjectProperty));
}

LRESULT CSubclassedWindow::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProcedureValue(originalProcedure_, window_, message, wParam, lParam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    CSubclassedWindow* self = FromHandle(window);
    if (self == nullptr) {
        LONG_PTR original = StoredProcedure(window);
        if (message == WM_NCDESTROY)
            RemovePropA(window, kProcedureProperty);
        return original != 0 ? CallProcedureValue(original, window, message, wParam, lParam)
                             : DefWindowProcA(window, message, wParam, lParam);
    }
    if (message != WM_NCDESTROY)
        return self->WindowProc(message, wParam, lParam);
    // The window's last message: the object and the window's own procedure
    // see it, then the object lets go and is free.
    LRESULT result = self->WindowProc(message, wParam, lParam);
    self->Unsubclass();
    RemovePropA(window, kProcedureProperty);
    return result;
}
