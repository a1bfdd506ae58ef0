/*
 * Keeps a log of the run's changes in the order they were made, which the installer fills by
 * calling FolderCreated, SetAside then Written, BeforeOpenKey and BeforeWrite around each change.
 * Undo walks the log backwards and takes each change back, while Settle only deletes the kept
 * earlier files, and both clear it. Written and TakeBack search from the newest entry, so repeated
 * changes to one path or value pair with their latest record.
 */
#include "install/install_undo.h"

const char kKeptHere[] = "the earlier file could not be put back and is kept here";

namespace {

// Whatever could not be undone is named in the subject; the message says which way.
const char kNotRemoved[] = "could not be removed";

}  // namespace

namespace {

// The kept name is path plus kKeptSuffix; Written, Undo and Settle all reach the set-aside file
// through it.
std::string Kept(const std::string& path) { return path + kKeptSuffix; }

}  // namespace

void InstallUndo::FolderCreated(const std::string& path) {
    changes_.push_back(Change(Change::Folder, path));
}

bool InstallUndo::SetAside(const std::string& path) {
    Change change(Change::File, path);
    // With no earlier file the change is noted with kept false, so Undo only removes the new file
    // and moves nothing back.
    if (platform_.FileExists(path)) {
        if (!platform_.RenameFile(path, Kept(path)))
            return false;
        change.kept = true;
    }
    changes_.push_back(std::move(change));
    return true;
}

bool InstallUndo::Written(const std::string& path, bool succeeded) {
    // Newest first, skipping entries already written, so a second write to one path matches its
    // own SetAside.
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
        // With the entry gone, Undo and Settle have nothing left to do for this path.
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
    // For "A\B\C" with only A present, A\B and A\B\C are noted, parent before child, so Undo,
    // walking backwards, deletes the child first; once one level is missing, KeyExists is not
    // asked again.
    for (size_t end = 0; end <= subKey.size(); end++) {
        if (end < subKey.size() && subKey[end] != '\\')
            continue;
        if (end == 0 || subKey[end - 1] == '\\')
            continue;  // doubled or leading backslashes name no level
        const std::string level = subKey.substr(0, end);
        missing = missing || !platform_.KeyExists(level);
        if (missing) {
            changes_.push_back(Change(Change::Key, level));
        }
    }
}

void InstallUndo::BeforeWrite(RegistryHandle key, const std::string& subKey, const std::string& name) {
    // With no open key there is no previous value to read, so nothing is noted.
    if (key == 0)
        return;
    Change change(Change::Value, subKey, name);
    // The value of had tells Undo and TakeBack whether to restore the previous value or delete the
    // value.
    change.had = platform_.GetValue(key, name, change.previous);
    changes_.push_back(std::move(change));
}

bool InstallUndo::TakeBack(RegistryHandle key, const std::string& subKey, const std::string& name) {
    // Only the newest matching write is reverted and dropped; earlier writes of the same value
    // stay for Undo.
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

void InstallUndo::Undo(std::vector<InstallIssue>& left) {
    for (size_t i = changes_.size(); i-- > 0;) {
        const Change& change = changes_[i];
        // What could not be taken back, if anything, and where.
        const char* failed = nullptr;
        InstallIssue::Area area = InstallIssue::ProductKey;
        std::string subject = change.path;
        switch (change.kind) {
        case Change::Value: {
            const RegistryHandle key = platform_.OpenKey(change.path);
            RegistryValue still;
            // A removal counts as failed only when the delete fails and the value can still be
            // read, so a value already gone is no issue.
            if (key == 0 || (change.had ? !platform_.SetValue(key, change.name, change.previous)
                                        : !platform_.DeleteValue(key, change.name) &&
                                              platform_.GetValue(key, change.name, still)))
                failed = change.had ? "could not be restored" : kNotRemoved;
            platform_.CloseKey(key);
            subject += ": " + (change.name.empty() ? std::string("(default)") : change.name);
            break;
        }
        case Change::Key:
            if (platform_.KeyExists(change.path) && !platform_.DeleteKey(change.path))
                failed = kNotRemoved;
            break;
        case Change::File:
            area = InstallIssue::File;
            // A written file is removed first, and the kept earlier file is moved back only when
            // that succeeded or nothing was written.
            if (change.written && !platform_.RemoveFile(change.path)) {
                failed = kNotRemoved;
            } else if (change.kept && !platform_.RenameFile(Kept(change.path), change.path)) {
                failed = kKeptHere;
                subject = Kept(change.path);
            }
            break;
        case Change::Folder:
            area = InstallIssue::Folder;
            if (!platform_.RemoveFolder(change.path))
                failed = kNotRemoved;
            break;
        }
        if (failed != nullptr)
            left.push_back({area, subject, failed});
    }
    // The log is cleared even when some changes failed; those survive only as issues in left.
    changes_.clear();
}

void InstallUndo::Settle(std::vector<InstallIssue>& left) {
    // Only files both set aside and replaced have a kept copy to delete; a kept file with no
    // written replacement stays where it is.
    for (const Change& change : changes_)
        if (change.kind == Change::File && change.kept && change.written && !platform_.RemoveFile(Kept(change.path)))
            left.push_back({InstallIssue::File, Kept(change.path), kNotRemoved});
    changes_.clear();
}
