// The setup script "Vela.ini": one product's texts, registry key, default
// folders, the files to install, the file types to register and the options
// the setup dialog offers.
//
// ReadSetupScript turns the script text into a SetupScript value; the installer
// copies it into the shared setup state (setup/setup_state.h), the packaging tool
// checks, shows and installs it. Missing keys take their defaults and nothing is reported;
// CheckSetupScript lists what would go wrong at installation time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/product_key_rule.h"

class TIniFile;

// Option bits of "Advanced options" and "Advanced options def".
enum SetupOption : int32_t {
    OptionDesktopShortcut = 1,
    OptionStartupShortcut = 2,
    OptionRunProgram = 4,
    OptionOpenReadme = 8,
};

// The values of a setup script, declared once. Each row gives a member's kind
// (TEXT: a byte string; NUMBER: a signed 32-bit int, as the ini reader reads it),
// its name, its key in the script, its default when the key is missing, and the
// field name `vela check --json` shows it under. The script reader, the record
// types below, the shared setup state (setup/setup_state.h), the installation
// job and the tool's JSON all follow from these rows: a new key is one row here
// and the code that uses its value.
//
// Section "General": everything the script reader sets once per script. The
// shared setup state holds each of them as a process-wide variable of the same
// name.
#define VELA_SETUP_GENERAL_VALUES(TEXT, NUMBER)                                       \
    TEXT(title, "Title", "Tavro Ltd", "title") /* the dialog's caption */             \
    TEXT(productName, "Product name", "", "productName")                              \
    TEXT(noticeText, "Copyright", "", "copyright")                                    \
    TEXT(registryKey, "Registry key", "", "registryKey") /* below HKEY_LOCAL_MACHINE */ \
    TEXT(defaultFolder, "Default folder", "", "defaultFolder")                        \
    TEXT(defaultProgramFolder, "Default program folder", "", "defaultProgramFolder")  \
    NUMBER(mainExecutable, "Main executable", 0, "mainExecutable") /* file index */   \
    NUMBER(readme, "Readme", 0, "readme")                          /* file index */   \
    NUMBER(runWithInstall, "Run with '/install'", 0, "runWithInstall")                \
    NUMBER(runWithUninstall, "Run with '/uninstall'", 0, "runWithUninstall")          \
    NUMBER(advancedOptions, "Advanced options", 0, "advancedOptions")  /* SetupOption bits offered */ \
    NUMBER(advancedOptionsDefault, "Advanced options def", 0, "advancedOptionsDefault") /* ticked at start */ \
    TEXT(version, "Version", "", "version")         /* the Uninstall entry's DisplayVersion, when set */ \
    TEXT(publisher, "Publisher", "", "publisher")   /* the Uninstall entry's Publisher, when set */

// One file section ("0", "1", ...), in the order its keys are read. The last
// file describes the uninstaller.
//   "Name": the package entry holding the content; "Create name": the path below
//   the target folder; "Shortcut name": the program-group shortcut, without
//   ".lnk"; "Arguments": stored in every shortcut to the file.
#define VELA_SETUP_FILE_VALUES(TEXT, NUMBER)                        \
    TEXT(name, "Name", "", "name")                                  \
    TEXT(createName, "Create name", "", "createName")               \
    TEXT(shortcutName, "Shortcut name", "", "shortcutName")         \
    TEXT(arguments, "Arguments", "", "arguments")                   \
    NUMBER(toWindowsFolder, "To windows folder", 0, "toWindowsFolder") \
    NUMBER(toSystemFolder, "To system folder", 0, "toSystemFolder") \
    NUMBER(canUninstall, "Can uninstall", 0, "canUninstall")

// One file type: the keys "File type <i>.<field>" of section "General", in the
// order they are read.
//   "Name": the class key below SOFTWARE\Classes; "Extensions": separated by
//   single spaces, each with its full stop; "Icon": packed, the low 16 bits a
//   file number counted from 1, the high 16 bits an icon index; "Open command
//   file": negative for the command alone, else the main executable goes first.
#define VELA_SETUP_FILE_TYPE_VALUES(TEXT, NUMBER)                        \
    TEXT(description, "Description", "", "description")                  \
    TEXT(name, "Name", "", "name")                                       \
    TEXT(extensions, "Extensions", "", "extensions")                     \
    NUMBER(icon, "Icon", 0, "icon")                                      \
    TEXT(openCommand, "Open command", "", "openCommand")                 \
    NUMBER(openCommandFile, "Open command file", 0, "openCommandFile")

// A record's members. Texts start empty and numbers at their defaults; the
// script reader gives a missing text key its row's default (ReadSetupScript).
#define VELA_SETUP_TEXT_MEMBER(member, key, value, json) std::string member;
#define VELA_SETUP_NUMBER_MEMBER(member, key, value, json) int32_t member = value;

struct FileRecord {
    VELA_SETUP_FILE_VALUES(VELA_SETUP_TEXT_MEMBER, VELA_SETUP_NUMBER_MEMBER)
};

struct FileTypeRecord {
    VELA_SETUP_FILE_TYPE_VALUES(VELA_SETUP_TEXT_MEMBER, VELA_SETUP_NUMBER_MEMBER)
};

// The file record number (counted from 1, 0 = no icon) and the icon index
// packed into a file type's "Icon" value.
inline int32_t IconFileNumber(int32_t icon) { return icon & 0xFFFF; }
inline int32_t IconIndex(int32_t icon) { return static_cast<int16_t>(static_cast<uint32_t>(icon) >> 16); }

