/*
 * Writes and reads shell link (.lnk) files in a byte buffer. BuildShellLink lays out the header,
 * the link info, the counted strings and the terminal block with the little-endian Put helpers.
 * ParseShellLink walks the same sections back with Get16 and Get32, skipping a target ID list,
 * which the builder never writes. The builder's utf8 choice decides two things: whether strings
 * are ANSI bytes or UTF-16 units, and whether the link info carries a second, UTF-16 copy of the
 * path. The parser decides the same from the Unicode flag and the link info's header size. Offsets
 * inside the link info count from the link info's own first byte, not from the file's start.
 */
#include "platform/staging/shell_link_file.h"

#include <cstring>

#include "platform/staging/utf16_text.h"

namespace {

const uint8_t kShellLinkClassId[16] = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};
constexpr uint32_t kHeaderSize = 0x4C;
constexpr uint32_t kLinkInfoHeaderSize = 0x1C;
constexpr uint32_t kLinkInfoUnicodeHeaderSize = 0x24;  // with the offsets of the UTF-16 path and suffix
constexpr uint32_t kVolumeIdAndLocalBasePath = 1;
constexpr uint32_t kDriveFixed = 3;
constexpr uint32_t kShowNormal = 1;

// Appends the low 16 bits, least significant byte first; 0x4C gives 4C 00.
void Put16(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

// Low half first, so the header size 0x4C becomes 4C 00 00 00.
void Put32(std::vector<uint8_t>& out, uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

void Put64(std::vector<uint8_t>& out, uint64_t value) {
    Put32(out, static_cast<uint32_t>(value));
    Put32(out, static_cast<uint32_t>(value >> 32));
}

void PutText(std::vector<uint8_t>& out, const std::string& text) {
    out.insert(out.end(), text.begin(), text.end());
}

// Folder texts of a link use backslashes only, as the shell stores them.
std::string WithBackslashes(std::string path) {
    for (char& c : path)
        if (c == '/')
            c = '\\';
    return path;
}

// The path as an ANSI reader of any code page sees it: ASCII, and "?" for
// every other character.
std::string AsciiForm(const std::string& utf8) {
    // Keeps ASCII bytes and emits one "?" per UTF-8 lead byte, dropping continuation bytes
    // (10xxxxxx), so each multibyte character yields one "?": "Café" (43 61 66 C3 A9) gives
    // "Caf?".
    std::string out;
    for (unsigned char c : utf8)
        if (c < 0x80)
            out += static_cast<char>(c);
        else if ((c & 0xC0) != 0x80)
            out += '?';
    return out;
}

// Little-endian reads; the callers check that the bytes they read lie inside in.
uint32_t Get16(const std::vector<uint8_t>& in, size_t at) { return in[at] | (uint32_t{in[at + 1]} << 8); }
uint32_t Get32(const std::vector<uint8_t>& in, size_t at) { return Get16(in, at) | (Get16(in, at + 2) << 16); }

}  // namespace

bool BuildShellLink(const ShortcutLink& link, const ShellLinkTargetInfo& target, std::vector<uint8_t>& bytes,
                    bool utf8) {
    const std::string path = WithBackslashes(link.target);
    const std::string workingFolder = WithBackslashes(link.workingFolder);
    // A path with a NUL in it cannot be a NUL-terminated local base path.
    if (path.find('\0') != std::string::npos)
        return false;
    // The strings as stored: ANSI bytes, or UTF-16 units.
    std::string strings[3];
    // The order in which the strings are checked, flagged and written (description, working
    // folder, arguments) matches the order of their link flags, which is the order ParseShellLink
    // reads them in.
    const std::string* texts[3] = {&link.description, &workingFolder, &link.arguments};
    for (int i = 0; i < 3; i++) {
        strings[i] = utf8 ? utf16_text::FromUtf8(*texts[i]) : *texts[i];
        // The limit is in characters of the stored form, so UTF-16 bytes are halved: 65535 units
        // fit, 65536 fail.
        if (strings[i].size() / (utf8 ? 2 : 1) > 0xFFFF)
            return false;
    }

    // Link info is always present and a target ID list never is, so a reader finds the link info
    // right after the 0x4C-byte header.
    uint32_t flags = LinkHasLinkInfo;
    if (!link.description.empty())
        flags |= LinkHasName;
    if (!workingFolder.empty())
        flags |= LinkHasWorkingDir;
    if (!link.arguments.empty())
        flags |= LinkHasArguments;
    if (utf8)
        flags |= LinkIsUnicode;

    // Cleared only after every check has passed, so a false return leaves the caller's buffer as
    // it was.
    bytes.clear();
    Put32(bytes, kHeaderSize);
    bytes.insert(bytes.end(), kShellLinkClassId, kShellLinkClassId + 16);
    Put32(bytes, flags);
    Put32(bytes, target.attributes);
    Put64(bytes, target.writeTime);  // creation
    Put64(bytes, target.writeTime);  // access
    Put64(bytes, target.writeTime);  // write
    // The size field is 32 bits; larger targets are clamped to 0xFFFFFFFF rather than wrapped.
    Put32(bytes, target.size > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(target.size));
    Put32(bytes, 0);             // icon index
    Put32(bytes, kShowNormal);   // show command
    Put16(bytes, 0);             // hot key
    Put16(bytes, 0);             // reserved
    // These two zero words complete the 76-byte header: 4+16+4+4+3*8+4+4+4+2+2+4+4 = 76.
    Put32(bytes, 0);
    Put32(bytes, 0);

    // Link info: header, volume id (fixed drive, empty label), local base path,
    // empty common path suffix; for UTF-8 texts then the path and the suffix
    // again in UTF-16.
    const std::string ansiPath = utf8 ? AsciiForm(path) : path;
    const std::string widePath = utf8 ? utf16_text::FromUtf8(path) : std::string();
    const uint32_t headerSize = utf8 ? kLinkInfoUnicodeHeaderSize : kLinkInfoHeaderSize;
    // The volume ID's 16-byte fixed part plus the single NUL of its empty label, which sits at
    // offset 0x10.
    const uint32_t volumeIdSize = 0x10 + 1;
    const uint32_t volumeIdOffset = headerSize;
    const uint32_t localBasePathOffset = volumeIdOffset + volumeIdSize;
    // For the ANSI path "C:\a.exe" (8 bytes), header 0x1C=28 gives volume ID at 28, path at 45,
    // suffix at 54 and a size of 55. In the UTF-8 case the 0x24-byte header gives path at 53,
    // suffix at 62, wide path at 63, wide suffix at 63+16+2=81, size 83.
    const uint32_t suffixOffset = localBasePathOffset + static_cast<uint32_t>(ansiPath.size()) + 1;
    const uint32_t widePathOffset = suffixOffset + 1;
    const uint32_t wideSuffixOffset = widePathOffset + static_cast<uint32_t>(widePath.size()) + 2;
    const uint32_t linkInfoSize = utf8 ? wideSuffixOffset + 2 : suffixOffset + 1;
    // The header fields in their fixed order. The two extra offsets are written only for UTF-8,
    // which is what makes that header 0x24 bytes instead of 0x1C.
    Put32(bytes, linkInfoSize);
    Put32(bytes, headerSize);
    Put32(bytes, kVolumeIdAndLocalBasePath);
    Put32(bytes, volumeIdOffset);
    Put32(bytes, localBasePathOffset);
    Put32(bytes, 0);  // no network location
    Put32(bytes, suffixOffset);
    if (utf8) {
        Put32(bytes, widePathOffset);
        Put32(bytes, wideSuffixOffset);
    }
    Put32(bytes, volumeIdSize);
    Put32(bytes, kDriveFixed);
    Put32(bytes, target.volumeSerial);
    Put32(bytes, 0x10);  // volume label offset
    bytes.push_back(0);  // empty label
    PutText(bytes, ansiPath);
    bytes.push_back(0);
    bytes.push_back(0);  // empty common path suffix
    if (utf8) {
        PutText(bytes, widePath);
        Put16(bytes, 0);
        Put16(bytes, 0);  // empty common path suffix
    }

    // Empty strings were given no flag above, so they are left out here; a reader learns from the
    // flags alone which strings follow.
    for (const std::string& text : strings) {
        if (text.empty())
            continue;
        // The count is in characters (UTF-16 units or ANSI bytes), not in bytes.
        Put16(bytes, static_cast<uint32_t>(text.size() / (utf8 ? 2 : 1)));
        PutText(bytes, text);
    }
    Put32(bytes, 0);  // terminal block
    return true;
}

bool ParseShellLink(const std::vector<uint8_t>& in, ShortcutLink& link, uint32_t* flagsOut) {
    // Starts from an empty link so nothing from an earlier one remains. On a false return, fields
    // read before the failure stay filled.
    link = ShortcutLink();
    // Only the header size and the class ID are checked; the other header fields are taken as they
    // are.
    if (in.size() < kHeaderSize || Get32(in, 0) != kHeaderSize || std::memcmp(&in[4], kShellLinkClassId, 16) != 0)
        return false;
    // The flags follow the 4-byte size and the 16-byte class ID.
    const uint32_t flags = Get32(in, 20);
    if (flagsOut != nullptr)
        *flagsOut = flags;
    size_t at = kHeaderSize;
    if ((flags & LinkHasTargetIdList) != 0) {
        if (at + 2 > in.size())
            return false;
        // The ID list is a 16-bit byte count and that many bytes; it is skipped whole without
        // reading it.
        at += 2 + Get16(in, at);
    }
    if ((flags & LinkHasLinkInfo) != 0) {
        if (at + kLinkInfoHeaderSize > in.size())
            return false;
        // The link info's size counts the whole section, its header included, and must fit in the
        // bytes that remain.
        const size_t size = Get32(in, at);
        if (size < kLinkInfoHeaderSize || size > in.size() - at)
            return false;
        // The link info's flags are at +8 and the local base path offset at +16, both relative to
        // the section's start.
        if ((Get32(in, at + 8) & kVolumeIdAndLocalBasePath) != 0) {
            size_t offset = Get32(in, at + 16);
            if (offset >= size)
                return false;
            const size_t end = at + size;
            // Reads ANSI bytes up to a NUL or the end of the link info, so an unterminated path
            // stops at the section's edge.
            for (size_t p = at + offset; p < end && in[p] != 0; p++)
                link.target += static_cast<char>(in[p]);
            // The UTF-16 form of the path, when the header is long enough to name it.
            const size_t wideOffset = Get32(in, at + 4) >= kLinkInfoUnicodeHeaderSize && size >= kLinkInfoUnicodeHeaderSize
                                          ? Get32(in, at + 28)
                                          : 0;
            if (wideOffset != 0) {
                if (wideOffset >= size)
                    return false;
                std::string wide;
                for (size_t p = at + wideOffset; p + 1 < end && (in[p] != 0 || in[p + 1] != 0); p += 2)
                    wide.append({static_cast<char>(in[p]), static_cast<char>(in[p + 1])});
                utf16_text::ToUtf8(wide, link.target);
            }
        }
        at += size;
    }
    // The strings follow in the order of their flags. The relative path and the icon location have
    // no destination: they are read only to move past them.
    const bool unicode = (flags & LinkIsUnicode) != 0;
    const uint32_t stringFlags[] = {LinkHasName, LinkHasRelativePath, LinkHasWorkingDir, LinkHasArguments,
                                    LinkHasIconLocation};
    std::string* destinations[] = {&link.description, nullptr, &link.workingFolder, &link.arguments, nullptr};
    for (int i = 0; i < 5; i++) {
        if ((flags & stringFlags[i]) == 0)
            continue;
        if (at + 2 > in.size())
            return false;
        const size_t count = Get16(in, at);
        at += 2;
        const size_t unit = unicode ? 2 : 1;
        // A count larger than the bytes left fails instead of reading past the buffer.
        if (count * unit > in.size() - at)
            return false;
        std::string text(reinterpret_cast<const char*>(&in[at]), count * unit);
        // A copy is passed because text is also the output.
        if (unicode)
            utf16_text::ToUtf8(std::string(text), text);
        at += count * unit;
        if (destinations[i] != nullptr)
            *destinations[i] = text;
    }
    return true;
}
