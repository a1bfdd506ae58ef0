// The path of one of the shell's special folders (CSIDL_PROGRAMS and the like),
// without a trailing backslash (a drive root keeps its own), or false when the
// shell does not know it. Shared by the installation and uninstallation
// platforms and the setup dialog.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

inline bool SpecialFolderPathWin32(HWND owner, int csidl, std::string& path) {
    LPITEMIDLIST items = nullptr;
    if (FAILED(SHGetSpecialFolderLocation(owner, csidl, &items)) || items == nullptr)
        return false;
    char buffer[MAX_PATH] = {};
    BOOL found = SHGetPathFromIDListA(items, buffer);
    CoTaskMemFree(items);
    if (!found || buffer[0] == '\0')
        return false;
    path = buffer;
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return true;
}
