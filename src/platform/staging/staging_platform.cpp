/*
 * Carries out the install platform's file, shortcut and registry calls against a host folder that
 * stands for a Windows machine: each drive letter maps to a drive_<letter> folder under the root,
 * and the registry is registry.reg beside them. HostPath turns Windows paths into host paths. It
 * converts texts to UTF-8 when a converter is kept, resolves "." and "..", and matches each name
 * to an existing host name without regard to case, through a per-folder listing cache that Noted
 * keeps current after each change. Installed files are written under a partial name and moved into
 * place on commit; shortcuts and the registry file are written to a ".saving" name and then
 * replace their target. Registry handles map to key indices of the in-memory RegistryFile, which
 * reaches the disk only in FlushRegistry. Most calls first count themselves in Fault, so a test
 * can make the n-th call fail, or every call from it on.
 */
#include "platform/staging/staging_platform.h"

#include "platform/device_names.h"

#include <cstring>
#include <vector>

#include "platform/staging/host_files.h"
#include "platform/staging/name_case.h"
#include "platform/staging/shell_link_file.h"

namespace {

using host_files::Kind;

// Lowers ASCII letters only, so "D:" maps to the folder drive_d whatever the case of the letter.
char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Characters Windows does not allow in a file or folder name.
bool ValidName(const std::string& name) {
    for (char c : name) {
        auto byte = static_cast<unsigned char>(c);
        // Rejects control bytes and the characters <>:"|?*; separators never reach here because
        // HostPath splits on them first.
        if (byte < 0x20 || std::strchr("<>:\"|?*", c) != nullptr)
            return false;
    }
    return true;
}

std::string JoinHost(const std::string& folder, const std::string& name) {
    return folder + host_files::kSeparator + name;
}

// Whether a key or value name can stand in a REGEDIT4 line: a line break would
// end the line and let the rest of the name pass for further keys or values, and
// a NUL would end the name where the registry's own calls read it.
bool FitsRegistryLine(const std::string& name) {
    // The explicit length 3 keeps the NUL in the set; a plain literal would end at the NUL and
    // search only for \r and \n.
    return name.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// A volume serial number for the staged drive C, fixed so that links are reproducible.
constexpr uint32_t kVolumeSerial = 0x56454C41;

// FILETIME of a time in seconds since 1970.
uint64_t FileTimeOf(int64_t seconds) {
    // Shifts a 1970-based count of seconds to the FILETIME epoch and scales it to 100 ns units.
    // Seconds 0 give 11644473600 * 10000000 = 116444736000000000.
    return static_cast<uint64_t>(seconds + 11644473600LL) * 10000000ULL;
}

}  // namespace

// With a converter kept, host texts are UTF-8, so the host code page and the registry's form are
// 65001. Without one (or for a 65001 machine), texts stay in the machine's code page as given.
StagingInstallPlatform::StagingInstallPlatform(std::string root, std::string user, int codePage, TextToUtf8 toUtf8)
    : root_(std::move(root)),
      user_(std::move(user)),
      codePage_(codePage),
      toUtf8_(codePage == 65001 ? nullptr : std::move(toUtf8)),
      hostCodePage_(toUtf8_ ? 65001 : codePage),
      registry_(hostCodePage_) {
    // Trailing separators are trimmed so that JoinHost never doubles one; a lone "/" is kept.
    while (root_.size() > 1 && IsSeparator(root_.back()))
        root_.pop_back();
    // ready_ false makes the registry calls that check it fail, and keeps FlushRegistry from
    // writing.
    if (!host_files::MakeFolders(JoinHost(root_, "drive_c"))) {
        ready_ = false;
        problem_ = "cannot create the staging folder " + JoinHost(root_, "drive_c");
        return;
    }
    std::string text;
    // A missing file leaves an empty registry that the first flush creates.
    if (host_files::KindOf(RegistryFilePath()) != Kind::Missing) {
        bool read = host_files::ReadAll(RegistryFilePath(), text);
        // A REGEDIT4 file of the code page's bytes, from a staging run that kept
        // them so, is read in UTF-8 and written back in the Unicode form.
        if (read && toUtf8_ && text.compare(0, 2, "\xFF\xFE") != 0) {
            std::string utf8;
            read = toUtf8_(text, utf8);
            text = utf8;
        }
        // On failure ready_ is false, so the file that could not be read is never overwritten by
        // FlushRegistry.
        if (!read || !registry_.Parse(text)) {
            ready_ = false;
            problem_ = RegistryFilePath() + " is not a registry file (REGEDIT4 or the Unicode form) of this machine's "
                       "texts; the registry is left alone";
        }
    }
}

bool StagingInstallPlatform::HostText(const std::string& text, std::string& host) const {
    if (!toUtf8_) {
        host = text;
        return true;
    }
    return toUtf8_(text, host);
}

std::string StagingInstallPlatform::RegistryFilePath() const { return JoinHost(root_, "registry.reg"); }

void StagingInstallPlatform::FailOperation(int n, bool persistent) {
    // n counts Fault calls from construction, starting at 1. With n=3, only the third call fails;
    // with persistent, the third and every later one fail. n of 0 or less turns failures off.
    failAt_ = n;
    failPersistent_ = persistent;
}

bool StagingInstallPlatform::Fault() {
    // The counter advances even when no failure is set, so the numbering always covers every
    // counted call.
    operations_++;
    if (failAt_ <= 0)
        return false;
    return operations_ == failAt_ || (failPersistent_ && operations_ > failAt_);
}

bool StagingInstallPlatform::HostPath(const std::string& windowsPath, std::string& hostPath) const {
    std::string rest;
    // A NUL would cut the name short in host calls, so such paths are refused.
    if (windowsPath.find('\0') != std::string::npos || !HostText(windowsPath, rest))
        return false;
    char drive = 'c';
    if (rest.size() >= 2 && IsLetter(rest[0]) && rest[1] == ':') {
        drive = LowerAscii(rest[0]);
        rest = rest.substr(2);
    } else if (rest.size() >= 2 && IsSeparator(rest[0]) && IsSeparator(rest[1])) {
        return false;  // network and device paths are not part of the staged machine
    }
    // Names, with "." and ".." resolved; a relative path starts at the drive's root.
    std::vector<std::string> names;
    size_t start = 0;
    // Using <= lets the last name be handled even when the path ends without a separator.
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !IsSeparator(rest[end]))
            end++;
        std::string name = rest.substr(start, end - start);
        start = end + 1;
        if (name == ".")
            continue;
        if (name == "..") {
            // ".." at the root stays at the root, as on Windows.
            if (!names.empty())
                names.pop_back();
            continue;
        }
        // Trailing dots and spaces are dropped as Windows drops them: "C:\a\..\b. " resolves to
        // the single name "b". Names left empty, as from doubled separators, are skipped.
        while (!name.empty() && (name.back() == '.' || name.back() == ' '))
            name.pop_back();
        if (name.empty())
            continue;
        // Device names are refused because they would name a device rather than a file.
        if (!ValidName(name) || IsWindowsDeviceName(name, hostCodePage_))
            return false;
        names.push_back(name);
    }
    std::string host = JoinHost(root_, std::string("drive_") + drive);
    // Only drive_c is made by the constructor, so other drive letters map only when their folder
    // exists.
    if (host_files::KindOf(host) != Kind::Folder)
        return false;
    // Each level takes the spelling of an existing host entry, so "C:\WINDOWS" reaches a host
    // folder named "windows".
    for (const std::string& name : names)
        host = JoinHost(host, MatchName(host, name));
    hostPath = host;
    return true;
}

