// The path of one of the shell's special folders (CSIDL_PROGRAMS and the like),
// without a trailing backslash (a drive root keeps its own), or false when the
// shell does not know it or its name has no form in the texts' code page (the
// profile folder of a user whose name the package's code page cannot write).
// Shared by the installation and uninstallation platforms and the setup dialog.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/win32/wide_text.h"

inline bool SpecialFolderPathWin32(HWND owner, int csidl, std::string& path) {
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(owner, csidl, &items)) || items == nullptr)
        return false;
    wchar_t buffer[MAX_PATH] = {};
    BOOL found = SHGetPathFromIDListW(items, buffer);
    CoTaskMemFree(items);
    std::string text;
    if (!found || buffer[0] == L'\0' || !wide_text::Narrow(buffer, -1, text))
        return false;
    path = std::move(text);
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return true;
}
