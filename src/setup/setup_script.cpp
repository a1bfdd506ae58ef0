#include "setup/setup_script.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "config/ini_file.h"
#include "platform/ascii.h"

namespace {

const char kGeneral[] = "General";

std::string Where(std::string_view section, std::string_view key) {
    std::string where = "[" + std::string(section) + "]";
    if (!key.empty())
        where += " " + std::string(key);
    return where;
}

bool SameAscii(const std::string& a, const char* b) {
    size_t i = 0;
    for (; i < a.size() && b[i] != '\0'; i++) {
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 'a' + 'A') : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 'a' + 'A') : b[i];
        if (x != y)
            return false;
    }
    return i == a.size() && b[i] == '\0';
}

// Keys no installation may write to or list for removal: SOFTWARE\Classes and the
// Uninstall key, and the keys above them. A product key there would have the
// uninstaller remove the machine's own keys.
bool IsProtectedKey(const std::string& path) {
    const std::string collapsed = CollapsedKeyPath(path);
    for (const char* guarded : {"SOFTWARE\\Classes", "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}) {
        std::string prefix;
        for (const char* p = guarded;; p++) {
            if (*p == '\\' || *p == '\0') {
                if (SameAscii(collapsed, prefix.c_str()))
                    return true;
            }
            if (*p == '\0')
                break;
            prefix += *p;
        }
    }
    return false;
}

// Reads one key (prefix + key) into the text or the number it fills; a
// missing text takes textDefault, a missing number keeps its default.
void ReadKey(TIniFile& ini, const char* section, const std::string& prefix, const char* key, std::string* text,
             const char* textDefault, int32_t* number) {
    const std::string name = prefix + key;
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

// Folders of a Windows machine that belong to it and to all programs, as the
// pieces below a drive root, lower case, between backslashes; "*" stands for
// any one piece (a user's name).
constexpr const char* kMachineFolders[] = {
    "windows",
    "windows\\system32",
    "windows\\syswow64",
    "program files",
    "program files\\common files",
    "program files (x86)",
    "program files (x86)\\common files",
    "programdata",
    "users",
    "users\\*",
    "users\\*\\desktop",
    "users\\*\\documents",
    "users\\*\\downloads",
    "users\\*\\appdata",
    "users\\*\\appdata\\local",
    "users\\*\\appdata\\roaming",
    "documents and settings",
};

// Whether the pieces are those of pattern (one of kMachineFolders).
bool MatchesFolderPattern(const char* pattern, const std::vector<std::string>& pieces) {
    size_t i = 0;
    for (const char* p = pattern; i < pieces.size(); i++) {
        const char* end = std::strchr(p, '\\');
        const std::string_view want(p, end != nullptr ? static_cast<size_t>(end - p) : std::strlen(p));
        if (want != "*" && want != pieces[i])
            return false;
        if (end == nullptr)
            return i + 1 == pieces.size();
        p = end + 1;
    }
    return false;
}

}  // namespace

std::string InstallFolderProblem(const std::string& folder) {
    if (folder.empty())
        return "is empty";
    auto separator = [](char c) { return c == '\\' || c == '/'; };
    const bool drive = folder.size() >= 3 && std::isalpha(static_cast<unsigned char>(folder[0])) &&
                       folder[1] == ':' && separator(folder[2]);
    const bool share = folder.size() >= 2 && separator(folder[0]) && separator(folder[1]);
    if (!drive && !share)
        return "\"" + folder + "\" is not an absolute path (a drive and a folder, or \\\\server\\share\\folder)";

    // The pieces after "C:\\", or after "\\\\" (server and share first).
    std::vector<std::string> pieces;
    size_t start = drive ? 3 : 2;
    while (start <= folder.size()) {
        size_t end = start;
        while (end < folder.size() && !separator(folder[end]))
            end++;
        std::string piece = folder.substr(start, end - start);
        start = end + 1;
        const bool dotsAndBlanks = piece.find_first_not_of(". ") == std::string::npos;
        if (dotsAndBlanks && std::count(piece.begin(), piece.end(), '.') >= 2) {
            // ".." (and longer runs of dots, which Windows reads alike) climbs.
            if (pieces.size() <= (share ? 2u : 0u))
                return "\"" + folder + "\" climbs above its drive or share";
            pieces.pop_back();
            continue;
        }
        while (!piece.empty() && (piece.back() == '.' || piece.back() == ' '))
            piece.pop_back();  // Windows drops them: "Program Files." is Program Files
        if (piece.empty())
            continue;  // "", ".", " ": the folder itself
        for (char& c : piece)
            c = AsciiLower(c);
        pieces.push_back(std::move(piece));
    }
    if (share && pieces.size() < 2)
        return "\"" + folder + "\" names no share (\\\\server\\share\\folder)";
    const size_t root = share ? 2 : 0;
    if (pieces.size() == root)
        return "\"" + folder + "\" is the root of a drive or share";
    if (drive) {
        for (const char* pattern : kMachineFolders) {
            if (MatchesFolderPattern(pattern, pieces))
                return "\"" + folder + "\" is a folder Windows keeps for itself or for every program, which the "
                       "uninstaller would refuse to clean";
        }
    }
    return {};
}

void ReadSetupScript(TIniFile& ini, SetupScript& script) {
    script = SetupScript();
    ReadKeys(ini, kGeneral, std::string(), script);

    script.numberOfFileTypes = ini.GetInt(kGeneral, "Number of file types", 0);
    for (int32_t i = 0; i < script.numberOfFileTypes && i <= kMaxScriptRecords; i++)
        ReadKeys(ini, kGeneral, "File type " + std::to_string(i) + ".", script.fileTypes.emplace_back());

    script.numberOfFiles = ini.GetInt(kGeneral, "Number of files", 0);
    for (int32_t i = 0; i < script.numberOfFiles && i <= kMaxScriptRecords; i++)
        ReadKeys(ini, std::to_string(i).c_str(), std::string(), script.files.emplace_back());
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
    return name.find_first_not_of('\\') == std::string::npos;
}

std::string CollapsedKeyPath(const std::string& path) {
    std::string collapsed;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos)
            end = path.size();
        if (end > start) {
            if (!collapsed.empty())
                collapsed += '\\';
            collapsed.append(path, start, end - start);
        }
        start = end + 1;
    }
    return collapsed;
}