std::string StagingInstallPlatform::MatchName(const std::string& folder, const std::string& name) const {
    const int64_t stamp = host_files::FolderStamp(folder);
    // A negative stamp drops the cached listing, and the name is used as given.
    if (stamp < 0) {
        folders_.erase(folder);
        return name;
    }
    auto cached = folders_.find(folder);
    // The folder is listed again when it was never listed or its stamp has changed since.
    if (cached == folders_.end() || cached->second.stamp != stamp) {
        std::vector<std::string> names;
        if (!host_files::ListNames(folder, names))
            return name;
        FolderNames listing;
        listing.stamp = stamp;
        for (const std::string& existing : names) {
            // emplace keeps the first listed spelling for each folded name, and exact still holds
            // all of them.
            listing.byFolded.emplace(name_case::Folded(existing, hostCodePage_), existing);
            listing.exact.insert(existing);
        }
        cached = folders_.insert_or_assign(folder, std::move(listing)).first;
    }
    // A host folder may hold two names that Windows takes for one: the exact one wins.
    if (cached->second.exact.count(name) != 0)
        return name;
    auto found = cached->second.byFolded.find(name_case::Folded(name, hostCodePage_));
    // A folder holding "Readme.TXT" answers "readme.txt" with "Readme.TXT"; a name with no match
    // stays as given.
    return found != cached->second.byFolded.end() ? found->second : name;
}

