// StagingInstallPlatform: a folder ROOT that stands for a Windows machine, so
// that an installation can run (and be looked at) where there is no Windows.
//
//   drives        C: is ROOT/drive_c, D: is ROOT/drive_d and so on; only drive C
//                 exists unless its folder is there. A path without a drive is
//                 taken on drive C, and a relative one from C:\. "\" and "/" both
//                 separate, "." and ".." are resolved without leaving the drive,
//                 and trailing dots and spaces of a name are dropped, as Windows
//                 does. Host names are UTF-8 when the texts are (code page
//                 65001) or a converter to UTF-8 is given, and otherwise the
//                 texts' bytes. Existing names match without regard to case, as
//                 Windows folds it (name_case.h); the
//                 names of each folder are listed once and then kept up to date
//                 with the platform's own changes (and listed again when the
//                 folder's modification time shows a change from outside).
//                 Device names (CON, NUL, COM1, ... with any extension) are no
//                 files on Windows and map to nothing.
//   special       Programs  C:\users\USER\AppData\Roaming\Microsoft\Windows\Start Menu\Programs
//   folders       Startup   the Programs folder's Startup
//                 Desktop   C:\users\USER\Desktop
//                 Windows   C:\windows, System C:\windows\system32
//                 (created when first asked for; USER is "user" unless given)
//   registry      ROOT/registry.reg (platform/staging/registry_file.h): the Unicode
//                 form (UTF-16) with UTF-8 host names, else REGEDIT4 text,
//                 held in memory and written by FlushRegistry, beside the file
//                 and then moved over it, so that the file is always whole (the
//                 old one when the platform ends without a flush). Keys are below
//                 HKEY_LOCAL_MACHINE; as in the registry, a key path may not start
//                 with "\", doubled backslashes count as one (so a trailing "\"
//                 names the key itself), "." and ".." are plain names, a name is
//                 at most 255 bytes, and the root key itself takes no values; key
//                 and value names with a line break or NUL, which a REGEDIT4 line
//                 cannot carry, are refused.
//   shortcuts     real Shell Link files (platform/staging/shell_link_file.h), their
//                 texts in UTF-16 with UTF-8 host names.
//
// A fault injector makes the Nth operation (counting every call of the
// InstallPlatform interface from 1, except WideLength) fail, once or from then
// on; a failing file write leaves half of its piece behind, as a full disk would.
#pragma once
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "platform/install_platform.h"
#include "platform/staging/registry_file.h"

class StagingInstallPlatform : public InstallPlatform {
public:
    // Converts a text of the code page to UTF-8; false when it holds bytes the
    // code page does not define.
    using TextToUtf8 = std::function<bool(const std::string& text, std::string& utf8)>;

    // Creates ROOT and ROOT/drive_c when missing and loads ROOT/registry.reg.
    // codePage is the one the texts are in (the package's, else the machine's
    // ANSI code page). With toUtf8, texts of an ANSI code page reach the host
    // as UTF-8: names, the registry file and shortcuts show them as they are
    // on any machine; a text it cannot convert names nothing there.
    explicit StagingInstallPlatform(std::string root, std::string user = "user", int codePage = 1252,
                                    TextToUtf8 toUtf8 = nullptr);

    // False when ROOT could not be prepared or registry.reg is not a registry
    // file (then every registry operation fails and the file is left alone).
    bool Ready() const { return ready_; }
    const std::string& Problem() const { return problem_; }

    // The host path of a Windows path, matching existing names without regard to
    // case; false for a path that cannot exist on the staged machine.
    bool HostPath(const std::string& windowsPath, std::string& hostPath) const;
    std::string RegistryFilePath() const;
    const RegistryFile& Registry() const { return registry_; }

    // Writes a whole file as the worker does: BeginFile, one WriteFilePiece,
    // CommitFile, and AbandonFile when one of them fails. For preparing a machine.
    bool WriteFile(const std::string& path, const uint8_t* data, size_t size, std::string& why);
    // Closes the files still open (their partial files stay, as after a crash).
    ~StagingInstallPlatform() override;

