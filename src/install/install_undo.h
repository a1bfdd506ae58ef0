// What one installation run changed on the machine, in order, so that the run
// can be taken back whole: when the user stops it, or chooses to after a file
// could not be written (a full disk, a file in use).
//
//   folders   each folder the run created
//   files     each file and shortcut written; an earlier file at its place is
//             moved aside first, to its path + kKeptSuffix, and kept there
//             until the run stands (Settle) or is undone (Undo: moved back)
//   keys      each registry key the run created, every missing level of it
//   values    each value written, with the value it replaced (or none)
//
// Undo takes the changes back newest first: values restored or removed, new
// files and shortcuts removed and the earlier ones moved back, created keys and
// folders removed (only when they are empty: what someone else put there stays).
// Whatever could not be taken back is reported, never skipped in silence.
//
// A key, file or value the platform cannot tell about counts as one that was
// there before: the run then never removes what it did not create.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "platform/install_platform.h"
#include "setup/install_job.h"

// Why an earlier file is left beside its place, under the kept name.
extern const char kKeptHere[];

class InstallUndo {
public:
    explicit InstallUndo(InstallPlatform& platform) : platform_(platform) {}

    // A folder the run created.
    void FolderCreated(const std::string& path);

    // Before a file or shortcut is written to path: an earlier file there is
    // moved aside. False when one is there and could not be moved.
    bool SetAside(const std::string& path);
    // After the write to path: when it failed, the earlier file goes back to
    // its place (false when it could not: it stays beside, under the kept
    // name); when it succeeded, the new file is the run's.
    bool Written(const std::string& path, bool succeeded);

    // Before the key subKey (below HKEY_LOCAL_MACHINE) is created or opened:
    // notes the levels of it that are missing, which the run creates.
    void BeforeOpenKey(const std::string& subKey);
    // Before a value is written into key (open, at subKey): notes the value it
    // replaces.
    void BeforeWrite(RegistryHandle key, const std::string& subKey, const std::string& name);

    // Takes back the latest write of the value name of key (open, at subKey):
    // the value it replaced is restored in its place, or the value removed
    // when there was none. False when no such write is noted.
    bool TakeBack(RegistryHandle key, const std::string& subKey, const std::string& name);

    // Takes every change back, newest first, and forgets them; what could not
    // be taken back is added to warnings.
    void Undo(std::vector<InstallIssue>& warnings);
    // The run stands: the earlier files kept aside are removed. Those that
    // could not be are added to warnings (the uninstaller removes them later).
    void Settle(std::vector<InstallIssue>& warnings);

private:
    struct Change {
        enum Kind { Folder, File, Key, Value };
        Change(Kind k, std::string p, std::string n = {}) : kind(k), path(std::move(p)), name(std::move(n)) {}
        Kind kind;
        std::string path;  // folder, file, or key below HKEY_LOCAL_MACHINE
        std::string name;  // value name
        bool kept = false;     // File: an earlier file is kept aside
        bool written = false;  // File: the new file is in place
        bool had = false;      // Value: there was one before
        RegistryValue previous;
    };

    InstallPlatform& platform_;
    std::vector<Change> changes_;
};
