// InstallPlatform: the few operations of the machine that the installation
// worker needs — folders, the shell's special folders, the Windows and system
// folders, writing files, shell shortcuts and the registry below
// HKEY_LOCAL_MACHINE.
//
// Two implementations:
//   Win32InstallPlatform   (platform/win32/install_platform_win32.h) the real calls;
//   StagingInstallPlatform (platform/staging/staging_platform.h) a folder that
//                          stands for a Windows machine, for Linux and for previews.
//
// Every path is a Windows path text in the program's code page (the one the
// package records, else the machine's ANSI code page), with "\" (or "/") as
// separators. Operations report success or failure and never end the process;
// what a failure means for the installation is the worker's decision. The
// completion signal of an installation is not the platform's business: the
// worker's caller (the setup dialog or the packaging tool) owns it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The shell's special folders the installer asks for, by their CSIDL values.
enum class SpecialFolder : int {
    Programs = 2,   // CSIDL_PROGRAMS: the current user's Programs menu
    Startup = 7,    // CSIDL_STARTUP: the current user's start-up folder
    Desktop = 16,   // CSIDL_DESKTOPDIRECTORY: the current user's desktop folder
};

// The contents of one shell shortcut.
struct ShortcutLink {
    std::string target;         // full path of the file the shortcut starts
    std::string workingFolder;  // current folder of the started program
    std::string arguments;      // command-line arguments passed to the target
    std::string description;    // the shortcut's comment text
};

// A file being written in pieces (BeginFile); 0 stands for none.
using FileHandle = uintptr_t;

// Appended to a target's path for the partial file written beside it.
inline constexpr char kPartialSuffix[] = ".vela~";
// Appended to a target's path for the earlier file kept beside it while the
// installation may still be undone; as long as kPartialSuffix, so that one
// length rule covers both.
inline constexpr char kKeptSuffix[] = ".~vela";
static_assert(sizeof kKeptSuffix == sizeof kPartialSuffix);
// The longest path, in UTF-16 units, that Windows opens without the long-path
// prefix (MAX_PATH less its terminator): the limit of the shell, and so of
// shortcuts.
inline constexpr size_t kMaxWindowsPath = 259;
// The longest path of a file the installation writes and the uninstaller
// removes: both use the \\?\ form beyond MAX_PATH, which takes 32767 units
// with its prefix (at most 8 units, "\\?\UNC\") and the terminator. Each
// name along the path is still at most 255 units long.
inline constexpr size_t kMaxFilePath = 32767 - 8 - 1;

// An open registry key; 0 stands for none.
using RegistryHandle = uintptr_t;

// A registry value of any type, in the platform's own form: read with GetValue
// only to be given back to SetValue.
struct RegistryValue {
    uint32_t type = 0;
    std::string data;
};

// Result codes of the shortcut operation, in the platform's HRESULT convention.
enum : int32_t {
    ShortcutOk = 0,
    ShortcutFailed = static_cast<int32_t>(0x80004005),        // E_FAIL
    ShortcutPathTooLong = static_cast<int32_t>(0x800700CE),   // HRESULT of ERROR_FILENAME_EXCED_RANGE
};

class InstallPlatform {
public:
    virtual ~InstallPlatform() = default;

