/*
 * Converts texts between UTF-8 and a package's code page, through MultiByteToWideChar and
 * WideCharToMultiByte on Windows and through iconv elsewhere. ASCII passes through unchanged both
 * ways, and ToPackageText keeps non-UTF-8 input as bytes already in the code page. Utf8ErrorAt is
 * the one UTF-8 check, under IsValidUtf8 and the UTF-8 package path. Printable escapes control
 * characters after decoding, and ShownText chains the two steps.
 */
#include "text_encoding.h"

#include <cerrno>
#include <cstdio>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <iconv.h>
#endif

namespace vela {

bool IsAscii(const std::string& text) {
    for (unsigned char c : text)
        if (c >= 0x80)
            return false;
    return true;
}

bool IsValidUtf8(const std::string& s) {
    return Utf8ErrorAt(s) == std::string::npos;
}

size_t Utf8ErrorAt(const std::string& s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        unsigned min;
        if (c < 0x80) { i++; continue; }
        // Lead byte masks are 110xxxxx, 1110xxxx and 11110xxx. A stray continuation byte
        // (10xxxxxx) or 0xF8..0xFF falls to the else and fails.
        if ((c & 0xE0) == 0xC0) { extra = 1; min = 0x80; c &= 0x1F; }
        else if ((c & 0xF0) == 0xE0) { extra = 2; min = 0x800; c &= 0x0F; }
        else if ((c & 0xF8) == 0xF0) { extra = 3; min = 0x10000; c &= 0x07; }
        else return i;
        // The last continuation byte is at i + extra, so it must be below size. For example, a
        // lone 0xC3 in a one-byte text gives 0 + 1 >= 1 and fails at 0.
        if (i + extra >= s.size())
            return i;
        unsigned code = c;
        for (size_t k = 1; k <= extra; k++) {
            unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80)
                return i;
            // Each continuation byte adds six payload bits. For example, C3 A9 gives (0x03 << 6) |
            // 0x29 = 0xE9, which is at least min 0x80.
            code = (code << 6) | (d & 0x3F);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below 0x80), code points past U+10FFFF and
        // UTF-16 surrogate halves, all at the lead byte's offset.
        if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return i;
        i += extra + 1;
    }
    return std::string::npos;
}

namespace {

// A text for a UTF-8 package: taken as it is, when it is valid UTF-8.
EncodeResult Utf8PackageText(const std::string& text) {
    EncodeResult result;
    // ok follows from badOffset. On failure text stays empty and badOffset points at the bad lead
    // byte.
    result.badOffset = Utf8ErrorAt(text);
    result.ok = result.badOffset == std::string::npos;
    if (result.ok)
        result.text = text;
    return result;
}

}  // namespace

std::string EncodeFailure(int codePage) {
    if (codePage == kUtf8CodePage)
        return "the text is not valid UTF-8, which the package's texts are";
    return "a character cannot be written in code page " + std::to_string(codePage);
}

std::string HexBytes(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (unsigned char c : bytes) {
        // The high nibble comes first, so byte 0xA5 gives "a5".
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return hex;
}

#ifdef _WIN32

namespace {

std::wstring Widen(const std::string& text, UINT codePage) {
    if (text.empty())
        return {};
    // The first call only sizes the output in UTF-16 units; the second fills the string.
    int n = MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), static_cast<int>(text.size()), wide.data(), n);
    return wide;
}

}  // namespace

bool CodePageSupported(int codePage) {
    CPINFO info;
    return GetCPInfo(static_cast<UINT>(codePage), &info) != 0;
}

EncodeResult ToPackageText(const std::string& text, int codePage) {
    EncodeResult result;
    if (codePage == kUtf8CodePage)
        return Utf8PackageText(text);
    // Invalid UTF-8 is taken as bytes already in the code page, so it passes through unconverted
    // with ok left true.
    if (IsAscii(text) || !IsValidUtf8(text)) {
        result.text = text;
        return result;
    }
    // Convert one character at a time, so that the first one the code page
    // cannot hold is found with its offset.
    size_t i = 0;
    while (i < text.size()) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // The length comes from the lead byte alone, which is enough because the text was checked
        // as valid UTF-8 above.
        size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : 4;
        std::wstring wide = Widen(text.substr(i, length), CP_UTF8);
        char out[8];
        // usedDefault reports that the default character was substituted, and WC_NO_BEST_FIT_CHARS
        // prevents a look-alike mapping. So either n <= 0 or a substitution marks the character as
        // one the code page cannot hold.
        BOOL usedDefault = FALSE;
        int n = WideCharToMultiByte(static_cast<UINT>(codePage), WC_NO_BEST_FIT_CHARS, wide.data(),
                                    static_cast<int>(wide.size()), out, sizeof out, nullptr, &usedDefault);
        if (n <= 0 || usedDefault) {
            result.ok = false;
            result.badOffset = i;
            return result;
        }
        result.text.append(out, static_cast<size_t>(n));
        i += length;
    }
    return result;
}

