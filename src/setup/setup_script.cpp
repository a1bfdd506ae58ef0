/*
 * Reads a setup script from ini data into a SetupScript and checks a script for the errors that
 * make installation impossible. Reading walks the SetupKeys tables through pointers to members, so
 * one ReadKeys loop fills the general section, each "File type <i>." key group and each numbered
 * file section. The checks name a problem's place with ScriptWhere and judge paths and registry
 * names with StaysInsideFolder and IsBlankKeyName.
 */
#include "setup/setup_script.h"

#include <algorithm>
#include <string_view>

#include "config/ini_file.h"
#include "foundation/decimal.h"
#include "foundation/product_key_rule.h"
#include "setup/setup_script_internal.h"

// ScriptWhere("General", "Readme") gives "[General] Readme", and ScriptWhere("3", "") gives "[3]".
std::string ScriptWhere(std::string_view section, std::string_view key) {
    std::string where = "[" + std::string(section) + "]";
    if (!key.empty())
        where += " " + std::string(key);
    return where;
}

namespace {

// Reads one key (prefix + key) into the text or the number it fills; a
// missing text takes textDefault, a missing number keeps its default.
void ReadKey(TIniFile& ini, const char* section, const std::string& prefix, const char* key, std::string* text,
             const char* textDefault, int32_t* number) {
    const std::string name = prefix + key;
    // A TEXT row passes its member and a NUMBER row passes none, so text decides which reader
    // runs; for a number, its current value (the member initializer) is the fallback.
    if (text != nullptr)
        *text = ini.GetString(section, name.c_str(), textDefault);
    else
        *number = ini.GetInt(section, name.c_str(), *number);
}

// Fills a record's members from its keys, in row order; prefix goes before each
// key ("File type 3." for the file types). A missing key keeps the member's default.
template <class Record>
void ReadKeys(TIniFile& ini, const char* section, const std::string& prefix, Record& record) {
    for (const SetupKey<Record>& row : SetupKeys<Record>::kAll)
        ReadKey(ini, section, prefix, row.key, row.text != nullptr ? &(record.*row.text) : nullptr,
                row.textDefault, row.number != nullptr ? &(record.*row.number) : nullptr);
}

}  // namespace


void ReadSetupScript(TIniFile& ini, SetupScript& script) {
    // The reset matters because the records below are appended with emplace_back, so a used script
    // would otherwise keep its old records and values.
    script = SetupScript();
    ReadKeys(ini, kGeneralSection, std::string(), script);

    script.numberOfFileTypes = ini.GetInt(kGeneralSection, "Number of file types", 0);
    // The bound lets i reach kMaxScriptRecords, so a count of 70000 yields 65536 records and
    // ScriptErrors sees more than the limit; a zero or negative count yields none.
    for (int32_t i = 0; i < script.numberOfFileTypes && i <= kMaxScriptRecords; i++)
        ReadKeys(ini, kGeneralSection, "File type " + Decimal(static_cast<uint32_t>(i)) + ".", script.fileTypes.emplace_back());

    script.numberOfFiles = ini.GetInt(kGeneralSection, "Number of files", 0);
    for (int32_t i = 0; i < script.numberOfFiles && i <= kMaxScriptRecords; i++)
        ReadKeys(ini, Decimal(static_cast<uint32_t>(i)).c_str(), std::string(), script.files.emplace_back());
}

SetupChoices DefaultChoices(const SetupScript& script) {
    SetupChoices choices;
    choices.installPath = script.defaultFolder;
    choices.programGroup = script.defaultProgramFolder;
    return choices;
}

SetupScript ReadSetupScriptText(const char* text, size_t length) {
    TIniFile ini;
    ini.ParseBytes(text, length);
    SetupScript script;
    ReadSetupScript(ini, script);
    return script;
}

bool IsBlankKeyName(const std::string& name) {
    // True for an empty name and for one made only of backslashes.
    return name.find_first_not_of('\\') == std::string::npos;
}

bool StaysInsideFolder(const std::string& path) {
    // A leading separator makes the path rooted, and any colon is refused, not only a drive's.
    if (!path.empty() && (path[0] == '\\' || path[0] == '/'))
        return false;
    if (path.find(':') != std::string::npos)
        return false;
    int depth = 0;
    size_t start = 0;
    // Using <= lets the piece after the last separator be checked; an empty path yields one empty
    // piece and passes.
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        const std::string piece = path.substr(start, end - start);
        start = end + 1;
        // A piece made only of dots and blanks with two or more dots, such as "..." or ". .",
        // climbs like "..".
        const bool dotsAndBlanks = piece.find_first_not_of(". ") == std::string::npos;
        const size_t dots = static_cast<size_t>(std::count(piece.begin(), piece.end(), '.'));
        if (piece.empty() || (dotsAndBlanks && dots < 2))
            continue;  // "", ".", " ": the folder itself
        if (dotsAndBlanks) {
            // Tracing a\..\..\b: "a" raises depth to 1, the first ".." lowers it to 0, the second
            // lowers it to -1, and the path is refused before b is seen.
            if (--depth < 0)
                return false;
        } else {
            depth++;
        }
    }
    return true;
}

