// Names on a Windows machine match without regard to case: file and folder
// names, registry key and value names. Windows compares them by the upper case
// of their UTF-16 text; for texts in an ANSI code page that is the upper case of
// each character of the code page, which these functions apply to the bytes.
//
// Known code pages: 1250 (Central European), 1251 (Cyrillic), 1252 (Western),
// 1253 (Greek), 1257 (Baltic), and UTF-8 (65001: the Latin, Greek, Cyrillic,
// Armenian and full-width Latin letters fold). In every other code page only the
// ASCII letters fold; in the double-byte code pages (932, 936, 949, 950) the
// second byte of a character is never folded, since it may look like an ASCII
// letter. A folded text is as long as the text in every code page.
#pragma once
#include <cstddef>
#include <string>

namespace name_case {

// The text with every character in upper case, byte for byte.
std::string Folded(const std::string& text, int codePage);
bool Same(const std::string& a, const std::string& b, int codePage);
// The number of UTF-16 units the text takes once converted from the code page.
size_t WideLength(const std::string& text, int codePage);
// Whether byte starts a two-byte character in the code page.
bool IsLeadByte(unsigned char byte, int codePage);

}  // namespace name_case
