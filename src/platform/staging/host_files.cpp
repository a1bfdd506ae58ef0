/*
 * Implements the host_files calls twice, chosen by _WIN32: once over the Win32 wide-character
 * calls, with paths converted from the ANSI code page, and once over POSIX calls. The shared part
 * after both branches (MakeFolders, ReadAll and the writers) reaches the disk only through
 * OpenFile, KindOf and MakeFolder. Write failures put a reason in why, built from errno by
 * ErrorText. The limit argument makes a write stop short, the way a full disk would.
 */
#include "platform/staging/host_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace host_files {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// errno is read before anything else can change it. Callers zero errno before the call that fails,
// so 0 here means that call did not set it.
std::string ErrorText() {
    int error = errno;
    return error != 0 ? std::strerror(error) : "unknown error";
}

}  // namespace

#ifdef _WIN32

// Host paths are ANSI texts; they reach the wide calls, with the "\\?\" prefix
// for absolute paths, so that a staging root deep in the host's folders is not
// held to 260 characters.
static std::wstring Wide(std::string path) {
    // Only a drive-letter absolute path gets the prefix, so C:/stage/a becomes \\?\C:\stage\a.
    // Windows does not normalise prefixed paths, which is why forward slashes are replaced here
    // first. Relative and UNC paths pass unchanged.
    if (path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/')) {
        for (char& c : path)
            if (c == '/')
                c = '\\';
        path = "\\\\?\\" + path;
    }
    // With a length of -1 the first call counts the terminator. When conversion fails (0), a
    // one-unit string is made so that dropping the terminator below leaves an empty text.
    int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, nullptr, 0);
    std::wstring wide(length > 0 ? static_cast<size_t>(length) : 1, L'\0');
    if (length > 0)
        MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, wide.data(), length);
    wide.resize(wide.size() - 1);
    return wide;
}

static std::string Narrow(const wchar_t* text) {
    int length = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string narrow(length > 0 ? static_cast<size_t>(length) : 1, '\0');
    if (length > 0)
        WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), length, nullptr, nullptr);
    narrow.resize(narrow.size() - 1);
    return narrow;
}

static std::FILE* OpenFile(const std::string& path, const wchar_t* mode) { return _wfopen(Wide(path).c_str(), mode); }

