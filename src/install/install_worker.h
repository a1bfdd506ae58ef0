// The installation worker: writes every packaged file to its target folder,
// creates the program-menu group and the shortcuts, and writes the product key,
// the uninstall registration and the file types, in a fixed order:
//
//   folders and product key  installation folder (one level), product key
//                            "Path" and "Product", the group folder below the
//                            Programs menu, "Program folder", the shell prepared
//   files, in list order     target folder (installation, Windows or system
//                            folder), folders along the path, content read and
//                            checked, file written with normal attributes,
//                            "<j>.file" when it can be uninstalled, progress
//                            i*90/(N-1), its group shortcut and "<j>.file",
//                            progress 90 + i*10/(N-1)
//   main executable          "Main executable" (when the script asks for it),
//                            desktop and start-up shortcuts with their "<j>.file"
//   uninstall registration   "0.regkey", product key closed, DisplayName and
//                            UninstallString of the product's Uninstall key
//   file types               class and extension keys, each listed as "<k>.regkey"
//   last                     the product key lists itself as the last "<k>.regkey"
//
// Unlike a worker that trusts its platform, this one keeps account: a file whose
// content is missing or damaged, or that cannot be written, is a failure (the
// worker goes on with the others, and the installation ends failed); a registry
// write that fails is a warning (files and shortcuts are installed all the same,
// and the result says what could not be recorded). A script that ScriptErrors
// (app/setup_script.h) finds wrong is refused before anything is written.
//
// Each file is written in pieces, as the source decodes it, beside its target
// (the target's name + kPartialSuffix) and moved over the target when complete,
// so that the memory an installation needs does not grow with the files' sizes.
// A write that fails half-way (a full disk, a damaged entry, a file in use)
// leaves an earlier installation's file whole, and the partial file is
// removed; so does a damaged stream whose fatal report ends the process. The registry is flushed once, after the
// last value.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/setup_script.h"
#include "foundation/byte_stream.h"
#include "platform/install_platform.h"

// Where the worker gets a file's content: the package archive in the installer
// and the packaging tool, a table in memory in tests.
class InstallSource {
public:
    virtual ~InstallSource() = default;
    // Writes the content of the entry name to output in pieces, checking its
    // length and checksum on the way. False (with why set) when there is no such
    // entry, it is damaged or cannot be read, or output refused a piece; output
    // may then have received part of the content.
    virtual bool ReadTo(const std::string& name, ByteOutput& output, std::string& why) = 0;
};

// One installation's inputs: a snapshot of the shared setup state
// (app/setup_state.h), which JobFromSetupState takes. The worker turns
// installPath and programGroup into their final forms (full paths ending in a
// backslash) and fills each file record's targetFolder.
struct InstallJob {
    std::string productName;
    std::string registryKey;
    int32_t mainExecutable = 0;
    int32_t runWithUninstall = 0;
    // What the completion needs (checked by ScriptRefusals, not used by the worker).
    int32_t readme = 0;
    int32_t advancedOptions = 0;
    std::vector<FileRecord> files;
    std::vector<FileTypeRecord> fileTypes;
    // The user's choices.
    std::string installPath;
    std::string programGroup;
    bool desktopShortcut = false;
    bool startupShortcut = false;
    // Called with every progress value the worker publishes (0 to 100); may be empty.
    std::function<void(int32_t)> progress;
};

// A job from the shared setup state: what ApplySetupScript put there from the
// script, and the user's choices (installPath, programGroup, desktopShortcut,
// startupShortcut). No progress callback.
InstallJob JobFromSetupState();

struct InstallIssue {
    // What the issue concerns.
    enum Area { Script, Folder, File, Shortcut, ProductKey, Uninstall, FileType };
    Area area;
    std::string subject;  // the path or key (with ": value" for a registry value)
    std::string message;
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
    std::string installPath;   // final forms, ending in a backslash
    std::string programGroup;
    std::vector<std::string> files;      // installed files, full paths
    std::vector<std::string> shortcuts;  // shortcut files created
    std::vector<RegistryWrite> registry; // in the order written
    std::vector<InstallIssue> failures;
    std::vector<InstallIssue> warnings;
    std::vector<int32_t> progress;       // the values published, in order
};

// Why job cannot be installed at all: the errors of ScriptErrors
// (app/setup_script.h), which `vela check` reports too. RunInstallation refuses
// such a job before writing anything; the setup dialog asks first, so the user
// hears it at once.
std::vector<InstallIssue> ScriptRefusals(const InstallJob& job);

// Runs the installation of job on platform with the content from source.
InstallResult RunInstallation(InstallJob& job, InstallPlatform& platform, InstallSource& source);

// The setup dialog's worker: runs the installation of JobFromSetupState(),
// publishing installProgress, and copies the final installPath, programGroup and
// target folders back into the shared state. The caller signals completion.
InstallResult InstallWorker(InstallPlatform& platform, InstallSource& source);

// Creates the folders that path names before its last separator ("\" or "/"),
// from the top down, one CreateFolder per separator; failures (existing folders,
// drives) do not stop the walk.
void CreateDirectoryPath(InstallPlatform& platform, const std::string& path);

// A path in double quotes when it holds a space, so that a command line that
// starts with it cannot be read as a shorter program path.
std::string QuotedCommandPath(const std::string& path);
