// Texts in a package are bytes in one code page, which the package records: UTF-8
// (65001), or a Windows ANSI code page for packages that installers of older
// Vela versions must read; publishers on Linux usually write UTF-8. These
// helpers convert between the two for the packaging tool.
#pragma once
#include <cstddef>
#include <string>

namespace vela {

inline constexpr int kUtf8CodePage = 65001;

bool IsAscii(const std::string& text);
bool IsValidUtf8(const std::string& text);
// The offset of the first byte that does not start a valid UTF-8 character,
// or std::string::npos when the whole text is valid.
size_t Utf8ErrorAt(const std::string& text);

struct EncodeResult {
    bool ok = true;
    std::string text;
    size_t badOffset = 0;  // byte offset in the input of the first character the code page cannot hold
};

// Converts a text for the package: valid UTF-8 with non-ASCII characters is
// converted to code page codePage; anything else (ASCII, or bytes already in the
// code page) is taken byte for byte. For UTF-8 (codePage 65001) the text is
// taken as it is, and must be valid UTF-8.
EncodeResult ToPackageText(const std::string& text, int codePage);
// What ToPackageText's failure means, for a message: "a character cannot be
// written in code page N", or that the text is not valid UTF-8.
std::string EncodeFailure(int codePage);

// Converts package bytes in codePage to UTF-8 for display. Bytes the code page
// does not define become U+FFFD.
std::string PackageTextToUtf8(const std::string& bytes, int codePage);

// The text with its control characters (C0, DEL and, in UTF-8, C1) written as
// \xNN escapes, so that a name from a package cannot move the cursor, colour or
// forge lines on the terminal it is shown on.
std::string Printable(const std::string& text);

// Converts package bytes in codePage to UTF-8; false when they hold a byte (or
// sequence) the code page does not define.
bool DecodePackageText(const std::string& bytes, int codePage, std::string& utf8);

// Package bytes in codePage as printable UTF-8: PackageTextToUtf8, then Printable.
std::string ShownText(const std::string& bytes, int codePage);

// True when the code page is one this machine can convert.
bool CodePageSupported(int codePage);

// Hexadecimal digits of the bytes, two per byte, lower case.
std::string HexBytes(const std::string& bytes);

}  // namespace vela
