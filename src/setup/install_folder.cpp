// The rule for an installation folder, shared by `vela check` (the script's
// default folder), `vela install --dir`, the installation engine and the
// setup dialog (a typed folder).
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/ascii.h"
#include "setup/setup_script.h"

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

