// UTF-8 texts as the UTF-16 little-endian bytes that Windows files hold
// (Unicode registry exports, shell links), and back.
#pragma once
#include <string>

namespace utf16_text {

// The UTF-16LE bytes of a UTF-8 text, without a terminator. A byte that starts
// no valid character becomes U+FFFD, as Windows converts it.
std::string FromUtf8(const std::string& utf8);
// The UTF-8 text of UTF-16LE bytes; an unpaired surrogate becomes U+FFFD.
// False for an odd number of bytes.
bool ToUtf8(const std::string& bytes, std::string& utf8);

}  // namespace utf16_text
