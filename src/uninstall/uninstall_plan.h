// What the uninstaller removes, decided before anything is touched.
//
// The installation's record is the product key below HKEY_LOCAL_MACHINE: "Path"
// (the installation folder), "Product", "Program folder" (the program group),
// "Main executable" (run once more with "/uninstall" before the removal, when it
// lies inside the installation folder, for at most a minute), and
// the numbered lists "0.file", "1.file", ... (installed files and shortcuts) and
// "0.regkey", "1.regkey", ... (keys the installation created: the product's
// Uninstall entry, the class and extension keys of its file types, and the
// product key itself, last).
//
// The record is the installer's when it holds the mark "Vela record"
// (foundation/product_key_rule.h). Installers that wrote no mark left records
// that are still accepted when they are whole and consistent: "Path" and a
// "Product" without backslashes are set, the last "<n>.regkey" is the product
// key itself, and the product's Uninstall entry starts the uninstaller with that
// key ("UninstallString"). Any other key is no record: nothing in it is touched.
//
// The plan trusts the record only as far as an installation can have written
// it. A file is removed only inside the installation folder, as a shortcut in
// the program group, in the Programs menu itself (an installation without a
// group), on the desktop or in the start-up folder, or inside the
// Windows or system folder (where a setup script may put files); a folder only
// when it is the installation folder, the program group or a folder between
// them and a listed file, and only once it is empty, innermost first; a key
// only when it is the product's own Uninstall entry or a class or extension key
// directly below SOFTWARE\Classes, and only the values an installation writes
// there, the key itself when nothing else is left in it. Everything else the
// record names is refused and reported. The machine's own folders (the Windows
// folder, Program Files, the profiles, the Programs menu, ...) are never removed
// and never taken for an installation folder.
#pragma once
#include <string>
#include <vector>

#include "platform/uninstall_platform.h"

struct UninstallRecord {
    std::string productKey;  // as the command line gave it
    bool found = false;      // the key exists (in some registry view)
    std::string path;        // "Path"
    std::string product;     // "Product"
    std::string programFolder;   // "Program folder"
    std::string mainExecutable;  // "Main executable"; empty when missing
    std::vector<std::string> files;  // "<n>.file", from 0 to the first missing number
    std::vector<std::string> keys;   // "<n>.regkey", the same way
    bool marked = false;             // holds the installer's mark
    std::string entryCommand;        // "UninstallString" of the product's Uninstall entry
};

// Reads the record under productKey, in the registry view that holds it.
UninstallRecord ReadUninstallRecord(UninstallPlatform& platform, const std::string& productKey);

struct UninstallStep {
    enum Kind {
        RunProgram,        // target: the program; detail: its arguments
        RemoveFile,        // target: the file
        RemoveOwnFile,     // target: the running uninstaller's file
        RemoveFolder,      // target: the folder, removed when empty
        RemoveValue,       // target: the key; detail: the value's name
        RemoveOwnedValue,  // the same, only when the value is one of owners (case aside)
        RemoveKey,         // target: the key, removed when empty
        // target: a class key; detail: the installation folder. The class is
        // the product's while its open command or its icon names a file in that
        // folder; otherwise the next `guarded` steps (its values and keys) are
        // skipped and the class is reported as kept.
        CheckClass,
    };
    Kind kind;
    std::string target;
    std::string detail;
    std::vector<std::string> owners;
    // A step of the record itself (the product key and the Uninstall entry):
    // skipped when a file or folder before it could be neither removed nor
    // scheduled, so that the record still lists it for another run.
    bool record = false;
    size_t guarded = 0;  // CheckClass: the steps it guards
};

// Whether path (a Windows path; a command line's program or an icon's file)
// lies inside folder, compared in the plan's normal form.
bool PathLiesIn(const std::string& path, const std::string& folder);
// The program of a command line (quoted or up to the first blank) and the file
// of an icon location ("file,index").
std::string CommandProgram(const std::string& command);
std::string IconFile(const std::string& icon);

struct UninstallRefusal {
    std::string subject;  // the path or key as the record has it
    std::string reason;   // in English
};

struct UninstallPlan {
    std::string product;
    bool usable = false;        // false: the record cannot be trusted at all; no steps
    std::string unusableWhy;    // then: why, in English
    std::vector<UninstallStep> steps;     // in the order they run
    std::vector<UninstallRefusal> refused;
};

// The plan for record on a machine with folders; ownPath is the running
// uninstaller's file (removed last among the files when the record lists it).
UninstallPlan PlanUninstall(const UninstallRecord& record, const MachineFolders& folders,
                            const std::string& ownPath);

// A file or folder path in the form the plan compares: "\" separators, no
// trailing backslash, no empty, "." or ".." pieces, no wildcards; drive-letter
// paths only ("C:\..."). False when path is not such a path.
bool NormalWindowsPath(const std::string& path, std::string& normal);