std::string PackageTextToUtf8(const std::string& bytes, int codePage) {
    // ASCII bytes are the same in UTF-8, so no conversion is needed.
    if (IsAscii(bytes))
        return bytes;
    // Without MB_ERR_INVALID_CHARS, bytes the code page does not define are replaced instead of
    // failing the conversion.
    std::wstring wide = Widen(bytes, static_cast<UINT>(codePage));
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
    return out;
}

bool DecodePackageText(const std::string& bytes, int codePage, std::string& utf8) {
    if (IsAscii(bytes)) {
        utf8 = bytes;
        return true;
    }
    // This is only a validity check: with MB_ERR_INVALID_CHARS the sizing call returns 0 on an
    // undefined byte. The conversion itself is left to PackageTextToUtf8.
    const int units = MultiByteToWideChar(static_cast<UINT>(codePage), MB_ERR_INVALID_CHARS, bytes.data(),
                                          static_cast<int>(bytes.size()), nullptr, 0);
    if (units <= 0)
        return false;
    utf8 = PackageTextToUtf8(bytes, codePage);
    return true;
}

#else

namespace {

std::string IconvName(int codePage) {
    // iconv names Windows code pages as CP followed by the number, so 1252 becomes "CP1252".
    return codePage == kUtf8CodePage ? std::string("UTF-8") : "CP" + std::to_string(codePage);
}

// Converts from → to with iconv, one step; false when a character cannot be
// converted (its offset in the input goes to badOffset).
bool Convert(const std::string& input, const std::string& from, const std::string& to, std::string& output,
             size_t& badOffset, bool replaceBad) {
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        badOffset = 0;
        return false;
    }
    output.clear();
    // iconv takes a non-const char**, so the input is copied into a mutable buffer.
    std::vector<char> in(input.begin(), input.end());
    char* inPtr = in.data();
    size_t inLeft = in.size();
    bool ok = true;
    while (inLeft > 0) {
        char buffer[4096];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // iconv advances inPtr and outPtr and lowers both counts. What it wrote is appended before
        // rc is checked, so output made before an error is kept.
        size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        output.append(buffer, static_cast<size_t>(outPtr - buffer));
        // E2BIG only means the 4096-byte buffer filled, and the loop goes on with a fresh one. Any
        // other error stops with inPtr at the failing character, which gives its offset.
        if (rc == static_cast<size_t>(-1) && errno != E2BIG) {
            if (!replaceBad) {
                badOffset = static_cast<size_t>(inPtr - in.data());
                ok = false;
                break;
            }
            output += "\xEF\xBF\xBD";  // U+FFFD
            // Skips one byte and resumes, so each byte iconv rejects yields one U+FFFD.
            inPtr++;
            inLeft--;
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

bool CodePageSupported(int codePage) {
    // Opens a conversion from the code page to UTF-8 only to learn whether iconv knows the name.
    iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    iconv_close(cd);
    return true;
}

EncodeResult ToPackageText(const std::string& text, int codePage) {
    EncodeResult result;
    if (codePage == kUtf8CodePage)
        return Utf8PackageText(text);
    if (IsAscii(text) || !IsValidUtf8(text)) {
        result.text = text;
        return result;
    }
    result.ok = Convert(text, "UTF-8", IconvName(codePage), result.text, result.badOffset, false);
    return result;
}

std::string PackageTextToUtf8(const std::string& bytes, int codePage) {
    if (IsAscii(bytes))
        return bytes;
    std::string out;
    size_t bad = 0;
    // The result is ignored because replaceBad lets the conversion go past bad bytes. If
    // iconv_open fails, out stays empty.
    Convert(bytes, IconvName(codePage), "UTF-8", out, bad, true);
    return out;
}

bool DecodePackageText(const std::string& bytes, int codePage, std::string& utf8) {
    if (IsAscii(bytes)) {
        utf8 = bytes;
        return true;
    }
    size_t bad = 0;
    // On false, utf8 holds the text converted up to the undefined byte.
    return Convert(bytes, IconvName(codePage), "UTF-8", utf8, bad, false);
}

#endif

std::string Printable(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // next is 0 past the end, which is outside 0x80..0x9F, so a trailing 0xC2 is copied as it
        // is.
        unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        unsigned code = c;
        // C2 80..C2 9F is how UTF-8 writes U+0080..U+009F. Both bytes become one escape of the
        // code point, so C2 9B becomes \x9b.
        if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {
            code = next;  // a C1 control in UTF-8 (U+0080..U+009F)
            i++;
        } else if (c >= 0x20 && c != 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char escaped[8];
        // code is at most 0xFF, so the four characters and the terminator fit in escaped.
        std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
        out += escaped;
    }
    return out;
}

std::string ShownText(const std::string& bytes, int codePage) {
    return Printable(PackageTextToUtf8(bytes, codePage));
}

}  // namespace vela
