// The uninstaller's machine over the real Win32 calls: the registry below
// HKEY_LOCAL_MACHINE in the view that holds the installation's record, files
// and folders, CreateProcess, the shell's special folders.
#pragma once
#include "platform/uninstall_platform.h"

class Win32UninstallPlatform : public UninstallPlatform {
public:
    bool FindRecord(const std::string& key) override;
    bool ReadString(const std::string& key, const std::string& name, std::string& value) override;
    Removal RemoveValue(const std::string& key, const std::string& name) override;
    Removal RemoveEmptyKey(const std::string& key) override;
    Removal RemoveFile(const std::string& path) override;
    Removal RemoveOwnFile(const std::string& path) override;
    Removal RemoveEmptyFolder(const std::string& path) override;
    ProgramRun RunAndWait(const std::string& program, const std::string& arguments, unsigned timeoutMs) override;
    std::string LongPath(const std::string& path) override;
    MachineFolders Folders() override;

private:
    // Whether a folder along path (below its drive) is a link (a symbolic link,
    // a junction, a mount point): what lies beyond it is not the installation's.
    bool ThroughLink(const std::string& path);

    // KEY_WOW64_32KEY or KEY_WOW64_64KEY when the record is in the other view
    // than the program's own; 0 for the program's own view.
    unsigned long view_ = 0;
};
