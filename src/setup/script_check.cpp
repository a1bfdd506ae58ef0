// The checks of `vela check` beyond the installation's own refusals: the
// warnings, and an installation folder that cannot be one. A file of its own,
// so that the installer, which refuses scripts by ScriptErrors alone, carries
// none of these texts.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/ascii.h"
#include "setup/setup_script.h"
#include "setup/setup_script_internal.h"

namespace {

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

std::vector<ScriptProblem> CheckSetupScript(const SetupScript& s) {
    std::vector<ScriptProblem> problems = ScriptErrors(s);
    auto warning = [&](std::string where, std::string message) {
        problems.push_back({ScriptProblem::Warning, std::move(where), std::move(message)});
    };
    const int32_t fileCount = static_cast<int32_t>(s.files.size());

    if (fileCount > 0 && (s.readme < 0 || s.readme >= fileCount) && (s.advancedOptions & OptionOpenReadme) == 0)
        warning(ScriptWhere(kGeneralSection, "Readme"), "file " + std::to_string(s.readme) + " is not in the file list");
    if (std::string why = InstallFolderProblem(s.defaultFolder); !why.empty())
        problems.push_back({ScriptProblem::Error, ScriptWhere(kGeneralSection, "Default folder"), why});
    if (IsBlankKeyName(s.productName))
        warning(ScriptWhere(kGeneralSection, "Product name"),
                s.productName.empty() ? "is empty: no uninstall registration can be written"
                                      : "is made of backslashes: no uninstall registration can be written");

    for (size_t i = 0; i < s.files.size(); i++) {
        const FileRecord& f = s.files[i];
        std::string section = std::to_string(i);
        if (f.createName.empty())
            warning(ScriptWhere(section, "Create name"), "is empty: the file would be written as its folder");
        if (f.shortcutName.find('\\') != std::string::npos)
            warning(ScriptWhere(section, "Shortcut name"), "\"" + f.shortcutName +
                                                         "\" has a backslash: the subfolder is not created, so the shortcut will fail");
    }

    for (size_t i = 0; i < s.fileTypes.size(); i++) {
        const FileTypeRecord& t = s.fileTypes[i];
        std::string key = "File type " + std::to_string(i) + ".";
        if (IsBlankKeyName(t.name))
            warning(ScriptWhere(kGeneralSection, key + "Name"), t.name.empty() ? "is empty: the file type is skipped"
                                                                  : "is made of backslashes: the file type is skipped");
        const std::string& ext = t.extensions;
        size_t pieces = ext.empty() ? 0 : static_cast<size_t>(std::count(ext.begin(), ext.end(), ' ')) + 1;
        if (SplitExtensions(ext).size() != pieces || pieces == 0)
            warning(ScriptWhere(kGeneralSection, key + "Extensions"),
                    "\"" + ext + "\" has empty pieces or pieces of backslashes, which are skipped");
        int32_t iconFile = IconFileNumber(t.icon);
        if (iconFile > fileCount)
            warning(ScriptWhere(kGeneralSection, key + "Icon"), "file number " + std::to_string(iconFile) +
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