    // Creates one folder (its parent must exist). False when it could not be
    // created, which includes a folder that exists already and a drive ("C:").
    virtual bool CreateFolder(const std::string& path) = 0;
    // The path of a special folder without a trailing backslash; false when the
    // shell does not know it.
    virtual bool GetSpecialFolder(SpecialFolder folder, std::string& path) = 0;
    // The Windows folder and the system folder, without a trailing backslash.
    virtual bool GetWindowsFolder(std::string& path) = 0;
    virtual bool GetSystemFolder(std::string& path) = 0;
    // Writing a file in pieces. BeginFile creates (or truncates) the partial
    // file beside target, target + kPartialSuffix, and opens it for writing;
    // 0 (with why set) when it cannot be opened. WriteFilePiece appends size
    // bytes; false (with why set) when not every byte reached the file. Every
    // handle ends with exactly one of:
    //   CommitFile   closes the partial file and moves it over target, replacing
    //                an existing file in one step; false (with why set) when the
    //                last bytes cannot be written or the move fails (target is a
    //                folder, read-only or in use); the handle then stays for
    //                AbandonFile;
    //   AbandonFile  closes and removes the partial file; true when none is left.
    // A target is therefore never seen half-written: a write that fails half-way
    // (a full disk, a damaged entry) leaves an earlier installation's file whole.
    virtual FileHandle BeginFile(const std::string& target, std::string& why) = 0;
    virtual bool WriteFilePiece(FileHandle file, const uint8_t* data, size_t size, std::string& why) = 0;
    virtual bool CommitFile(FileHandle file, std::string& why) = 0;
    virtual bool AbandonFile(FileHandle file) = 0;
    // The bytes free to the user on the volume of folder (which need not exist
    // yet: its nearest existing parent counts); false when unknown.
    virtual bool FreeSpace(const std::string& folder, uint64_t& bytes) = 0;
    // Gives the file normal attributes (clears read-only, hidden, system, archive).
    virtual bool SetNormalAttributes(const std::string& path) = 0;
    // Whether a file (not a folder) is at path; true also when the platform
    // cannot tell, so that a caller never takes someone's file for none.
    virtual bool FileExists(const std::string& path) = 0;
    // Renames the file from to to, replacing a file there; false when it could
    // not (from missing or in use, to a folder).
    virtual bool RenameFile(const std::string& from, const std::string& to) = 0;
    // Removes a file, whatever its attributes; true when none is left.
    virtual bool RemoveFile(const std::string& path) = 0;
    // Removes a folder that holds nothing; false when it holds something or
    // could not be removed.
    virtual bool RemoveFolder(const std::string& path) = 0;
    // Prepares the calling thread for SaveShortcut (the shell's object system).
    virtual bool InitShell() = 0;
    // Writes the shortcut file linkPath (with its ".lnk"), replacing an existing
    // one. Returns ShortcutOk or a failure code; a failure leaves no new file.
    virtual int32_t SaveShortcut(const ShortcutLink& link, const std::string& linkPath) = 0;
    // Creates or opens the key subKey below HKEY_LOCAL_MACHINE; 0 on failure.
    virtual RegistryHandle OpenKey(const std::string& subKey) = 0;
    // Whether the key subKey exists below HKEY_LOCAL_MACHINE; true also when
    // the platform cannot tell, as for FileExists.
    virtual bool KeyExists(const std::string& subKey) = 0;
    // Deletes the key subKey with its values; false when it holds keys or
    // could not be deleted.
    virtual bool DeleteKey(const std::string& subKey) = 0;
    // A value of any type as it stands, and sets one back as it stood; GetValue
    // is false when there is no value of that name.
    virtual bool GetValue(RegistryHandle key, const std::string& name, RegistryValue& value) = 0;
    virtual bool SetValue(RegistryHandle key, const std::string& name, const RegistryValue& value) = 0;
    // Sets a string value; the empty name is the key's default value.
    virtual bool SetString(RegistryHandle key, const std::string& name, const std::string& value) = 0;
    // Removes a value of an open key; false when it could not (or was not there).
    virtual bool DeleteValue(RegistryHandle key, const std::string& name) = 0;
    virtual bool CloseKey(RegistryHandle key) = 0;
    // Makes the values written so far durable; the worker calls it once, after
    // its last registry write. False when they could not be kept.
    virtual bool FlushRegistry() = 0;

    // The number of UTF-16 units a text takes once converted (the shell's
    // file names are limited in those units, not in bytes). Not an operation of
    // the machine: it changes nothing and does not fail.
    virtual size_t WideLength(const std::string& text) = 0;
    // The code page the texts are in (device names depend on it): the
    // package's, else the machine's ANSI code page. Not an operation of the machine either.
    virtual int CodePage() = 0;
};
