// The installation platform of a real Windows machine: the Win32 file calls, the
// shell's special folders and link object, and the registry below
// HKEY_LOCAL_MACHINE.
#pragma once
#include "platform/install_platform.h"

// Each bool method reports failure as false; file and registry handles are addresses cast to
// integers, and 0 means none.
class Win32InstallPlatform : public InstallPlatform {
public:
    bool CreateFolder(const std::string& path) override;
    bool GetSpecialFolder(SpecialFolder folder, std::string& path) override;
    bool GetWindowsFolder(std::string& path) override;
    bool GetSystemFolder(std::string& path) override;
    bool FreeSpace(const std::string& folder, uint64_t& bytes) override;
    // Returns 0 with a reason in why; otherwise the handle stays open until CommitFile or
    // AbandonFile.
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
    // Returns an HRESULT rather than a bool so that callers can report the shell's own error code.
    int32_t SaveShortcut(const ShortcutLink& link, const std::string& linkPath) override;
    // Creates the key when it is missing; the handle must be given back through CloseKey.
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
    int CodePage() override;
};
