// The WindowTree of the real window system: WindowRef values are HWNDs.
#pragma once
#include <windows.h>

#include "platform/window_tree.h"

inline WindowRef WindowRefOf(HWND window) {
    return reinterpret_cast<WindowRef>(window);
}
inline HWND HwndOf(WindowRef window) {
    return reinterpret_cast<HWND>(window);
}

class Win32WindowTree final : public WindowTree {
public:
    int ControlId(WindowRef window) override;
    WindowRef Parent(WindowRef window) override;
    // SetWindowTextW: the bytes are converted from the program's code page.
    void SetText(WindowRef window, const std::string& text) override;
    // EnumChildWindows: every descendant, each parent before its children.
    void ForEachDescendant(WindowRef window, DescendantCallback callback, void* context) override;
};

// The process's one Win32WindowTree. It is a function-local object, so the
// shared catalogue may take it during static initialisation.
WindowTree& Win32Windows();
