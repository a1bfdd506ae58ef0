/*
 * Carries out the installer's platform operations on Windows by converting its narrow texts to
 * UTF-16 through wide_text and calling the Win32 file, shell and registry functions. A file is
 * written through a handle: BeginFile opens a partial file beside the target, WriteFilePiece
 * appends to it, and then either CommitFile closes it and moves it over the target or AbandonFile
 * closes and deletes it, each freeing the handle's record on its way out. Registry work happens
 * below HKEY_LOCAL_MACHINE: OpenKey's handle goes to the value calls and is released by CloseKey.
 * SaveShortcut uses COM, which InitShell starts on the calling thread.
 */
#include "platform/win32/install_platform_win32.h"

#include "platform/win32/com_ids.h"
#include "platform/win32/shell_folder_path_win32.h"
#include "platform/win32/wide_text.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Deleter that gives up the single COM reference a ComPtr holds, so every early return in
// SaveShortcut releases the objects it has created.
template <typename Interface>
struct ComRelease {
    void operator()(Interface* object) const { object->Release(); }
};
template <typename Interface>
using ComPtr = std::unique_ptr<Interface, ComRelease<Interface>>;

// Reads errno before any other call can change it; callers set errno to 0 before the failing call,
// so a zero here means the C library gave no reason.
std::string ErrorText() {
    int error = errno;
    return error != 0 ? std::strerror(error) : "unknown error";
}

// A folder path from a buffer of MAX_PATH units; false when the call gave none
// or the folder has no name in the texts' code page.
bool FolderFromBuffer(UINT length, const wchar_t* buffer, std::string& path) {
    // The Win32 calls return the units written without the terminator, or the size they would need
    // when the buffer is too small; for example, 10 for "C:\Windows", but 300 when the path does
    // not fit, which is refused.
    if (length == 0 || length >= MAX_PATH || !wide_text::Narrow(buffer, static_cast<int>(length), path))
        return false;
    if (path.back() == '\\')  // a drive root: "C:\" becomes "C:"
        path.pop_back();
    return true;
}

}  // namespace

// Creates only the last part of the path, so the parent must already exist; a folder that already
// exists is reported as a failure.
bool Win32InstallPlatform::CreateFolder(const std::string& path) {
    wide_text::WidePath wide(path);
    return wide.Ok() && CreateDirectoryW(wide.c_str(), nullptr) != 0;
}

bool Win32InstallPlatform::GetSpecialFolder(SpecialFolder folder, std::string& path) {
    // The enum's values are passed on unchanged as CSIDL numbers, and the folder is created when
    // the profile lacks it.
    return SpecialFolderPathWin32(nullptr, static_cast<int>(folder), path, true);
}

bool Win32InstallPlatform::GetWindowsFolder(std::string& path) {
    wchar_t buffer[MAX_PATH];
    return FolderFromBuffer(GetWindowsDirectoryW(buffer, MAX_PATH), buffer, path);
}

bool Win32InstallPlatform::GetSystemFolder(std::string& path) {
    wchar_t buffer[MAX_PATH];
    return FolderFromBuffer(GetSystemDirectoryW(buffer, MAX_PATH), buffer, path);
}

bool Win32InstallPlatform::FreeSpace(const std::string& folder, uint64_t& bytes) {
    // The folder itself, else the nearest parent that exists.
    std::string path = folder;
    // Walks upward one part at a time. Example: with only "D:\Apps" present, "D:\Apps\New\Sub"
    // fails, then "D:\Apps\New" fails, then "D:\Apps" gives the bytes free to this user. When no
    // separator is left, the result is false.
    for (;;) {
        ULARGE_INTEGER available;
        if (!path.empty() && GetDiskFreeSpaceExW(wide_text::WidePath(path + "\\").c_str(), &available, nullptr,
                                                 nullptr)) {
            bytes = available.QuadPart;
            return true;
        }
        // Trailing separators are dropped before cutting; otherwise "D:\Apps\" would be cut to
        // "D:\Apps" and the same folder tried again.
        while (!path.empty() && (path.back() == '\\' || path.back() == '/'))
            path.pop_back();
        const size_t cut = path.find_last_of("\\/");
        if (cut == std::string::npos)
            return false;
        path.resize(cut);
    }
}

