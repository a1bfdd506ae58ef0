// WindowTree: the few window-system operations that translating a dialog needs,
// behind an interface so that the catalogue logic runs without a window system.
//
// A window is named by a WindowRef, an opaque handle as wide as a pointer; 0 is
// no window. The Win32 implementation (platform/win32/window_tree_win32.h) maps
// it to an HWND; tests use a tree of their own.
#pragma once
#include <cstdint>
#include <string>

using WindowRef = uintptr_t;

class WindowTree {
public:
    // Called once for each window that ForEachDescendant finds; context is the
    // caller's own pointer, handed through unchanged.
    using DescendantCallback = void (*)(WindowRef window, void* context);

    // The window's control id (the id it has among its parent's controls).
    virtual int ControlId(WindowRef window) = 0;
    // The window's parent, or 0 for a top-level window.
    virtual WindowRef Parent(WindowRef window) = 0;
    // Replaces the window's text (a control's label, a dialog's caption). The
    // bytes are in the program's code page (the package's).
    virtual void SetText(WindowRef window, const std::string& text) = 0;
    // Calls callback for every descendant of window: its children, their
    // children, and so on, each parent before its own children. The window itself
    // is not visited.
    virtual void ForEachDescendant(WindowRef window, DescendantCallback callback, void* context) = 0;

protected:
    ~WindowTree() = default;
};
