/*
 * Splits a key into names the way the registry reads it and checks the names against the product
 * key rule. Names compare ASCII case-insensitively.
 */
#include "foundation/product_key_rule.h"

#include <cstring>
#include <string_view>

#include "platform/ascii.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The second names of the keys below SOFTWARE that Windows and every program
// share, one after the other.
constexpr char kSharedKeys[] = "Microsoft\0Wow6432Node\0Classes\0Policies\0RegisteredApplications\0Clients\0";

}  // namespace

std::string CollapsedKeyPath(const std::string& path) {
    std::string collapsed;
    size_t start = 0;
    // The <= takes the piece after the last backslash too; "\SOFTWARE\\Vela\" becomes
    // "SOFTWARE\Vela", its empty pieces dropped.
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

bool HasSilentSwitchWord(const std::string& text) {
    // The /s counts only as a whole word, with the start or a blank before and the end or a blank
    // after, so "a/s" and "/sx" pass.
    for (size_t at = 0; at + 1 < text.size(); at++)
        if (text[at] == '/' && AsciiLower(text[at + 1]) == 's' && (at == 0 || IsBlank(text[at - 1])) &&
            (at + 2 == text.size() || IsBlank(text[at + 2])))
            return true;
    return false;
}

const char* ProductKeyProblem(const std::string& key) {
    // The key's first two names, as the registry reads it (empty names left out).
    std::string_view names[2];
    size_t count = 0;
    for (size_t at = 0; at < key.size() && count < 2;) {
        size_t end = key.find('\\', at);
        if (end == std::string::npos)
            end = key.size();
        if (end > at)
            names[count++] = std::string_view(key).substr(at, end - at);
        at = end + 1;
    }
    // Only the second name is compared, so a key that is a shared key and one below it are refused
    // alike.
    if (count < 2 || !AsciiEqualNoCase(names[0], "SOFTWARE"))
        return "is not a key below SOFTWARE";
    for (const char* shared = kSharedKeys; *shared != '\0'; shared += std::strlen(shared) + 1)
        if (AsciiEqualNoCase(names[1], shared))
            return "is or lies in a key that Windows and every program share";
    if (HasSilentSwitchWord(key))
        return "has the word \"/S\", which the uninstaller takes for its switch";
    return nullptr;
}