namespace {

// A file being written: its stream (none once closed), its target and its partial file.
struct PartialFile {
    // Set to null once CommitFile has closed it, so a later AbandonFile after a failed move does
    // not close the stream a second time.
    std::FILE* file;
    std::string target;
    std::string partial;
};

// The handle must be one that BeginFile returned and that neither CommitFile (on success) nor
// AbandonFile has freed yet.
PartialFile* Partial(FileHandle handle) {
    return reinterpret_cast<PartialFile*>(handle);
}

}  // namespace

// Writes to target plus kPartialSuffix so the target keeps its old content until the commit. "wb"
// truncates a partial file left behind by an earlier run. On failure, it returns 0 and sets why.
FileHandle Win32InstallPlatform::BeginFile(const std::string& target, std::string& why) {
    std::string partial = target + kPartialSuffix;
    errno = 0;
    wide_text::WidePath widePartial(partial);
    std::FILE* file = widePartial.Ok() ? _wfopen(widePartial.c_str(), L"wb") : nullptr;
    if (!widePartial.Ok()) {
        why = "the name holds bytes that are no text";
        return 0;
    }
    if (file == nullptr) {
        why = "cannot open for writing: " + ErrorText();
        return 0;
    }
    // The record owns the stream and is freed only by a successful CommitFile or by AbandonFile.
    return reinterpret_cast<FileHandle>(new PartialFile{file, target, std::move(partial)});
}

bool Win32InstallPlatform::WriteFilePiece(FileHandle handle, const uint8_t* data, size_t size, std::string& why) {
    PartialFile* open = Partial(handle);
    errno = 0;
    // A zero-size piece writes nothing and succeeds.
    if (size > 0 && std::fwrite(data, 1, size, open->file) != size) {
        why = "write failed: " + ErrorText();
        return false;
    }
    return true;
}