bool StaysInsideFolder(const std::string& path) {
    if (!path.empty() && (path[0] == '\\' || path[0] == '/'))
        return false;
    if (path.find(':') != std::string::npos)
        return false;
    int depth = 0;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = path.size();
        const std::string piece = path.substr(start, end - start);
        start = end + 1;
        const bool dotsAndBlanks = piece.find_first_not_of(". ") == std::string::npos;
        const size_t dots = static_cast<size_t>(std::count(piece.begin(), piece.end(), '.'));
        if (piece.empty() || (dotsAndBlanks && dots < 2))
            continue;  // "", ".", " ": the folder itself
        if (dotsAndBlanks) {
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
        size_t space = extensions.find(' ', start);
        size_t end = space == std::string::npos ? extensions.size() : space;
        std::string piece = extensions.substr(start, end - start);
        if (!IsBlankKeyName(piece))
            pieces.push_back(std::move(piece));
        start = end + 1;
    }
    return pieces;
}

std::vector<ScriptProblem> ScriptErrors(const SetupScript& script) {
    const std::vector<FileRecord>& files = script.files;
    std::vector<ScriptProblem> errors;
    auto error = [&](std::string where, std::string message) {
        errors.push_back({ScriptProblem::Error, std::move(where), std::move(message)});
    };
    const int32_t fileCount = static_cast<int32_t>(files.size());
    const std::string fileRange = " is not in the file list (0 to " + std::to_string(fileCount - 1) + ")";

    if (fileCount == 0)
        error(Where(kGeneral, "Number of files"), "the script installs no files");
    if (fileCount > kMaxScriptRecords)
        error(Where(kGeneral, "Number of files"), "more than " + std::to_string(kMaxScriptRecords) + " files");
    if (script.fileTypes.size() > static_cast<size_t>(kMaxScriptRecords))
        error(Where(kGeneral, "Number of file types"),
              "more than " + std::to_string(kMaxScriptRecords) + " file types");
    const int32_t mainExecutable = script.mainExecutable;
    if (fileCount > 0 && (mainExecutable < 0 || mainExecutable >= fileCount))
        error(Where(kGeneral, "Main executable"), "file " + std::to_string(mainExecutable) + fileRange);
    const int32_t readme = script.readme;
    if (fileCount > 0 && (script.advancedOptions & OptionOpenReadme) != 0 && (readme < 0 || readme >= fileCount))
        error(Where(kGeneral, "Readme"), "file " + std::to_string(readme) + fileRange +
                                             ", but the readme option is offered");
    const std::string& registryKey = script.registryKey;
    if (IsBlankKeyName(registryKey))
        error(Where(kGeneral, "Registry key"), "is empty: the product key would be the root of HKEY_LOCAL_MACHINE");
    else if (IsProtectedKey(registryKey))
        error(Where(kGeneral, "Registry key"), "\"" + registryKey +
                                                   "\" is a key of the system, which the uninstaller would remove");

    for (size_t i = 0; i < files.size() && i <= static_cast<size_t>(kMaxScriptRecords); i++) {
        const FileRecord& f = files[i];
        const std::string section = std::to_string(i);
        if (f.name.empty())
            error(Where(section, "Name"), "is empty: the file has no package entry");
        if (!StaysInsideFolder(f.createName))
            error(Where(section, "Create name"),
                  "\"" + f.createName + "\" is absolute, has a drive or climbs out of its target folder");
    }
    return errors;
}

