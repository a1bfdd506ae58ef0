#include "platform/win32/uninstall_platform_win32.h"

#include "platform/win32/shell_folder_path_win32.h"
#include "platform/win32/wide_text.h"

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

// Whether the entry is a link that names another place (a symbolic link, a
// junction or a mount point: a reparse point whose tag is a name surrogate).
// Other reparse points, such as a cloud provider's files, are the files.
bool IsLink(const std::string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(wide_text::WidePath(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return false;
    FindClose(search);
    constexpr DWORD kNameSurrogate = 0x20000000;
    return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && (found.dwReserved0 & kNameSurrogate) != 0;
}

std::string FromBuffer(UINT length, const wchar_t* buffer) {
    std::string path;
    if (length == 0 || length >= MAX_PATH || !wide_text::Narrow(buffer, static_cast<int>(length), path))
        return {};
    if (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    return path;
}

using wide_text::Wide;
using wide_text::WidePath;

// RegDeleteKeyExW deletes in a chosen view; it is missing before Windows XP
// x64 and Vista, where there is only one view anyway.
using DeleteKeyEx = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);

DeleteKeyEx FindDeleteKeyEx() {
    HMODULE advapi = GetModuleHandleW(L"advapi32.dll");
    FARPROC found = advapi != nullptr ? GetProcAddress(advapi, "RegDeleteKeyExW") : nullptr;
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
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_QUERY_VALUE | view, handle.Out()) ==
            ERROR_SUCCESS) {
            view_ = view;
            return true;
        }
    }
    return false;
}

bool Win32UninstallPlatform::ReadString(const std::string& key, const std::string& name, std::string& value) {
    KeyHandle handle;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_QUERY_VALUE | view_, handle.Out()) !=
        ERROR_SUCCESS)
        return false;
    // Read as UTF-16, the form Windows keeps every string in, whichever form
    // the installer wrote it in.
    const Wide wideName(name);
    DWORD type = 0, size = 0;
    if (RegQueryValueExW(handle.Get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ))
        return false;
    std::wstring buffer(static_cast<size_t>(size) / sizeof(wchar_t) + 1, L'\0');
    DWORD read = size;
    if (RegQueryValueExW(handle.Get(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                         &read) != ERROR_SUCCESS)
        return false;
    buffer.resize((read < size ? read : size) / sizeof(wchar_t));
    // The stored text ends at its first NUL.
    size_t end = buffer.find(L'\0');
    if (end != std::wstring::npos)
        buffer.resize(end);
    return wide_text::Narrow(buffer.c_str(), static_cast<int>(buffer.size()), value);
}

Removal Win32UninstallPlatform::RemoveValue(const std::string& key, const std::string& name) {
    KeyHandle handle;
    LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_SET_VALUE | view_, handle.Out());
    if (status != ERROR_SUCCESS)
        return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
    status = RegDeleteValueW(handle.Get(), Wide(name).c_str());
    if (status == ERROR_SUCCESS)
        return Removal::Removed;
    return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
}

