/*
 * Writes an installation's registry values and keeps the result's account of them.
 * RegistryRecorder tells the undo log about each key and value before touching it, records every
 * write attempt, and turns a key that cannot be opened or a value that cannot be set into a
 * warning. RegisterFileType writes a file type's class, open command, icon and extension keys, and
 * lists each key it creates under the product key as the next "<k>.regkey".
 */
#include "install/registry_entries.h"

#include <cstdio>

#include "foundation/decimal.h"
#include "install/install_worker.h"

const char kUninstallKeyPrefix[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const char kClassesKeyPrefix[] = "SOFTWARE\\Classes\\";

RegistryHandle OpenRegistryKey(InstallPlatform& platform, const std::string& subKey) {
    return platform.OpenKey(subKey);
}

bool SetRegistryString(InstallPlatform& platform, RegistryHandle key, const std::string& name,
                       const std::string& text) {
    // A zero handle means the key was not opened, so the write counts as failed without calling
    // the platform.
    return key != 0 && platform.SetString(key, name, text);
}

RegistryHandle RegistryRecorder::Open(const std::string& key, InstallIssue::Area area) {
    if (undo_ != nullptr)
        undo_->BeforeOpenKey(key);
    RegistryHandle handle = OpenRegistryKey(platform_, key);
    if (handle == 0)
        result_.warnings.push_back({area, key, "the registry key cannot be created or opened"});
    return handle;
}

void RegistryRecorder::Close(RegistryHandle handle) {
    if (handle != 0)
        platform_.CloseKey(handle);
}

bool RegistryRecorder::Write(RegistryHandle handle, const std::string& key, const std::string& name,
                             const std::string& value, InstallIssue::Area area) {
    if (undo_ != nullptr)
        undo_->BeforeWrite(handle, key, name);
    bool written = SetRegistryString(platform_, handle, name, value);
    result_.registry.push_back({key, name, value, written});
    if (!written)
        result_.warnings.push_back({area, key + ": " + (name.empty() ? std::string("(default)") : name),
                                    "the value could not be written"});
    return written;
}

void RegistryRecorder::Unwrite(RegistryHandle handle, const std::string& key, const std::string& name) {
    // The value it replaced, if any, comes back in its place.
    if (handle != 0 && (undo_ == nullptr || !undo_->TakeBack(handle, key, name)))
        platform_.DeleteValue(handle, name);
    // Searches from the end, so only the latest record with that key and name is dropped.
    for (size_t i = result_.registry.size(); i-- > 0;) {
        if (result_.registry[i].key == key && result_.registry[i].name == name) {
            result_.registry.erase(result_.registry.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
}

// A key that fails to open yields two warnings: one from Open and one from the failed write.
bool RegistryRecorder::WriteOnce(const std::string& key, const std::string& name, const std::string& value,
                                 InstallIssue::Area area) {
    RegistryHandle handle = Open(key, area);
    bool written = Write(handle, key, name, value, area);
    Close(handle);
    return written;
}

namespace {

std::string Numbered(int32_t number, const char* suffix) {
    char name[32];
    std::snprintf(name, sizeof name, "%d%s", static_cast<int>(number), suffix);
    return name;
}

}  // namespace

void RegisterFileType(RegistryRecorder& registry, const FileTypeRecord& type, const std::string& registryKey,
                      const std::string& mainPath, const std::vector<FileRecord>& files, int32_t& k,
                      InstallResult& result) {
    if (IsBlankKeyName(type.name)) {
        // Its class key would be SOFTWARE\Classes itself.
        result.warnings.push_back({InstallIssue::FileType, type.description,
                                   "the file type has no name and is not registered"});
        return;
    }
    const std::string classKey = kClassesKeyPrefix + type.name;
    // A negative openCommandFile leaves the command as given; otherwise the quoted main executable
    // path and a space come before it.
    const std::string prefix = type.openCommandFile < 0 ? std::string() : QuotedCommandPath(mainPath) + " ";

    // The class key takes the current number and k moves on; with k at 3 it is listed as
    // "3.regkey" and k becomes 4.
    registry.WriteOnce(registryKey, Numbered(k++, ".regkey"), classKey, InstallIssue::FileType);
    registry.WriteOnce(classKey + "\\shell\\open\\command", "", prefix + type.openCommand, InstallIssue::FileType);

    const int32_t iconFile = IconFileNumber(type.icon);
    // 0 gives no DefaultIcon; other numbers count files from 1, so 2 names files[1].
    if (iconFile != 0) {
        if (iconFile > static_cast<int32_t>(files.size())) {
            result.warnings.push_back({InstallIssue::FileType, classKey + "\\DefaultIcon",
                                       "icon file number " + Decimal(iconFile) +
                                           " is past the file list; the type gets no icon"});
        } else {
            const size_t file = static_cast<size_t>(iconFile - 1);
            char index[16];
            // The icon value is the file's target folder and name followed by ",<index>".
            std::snprintf(index, sizeof index, ",%d", static_cast<int>(IconIndex(type.icon)));
            registry.WriteOnce(classKey + "\\DefaultIcon", "", result.targetFolders[file] + files[file].createName + index,
                               InstallIssue::FileType);
        }
    }

    registry.WriteOnce(classKey, "", type.description, InstallIssue::FileType);

    for (const std::string& extension : SplitExtensions(type.extensions)) {
        const std::string extensionKey = kClassesKeyPrefix + extension;
        registry.WriteOnce(extensionKey, "", type.name, InstallIssue::FileType);
        registry.WriteOnce(registryKey, Numbered(k++, ".regkey"), extensionKey, InstallIssue::FileType);
    }
}