// Updates a cached listing after this platform changed the entry at hostPath, instead of listing
// the folder again; folders that are not cached are left alone.
void StagingInstallPlatform::Noted(const std::string& hostPath) const {
    const size_t cut = hostPath.rfind(host_files::kSeparator);
    if (cut == std::string::npos)
        return;
    const std::string folder = hostPath.substr(0, cut), name = hostPath.substr(cut + 1);
    auto cached = folders_.find(folder);
    if (cached == folders_.end())
        return;
    const std::string folded = name_case::Folded(name, hostCodePage_);
    if (host_files::KindOf(hostPath) != Kind::Missing) {
        cached->second.byFolded.emplace(folded, name);
        cached->second.exact.insert(name);
    } else {
        cached->second.exact.erase(name);
        auto found = cached->second.byFolded.find(folded);
        if (found != cached->second.byFolded.end() && found->second == name) {
            cached->second.byFolded.erase(found);
            // Another spelling of the name may remain (a host folder made
            // outside may hold two): then the folder is listed again.
            if (cached->second.exact.size() != cached->second.byFolded.size()) {
                folders_.erase(cached);
                return;
            }
        }
    }
    // The stamp is refreshed so that this platform's own change does not count as an outside
    // change on the next look-up.
    cached->second.stamp = host_files::FolderStamp(folder);
}

bool StagingInstallPlatform::CreateFolder(const std::string& path) {
    if (Fault())
        return false;
    std::string host;
    if (!HostPath(path, host))
        return false;
    // The drive's own folder counts as existing.
    if (host_files::KindOf(host) != Kind::Missing || !host_files::MakeFolder(host))
        return false;
    Noted(host);
    return true;
}

bool StagingInstallPlatform::StandardFolder(const std::string& windowsPath, std::string& path) {
    std::string host;
    if (!HostPath(windowsPath, host) || !host_files::MakeFolders(host))
        return false;
    // MakeFolders may have created any level of the path, so every cached listing is dropped.
    folders_.clear();  // folders along the path may be new
    path = windowsPath;
    return true;
}

bool StagingInstallPlatform::GetSpecialFolder(SpecialFolder folder, std::string& path) {
    if (Fault())
        return false;
    // Every special folder lies under the staged user's profile on drive C and is created on first
    // request.
    const std::string profile = "C:\\users\\" + user_;
    const std::string programs = profile + "\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs";
    switch (folder) {
    case SpecialFolder::Programs:
        return StandardFolder(programs, path);
    case SpecialFolder::Startup:
        return StandardFolder(programs + "\\Startup", path);
    case SpecialFolder::Desktop:
        return StandardFolder(profile + "\\Desktop", path);
    }
    // Reached only for a value outside the handled cases.
    return false;
}

bool StagingInstallPlatform::GetWindowsFolder(std::string& path) {
    return !Fault() && StandardFolder("C:\\windows", path);
}

bool StagingInstallPlatform::FreeSpace(const std::string&, uint64_t& bytes) {
    // No Fault count here: the result is whatever the test configured.
    bytes = freeSpace_;
    return freeSpaceKnown_;
}

bool StagingInstallPlatform::GetSystemFolder(std::string& path) {
    return !Fault() && StandardFolder("C:\\windows\\system32", path);
}

StagingInstallPlatform::~StagingInstallPlatform() {
    // Files still open are closed, and their partial files stay on the host.
    for (auto& [handle, open] : openFiles_)
        if (open.file != nullptr)
            std::fclose(open.file);
}

FileHandle StagingInstallPlatform::BeginFile(const std::string& target, std::string& why) {
    // Fault is counted first, but a bad path or a folder in the way is reported before the
    // injected failure.
    const bool fault = Fault();
    std::string host, partialHost;
    if (!HostPath(target, host) || !HostPath(target + kPartialSuffix, partialHost)) {
        why = "not a valid path";
        return 0;
    }
    if (host_files::KindOf(host) == Kind::Folder) {
        why = "a folder of that name exists";
        return 0;
    }
    if (fault) {
        why = "cannot open for writing: access denied";
        return 0;
    }
    std::FILE* file = host_files::OpenForWriting(partialHost, why);
    if (file == nullptr)
        return 0;
    // A new partial file is added to its folder's cached listing.
    Noted(partialHost);
    // File and registry handles share one counter, and 0 stays the failure value.
    FileHandle handle = nextHandle_++;
    openFiles_[handle] = {file, target, partialHost};
    return handle;
}

