#include "foundation/product_key_rule.h"

namespace {

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (UpperAscii(a[i]) != UpperAscii(b[i]))
            return false;
    return true;
}

// child lies at or below parent: equal, or parent and a backslash start it.
bool AtOrBelow(const std::string& child, const std::string& parent) {
    return SameAscii(child, parent) ||
           (child.size() > parent.size() && child[parent.size()] == '\\' &&
            SameAscii(child.substr(0, parent.size()), parent));
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The keys below SOFTWARE that Windows and every program share.
const char* const kSharedKeys[] = {
    "SOFTWARE\\Microsoft", "SOFTWARE\\Wow6432Node",           "SOFTWARE\\Classes",
    "SOFTWARE\\Policies",  "SOFTWARE\\RegisteredApplications", "SOFTWARE\\Clients",
};

}  // namespace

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

bool HasSilentSwitchWord(const std::string& text) {
    for (size_t at = 0; at + 1 < text.size(); at++)
        if (text[at] == '/' && UpperAscii(text[at + 1]) == 'S' && (at == 0 || IsBlank(text[at - 1])) &&
            (at + 2 == text.size() || IsBlank(text[at + 2])))
            return true;
    return false;
}

std::string ProductKeyProblem(const std::string& key) {
    const std::string collapsed = CollapsedKeyPath(key);
    if (collapsed.empty())
        return "names no key: the product key would be the root of HKEY_LOCAL_MACHINE";
    if (!AtOrBelow(collapsed, "SOFTWARE") || SameAscii(collapsed, "SOFTWARE"))
        return "is not a key below SOFTWARE";
    for (const char* shared : kSharedKeys)
        if (AtOrBelow(collapsed, shared))
            return std::string("is or lies in ") + shared + ", a key of Windows that every program shares";
    if (HasSilentSwitchWord(collapsed))
        return "has the word \"/S\", which the uninstaller would take for its silent switch";
    return {};
}
