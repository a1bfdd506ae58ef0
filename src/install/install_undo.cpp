#include "install/install_undo.h"

namespace {

std::string Kept(const std::string& path) { return path + kKeptSuffix; }

}  // namespace

void InstallUndo::FolderCreated(const std::string& path) {
    changes_.emplace_back(Change::Folder, path);
}

bool InstallUndo::SetAside(const std::string& path) {
    Change change(Change::File, path);
    if (platform_.FileExists(path)) {
        if (!platform_.RenameFile(path, Kept(path)))
            return false;
        change.kept = true;
    }
    changes_.push_back(std::move(change));
    return true;
}

bool InstallUndo::Written(const std::string& path, bool succeeded) {
    for (size_t i = changes_.size(); i-- > 0;) {
        Change& change = changes_[i];
        if (change.kind != Change::File || change.path != path || change.written)
            continue;
        if (succeeded) {
            change.written = true;
            return true;
        }
        if (change.kept && !platform_.RenameFile(Kept(path), path))
            return false;  // the change stays: Undo tries again, Settle leaves the kept file
        changes_.erase(changes_.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return true;
}

void InstallUndo::BeforeOpenKey(const std::string& subKey) {
    if (platform_.KeyExists(subKey))
        return;
    // The levels from the top down: the first missing one and all below it are new.
    bool missing = false;
    for (size_t end = 0; end <= subKey.size(); end++) {
        if (end < subKey.size() && subKey[end] != '\\')
            continue;
        if (end == 0 || subKey[end - 1] == '\\')
            continue;  // doubled or leading backslashes name no level
        const std::string level = subKey.substr(0, end);
        missing = missing || !platform_.KeyExists(level);
        if (missing) {
            changes_.emplace_back(Change::Key, level);
        }
    }
}

void InstallUndo::BeforeWrite(RegistryHandle key, const std::string& subKey, const std::string& name) {
    if (key == 0)
        return;
    Change change(Change::Value, subKey, name);
    change.had = platform_.GetValue(key, name, change.previous);
    changes_.push_back(std::move(change));
}

bool InstallUndo::TakeBack(RegistryHandle key, const std::string& subKey, const std::string& name) {
    for (size_t i = changes_.size(); i-- > 0;) {
        const Change& change = changes_[i];
        if (change.kind != Change::Value || change.path != subKey || change.name != name)
            continue;
        if (change.had)
            platform_.SetValue(key, name, change.previous);
        else
            platform_.DeleteValue(key, name);
        changes_.erase(changes_.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
    }
    return false;
}

std::vector<InstallIssue> InstallUndo::Undo() {
    std::vector<InstallIssue> left;
    for (size_t i = changes_.size(); i-- > 0;) {
        const Change& change = changes_[i];
        switch (change.kind) {
        case Change::Value: {
            const RegistryHandle key = platform_.OpenKey(change.path);
            bool undone = false;
            if (key != 0 && change.had) {
                undone = platform_.SetValue(key, change.name, change.previous);
            } else if (key != 0) {
                RegistryValue still;
                undone = platform_.DeleteValue(key, change.name) || !platform_.GetValue(key, change.name, still);
            }
            if (key != 0)
                platform_.CloseKey(key);
            if (!undone)
                left.push_back({InstallIssue::ProductKey,
                                change.path + ": " + (change.name.empty() ? std::string("(default)") : change.name),
                                change.had ? "the earlier value could not be restored"
                                           : "the value could not be removed"});
            break;
        }
        case Change::Key:
            if (platform_.KeyExists(change.path) && !platform_.DeleteKey(change.path))
                left.push_back({InstallIssue::ProductKey, change.path, "the registry key could not be removed"});
            break;
        case Change::File:
            if (change.written && !platform_.RemoveFile(change.path))
                left.push_back({InstallIssue::File, change.path, "the file could not be removed"});
            else if (change.kept && !platform_.RenameFile(Kept(change.path), change.path))
                left.push_back({InstallIssue::File, Kept(change.path),
                                "the earlier file could not be put back in its place and is kept here"});
            break;
        case Change::Folder:
            if (!platform_.RemoveFolder(change.path))
                left.push_back({InstallIssue::Folder, change.path, "the folder could not be removed"});
            break;
        }
    }
    changes_.clear();
    return left;
}

std::vector<InstallIssue> InstallUndo::Settle() {
    std::vector<InstallIssue> left;
    for (const Change& change : changes_)
        if (change.kind == Change::File && change.kept && change.written && !platform_.RemoveFile(Kept(change.path)))
            left.push_back({InstallIssue::File, Kept(change.path), "the earlier file kept aside could not be removed"});
    changes_.clear();
    return left;
}
