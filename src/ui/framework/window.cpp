#include "ui/framework/window.h"

#include <commctrl.h>

namespace {

// One subclass per object: the object pointer is the subclass's reference
// data. The window also carries it as a property, for FromHandle (the subclass
// API's own lookup is not exported by name on every system).
constexpr UINT_PTR kSubclassId = 0x56656C61;  // "Vela"
constexpr char kObjectProperty[] = "Vela.WindowObject";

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
    if (!SetPropA(window, kObjectProperty, this))
        return false;
    if (!SetWindowSubclass(window, SubclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this))) {
        RemovePropA(window, kObjectProperty);
        return false;
    }
    window_ = window;
    subclassed_ = true;
    PreSubclassWindow();
    return true;
}

void CSubclassedWindow::Unsubclass() {
    if (subclassed_) {
        RemoveWindowSubclass(window_, SubclassProc, kSubclassId);
        RemovePropA(window_, kObjectProperty);
    }
    subclassed_ = false;
    window_ = nullptr;
}

CSubclassedWindow* CSubclassedWindow::FromHandle(HWND window) {
    if (window == nullptr)
        return nullptr;
    return static_cast<CSubclassedWindow*>(GetPropA(window, kObjectProperty));
}

LRESULT CSubclassedWindow::DefaultProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefSubclassProc(window_, message, wParam, lParam);
}

LRESULT CALLBACK CSubclassedWindow::SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                                 UINT_PTR, DWORD_PTR object) {
    CSubclassedWindow* self = reinterpret_cast<CSubclassedWindow*>(object);
    if (message != WM_NCDESTROY)
        return self->WindowProc(message, wParam, lParam);
    // The window's last message: the object lets go first, then both it and the
    // window's own procedure see the message; afterwards the object is free.
    RemoveWindowSubclass(window, SubclassProc, kSubclassId);
    RemovePropA(window, kObjectProperty);
    self->subclassed_ = false;
    LRESULT result = self->WindowProc(message, wParam, lParam);
    self->window_ = nullptr;
    return result;
}
