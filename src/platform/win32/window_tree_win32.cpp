/*
 * Serves the WindowTree calls from the real window system: each WindowRef is cast to its HWND and
 * handed to the matching user32 call, and the answer is cast back. ForEachDescendant wraps the
 * caller's callback and context in a Visit that EnumChildWindows passes to VisitChild.
 */
#include "platform/win32/window_tree_win32.h"

#include "platform/win32/wide_text.h"

namespace {

struct Visit {
    WindowTree::DescendantCallback callback;
    void* context;
};

BOOL CALLBACK VisitChild(HWND child, LPARAM param) {
    const Visit* visit = reinterpret_cast<const Visit*>(param);
    visit->callback(WindowRefOf(child), visit->context);
    return TRUE;  // always to the end
}

}  // namespace

int Win32WindowTree::ControlId(WindowRef window) {
    return GetDlgCtrlID(HwndOf(window));
}

WindowRef Win32WindowTree::Parent(WindowRef window) {
    return WindowRefOf(GetParent(HwndOf(window)));
}

void Win32WindowTree::SetText(WindowRef window, const std::string& text) {
    SetWindowTextW(HwndOf(window), wide_text::Wide(text).c_str());
}

void Win32WindowTree::ForEachDescendant(WindowRef window, DescendantCallback callback, void* context) {
    // On the stack is enough: EnumChildWindows makes every VisitChild call before it returns.
    Visit visit{callback, context};
    EnumChildWindows(HwndOf(window), VisitChild, reinterpret_cast<LPARAM>(&visit));
}

WindowTree& Win32Windows() {
    static Win32WindowTree windows;
    return windows;
}