struct SetupScript {
    VELA_SETUP_GENERAL_VALUES(VELA_SETUP_TEXT_MEMBER, VELA_SETUP_NUMBER_MEMBER)
    int32_t numberOfFileTypes = 0;  // as written; records are made for 0 .. count - 1
    int32_t numberOfFiles = 0;
    std::vector<FileRecord> files;
    std::vector<FileTypeRecord> fileTypes;
};

// The rows as data, for the code that walks every key of a record:
// SetupKeys<Record>::kAll lists, in row order, each script key with the member
// it fills and its default (for the script reader), and kJson each JSON name
// with its member (for `vela check --json`). Two tables, so that the installer,
// which only reads scripts, carries no JSON names.
template <class Record>
struct SetupKey {
    const char* key;
    std::string Record::*text;  // a TEXT row's member, else none
    int32_t Record::*number;    // a NUMBER row's member, else none
    const char* textDefault;    // a TEXT row's default
};
template <class Record>
struct SetupJsonField {
    const char* name;
    std::string Record::*text;
    int32_t Record::*number;
};
#define VELA_SETUP_TEXT_KEY(member, key, value, json) {key, &Record::member, nullptr, value},
#define VELA_SETUP_NUMBER_KEY(member, key, value, json) {key, nullptr, &Record::member, nullptr},
#define VELA_SETUP_TEXT_JSON(member, key, value, json) {json, &Record::member, nullptr},
#define VELA_SETUP_NUMBER_JSON(member, key, value, json) {json, nullptr, &Record::member},
#define VELA_SETUP_KEY_TABLES(ROWS)                                                                   \
    static constexpr SetupKey<Record> kAll[] = {ROWS(VELA_SETUP_TEXT_KEY, VELA_SETUP_NUMBER_KEY)}; \
    static constexpr SetupJsonField<Record> kJson[] = {ROWS(VELA_SETUP_TEXT_JSON, VELA_SETUP_NUMBER_JSON)};

template <class Record>
struct SetupKeys;
template <>
struct SetupKeys<SetupScript> {
    using Record = SetupScript;
    VELA_SETUP_KEY_TABLES(VELA_SETUP_GENERAL_VALUES)
};
template <>
struct SetupKeys<FileRecord> {
    using Record = FileRecord;
    VELA_SETUP_KEY_TABLES(VELA_SETUP_FILE_VALUES)
};
template <>
struct SetupKeys<FileTypeRecord> {
    using Record = FileTypeRecord;
    VELA_SETUP_KEY_TABLES(VELA_SETUP_FILE_TYPE_VALUES)
};

// The user's choices, which the setup dialog (or `vela install`'s options) sets
// before the installation starts; the script's defaults until then.
struct SetupChoices {
    std::string installPath;   // the installation folder
    std::string programGroup;  // the program-menu group, below the Programs menu
    bool desktopShortcut = false;
    bool startupShortcut = false;
};

// The choices of a user who keeps the script's folder and group and ticks no shortcut.
SetupChoices DefaultChoices(const SetupScript& script);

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

// Everything wrong with a script: the errors of ScriptErrors, a "Default folder"
// that cannot be an installation folder (InstallFolderProblem) and a "Default
// program folder" that climbs out of the Programs menu (both of which the
// installation worker refuses as the user's choices), and the warnings.
std::vector<ScriptProblem> CheckSetupScript(const SetupScript& script);
bool HasErrors(const std::vector<ScriptProblem>& problems);

// Why a script cannot be installed at all, from the parts of it that the
// installation takes: the installation worker refuses a job for exactly these
// (ScriptRefusals in setup/install_job.h) and CheckSetupScript reports them
// as its errors, so that `vela check`, `vela install` and the installer refuse
// the same scripts.
//   - no files, more than kMaxScriptRecords files or file types
//   - a main executable outside the file list
//   - a readme outside the file list while the readme option is offered
//   - a registry key that is empty once its backslashes are set aside, or that
//     cannot be a product key (foundation/product_key_rule.h)
//   - a product name with a backslash (blank ones only get no Uninstall entry)
//   - a file without "Name", or whose "Create name" is absolute, has a drive or
//     climbs out of its target folder, or whose "Shortcut name" climbs out of
//     the folder its shortcut goes to
std::vector<ScriptProblem> ScriptErrors(const SetupScript& script);
// What ScriptErrors says of a name that does not stay in its folder.
extern const char kClimbsOut[];

// A registry key name that is empty once its backslashes are set aside: below a
// parent key it names the parent itself (Windows opens "Parent\\" as Parent).
bool IsBlankKeyName(const std::string& name);


// Whether a path below a folder stays in it: relative, without a drive (no ":"
// at all), and never above the folder however its ".." pieces (and pieces of
// dots and blanks, which Windows reads alike) climb.
bool StaysInsideFolder(const std::string& path);

// Why folder cannot be an installation folder, as one sentence without a
// trailing full stop; empty when it can. It must be absolute (a drive and a
// folder, "C:\\Apps\\Tool", or a share, "\\\\server\\share\\Tool"), and neither
// the root of a drive or share nor one of the folders a Windows machine keeps
// for itself and for all programs (the Windows and system folders, Program
// Files and its common files, ProgramData, Users and a user's profile and its
// standard folders), which the uninstaller refuses to clean. Pieces compare as
// Windows compares them: letter case aside, trailing dots and blanks dropped,
// "." and ".." taken as steps.
std::string InstallFolderProblem(const std::string& folder);

// The extensions of a file type: the pieces between single spaces, leaving out
// the pieces that would name SOFTWARE\Classes itself (empty ones, and those
// made only of backslashes).
std::vector<std::string> SplitExtensions(const std::string& extensions);