bool StagingInstallPlatform::WriteFilePiece(FileHandle handle, const uint8_t* data, size_t size, std::string& why) {
    const bool fault = Fault();
    auto found = openFiles_.find(handle);
    if (found == openFiles_.end() || found->second.file == nullptr) {
        why = "the file is not open";
        return false;
    }
    // A full disk: half of the piece arrives, then the write fails.
    return host_files::WritePiece(found->second.file, data, size, why, fault ? size / 2 : static_cast<size_t>(-1));
}

bool StagingInstallPlatform::CommitFile(FileHandle handle, std::string& why) {
    const bool fault = Fault();
    auto found = openFiles_.find(handle);
    if (found == openFiles_.end()) {
        why = "the file is not open";
        return false;
    }
    OpenFile& open = found->second;
    if (open.file != nullptr) {
        std::FILE* file = open.file;
        // Cleared before closing so that a failed close is never closed again by AbandonFile or
        // the destructor. The entry stays so AbandonFile can still remove the partial file.
        open.file = nullptr;
        if (!host_files::CloseWritten(file, why))
            return false;
    }
    if (fault) {
        why = "cannot be moved into place: the file is in use";
        return false;
    }
    std::string toHost;
    // The target is mapped again because the folders' listings may have changed since BeginFile.
    if (!HostPath(open.target, toHost)) {
        why = "not a valid path";
        return false;
    }
    if (host_files::KindOf(toHost) == Kind::Folder) {
        why = "a folder of that name exists";
        return false;
    }
    if (!host_files::Replace(open.partialHost, toHost)) {
        why = "cannot be moved into place";
        return false;
    }
    // Both names changed: the partial one is gone and the target now exists.
    Noted(open.partialHost);
    Noted(toHost);
    openFiles_.erase(found);
    return true;
}

bool StagingInstallPlatform::AbandonFile(FileHandle handle) {
    const bool fault = Fault();
    auto found = openFiles_.find(handle);
    if (found == openFiles_.end())
        return false;
    // Copied before the entry is erased so that its fields stay usable below.
    OpenFile open = found->second;
    openFiles_.erase(found);
    if (open.file != nullptr)
        std::fclose(open.file);
    // Under a fault the handle is already gone and the partial file is left on the host.
    if (fault)
        return false;
    // A partial file that is already missing counts as abandoned.
    if (host_files::KindOf(open.partialHost) == Kind::Missing)
        return true;
    if (!host_files::RemoveFile(open.partialHost))
        return false;
    Noted(open.partialHost);
    return true;
}

bool StagingInstallPlatform::WriteFile(const std::string& path, const uint8_t* data, size_t size, std::string& why) {
    FileHandle file = BeginFile(path, why);
    if (file == 0)
        return false;
    // Any failure after BeginFile abandons the handle so that no partial file stays open; a failed
    // BeginFile has nothing to abandon.
    if (!WriteFilePiece(file, data, size, why) || !CommitFile(file, why)) {
        AbandonFile(file);
        return false;
    }
    return true;
}

bool StagingInstallPlatform::SetNormalAttributes(const std::string& path) {
    if (Fault())
        return false;
    std::string host;
    // No attributes are staged, so this only checks that the path names a file.
    return HostPath(path, host) && host_files::KindOf(host) == Kind::File;
}

bool StagingInstallPlatform::FileExists(const std::string& path) {
    // An injected fault reports the file as present rather than absent.
    if (Fault())
        return true;  // cannot tell
    std::string host;
    return HostPath(path, host) && host_files::KindOf(host) == Kind::File;
}

bool StagingInstallPlatform::RenameFile(const std::string& from, const std::string& to) {
    if (Fault())
        return false;
    std::string fromHost, toHost;
    // An existing file at the target is replaced; a folder there, or a source that is not a file,
    // fails.
    if (!HostPath(from, fromHost) || !HostPath(to, toHost) || host_files::KindOf(fromHost) != Kind::File ||
        host_files::KindOf(toHost) == Kind::Folder || !host_files::Replace(fromHost, toHost))
        return false;
    Noted(fromHost);
    Noted(toHost);
    return true;
}

