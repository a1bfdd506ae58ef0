// The installation worker: writes every packaged file to its target folder,
// creates the program-menu group and the shortcuts, and writes the product key,
// the uninstall registration and the file types, in a fixed order:
//
//   folders and product key  installation folder (and the folders above it), product key
//                            "Path" and "Product", the group folder below the
//                            Programs menu, "Program folder", the shell prepared
//   files, in list order     target folder (installation, Windows or system
//                            folder), folders along the path, content read and
//                            checked, file written with normal attributes,
//                            "<j>.file" when it can be uninstalled, its group
//                            shortcut and "<j>.file"; the progress moves with
//                            the bytes written, up to 99
//   main executable          "Main executable" (when the script asks for it),
//                            desktop and start-up shortcuts with their "<j>.file"
//   uninstall registration   "0.regkey", product key closed, DisplayName,
//                            UninstallString, DisplayVersion and Publisher
//                            (those two when set) of the product's Uninstall key
//   file types               class and extension keys, each listed as "<k>.regkey"
//   last                     the product key lists itself as the last "<k>.regkey";
//                            progress 100
//
// The progress (0 to 100) only moves forward: each file counts its length
// (InstallSource::Length) and one more, pieces of a large file move it while
// the file is written, and a value is published only when it is higher than
// the last one.
//
// Unlike a worker that trusts its platform, this one keeps account: a file whose
// content is missing or damaged, or that cannot be written, is a failure (the
// worker goes on with the others, and the installation ends failed); a registry
// write that fails is a warning (files and shortcuts are installed all the same,
// and the result says what could not be recorded). A script that ScriptErrors
// (setup/setup_script.h) finds wrong is refused before anything is written.
//
// Each file is written in pieces, as the source decodes it, beside its target
// (the target's name + kPartialSuffix) and moved over the target when complete,
// so that the memory an installation needs does not grow with the files' sizes.
// A write that fails half-way (a full disk, a damaged entry, a file in use)
// leaves an earlier installation's file whole, and the partial file is
// removed; so does a damaged stream whose fatal report ends the process. The
// registry is flushed once, after the last value.
//
// Every change is noted (install/install_undo.h), and an earlier file the
// installation replaces is kept beside it until the end. When the user stops the
// installation (InstallJob::stopRequested, asked between files and pieces), or
// chooses to undo it when a file cannot be written (InstallJob::offerUndo,
// asked once), the worker stops and takes back everything it wrote; otherwise
// the kept files are removed at the end.
#pragma once
#include <cstdint>
#include <string>

#include "foundation/byte_stream.h"
#include "platform/install_platform.h"
#include "setup/install_job.h"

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
    // The length of the entry's content, for the progress; 0 when unknown.
    virtual uint64_t Length(const std::string& name) { return 0; }
};

// Runs the installation of job on platform with the content from source, and
// says what it did: the final folder and group, each file's target, what was
// written, and every failure and warning.
InstallResult RunInstallation(const InstallJob& job, InstallPlatform& platform, InstallSource& source);

class InstallUndo;

// Creates the folders that path names before its last separator ("\" or "/"),
// from the top down, one CreateFolder per separator; failures (existing folders,
// drives) do not stop the walk. The folders it created are noted in undo.
void CreateDirectoryPath(InstallPlatform& platform, const std::string& path, InstallUndo* undo = nullptr);
