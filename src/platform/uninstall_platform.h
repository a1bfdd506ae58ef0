// UninstallPlatform: the operations of the machine that the uninstaller needs —
// reading the installation's record in the registry, removing files, folders,
// registry values and keys, running the installed program once more, and the
// machine's own folders, which bound what an installation can have written.
//
// The real implementation is Win32UninstallPlatform
// (platform/win32/uninstall_platform_win32.h); the uninstaller's tests use one
// kept in memory. Paths are Windows paths in UTF-8 (the uninstaller's texts) with "\" as the
// separator; registry keys are paths below HKEY_LOCAL_MACHINE. No operation ends
// the process; what a failure means is the caller's decision.
#pragma once
#include <string>
#include <vector>

// The folders of the machine, each without a trailing backslash; empty when
// the system does not know it.
struct MachineFolders {
    std::string windows;   // the Windows folder
    std::string system;    // the system folder
    std::string programs;  // the current user's Programs menu
    std::string desktop;   // the current user's desktop folder
    std::string startup;   // the current user's start-up folder
    // Further folders that hold more than one program's files and are never an
    // installation folder: Program Files, the users' profiles, the temporary
    // folder, the common Programs menu, ...
    std::vector<std::string> shared;
};

// What became of one removal.
enum class Removal {
    Removed,  // it was there and is gone
    Missing,  // it was not there
    Kept,     // a folder or key that is not empty (or a value that is not ours): left in place
    Failed,   // it is there and could not be removed
    Scheduled,  // a file in use: Windows removes it when it next starts
};

// What became of a program the uninstaller ran.
enum class ProgramRun {
    Ended,       // it ran and ended
    NotStarted,  // it could not be started
    TimedOut,    // it was still running when the time was up
};

class UninstallPlatform {
public:
    virtual ~UninstallPlatform() = default;

    // Finds the registry view that holds key (below HKEY_LOCAL_MACHINE): the
    // view of the installer that wrote it. Every registry operation below works
    // in that view. False when no view holds the key.
    virtual bool FindRecord(const std::string& key) = 0;
    // A string value; false when the key or the value is missing or not a string.
    virtual bool ReadString(const std::string& key, const std::string& name, std::string& value) = 0;
    // Deletes a value (the empty name: the key's default value).
    virtual Removal RemoveValue(const std::string& key, const std::string& name) = 0;
    // Deletes a key that holds no values and no keys; Kept when it holds some.
    virtual Removal RemoveEmptyKey(const std::string& key) = 0;

    // Removes a file; one in use is scheduled for removal at the next start of
    // Windows (Scheduled) when it cannot go now.
    virtual Removal RemoveFile(const std::string& path) = 0;
    // The running uninstaller's own file, which Windows does not let a program
    // delete while it runs: moved out of its folder (so that the folder can be
    // removed) and deleted when Windows next can.
    virtual Removal RemoveOwnFile(const std::string& path) = 0;
    // Removes a folder that holds nothing; Kept when it holds something.
    virtual Removal RemoveEmptyFolder(const std::string& path) = 0;

    // Runs program with the arguments and waits until it ends, at most
    // timeoutMs milliseconds (then it is left running). The program is named
    // by its full path, never found by reading the command line, so that a
    // path with spaces cannot start another program.
    virtual ProgramRun RunAndWait(const std::string& program, const std::string& arguments, unsigned timeoutMs) = 0;

    virtual MachineFolders Folders() = 0;

    // The path with every short (8.3) name along it that exists replaced by
    // its long name, as Windows resolves it; the path itself when there is
    // none or the system cannot tell. Without following anything: a link's
    // own name stays.
    virtual std::string LongPath(const std::string& path) = 0;
};
