// CWindow: a non-owning handle of a window with the calls that dialogs and
// control wrappers use all the time. Copying a CWindow copies the handle only;
// the window belongs to whoever created it (usually the dialog manager).
//
// Every window of this layer is a Unicode window: texts go to and come from
// Windows in UTF-16, converted at this edge from and to the program's texts
// (bytes in the package's code page, platform/win32/wide_text.h).
//
// CSubclassedWindow: a window object of our own that sees the messages of an
// existing window (a control created by a dialog template) before its own
// procedure does. It puts a Unicode window procedure in front of the window's
// own (GWLP_WNDPROC), so text messages reach WindowProc in UTF-16; the window
// holds the object as a window property. The object comes off the window by itself on WM_NCDESTROY (or
// when the object is destroyed first).
#pragma once
#include <windows.h>

#include <string>

#include "platform/win32/wide_text.h"

class CWindow {
public:
    CWindow() = default;
    explicit CWindow(HWND window) : window_(window) {}

    HWND Handle() const { return window_; }
    operator HWND() const { return window_; }
    void Attach(HWND window) { window_ = window; }

    // The child control with this id (GetDlgItem); an empty CWindow when there is none.
    CWindow Item(int id) const { return CWindow(GetDlgItem(window_, id)); }
    CWindow Parent() const { return CWindow(GetParent(window_)); }
    int Id() const { return GetDlgCtrlID(window_); }
    DWORD Style() const { return static_cast<DWORD>(GetWindowLongPtrW(window_, GWL_STYLE)); }

    // The whole window text (for a drop-down combo box: its edit part) in the
    // program's texts. A character the package's code page has no form for
    // (typed by the user) gives an empty text and *fits false.
    std::string GetText(bool* fits = nullptr) const;
    // The window text as Windows holds it, for drawing it.
    wide_text::Wide GetWideText() const;
    void SetText(const char* text);
    void SetText(const std::string& text) { SetText(text.c_str()); }

    void Show(bool visible);
    void Enable(bool enabled);
    bool IsEnabled() const { return IsWindowEnabled(window_) != 0; }
    // The window's own WS_VISIBLE style, whatever its parent shows.
    bool IsVisible() const { return (Style() & WS_VISIBLE) != 0; }

    LRESULT Send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const {
        return SendMessageW(window_, message, wParam, lParam);
    }
    void SetIcon(HICON icon, bool big);
    HFONT GetFont() const { return reinterpret_cast<HFONT>(Send(WM_GETFONT)); }
    RECT ClientRect() const;
    void Invalidate(bool erase = true);

protected:
    HWND window_ = nullptr;
};

class CSubclassedWindow : public CWindow {
public:
    CSubclassedWindow() = default;
    CSubclassedWindow(const CSubclassedWindow&) = delete;
    CSubclassedWindow& operator=(const CSubclassedWindow&) = delete;
    virtual ~CSubclassedWindow();

    // Attaches the object to the window and starts seeing its messages; a
    // second call for the same window does nothing, one for another window
    // leaves the first. False when the window is missing, refuses, or
    // already has another object.
    bool Subclass(HWND window);
    bool SubclassDlgItem(int id, HWND parent) { return Subclass(GetDlgItem(parent, id)); }
    // Stops seeing the window's messages and forgets the handle.
    void Unsubclass();
    bool IsSubclassed() const { return subclassed_; }

    // The object subclassing this window, or nullptr.
    static CSubclassedWindow* FromHandle(HWND window);

    // Called right after the object has been attached to its window.
    virtual void PreSubclassWindow() {}
    // Every message of the window; the default hands it to the window's own procedure.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
        return DefaultProc(message, wParam, lParam);
    }
    // The window's own procedure (the one that ran before the object was attached).
    LRESULT DefaultProc(UINT message, WPARAM wParam, LPARAM lParam);
    // An owner-drawn control's WM_DRAWITEM, sent back by its dialog; false when not drawn.
    virtual bool DrawItem(const DRAWITEMSTRUCT& item) { return false; }

private:
    // noexcept, like the dialog procedure: no exception leaves a window procedure.
    static LRESULT CALLBACK SubclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
    bool subclassed_ = false;
    LONG_PTR originalProcedure_ = 0;
};