std::vector<ScriptProblem> CheckSetupScript(const SetupScript& s) {
    std::vector<ScriptProblem> problems = ScriptErrors(s);
    auto warning = [&](std::string where, std::string message) {
        problems.push_back({ScriptProblem::Warning, std::move(where), std::move(message)});
    };
    const int32_t fileCount = static_cast<int32_t>(s.files.size());

    if (fileCount > 0 && (s.readme < 0 || s.readme >= fileCount) && (s.advancedOptions & OptionOpenReadme) == 0)
        warning(Where(kGeneral, "Readme"), "file " + std::to_string(s.readme) + " is not in the file list");
    if (std::string why = InstallFolderProblem(s.defaultFolder); !why.empty())
        problems.push_back({ScriptProblem::Error, Where(kGeneral, "Default folder"), why});
    if (IsBlankKeyName(s.productName))
        warning(Where(kGeneral, "Product name"),
                s.productName.empty() ? "is empty: no uninstall registration can be written"
                                      : "is made of backslashes: no uninstall registration can be written");

    for (size_t i = 0; i < s.files.size(); i++) {
        const FileRecord& f = s.files[i];
        std::string section = std::to_string(i);
        if (f.createName.empty())
            warning(Where(section, "Create name"), "is empty: the file would be written as its folder");
        if (f.shortcutName.find('\\') != std::string::npos)
            warning(Where(section, "Shortcut name"), "\"" + f.shortcutName +
                                                         "\" has a backslash: the subfolder is not created, so the shortcut will fail");
    }

    for (size_t i = 0; i < s.fileTypes.size(); i++) {
        const FileTypeRecord& t = s.fileTypes[i];
        std::string key = "File type " + std::to_string(i) + ".";
        if (IsBlankKeyName(t.name))
            warning(Where(kGeneral, key + "Name"), t.name.empty() ? "is empty: the file type is skipped"
                                                                  : "is made of backslashes: the file type is skipped");
        const std::string& ext = t.extensions;
        size_t pieces = ext.empty() ? 0 : static_cast<size_t>(std::count(ext.begin(), ext.end(), ' ')) + 1;
        if (SplitExtensions(ext).size() != pieces || pieces == 0)
            warning(Where(kGeneral, key + "Extensions"),
                    "\"" + ext + "\" has empty pieces or pieces of backslashes, which are skipped");
        int32_t iconFile = IconFileNumber(t.icon);
        if (iconFile > fileCount)
            warning(Where(kGeneral, key + "Icon"), "file number " + std::to_string(iconFile) +
                                                       " (counted from 1) is past the file list: no icon");
    }
    return problems;
}

bool HasErrors(const std::vector<ScriptProblem>& problems) {
    for (const ScriptProblem& p : problems)
        if (p.severity == ScriptProblem::Error)
            return true;
    return false;
}
