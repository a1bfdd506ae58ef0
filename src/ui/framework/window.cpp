#include "ui/framework/window.h"

#include "platform/win32/wide_text.h"

namespace {

// A subclassed window carries two properties: the object, and the procedure
// that ran before ours (kept as the LONG_PTR that GWLP_WNDPROC hands out).
// The second outlives the object when another procedure was put in front of
// ours, so that ours can still pass every message on.
constexpr wchar_t kObjectProperty[] = L"Vela.WindowObject";
constexpr wchar_t kProcedureProperty[] = L"Vela.WindowProcedure";

// GWLP_WNDPROC stores procedures as LONG_PTR values: our procedure goes in as
// one, the one it replaces comes out as one. These are the only two
// conversions; both sides have exactly the WNDPROC type.
LONG_PTR ProcedureValue(WNDPROC procedure) {
    return reinterpret_cast<LONG_PTR>(procedure);
}

LRESULT CallProcedureValue(LONG_PTR procedure, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return CallWindowProcW(reinterpret_cast<WNDPROC>(procedure), window, message, wParam, lParam);
}

LONG_PTR StoredProcedure(HWND window) {
    return reinterpret_cast<LONG_PTR>(GetPropW(window, kProcedureProperty));
}

}  // namespace

wide_text::Wide CWindow::GetWideText() const {
    const int length = GetWindowTextLengthW(window_);
    wide_text::Wide text = wide_text::Wide::Room(length > 0 ? static_cast<size_t>(length) : 0);
    // The length may overestimate; keep what the copy really returns.
    const int copied = length > 0 && text.data() != nullptr ? GetWindowTextW(window_, text.data(), length + 1) : 0;
    text.Resize(copied > 0 ? static_cast<size_t>(copied) : 0);
    return text;
}

std::string CWindow::GetText(bool* fits) const {
    const wide_text::Wide wide = GetWideText();
    std::string text;
    const bool converted = wide_text::Narrow(wide.c_str(), static_cast<int>(wide.size()), text);
    if (fits != nullptr)
        *fits = converted;
    return text;
}

void CWindow::SetText(const char* text) {
    SetWindowTextW(window_, wide_text::Wide(text != nullptr ? text : "").c_str());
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
    if (GetPropW(window, kObjectProperty) != nullptr)
        return false;  // another object has it
    if (!SetPropW(window, kObjectProperty, this))
        return false;
    LONG_PTR original = StoredProcedure(window);
    if (original == 0) {
        original = SetWindowLongPtrW(window, GWLP_WNDPROC, ProcedureValue(SubclassProc));
        if (original == 0) {
            RemovePropW(window, kObjectProperty);
            return false;
        }
        SetPropW(window, kProcedureProperty, reinterpret_cast<HANDLE>(original));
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
        RemovePropW(window_, kObjectProperty);
        // Our procedure leaves the chain only when it is still at its head;
        // otherwise it stays, passing messages on, until the window ends.
        if (GetWindowLongPtrW(window_, GWLP_WNDPROC) == ProcedureValue(SubclassProc)) {
            SetWindowLongPtrW(window_, GWLP_WNDPROC, originalProcedure_);
            RemovePropW(window_, kProcedureProperty);
        }
    }
    subclassed_ = false;
    window_ = nullptr;
    originalProcedure_ = 0;
}

CSubclassedWindow* CSubclassedWindow::FromHandle(HWND window) {
    if (window == nullptr)
        return nullptr;
    return static_cast<CSubclassedWindow*>(GetPropW(window, kObjectProperty));
}

LRESULT CSubclassedWindow::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CallProcedureValue(originalProcedure_, window_, message, wParam, lParam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept {
    CSubclassedWindow* self = FromHandle(window);
    if (self == nullptr) {
        LONG_PTR original = StoredProcedure(window);
        if (message == WM_NCDESTROY)
            RemovePropW(window, kProcedureProperty);
        return original != 0 ? CallProcedureValue(original, window, message, wParam, lParam)
                             : DefWindowProcW(window, message, wParam, lParam);
    }
    if (message != WM_NCDESTROY)
        return self->WindowProc(message, wParam, lParam);
    // The window's last message: the object and the window's own procedure
    // see it, then the object lets go and is free.
    LRESULT result = self->WindowProc(message, wParam, lParam);
    self->Unsubclass();
    RemovePropW(window, kProcedureProperty);
    return result;
}
