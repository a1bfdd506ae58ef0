// The path of one of the shell's special folders (CSIDL_PROGRAMS and the like),
// without a trailing backslash (a drive root keeps its own), or false when the
// shell does not know it or its name has no form in the texts' code page (the
// profile folder of a user whose name the package's code page cannot write).
// Shared by the installation and uninstallation platforms and the setup dialog.
// create: make the folder when the profile lacks it (a new user's Programs menu
// or desktop, which Windows also makes on demand), for the folders the
// installation writes shortcuts into; lookups that only compare paths pass false.
#pragma once
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/win32/wide_text.h"

inline bool SpecialFolderPathWin32(HWND owner, int csidl, std::string& path, bool create = false) {
    wchar_t buffer[MAX_PATH] = {};
    std::string text;
    if (FAILED(SHGetFolderPathW(owner, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr, SHGFP_TYPE_CURRENT, buffer)) ||
        buffer[0] == L'\0' || !wide_text::Narrow(buffer, -1, text))
        return false;
    path = std::move(text);
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return true;
}
