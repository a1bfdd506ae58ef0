#include "platform/win32/uninstall_platform_win32.h"

#include "platform/win32/shell_folder_path_win32.h"

#include <windows.h>
#include <shlobj.h>

#include <memory>

#ifndef KEY_WOW64_32KEY
#define KEY_WOW64_32KEY 0x0200
#endif
#ifndef KEY_WOW64_64KEY
#define KEY_WOW64_64KEY 0x0100
#endif

namespace {

class KeyHandle {
public:
    ~KeyHandle() {
        if (key_ != nullptr)
            RegCloseKey(key_);
    }
    HKEY* Out() { return &key_; }
    HKEY Get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

bool IsMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool SpecialFolder(int csidl, std::string& path) {
    return SpecialFolderPathWin32(nullptr, csidl, path);
}

std::string FromBuffer(UINT length, const char* buffer) {
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string path(buffer, length);
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

// RegDeleteKeyExA deletes in a chosen view; it is missing before Windows XP
// x64 and Vista, where there is only one view anyway.
using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCSTR, REGSAM, DWORD);

DeleteKeyEx FindDeleteKeyEx() {
    HMODULE advapi = GetModuleHandleA("advapi32.dll");
    FARPROC found = advapi != nullptr ? GetProcAddress(advapi, "RegDeleteKeyExA") : nullptr;
    // GetProcAddress hands out a generic function pointer; the detour through
    // void (*)() is the documented way to convert it without a warning.
    return found != nullptr ? reinterpret_cast<DeleteKeyEx>(reinterpret_cast<void (*)()>(found)) : nullptr;
}

}  // namespace

bool Win32UninstallPlatform::FindRecord(const std::string& key) {
#ifdef _WIN64
    const unsigned long other = KEY_WOW64_32KEY;
#else
    const unsigned long other = KEY_WOW64_64KEY;
#endif
    for (unsigned long view : {0ul, other}) {
        KeyHandle handle;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view, handle.Out()) ==
            ERROR_SUCCESS) {
            view_ = view;
            return true;
        }
    }
    return false;
}

bool Win32UninstallPlatform::ReadString(const std::string& key, const std::string& name, std::string& value) {
    KeyHandle handle;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view_, handle.Out()) != ERROR_SUCCESS)
        return false;
    DWORD type = 0, size = 0;
    if (RegQueryValueExA(handle.Get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::string buffer(static_cast<size_t>(size) + 1, '\0');
    DWORD read = size;
    if (RegQueryValueExA(handle.Get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &read) != ERROR_SUCCESS)
        return false;
    buffer.resize(read < size ? read : size);
    // The stored text ends at its first NUL.
    size_t end = buffer.find('\0');
    value = end == std::string::npos ? buffer : buffer.substr(0, end);
    return true;
}

Removal Win32UninstallPlatform::RemoveValue(const std::string& key, const std::string& name) {
    KeyHandle handle;
    LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_SET_VALUE | view_, handle.Out());
    if (status != ERROR_SUCCESS)
        return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
    status = RegDeleteValueA(handle.Get(), name.c_str());
    if (status == ERROR_SUCCESS)
        return Removal::Removed;
    return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
}

Removal Win32UninstallPlatform::RemoveEmptyKey(const std::string& key) {
    {
        KeyHandle handle;
        LONG status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE | view_, handle.Out());
        if (status != ERROR_SUCCESS)
            return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
        DWORD keys = 0, values = 0;
        if (RegQueryInfoKeyA(handle.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return Removal::Failed;
        if (keys != 0 || values != 0)
            return Removal::Kept;
    }
    static const DeleteKeyEx deleteKeyEx = FindDeleteKeyEx();
    LONG status = view_ != 0 && deleteKeyEx != nullptr ? deleteKeyEx(HKEY_LOCAL_MACHINE, key.c_str(), view_, 0)
                                                       : RegDeleteKeyA(HKEY_LOCAL_MACHINE, key.c_str());
    if (status == ERROR_SUCCESS)
        return Removal::Removed;
    return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
}

Removal Win32UninstallPlatform::RemoveFile(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IsMissing(GetLastError()) ? Removal::Missing : Removal::Failed;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Removal::Failed;  // a folder where the record lists a file: not ours to remove
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileA(path.c_str()))
        return Removal::Removed;
    return IsMissing(GetLastError()) ? Removal::Missing : Removal::Failed;
}