bool StagingInstallPlatform::RemoveFile(const std::string& path) {
    if (Fault())
        return false;
    std::string host;
    if (!HostPath(path, host))
        return false;
    const Kind kind = host_files::KindOf(host);
    // A file that is already missing counts as removed.
    if (kind == Kind::Missing)
        return true;
    if (kind == Kind::Folder || !host_files::RemoveFile(host))
        return false;
    Noted(host);
    return true;
}

bool StagingInstallPlatform::RemoveFolder(const std::string& path) {
    if (Fault())
        return false;
    std::string host;
    if (!HostPath(path, host) || host_files::KindOf(host) != Kind::Folder || !host_files::RemoveFolder(host))
        return false;
    Noted(host);
    return true;
}

bool StagingInstallPlatform::InitShell() { return !Fault(); }

int32_t StagingInstallPlatform::SaveShortcut(const ShortcutLink& link, const std::string& linkPath) {
    if (Fault())
        return ShortcutFailed;
    std::string host;
    if (!HostPath(linkPath, host) || host_files::KindOf(host) == Kind::Folder)
        return ShortcutFailed;
    ShellLinkTargetInfo target;
    target.volumeSerial = kVolumeSerial;
    std::string targetHost;
    uint64_t size = 0;
    int64_t writeTime = 0;
    // Target details are filled only when the target maps and can be examined. Otherwise they stay
    // zero, which the link records as a missing target.
    if (HostPath(link.target, targetHost) && host_files::FileInfo(targetHost, size, writeTime)) {
        bool folder = host_files::KindOf(targetHost) == Kind::Folder;
        target.attributes = folder ? 0x10 : 0x80;  // FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_NORMAL
        target.size = folder ? 0 : size;
        target.writeTime = FileTimeOf(writeTime);
    }
    ShortcutLink hostLink;
    // The texts are converted to the host form first; the link is built from UTF-8 texts exactly
    // when the host code page is 65001.
    if (!HostText(link.target, hostLink.target) || !HostText(link.workingFolder, hostLink.workingFolder) ||
        !HostText(link.arguments, hostLink.arguments) || !HostText(link.description, hostLink.description))
        return ShortcutFailed;
    std::vector<uint8_t> bytes;
    if (!BuildShellLink(hostLink, target, bytes, hostCodePage_ == 65001))
        return ShortcutFailed;
    // Written beside its place and moved there when complete, so that a failed
    // save leaves no file and keeps an existing link intact.
    std::string why;
    const std::string temporary = host + ".saving";
    if (!host_files::WriteAll(temporary, bytes.data(), bytes.size(), why)) {
        host_files::RemoveFile(temporary);
        return ShortcutFailed;
    }
    if (!host_files::Replace(temporary, host)) {
        host_files::RemoveFile(temporary);
        return ShortcutFailed;
    }
    Noted(host);
    return ShortcutOk;
}

// "Software\\Maker\\\\Product\\" gives "HKEY_LOCAL_MACHINE\Software\Maker\Product", and an empty
// text gives an empty path, which stands for the root key.
bool StagingInstallPlatform::KeyPath(const std::string& text, std::string& path) const {
    // As in the registry: no leading backslash; doubled backslashes count as
    // one, so "A\\B" is A\B and a trailing "\" names the key itself; no name
    // longer than 255 characters.
    std::string subKey;
    if (!HostText(text, subKey) || (!subKey.empty() && subKey[0] == '\\') || !FitsRegistryLine(subKey))
        return false;
    path.clear();
    size_t start = 0;
    while (start <= subKey.size()) {
        size_t end = subKey.find('\\', start);
        if (end == std::string::npos)
            end = subKey.size();
        // Name length is measured in UTF-16 units of the host code page, so 255 is a limit in
        // characters, not bytes.
        if (name_case::WideLength(subKey.substr(start, end - start), hostCodePage_) > 255)
            return false;
        if (end > start)
            path += (path.empty() ? "" : "\\") + subKey.substr(start, end - start);
        start = end + 1;
    }
    if (!path.empty())
        path = std::string(RegistryFile::kRoot) + "\\" + path;
    return true;
}

RegistryHandle StagingInstallPlatform::OpenKey(const std::string& subKey) {
    if (Fault() || !ready_)
        return 0;
    std::string path;
    if (!KeyPath(subKey, path))
        return 0;
    int key = -1;
    // Opening creates the key when it is missing. The root key gets -1, which the value calls
    // refuse.
    if (!path.empty())
        key = registry_.AddKey(path);
    RegistryHandle handle = nextHandle_++;
    openKeys_[handle] = key;
    return handle;
}