Kind KindOf(const std::string& path) {
    DWORD attributes = GetFileAttributesW(Wide(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return Kind::Missing;
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? Kind::Folder : Kind::File;
}

bool ListNames(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    WIN32_FIND_DATAW data;
    // The "\*" pattern lists every entry of the folder.
    HANDLE find = FindFirstFileW(Wide(folder + "\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    // FindFirstFileW has already filled data with the first entry, so the loop handles it before
    // advancing.
    do {
        if (std::wcscmp(data.cFileName, L".") != 0 && std::wcscmp(data.cFileName, L"..") != 0)
            names.push_back(Narrow(data.cFileName));
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

bool MakeFolder(const std::string& path) { return CreateDirectoryW(Wide(path).c_str(), nullptr) != 0; }

bool FileInfo(const std::string& path, uint64_t& size, int64_t& writeTime) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data))
        return false;
    // Win32 splits the 64-bit size into two 32-bit halves.
    size = (uint64_t{data.nFileSizeHigh} << 32) | data.nFileSizeLow;
    uint64_t ticks = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    // FILETIME counts 100-nanosecond ticks from the Windows file-time epoch. Dividing by 10^7
    // gives seconds, and 11644473600 is the number of seconds from that epoch to the Unix epoch.
    // For example, ticks of 116444736000000000 give a writeTime of 0.
    writeTime = static_cast<int64_t>(ticks / 10000000) - 11644473600LL;
    return true;
}

bool RemoveFile(const std::string& path) { return DeleteFileW(Wide(path).c_str()) != 0; }

bool RemoveFolder(const std::string& path) { return RemoveDirectoryW(Wide(path).c_str()) != 0; }

int64_t FolderStamp(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Wide(path).c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        return -1;
    uint64_t ticks = (uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    // Clearing the top two bits keeps the stamp non-negative, so it can never equal the -1 failure
    // value. Here the stamp is the raw write time, with no size mixed in.
    return static_cast<int64_t>(ticks & 0x3FFFFFFFFFFFFFFFULL);
}

bool Replace(const std::string& from, const std::string& to) {
    // MOVEFILE_WRITE_THROUGH makes the call return only after the move has been flushed to disk.
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

#else

static std::FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(path.c_str(), mode); }

Kind KindOf(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return Kind::Missing;
    // stat follows symbolic links, so a dangling link is Missing. Anything that is not a
    // directory, such as a device or a socket, counts as File.
    return S_ISDIR(info.st_mode) ? Kind::Folder : Kind::File;
}

bool ListNames(const std::string& folder, std::vector<std::string>& names) {
    names.clear();
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    // readdir gives entries in no set order, and the names are kept in that order.
    while (dirent* entry = readdir(dir))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(dir);
    return true;
}

// The 0777 mode is narrowed by the process umask.
bool MakeFolder(const std::string& path) { return mkdir(path.c_str(), 0777) == 0; }

bool FileInfo(const std::string& path, uint64_t& size, int64_t& writeTime) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return false;
    size = static_cast<uint64_t>(info.st_size);
    writeTime = static_cast<int64_t>(info.st_mtime);
    return true;
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return rmdir(path.c_str()) == 0; }

int64_t FolderStamp(const std::string& path) {
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return -1;
    // Example: tv_sec 2, tv_nsec 5 and size 4096 give 2000000005 * 31 + 4096 = 62000004251. The
    // multiply may wrap in unsigned arithmetic; masking with INT64_MAX keeps the result
    // non-negative, so it is never -1.
    int64_t nanoseconds = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return static_cast<int64_t>((static_cast<uint64_t>(nanoseconds) * 31 + static_cast<uint64_t>(info.st_size)) & INT64_MAX);
}

bool Replace(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

#endif

#ifdef _WIN32
// The Windows OpenFile takes wide mode strings, so the modes are defined per platform.
#define READ_MODE L"rb"
#define WRITE_MODE L"wb"
#else
#define READ_MODE "rb"
#define WRITE_MODE "wb"
#endif

// Creates each missing prefix that ends at a separator, accepting both '/' and kSeparator.
// Starting at index 1 skips a leading root slash. Example: for a/b/c where only a exists, a is
// passed over, a/b is made in the loop and a/b/c by the final call. A prefix that exists as a file
// is not Missing, so it is passed over and the final MakeFolder fails.
bool MakeFolders(const std::string& path) {
    if (KindOf(path) == Kind::Folder)
        return true;
    for (size_t i = 1; i < path.size(); i++) {
        if (path[i] != '/' && path[i] != kSeparator)
            continue;
        std::string prefix = path.substr(0, i);
        if (KindOf(prefix) == Kind::Missing && !MakeFolder(prefix))
            return false;
    }
    // The check is repeated because a path ending in a separator has already been created inside
    // the loop.
    return KindOf(path) == Kind::Folder || MakeFolder(path);
}

bool ReadAll(const std::string& path, std::string& bytes) {
    bytes.clear();
    FilePtr file(OpenFile(path, READ_MODE));
    if (!file)
        return false;
    // Reads in 64 KiB chunks until fread returns 0; ferror then tells a read error apart from end
    // of file.
    std::vector<char> buffer(65536);
    size_t got;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0)
        bytes.append(buffer.data(), got);
    return std::ferror(file.get()) == 0;
}

std::FILE* OpenForWriting(const std::string& path, std::string& why) {
    // errno is zeroed so that a failure which leaves errno untouched reports "unknown error", not
    // an older code.
    errno = 0;
    std::FILE* file = OpenFile(path, WRITE_MODE);
    if (file == nullptr)
        why = "cannot open for writing: " + ErrorText();
    return file;
}

bool WritePiece(std::FILE* file, const void* data, size_t size, std::string& why, size_t limit) {
    // Example: size 100 with limit 60 writes 60 bytes and then reports no space. The 60 bytes stay
    // in the file.
    size_t wanted = size < limit ? size : limit;
    errno = 0;
    if (wanted > 0 && std::fwrite(data, 1, wanted, file) != wanted) {
        why = "write failed: " + ErrorText();
        return false;
    }
    if (wanted < size) {
        why = "write failed: no space left on the disk";
        return false;
    }
    return true;
}

bool CloseWritten(std::FILE* file, std::string& why) {
    errno = 0;
    // fclose flushes buffered data, so a write error that was put off surfaces here. The stream is
    // closed either way.
    if (std::fclose(file) != 0) {
        why = "write failed: " + ErrorText();
        return false;
    }
    return true;
}

bool WriteAll(const std::string& path, const void* data, size_t size, std::string& why, size_t limit) {
    std::FILE* file = OpenForWriting(path, why);
    if (file == nullptr)
        return false;
    // The file is closed unchecked so that why keeps the piece's reason; the partly written file
    // stays on disk.
    if (!WritePiece(file, data, size, why, limit)) {
        std::fclose(file);
        return false;
    }
    return CloseWritten(file, why);
}

}  // namespace host_files