bool Win32InstallPlatform::CommitFile(FileHandle handle, std::string& why) {
    PartialFile* open = Partial(handle);
    if (open->file != nullptr) {
        std::FILE* file = open->file;
        // Cleared before fclose so that a failed close is not followed by a second close in
        // AbandonFile.
        open->file = nullptr;
        errno = 0;
        // fclose flushes the buffered data, so a write error such as a full disk can first show up
        // here.
        if (std::fclose(file) != 0) {
            why = "write failed: " + ErrorText();
            return false;
        }
    }
    // REPLACE_EXISTING overwrites the target; WRITE_THROUGH returns only once the move is on disk.
    // On failure, the record stays allocated so the caller can still call AbandonFile.
    if (MoveFileExW(wide_text::WidePath(open->partial).c_str(), wide_text::WidePath(open->target).c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0) {
        DWORD error = GetLastError();
        char text[160];
        std::snprintf(text, sizeof text, "cannot be moved into place (error %lu%s)", static_cast<unsigned long>(error),
                      error == ERROR_ACCESS_DENIED        ? ": read-only, a folder, or no rights"
                      : error == ERROR_SHARING_VIOLATION ? ": the file is in use"
                                                         : "");
        why = text;
        return false;
    }
    delete open;
    return true;
}

// The record is freed in every case; a partial file that is already missing counts as removed.
bool Win32InstallPlatform::AbandonFile(FileHandle handle) {
    PartialFile* open = Partial(handle);
    if (open->file != nullptr)
        std::fclose(open->file);
    bool gone = DeleteFileW(wide_text::WidePath(open->partial).c_str()) != 0;
    if (!gone) {
        DWORD error = GetLastError();
        gone = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    delete open;
    return gone;
}

bool Win32InstallPlatform::SetNormalAttributes(const std::string& path) {
    return SetFileAttributesW(wide_text::WidePath(path).c_str(), FILE_ATTRIBUTE_NORMAL) != 0;
}

// Any failure other than "not found", such as access denied, reports true, so a name that cannot
// be checked is treated as taken; a folder reports false.
bool Win32InstallPlatform::FileExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(wide_text::WidePath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool Win32InstallPlatform::RenameFile(const std::string& from, const std::string& to) {
    return MoveFileExW(wide_text::WidePath(from).c_str(), wide_text::WidePath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Win32InstallPlatform::RemoveFile(const std::string& path) {
    // A read-only file is not deleted until the attribute is gone.
    wide_text::WidePath wide(path);
    // The result is ignored: DeleteFileW alone decides the outcome.
    SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    if (DeleteFileW(wide.c_str()) != 0)
        return true;
    const DWORD error = GetLastError();
    // A file that is already missing counts as removed.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool Win32InstallPlatform::RemoveFolder(const std::string& path) {
    // RemoveDirectoryW removes only an empty folder.
    return RemoveDirectoryW(wide_text::WidePath(path).c_str()) != 0;
}

bool Win32InstallPlatform::InitShell() {
    // SUCCEEDED also accepts S_FALSE, which CoInitialize returns when COM is already initialised
    // on this thread.
    return SUCCEEDED(CoInitialize(nullptr));
}

// Returns an HRESULT: a failure code from whichever step failed first, otherwise the result of
// Save.
int32_t Win32InstallPlatform::SaveShortcut(const ShortcutLink& link, const std::string& linkPath) {
    IShellLinkW* rawLink = nullptr;
    HRESULT result = CoCreateInstance(com_ids::kShellLinkClass, nullptr, CLSCTX_INPROC_SERVER, com_ids::kShellLinkW,
                                      reinterpret_cast<void**>(&rawLink));
    if (FAILED(result))
        return result;
    // Wrapped right after creation so that each later return releases the link object.
    ComPtr<IShellLinkW> shellLink(rawLink);
    // A text the link object does not take fails the save rather than leaving a
    // link without its target, folder or arguments.
    if (FAILED(result = shellLink->SetDescription(wide_text::Wide(link.description).c_str())) ||
        FAILED(result = shellLink->SetPath(wide_text::Wide(link.target).c_str())) ||
        FAILED(result = shellLink->SetWorkingDirectory(wide_text::Wide(link.workingFolder).c_str())) ||
        FAILED(result = shellLink->SetArguments(wide_text::Wide(link.arguments).c_str())))
        return result;

    IPersistFile* rawFile = nullptr;
    result = shellLink->QueryInterface(com_ids::kPersistFile, reinterpret_cast<void**>(&rawFile));
    if (FAILED(result))
        return result;
    ComPtr<IPersistFile> persistFile(rawFile);

    // The name must be a text and fit the shell's limit whole: a link is never
    // saved under a cut-off or look-alike name.
    wide_text::Wide wideName(linkPath);
    if (!wideName.Ok())
        return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    // Example: a name of 260 UTF-16 units is refused, since MAX_PATH leaves room for 259 units and
    // the terminator.
    if (wideName.size() >= MAX_PATH)
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    return persistFile->Save(wideName.c_str(), TRUE);
}

namespace {

// Windows refuses a key whose name has a part longer than 255 characters;
// Wine's wide call does not, so the rule is applied here as Windows applies it.
bool KeyNameFits(const wide_text::Wide& key) {
    // part counts the units since the last backslash; in "Software\" followed by 256 letters, the
    // count reaches 256 and the name is refused.
    size_t part = 0;
    for (size_t i = 0; i < key.size(); i++) {
        part = key.c_str()[i] == L'\\' ? 0 : part + 1;
        if (part > 255)
            return false;
    }
    return true;
}

}  // namespace

// Creates the key when it is missing and opens it otherwise. The class text is a writable array
// because RegCreateKeyExW takes a non-const pointer. Returns 0 on any failure.
RegistryHandle Win32InstallPlatform::OpenKey(const std::string& subKey) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    wchar_t keyClass[] = L"binary data";
    wide_text::Wide wideKey(subKey);
    if (!wideKey.Ok() || !KeyNameFits(wideKey))
        return 0;
    LONG status = RegCreateKeyExW(HKEY_LOCAL_MACHINE, wideKey.c_str(), 0, keyClass, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &key, &disposition);
    if (status != ERROR_SUCCESS)
        return 0;
    return reinterpret_cast<RegistryHandle>(key);
}

// Only "not found" reports false; any other failure, such as access denied, counts as existing.
bool Win32InstallPlatform::KeyExists(const std::string& subKey) {
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExW(HKEY_LOCAL_MACHINE, wide_text::Wide(subKey).c_str(), 0, KEY_READ, &key);
    if (status == ERROR_SUCCESS)
        RegCloseKey(key);
    return status != ERROR_FILE_NOT_FOUND;
}

bool Win32InstallPlatform::DeleteKey(const std::string& subKey) {
    wide_text::Wide wideKey(subKey);
    // RegDeleteKeyW fails on a key that still has subkeys.
    return wideKey.Ok() && RegDeleteKeyW(HKEY_LOCAL_MACHINE, wideKey.c_str()) == ERROR_SUCCESS;
}

bool Win32InstallPlatform::GetValue(RegistryHandle key, const std::string& name, RegistryValue& value) {
    if (key == 0)
        return false;
    DWORD type = 0, size = 0;
    wide_text::Wide wideName(name);
    // The first query passes no buffer and only learns the value's type and size in bytes.
    if (RegQueryValueExW(reinterpret_cast<HKEY>(key), wideName.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    // The value may grow between the two calls: read again into the larger size.
    for (;;) {
        value.data.resize(size);
        DWORD got = size;
        LONG status = RegQueryValueExW(reinterpret_cast<HKEY>(key), wideName.c_str(), nullptr, &type,
                                       reinterpret_cast<BYTE*>(value.data.data()), &got);
        // With ERROR_MORE_DATA, got holds the size now needed, and the loop reads again at that
        // size.
        if (status == ERROR_MORE_DATA) {
            size = got;
            continue;
        }
        if (status != ERROR_SUCCESS)
            return false;
        // The value can also have shrunk, so the data is trimmed to the bytes actually read.
        value.data.resize(got);
        value.type = type;
        return true;
    }
}

bool Win32InstallPlatform::SetValue(RegistryHandle key, const std::string& name, const RegistryValue& value) {
    // The byte count must fit the DWORD that RegSetValueExW takes.
    return key != 0 && value.data.size() < 0xFFFFFFFFu &&
           RegSetValueExW(reinterpret_cast<HKEY>(key), wide_text::Wide(name).c_str(), 0, value.type,
                          reinterpret_cast<const BYTE*>(value.data.data()),
                          static_cast<DWORD>(value.data.size())) == ERROR_SUCCESS;
}

bool Win32InstallPlatform::SetString(RegistryHandle key, const std::string& name, const std::string& value) {
    if (key == 0 || value.size() >= 0x3FFFFFFFu)
        return false;
    // Stored as UTF-16, as Windows keeps every string value.
    wide_text::Wide wideName(name), wideValue(value);
    if (!wideName.Ok() || !wideValue.Ok())
        return false;
    LONG status = RegSetValueExW(reinterpret_cast<HKEY>(key), wideName.c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(wideValue.c_str()),
                                 static_cast<DWORD>((wideValue.size() + 1) * sizeof(wchar_t)));
    return status == ERROR_SUCCESS;
}

bool Win32InstallPlatform::DeleteValue(RegistryHandle key, const std::string& name) {
    return key != 0 && RegDeleteValueW(reinterpret_cast<HKEY>(key), wide_text::Wide(name).c_str()) == ERROR_SUCCESS;
}

bool Win32InstallPlatform::CloseKey(RegistryHandle key) {
    // A zero handle is never passed to RegCloseKey.
    return key != 0 && RegCloseKey(reinterpret_cast<HKEY>(key)) == ERROR_SUCCESS;
}

bool Win32InstallPlatform::FlushRegistry() {
    // The registry keeps what RegSetValueExW accepted and writes its hives itself.
    return true;
}

int Win32InstallPlatform::CodePage() {
    const unsigned codePage = wide_text::CodePage();
    // CP_ACP means the process's ANSI code page, which GetACP turns into its real number.
    return static_cast<int>(codePage == CP_ACP ? GetACP() : codePage);
}

size_t Win32InstallPlatform::WideLength(const std::string& text) {
    // Counts the UTF-16 units of the converted text, the units that Windows' length limits are
    // measured in.
    return wide_text::Wide(text).size();
}