Removal Win32UninstallPlatform::RemoveEmptyKey(const std::string& key) {
    {
        KeyHandle handle;
        LONG status =
            RegOpenKeyExW(HKEY_LOCAL_MACHINE, Wide(key).c_str(), 0, KEY_QUERY_VALUE | view_, handle.Out());
        if (status != ERROR_SUCCESS)
            return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
        DWORD keys = 0, values = 0;
        if (RegQueryInfoKeyW(handle.Get(), nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            return Removal::Failed;
        if (keys != 0 || values != 0)
            return Removal::Kept;
    }
    static const DeleteKeyEx deleteKeyEx = FindDeleteKeyEx();
    const Wide wideKey(key);
    LONG status = view_ != 0 && deleteKeyEx != nullptr ? deleteKeyEx(HKEY_LOCAL_MACHINE, wideKey.c_str(), view_, 0)
                                                       : RegDeleteKeyW(HKEY_LOCAL_MACHINE, wideKey.c_str());
    if (status == ERROR_SUCCESS)
        return Removal::Removed;
    return IsMissing(static_cast<DWORD>(status)) ? Removal::Missing : Removal::Failed;
}

bool Win32UninstallPlatform::ThroughLink(const std::string& path) {
    for (size_t cut = path.find('\\', 3); cut != std::string::npos; cut = path.find('\\', cut + 1))
        if (IsLink(path.substr(0, cut)))
            return true;
    return false;
}

Removal Win32UninstallPlatform::RemoveFile(const std::string& path) {
    // Never through a link: the file behind it is another place's.
    if (ThroughLink(path))
        return Removal::Kept;
    const WidePath wide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IsMissing(GetLastError()) ? Removal::Missing : Removal::Failed;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return Removal::Failed;  // a folder where the record lists a file: not ours to remove
    if (attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(wide.c_str()))
        return Removal::Removed;
    const DWORD error = GetLastError();
    if (IsMissing(error))
        return Removal::Missing;
    // In use (a running program, an open document): Windows removes it at its
    // next start, before any program can hold it again.
    if ((error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION) &&
        MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT))
        return Removal::Scheduled;
    return Removal::Failed;
}

Removal Win32UninstallPlatform::RemoveOwnFile(const std::string& path) {
    // A running program's file can be renamed but not deleted: it moves to the
    // temporary folder (on the same drive, a rename) and goes at the next start
    // of Windows. Where it cannot move, it goes at the next start from where it is.
    const WidePath wide(path);
    wchar_t folder[MAX_PATH], moved[MAX_PATH];
    DWORD length = GetTempPathW(MAX_PATH, folder);
    if (length > 0 && length < MAX_PATH && GetTempFileNameW(folder, L"vun", 0, moved) != 0) {
        if (MoveFileExW(wide.c_str(), moved, MOVEFILE_REPLACE_EXISTING)) {
            MoveFileExW(moved, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
            return Removal::Removed;
        }
        DeleteFileW(moved);
    }
    if (GetFileAttributesW(wide.c_str()) == INVALID_FILE_ATTRIBUTES)
        return Removal::Missing;
    return MoveFileExW(wide.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? Removal::Kept : Removal::Failed;
}

Removal Win32UninstallPlatform::RemoveEmptyFolder(const std::string& path) {
    if (ThroughLink(path))
        return Removal::Kept;
    const WidePath wide(path);
    DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return IsMissing(GetLastError()) ? Removal::Missing : Removal::Failed;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return Removal::Failed;
    // A link in the folder's place goes itself; what it names is not looked at.
    if (IsLink(path))
        return RemoveDirectoryW(wide.c_str()) ? Removal::Removed : Removal::Failed;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(WidePath(path + "\\*").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        bool empty = true;
        do {
            const wchar_t* name = found.cFileName;
            if (!(name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'))))
                empty = false;
        } while (empty && FindNextFileW(search, &found));
        FindClose(search);
        if (!empty)
            return Removal::Kept;
    }
    return RemoveDirectoryW(wide.c_str()) ? Removal::Removed : Removal::Failed;
}

ProgramRun Win32UninstallPlatform::RunAndWait(const std::string& program, const std::string& arguments,
                                               unsigned timeoutMs) {
    // The program by its full path (never looked for along the command line)
    // and in double quotes as the first word of its command line.
    Wide line("\"" + program + "\" " + arguments);  // CreateProcessW may write into it
    std::string folder = program.substr(0, program.rfind('\\'));
    if (folder.size() == 2)
        folder += '\\';  // "C:" is the current folder of drive C, "C:\" its root
    const Wide wideProgram(program), wideFolder(folder);
    if (!line.Ok() || !wideProgram.Ok() || !wideFolder.Ok())
        return ProgramRun::NotStarted;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(wideProgram.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, wideFolder.c_str(),
                        &startup, &process))
        return ProgramRun::NotStarted;
    const DWORD waited = WaitForSingleObject(process.hProcess, timeoutMs);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return waited == WAIT_OBJECT_0 ? ProgramRun::Ended : ProgramRun::TimedOut;
}

std::string Win32UninstallPlatform::LongPath(const std::string& path) {
    // The longest part of the path that exists gets its long names; the rest
    // (files already gone) is kept as it stands.
    for (size_t cut = path.size(); cut != std::string::npos && cut > 2; cut = path.rfind('\\', cut - 1)) {
        const WidePath head(path.substr(0, cut));
        if (!head.Ok())
            return path;
        const DWORD length = GetLongPathNameW(head.c_str(), nullptr, 0);
        if (length == 0)
            continue;
        std::wstring buffer(length, L'\0');
        const DWORD written = GetLongPathNameW(head.c_str(), buffer.data(), length);
        if (written == 0 || written >= length)
            return path;
        buffer.resize(written);
        // Back from the \\?\ form the long-path support may have given it.
        size_t skip = buffer.compare(0, 4, L"\\\\?\\") == 0 ? 4 : 0;
        std::string longHead;
        if (!wide_text::Narrow(buffer.c_str() + skip, static_cast<int>(buffer.size() - skip), longHead))
            return path;
        return longHead + path.substr(cut);
    }
    return path;
}

MachineFolders Win32UninstallPlatform::Folders() {
    MachineFolders folders;
    wchar_t buffer[MAX_PATH];
    folders.windows = FromBuffer(GetWindowsDirectoryW(buffer, MAX_PATH), buffer);
    folders.system = FromBuffer(GetSystemDirectoryW(buffer, MAX_PATH), buffer);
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
    DWORD length = GetTempPathW(MAX_PATH, buffer);
    std::string temp = FromBuffer(length, buffer);
    if (!temp.empty())
        folders.shared.push_back(temp);
    return folders;
}
