/*
 * Converts between UTF-8 texts and UTF-16LE byte strings. FromUtf8 decodes one character at a time
 * with DecodeUtf8, writing each as one little-endian unit (PutUnit) or as a surrogate pair for
 * characters above U+FFFF. ToUtf8 reads units, joins each high-low surrogate pair and encodes the
 * result with PutUtf8.
 */
#include "platform/staging/utf16_text.h"

#include <cstdint>

namespace utf16_text {

namespace {

constexpr uint32_t kReplacement = 0xFFFD;

// The character at text[at] and its length in bytes; kReplacement and one byte
// for a byte that starts no valid character (overlong forms and surrogates
// included).
uint32_t DecodeUtf8(const std::string& text, size_t at, size_t& length) {
    const auto byte = static_cast<unsigned char>(text[at]);
    length = 1;
    if (byte < 0x80)
        return byte;
    size_t extra;
    uint32_t c, least;
    if ((byte & 0xE0) == 0xC0) {
        extra = 1, c = byte & 0x1Fu, least = 0x80;
    } else if ((byte & 0xF0) == 0xE0) {
        extra = 2, c = byte & 0x0Fu, least = 0x800;
    } else if ((byte & 0xF8) == 0xF0) {
        extra = 3, c = byte & 0x07u, least = 0x10000;
    } else {
        return kReplacement;
    }
    // The sequence needs bytes at..at+extra. For example, a three-byte lead at index 0 of a
    // two-byte text gives 0 + 2 >= 2, so it becomes U+FFFD.
    if (at + extra >= text.size())
        return kReplacement;
    for (size_t k = 1; k <= extra; k++) {
        const auto next = static_cast<unsigned char>(text[at + k]);
        if ((next & 0xC0) != 0x80)
            return kReplacement;
        c = (c << 6) | (next & 0x3Fu);
    }
    // Rejects overlong forms, values past U+10FFFF and surrogates. For example, C0 80 decodes to
    // 0, which is below 0x80.
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return kReplacement;
    // This is reached only on success, so an invalid lead consumes a single byte and decoding
    // resumes at the next one.
    length = extra + 1;
    return c;
}

void PutUnit(std::string& out, uint32_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

void PutUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::string FromUtf8(const std::string& utf8) {
    std::string out;
    // Each input byte yields at most two output bytes: one byte gives one unit, and four bytes
    // give one pair.
    out.reserve(utf8.size() * 2);
    for (size_t at = 0, length = 0; at < utf8.size(); at += length) {
        const uint32_t c = DecodeUtf8(utf8, at, length);
        if (c >= 0x10000) {
            // For example, U+1F600 minus 0x10000 is 0xF600. That splits into 0xD800+0x3D = D83D
            // and 0xDC00+0x200 = DE00.
            PutUnit(out, 0xD800 + ((c - 0x10000) >> 10));
            PutUnit(out, 0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            PutUnit(out, c);
        }
    }
    return out;
}

bool ToUtf8(const std::string& bytes, std::string& utf8) {
    utf8.clear();
    // utf8 is already cleared, so an odd length leaves it empty.
    if (bytes.size() % 2 != 0)
        return false;
    const size_t units = bytes.size() / 2;
    auto unit = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i])) |
               static_cast<uint32_t>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8;
    };
    for (size_t i = 0; i < units; i++) {
        uint32_t c = unit(i);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units && unit(i + 1) >= 0xDC00 && unit(i + 1) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
            i++;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        PutUtf8(utf8, c);
    }
    return true;
}

}  // namespace utf16_text