    // Fault injection: operation number n fails (from then on when persistent);
    // n = 0 switches it off. Operations() counts the calls so far.
    void FailOperation(int n, bool persistent);
    int Operations() const { return operations_; }

    // The free space FreeSpace reports; unknown (the default) when none is set.
    void SetFreeSpace(uint64_t bytes) {
        freeSpace_ = bytes;
        freeSpaceKnown_ = true;
    }

    bool CreateFolder(const std::string& path) override;
    bool FreeSpace(const std::string& folder, uint64_t& bytes) override;
    bool GetSpecialFolder(SpecialFolder folder, std::string& path) override;
    bool GetWindowsFolder(std::string& path) override;
    bool GetSystemFolder(std::string& path) override;
    FileHandle BeginFile(const std::string& target, std::string& why) override;
    bool WriteFilePiece(FileHandle file, const uint8_t* data, size_t size, std::string& why) override;
    bool CommitFile(FileHandle file, std::string& why) override;
    bool AbandonFile(FileHandle file) override;
    bool SetNormalAttributes(const std::string& path) override;
    bool FileExists(const std::string& path) override;
    bool RenameFile(const std::string& from, const std::string& to) override;
    bool RemoveFile(const std::string& path) override;
    bool RemoveFolder(const std::string& path) override;
    bool InitShell() override;
    int32_t SaveShortcut(const ShortcutLink& link, const std::string& linkPath) override;
    RegistryHandle OpenKey(const std::string& subKey) override;
    bool KeyExists(const std::string& subKey) override;
    bool DeleteKey(const std::string& subKey) override;
    bool GetValue(RegistryHandle key, const std::string& name, RegistryValue& value) override;
    bool SetValue(RegistryHandle key, const std::string& name, const RegistryValue& value) override;
    bool SetString(RegistryHandle key, const std::string& name, const std::string& value) override;
    bool DeleteValue(RegistryHandle key, const std::string& name) override;
    bool CloseKey(RegistryHandle key) override;
    bool FlushRegistry() override;
    size_t WideLength(const std::string& text) override;
    int CodePage() override { return codePage_; }

private:
    // The names of one host folder by their folded form, and the folder's stamp
    // when they were listed.
    struct FolderNames {
        int64_t stamp = 0;
        std::unordered_map<std::string, std::string> byFolded;
        std::unordered_set<std::string> exact;
    };
    // The existing name in folder that matches name (an exact match first), or name.
    std::string MatchName(const std::string& folder, const std::string& name) const;
    // Keeps the listing of the host path's folder up to date after the platform
    // created or removed it.
    void Noted(const std::string& hostPath) const;

    // A file being written: its stream (none once closed), its target and the
    // host path of its partial file.
    struct OpenFile {
        std::FILE* file;
        std::string target;
        std::string partialHost;
    };

    // The full path of a key below HKEY_LOCAL_MACHINE (empty for that key
    // itself) as the registry reads subKey; false for one it refuses.
    bool KeyPath(const std::string& subKey, std::string& path) const;
    // A text as the host keeps it: in UTF-8 when it is converted; false when
    // it cannot be.
    bool HostText(const std::string& text, std::string& host) const;
    // Counts one operation; true when it is to fail.
    bool Fault();
    // Returns the Windows path of a standard folder after making sure it exists.
    bool StandardFolder(const std::string& windowsPath, std::string& path);

    std::string root_;
    std::string user_;
    int codePage_;      // of the texts
    TextToUtf8 toUtf8_;
    int hostCodePage_;  // of the host's names and registry: 65001 when UTF-8
    mutable std::unordered_map<std::string, FolderNames> folders_;
    bool ready_ = true;
    std::string problem_;
    RegistryFile registry_;
    std::map<RegistryHandle, int> openKeys_;  // handle -> key index, -1 for the root key
    RegistryHandle nextHandle_ = 1;  // registry keys and files alike
    std::map<FileHandle, OpenFile> openFiles_;
    uint64_t freeSpace_ = 0;
    bool freeSpaceKnown_ = false;
    int operations_ = 0;
    int failAt_ = 0;
    bool failPersistent_ = false;
};
