// The names Windows opens as devices instead of files: CON, PRN, AUX, NUL,
// CONIN$, CONOUT$, COM0 to COM9 and LPT0 to LPT9, and COM/LPT followed by a
// superscript 1, 2 or 3 (Windows reads those as the digits). The extension and
// spaces before it do not matter ("nul.txt", "NUL .txt", "com1.log" are devices),
// nor does the case. One list for every place that writes files named by a
// package: the staging machine and the tool's extract.
#pragma once
#include <string_view>

#include "platform/ascii.h"

namespace device_names_detail {

// The length of the superscript 1, 2 or 3 at the start of text in the given
// code page (0 when there is none). UTF-8 (65001) spells them C2 B9, C2 B2, C2
// B3; the Western, Greek, Turkish, Baltic and Vietnamese code pages hold them
// as single bytes.
inline size_t SuperscriptDigitLength(std::string_view text, int codePage) {
    if (text.empty())
        return 0;
    auto first = static_cast<unsigned char>(text[0]);
    if (codePage == 65001) {
        if (text.size() >= 2 && first == 0xC2) {
            auto second = static_cast<unsigned char>(text[1]);
            if (second == 0xB9 || second == 0xB2 || second == 0xB3)
                return 2;
        }
        return 0;
    }
    switch (codePage) {
    case 1252: case 1254: case 1257: case 1258: case 28591:
        return first == 0xB9 || first == 0xB2 || first == 0xB3 ? 1 : 0;
    case 1253:
        return first == 0xB2 || first == 0xB3 ? 1 : 0;
    default:
        return 0;
    }
}

}  // namespace device_names_detail

// Whether Windows takes name (one path part, in codePage) for a device.
inline bool IsWindowsDeviceName(std::string_view name, int codePage) {
    std::string_view base = name.substr(0, name.find('.'));
    while (!base.empty() && base.back() == ' ')
        base.remove_suffix(1);
    for (const char* device : {"con", "prn", "aux", "nul", "conin$", "conout$"})
        if (AsciiEqualNoCase(base, device))
            return true;
    if (base.size() < 4)
        return false;
    std::string_view stem = base.substr(0, 3);
    if (!AsciiEqualNoCase(stem, "com") && !AsciiEqualNoCase(stem, "lpt"))
        return false;
    std::string_view rest = base.substr(3);
    if (rest.size() == 1 && rest[0] >= '0' && rest[0] <= '9')
        return true;
    size_t superscript = device_names_detail::SuperscriptDigitLength(rest, codePage);
    return superscript != 0 && superscript == rest.size();
}

// The first piece of a relative path (the parts between "\\" and "/") that
// Windows takes for a device; empty when there is none.
inline std::string_view DeviceNamePiece(std::string_view path, int codePage) {
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view piece = path.substr(start, end - start);
        if (IsWindowsDeviceName(piece, codePage))
            return piece;
        start = end + 1;
    }
    return {};
}