std::vector<std::string> SplitExtensions(const std::string& extensions) {
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < extensions.size()) {
        // Only single spaces separate: ".txt  .log" gives ".txt", an empty piece that is dropped,
        // and ".log"; a trailing space ends the loop without adding a piece.
        size_t space = extensions.find(' ', start);
        size_t end = space == std::string::npos ? extensions.size() : space;
        std::string piece = extensions.substr(start, end - start);
        if (!IsBlankKeyName(piece))
            pieces.push_back(std::move(piece));
        start = end + 1;
    }
    return pieces;
}

// A name below a folder (the target folder, the Programs menu, the folder of
// a shortcut) that does not stay in it.
const char kClimbsOut[] = "is absolute, has a drive or climbs out of its folder";

std::vector<ScriptProblem> ScriptErrors(const SetupScript& script) {
    const std::vector<FileRecord>& files = script.files;
    std::vector<ScriptProblem> errors;
    auto error = [&](std::string where, std::string message) {
        errors.push_back({ScriptProblem::Error, std::move(where), std::move(message)});
    };
    // [section] key: "text" message
    auto quotedError = [&](std::string_view section, const char* key, const std::string& text, const char* message) {
        error(ScriptWhere(section, key), "\"" + text + "\" " + message);
    };
    const int32_t fileCount = static_cast<int32_t>(files.size());
    // Built once for all index messages; it is used only when fileCount is positive.
    const std::string fileRange = " is not in the file list (0 to " + Decimal(fileCount - 1) + ")";

    if (fileCount == 0)
        error(ScriptWhere(kGeneralSection, "Number of files"), "the script installs no files");
    if (fileCount > kMaxScriptRecords)
        error(ScriptWhere(kGeneralSection, "Number of files"), "more than " + Decimal(kMaxScriptRecords) + " files");
    if (script.fileTypes.size() > static_cast<size_t>(kMaxScriptRecords))
        error(ScriptWhere(kGeneralSection, "Number of file types"),
              "more than " + Decimal(kMaxScriptRecords) + " file types");
    const int32_t mainExecutable = script.mainExecutable;
    if (fileCount > 0 && (mainExecutable < 0 || mainExecutable >= fileCount))
        error(ScriptWhere(kGeneralSection, "Main executable"), "file " + Decimal(mainExecutable) + fileRange);
    const int32_t readme = script.readme;
    // The readme index matters only when the readme option bit is offered; otherwise any value
    // passes.
    if (fileCount > 0 && (script.advancedOptions & OptionOpenReadme) != 0 && (readme < 0 || readme >= fileCount))
        error(ScriptWhere(kGeneralSection, "Readme"), "file " + Decimal(readme) + fileRange +
                                             ", but the readme option is offered");
    const std::string& registryKey = script.registryKey;
    // A blank key is reported on its own, and only a non-blank key reaches ProductKeyProblem,
    // whose non-null result is the reason.
    if (IsBlankKeyName(registryKey))
        error(ScriptWhere(kGeneralSection, "Registry key"), "is empty: the product key would be the root of HKEY_LOCAL_MACHINE");
    else if (const char* why = ProductKeyProblem(registryKey))
        quotedError(kGeneralSection, "Registry key", registryKey, why);

    // A blank product name is not an error here; only a non-blank one with a backslash is.
    if (!IsBlankKeyName(script.productName) && script.productName.find('\\') != std::string::npos)
        quotedError(kGeneralSection, "Product name", script.productName, "has a backslash: no Uninstall entry can be named so");

    for (size_t i = 0; i < files.size() && i <= static_cast<size_t>(kMaxScriptRecords); i++) {
        const FileRecord& f = files[i];
        const std::string section = Decimal(static_cast<uint32_t>(i));
        if (f.name.empty())
            error(ScriptWhere(section, "Name"), "is empty: the file has no package entry");
        if (!StaysInsideFolder(f.createName))
            quotedError(section, "Create name", f.createName, kClimbsOut);
        // The name is a file name in the program group, and for the main
        // executable on the desktop and in the start-up folder too.
        if (!StaysInsideFolder(f.shortcutName))
            quotedError(section, "Shortcut name", f.shortcutName, kClimbsOut);
    }
    return errors;
}
