// One installation as data: the job the installation worker (install/
// install_worker.h) takes, and the result it hands back. The setup dialog and
// `vela install` make the job and read the result; the worker writes into
// nothing else, so the way from the user's choices to the installed paths runs
// one way: script and choices, job, worker, result.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "setup/setup_script.h"

struct InstallIssue {
    // What the issue concerns.
    enum Area { Script, Folder, File, Shortcut, ProductKey, Uninstall, FileType };
    Area area;
    std::string subject;  // the path or key (with ": value" for a registry value)
    std::string message;
};

struct InstallJob {
    SetupScript script;    // the product, as its setup script describes it
    SetupChoices choices;  // folder, group and shortcuts as the user chose them
    // Called with every progress value the worker publishes (0 to 100); may be empty.
    std::function<void(int32_t)> progress;
    // Asked before each file and between the pieces of a large one; true stops
    // the installation, and everything it wrote is undone. May be empty.
    std::function<bool()> stopRequested;
    // Asked once, at the first file or shortcut that cannot be written (a full
    // disk, a file in use), with that failure: true undoes the installation,
    // false lets it go on. May be empty (it goes on).
    std::function<bool(const InstallIssue&)> offerUndo;
};

// One registry value the worker wrote, or tried to.
struct RegistryWrite {
    std::string key;    // below HKEY_LOCAL_MACHINE
    std::string name;   // empty: the key's default value
    std::string value;
    bool written;
};

struct InstallResult {
    bool refused = false;  // the script was refused; nothing was written
    bool success = false;  // nothing failed (warnings allowed)
    bool stopped = false;  // the user stopped it (then it was undone)
    // Everything it wrote was taken back (the warnings name what could not
    // be); files, shortcuts and registry then list nothing.
    bool undone = false;
    // The final forms of the chosen folder and group: full paths ending in a
    // backslash (the group below the Programs menu).
    std::string installPath;
    std::string programGroup;
    // Each file record's target folder (ending in a backslash), in script
    // order; empty for a file whose folder is unknown or that was not reached.
    std::vector<std::string> targetFolders;
    std::vector<std::string> files;      // installed files, full paths
    std::vector<std::string> shortcuts;  // shortcut files created
    std::vector<RegistryWrite> registry; // in the order written
    std::vector<InstallIssue> failures;
    std::vector<InstallIssue> warnings;
    std::vector<int32_t> progress;       // the values published, in order
};

// Why job cannot be installed at all: the errors of ScriptErrors
// (setup/setup_script.h), which `vela check` reports too. The worker refuses
// such a job before writing anything; the setup dialog asks first, so the user
// hears it at once.
std::vector<InstallIssue> ScriptRefusals(const InstallJob& job);

// A path in double quotes when it holds a space, so that a command line that
// starts with it cannot be read as a shorter program path.
std::string QuotedCommandPath(const std::string& path);