Removal Win32UninstallPlatform::RemoveOwnFile(const std::string& path) {
    // A running program's file can be renamed but not deleted: it moves to the
    // temporary folder (on the same drive, a rename) and goes at the next start
    // of Windows. Where it cannot move, it goes at the next start from where it is.
    char folder[MAX_PATH], moved[MAX_PATH];
    DWORD length = GetTempPathA(MAX_PATH, folder);
    if (length > 0 && length < MAX_PATH && GetTempFileNameA(folder, "vun", 0, moved) != 0) {
        if (MoveFileExA(path.c_str(), moved, MOVEFILE_REPLACE_EXISTING)) {
            MoveFileExA(moved, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return Removal::Removed;
        }
        DeleteFileA(moved);
    }
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        return Removal::Missing;
    return MoveFileExA(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? Removal::Kept : Removal::Failed;
}

Removal Win32UninstallPlatform::RemoveEmptyFolder(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IsMissing(GetLastError()) ? Removal::Missing : Removal::Failed;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Removal::Failed;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        bool empty = true;
        do {
            const char* name = found.cFileName;
            if (!(name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))))
                empty = false;
        } while (empty && FindNextFileA(search, &found));
        FindClose(search);
        if (!empty)
            return Removal::Kept;
    }
    return RemoveDirectoryA(path.c_str()) ? Removal::Removed : Removal::Failed;
}

bool Win32UninstallPlatform::RunAndWait(const std::string& program, const std::string& arguments) {
    // The program by its full path (never looked for along the command line)
    // and in double quotes as the first word of its command line.
    std::string line = "\"" + program + "\" " + arguments;
    std::unique_ptr<char[]> buffer(new char[line.size() + 1]);
    line.copy(buffer.get(), line.size());
    buffer[line.size()] = '\0';
    std::string folder = program.substr(0, program.rfind('\\'));
    if (folder.size() == 2)
        folder += '\\';  // "C:" is the current folder of drive C, "C:\" its root
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(program.c_str(), buffer.get(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

MachineFolders Win32UninstallPlatform::Folders() {
    MachineFolders folders;
    char buffer[MAX_PATH];
    folders.windows = FromBuffer(GetWindowsDirectoryA(buffer, MAX_PATH), buffer);
    folders.system = FromBuffer(GetSystemDirectoryA(buffer, MAX_PATH), buffer);
    SpecialFolder(CSIDL_PROGRAMS, folders.programs);
    SpecialFolder(CSIDL_DESKTOPDIRECTORY, folders.desktop);
    SpecialFolder(CSIDL_STARTUP, folders.startup);
    const int shared[] = {CSIDL_PROGRAM_FILES,  CSIDL_PROGRAM_FILESX86, CSIDL_PROGRAM_FILES_COMMON,
                          CSIDL_COMMON_PROGRAMS, CSIDL_COMMON_STARTUP,  CSIDL_COMMON_DESKTOPDIRECTORY,
                          CSIDL_STARTMENU,       CSIDL_COMMON_STARTMENU, CSIDL_PROFILE,
                          CSIDL_PERSONAL,        CSIDL_APPDATA,          CSIDL_LOCAL_APPDATA,
                          CSIDL_COMMON_APPDATA,  CSIDL_FONTS,            CSIDL_SYSTEMX86};
    for (int csidl : shared) {
        std::string path;
        if (SpecialFolder(csidl, path))
            folders.shared.push_back(path);
    }
    // The folder of every user's profile, and the temporary folder.
    std::string profile;
    if (SpecialFolder(CSIDL_PROFILE, profile) && profile.rfind('\\') != std::string::npos)
        folders.shared.push_back(profile.substr(0, profile.rfind('\\')));
    DWORD length = GetTempPathA(MAX_PATH, buffer);
    std::string temp = FromBuffer(length, buffer);
    if (!temp.empty())
        folders.shared.push_back(temp);
    return folders;
}
