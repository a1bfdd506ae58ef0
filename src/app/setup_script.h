// The setup script "Vela.ini": one product's texts, registry key, default
// folders, the files to install, the file types to register and the options
// the setup dialog offers.
//
// ReadSetupScript turns the script text into a SetupScript value; the installer
// copies it into the shared setup state (app/setup_state.h), the packaging tool
// checks and shows it. Missing keys take their defaults and nothing is reported;
// CheckSetupScript lists what would go wrong at installation time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TIniFile;

// Option bits of "Advanced options" and "Advanced options def".
enum SetupOption : int32_t {
    OptionDesktopShortcut = 1,
    OptionStartupShortcut = 2,
    OptionRunProgram = 4,
    OptionOpenReadme = 8,
};

// One file section ("0", "1", ...). The last one describes the uninstaller.
struct FileRecord {
    std::string targetFolder;  // empty until the installation sets it (ends in "\")
    std::string name;          // "Name": the package entry holding the content
    std::string createName;    // "Create name": path below the target folder
    std::string shortcutName;  // "Shortcut name": program-group shortcut, without ".lnk"
    std::string arguments;     // "Arguments" stored in every shortcut to the file
    int32_t toWindowsFolder = 0;
    int32_t toSystemFolder = 0;
    int32_t canUninstall = 0;
};

// One file type ("File type <i>.<field>" keys of section "General").
struct FileTypeRecord {
    std::string description;
    std::string name;  // class key below SOFTWARE\Classes
    std::string openCommand;
    int32_t openCommandFile = 0;  // negative: the command alone; else the main executable goes first
    std::string extensions;       // separated by single spaces, each with its full stop
    int32_t icon = 0;             // packed: low 16 bits file number from 1, high 16 bits icon index
};

// The file record number (counted from 1, 0 = no icon) and the icon index
// packed into a file type's "Icon" value.
inline int32_t IconFileNumber(int32_t icon) { return icon & 0xFFFF; }
inline int32_t IconIndex(int32_t icon) { return static_cast<int16_t>(static_cast<uint32_t>(icon) >> 16); }

struct SetupScript {
    std::string title = "Tavro Ltd";  // "Title": the dialog's caption
    std::string productName;          // "Product name"
    std::string noticeText;           // "Copyright"
    std::string registryKey;          // "Registry key", below HKEY_LOCAL_MACHINE
    std::string defaultFolder;        // "Default folder"
    std::string defaultProgramFolder; // "Default program folder"
    int32_t mainExecutable = 0;
    int32_t readme = 0;
    int32_t runWithInstall = 0;
    int32_t runWithUninstall = 0;
    int32_t advancedOptions = 0;
    int32_t advancedOptionsDefault = 0;
    int32_t numberOfFileTypes = 0;  // as written; records are made for 0 .. count - 1
    int32_t numberOfFiles = 0;
    std::vector<FileRecord> files;
    std::vector<FileTypeRecord> fileTypes;
};

// More records than any package can hold. Reading makes at most one record past
// the limit (instead of billions of default records for a huge count), so that
// the checks below see a count that is too large and refuse the script.
constexpr int32_t kMaxScriptRecords = 65535;

// Reads the script from a parsed ini text.
void ReadSetupScript(TIniFile& ini, SetupScript& script);
// Parses text (which ends at length or an earlier NUL) and reads the script.
SetupScript ReadSetupScriptText(const char* text, size_t length);

// What is wrong with a script. Errors make the installer refuse the script before
// anything is written; warnings name what will be skipped or looks unintended.
struct ScriptProblem {
    enum Severity { Warning, Error };
    Severity severity;
    std::string where;    // the section and key, e.g. "[General] Main executable"
    std::string message;  // one sentence, no trailing full stop
};

// Everything wrong with a script: the errors of ScriptErrors and the warnings.
std::vector<ScriptProblem> CheckSetupScript(const SetupScript& script);
bool HasErrors(const std::vector<ScriptProblem>& problems);

// Why a script cannot be installed at all, from the parts of it that the
// installation takes: the installation worker refuses a job for exactly these
// (ScriptRefusals in install/install_worker.h) and CheckSetupScript reports them
// as its errors, so that `vela check`, `vela install` and the installer refuse
// the same scripts.
//   - no files, more than kMaxScriptRecords files or file types
//   - a main executable outside the file list
//   - a readme outside the file list while the readme option is offered
//   - a registry key that is empty once its backslashes are set aside, or that
//     is SOFTWARE\Classes, the Uninstall key or one of the keys above them
//   - a file without "Name", or whose "Create name" is absolute, has a drive or
//     climbs out of its target folder
std::vector<ScriptProblem> ScriptErrors(const std::vector<FileRecord>& files,
                                        const std::vector<FileTypeRecord>& fileTypes, int32_t mainExecutable,
                                        int32_t readme, int32_t advancedOptions, const std::string& registryKey);

// A registry key name that is empty once its backslashes are set aside: below a
// parent key it names the parent itself (Windows opens "Parent\\" as Parent).
bool IsBlankKeyName(const std::string& name);

// A key path as the registry reads it: the names between backslashes, empty
// ones left out, joined by single backslashes.
std::string CollapsedKeyPath(const std::string& path);

// Whether a path below a folder stays in it: relative, without a drive (no ":"
// at all), and never above the folder however its ".." pieces (and pieces of
// dots and blanks, which Windows reads alike) climb.
bool StaysInsideFolder(const std::string& path);

// The extensions of a file type: the pieces between single spaces, leaving out
// the pieces that would name SOFTWARE\Classes itself (empty ones, and those
// made only of backslashes).
std::vector<std::string> SplitExtensions(const std::string& extensions);