bool StagingInstallPlatform::KeyExists(const std::string& subKey) {
    if (Fault() || !ready_)
        return true;  // cannot tell
    // A key that is not listed in the file exists when a key below it is.
    std::string path;
    // The root key always exists.
    return KeyPath(subKey, path) &&
           (path.empty() || registry_.FindKey(path) >= 0 || registry_.HasKeysBelow(path));
}

bool StagingInstallPlatform::DeleteKey(const std::string& subKey) {
    if (Fault() || !ready_)
        return false;
    std::string path;
    // The root key cannot be deleted.
    if (!KeyPath(subKey, path) || path.empty())
        return false;
    // RemoveKey refuses a key that still has keys below it, so a delete must go bottom-up.
    const int removed = registry_.RemoveKey(path);
    if (removed < 0)
        return false;
    // Handles keep their keys' indices: those of later keys move down by one,
    // and one still open on the deleted key no longer reaches anything.
    for (auto at = openKeys_.begin(); at != openKeys_.end();) {
        // If key 3 was removed, handles on 3 are dropped, handles on 5 now point to 4, and handles
        // on 2 are unchanged.
        if (at->second == removed) {
            at = openKeys_.erase(at);
            continue;
        }
        if (at->second > removed)
            at->second--;
        ++at;
    }
    return true;
}

bool StagingInstallPlatform::GetValue(RegistryHandle key, const std::string& name, RegistryValue& value) {
    if (Fault())
        return false;
    auto open = openKeys_.find(key);
    if (open == openKeys_.end() || open->second < 0)
        return false;
    // The staged registry keeps a value's stored text, which carries its type.
    value.type = 0;
    std::string hostName;
    // The name is converted to the host form before the look-up, since the registry holds host
    // texts.
    return HostText(name, hostName) && registry_.GetData(open->second, hostName, value.data);
}

bool StagingInstallPlatform::SetValue(RegistryHandle key, const std::string& name, const RegistryValue& value) {
    if (Fault())
        return false;
    auto open = openKeys_.find(key);
    std::string hostName;
    // The data is stored exactly as given, as the text after "=".
    if (open == openKeys_.end() || open->second < 0 || !HostText(name, hostName) || !FitsRegistryLine(hostName))
        return false;
    registry_.SetData(open->second, hostName, value.data);
    return true;
}

bool StagingInstallPlatform::SetString(RegistryHandle key, const std::string& name, const std::string& value) {
    if (Fault())
        return false;
    auto open = openKeys_.find(key);
    if (open == openKeys_.end() || open->second < 0)
        return false;  // no such handle, or the root key, which holds no values
    std::string hostName, hostValue;
    if (!HostText(name, hostName) || !HostText(value, hostValue) || !FitsRegistryLine(hostName))
        return false;
    registry_.SetString(open->second, hostName, hostValue);
    return true;
}

bool StagingInstallPlatform::DeleteValue(RegistryHandle key, const std::string& name) {
    if (Fault())
        return false;
    auto open = openKeys_.find(key);
    std::string hostName;
    return open != openKeys_.end() && open->second >= 0 && HostText(name, hostName) &&
           registry_.RemoveValue(open->second, hostName);
}

bool StagingInstallPlatform::CloseKey(RegistryHandle key) {
    if (Fault())
        return false;
    // Closing an unknown or already closed handle fails.
    return openKeys_.erase(key) == 1;
}

bool StagingInstallPlatform::FlushRegistry() {
    if (Fault() || !ready_)
        return false;
    // The whole registry is written out each time, to a ".saving" file that then replaces
    // registry.reg. On failure the temporary file is removed and the old file is left as it was.
    const std::string text = registry_.Text();
    const std::string temporary = RegistryFilePath() + ".saving";
    std::string why;
    if (!host_files::WriteAll(temporary, text.data(), text.size(), why) ||
        !host_files::Replace(temporary, RegistryFilePath())) {
        host_files::RemoveFile(temporary);
        return false;
    }
    return true;
}

size_t StagingInstallPlatform::WideLength(const std::string& text) {
    // Measured in the machine's code page, since the caller's texts are in it, unlike KeyPath,
    // which measures host texts.
    return name_case::WideLength(text, codePage_);
}
