// ThemeLibrary: the process's access to visual styles. The program never links
// the theme library: the accessor loads "UxTheme.dll" at start-up, from the
// system folder by its full path only (a file of that name beside the
// installer, say in a Downloads folder, is never loaded), and offers the five
// theme functions the owner-drawn button needs. Each call looks its function
// up by name and calls it; without the library, or without that export, a
// fallback answers with a failure value, so that callers simply draw their own
// look.
//
// The installer's start-up constructs the process-wide accessor before any
// other process-wide object. The controls reach it through Current(): the most
// recently constructed accessor that is still alive, so a test can put an
// accessor over another library (a fake theme) in front for one scope.
#pragma once
#include <windows.h>
#include <uxtheme.h>

class ThemeLibrary {
public:
    // Loads UxTheme.dll from the system folder.
    ThemeLibrary();
    // Loads the library at this path instead (a fake theme in the tests).
    explicit ThemeLibrary(const char* libraryPath);
    ThemeLibrary(const ThemeLibrary&) = delete;
    ThemeLibrary& operator=(const ThemeLibrary&) = delete;
    // Frees the library and hands Current() back to the accessor that was current before.
    virtual ~ThemeLibrary();

    // The accessor the controls draw through; nullptr when none exists (no theme).
    static ThemeLibrary* Current();
    // "<system folder>\UxTheme.dll".
    static bool SystemLibraryPath(char* path, size_t size);

    // Fallbacks: false, none, E_FAIL, E_FAIL, E_FAIL.
    BOOL IsAppThemed() const;
    HTHEME OpenThemeData(HWND window, LPCWSTR classList) const;
    HRESULT CloseThemeData(HTHEME theme) const;
    HRESULT DrawThemeParentBackground(HWND window, HDC context, const RECT* rect) const;
    HRESULT DrawThemeBackground(HTHEME theme, HDC context, int part, int state, const RECT* rect,
                                const RECT* clip) const;

    // The loaded library, or nullptr.
    HMODULE module = nullptr;

private:
    void Load(const char* libraryPath);
    ThemeLibrary* previous_ = nullptr;
};
