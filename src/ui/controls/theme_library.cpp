#include "ui/controls/theme_library.h"

#include <cstring>

namespace {

ThemeLibrary* current = nullptr;

using IsAppThemedFunction = BOOL(WINAPI*)();
using OpenThemeDataFunction = HTHEME(WINAPI*)(HWND, LPCWSTR);
using CloseThemeDataFunction = HRESULT(WINAPI*)(HTHEME);
using DrawThemeParentBackgroundFunction = HRESULT(WINAPI*)(HWND, HDC, const RECT*);
using DrawThemeBackgroundFunction = HRESULT(WINAPI*)(HTHEME, HDC, int, int, const RECT*, const RECT*);

// The export of that name as a function of the given type, or nullptr. The
// lookup is repeated on every call: the library is never asked twice for a
// pointer that could have gone stale, and a missing export costs nothing else.
template <class Function>
Function Lookup(HMODULE module, const char* name) {
    if (module == nullptr)
        return nullptr;
    FARPROC found = GetProcAddress(module, name);
    if (found == nullptr)
        return nullptr;
    // GetProcAddress hands out a generic function pointer; the detour through
    // void (*)() is the one conversion to the export's real type that
    // -Wcast-function-type accepts.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(found));
}

}  // namespace

ThemeLibrary::ThemeLibrary() : previous_(current) {
    char path[MAX_PATH + 16];
    if (SystemLibraryPath(path, sizeof path))
        Load(path);
    current = this;
}

ThemeLibrary::ThemeLibrary(const char* libraryPath) : previous_(current) {
    Load(libraryPath);
    current = this;
}

ThemeLibrary::~ThemeLibrary() {
    if (current == this)
        current = previous_;
    if (module != nullptr) {
        FreeLibrary(module);
        module = nullptr;
    }
}

ThemeLibrary* ThemeLibrary::Current() {
    return current;
}

bool ThemeLibrary::SystemLibraryPath(char* path, size_t size) {
    static const char kName[] = "\\UxTheme.dll";
    UINT length = GetSystemDirectoryA(path, static_cast<UINT>(size));
    if (length == 0 || length + sizeof kName > size)
        return false;
    if (length > 0 && path[length - 1] == '\\')
        --length;
    std::memcpy(path + length, kName, sizeof kName);
    return true;
}

void ThemeLibrary::Load(const char* libraryPath) {
    // A full path: the loader takes this file and searches nowhere else.
    module = libraryPath != nullptr && libraryPath[0] != '\0' ? LoadLibraryA(libraryPath) : nullptr;
}

BOOL ThemeLibrary::IsAppThemed() const {
    auto function = Lookup<IsAppThemedFunction>(module, "IsAppThemed");
    return function != nullptr ? function() : FALSE;
}

HTHEME ThemeLibrary::OpenThemeData(HWND window, LPCWSTR classList) const {
    auto function = Lookup<OpenThemeDataFunction>(module, "OpenThemeData");
    return function != nullptr ? function(window, classList) : nullptr;
}

HRESULT ThemeLibrary::CloseThemeData(HTHEME theme) const {
    auto function = Lookup<CloseThemeDataFunction>(module, "CloseThemeData");
    return function != nullptr ? function(theme) : E_FAIL;
}

HRESULT ThemeLibrary::DrawThemeParentBackground(HWND window, HDC context, const RECT* rect) const {
    auto function = Lookup<DrawThemeParentBackgroundFunction>(module, "DrawThemeParentBackground");
    return function != nullptr ? function(window, context, rect) : E_FAIL;
}

HRESULT ThemeLibrary::DrawThemeBackground(HTHEME theme, HDC context, int part, int state, const RECT* rect,
                                          const RECT* clip) const {
    auto function = Lookup<DrawThemeBackgroundFunction>(module, "DrawThemeBackground");
    return function != nullptr ? function(theme, context, part, state, rect, clip) : E_FAIL;
}
