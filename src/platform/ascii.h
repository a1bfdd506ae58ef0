// Comparisons that fold the case of ASCII letters only, whatever the code page:
// for names the system itself spells in ASCII ("English", registry values).
#pragma once
#include <string_view>

inline char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

inline bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (AsciiLower(a[i]) != AsciiLower(b[i]))
            return false;
    return true;
}
