/*
 * Holds a registry export as an ordered list of keys, each with an ordered list of values whose
 * data keep their file form. Two indexes sit over these lists, both folded by codePage_: keyIndex_
 * maps a folded key path to its position, and valueIndex_[k] maps a folded value name to its
 * position within key k. Parse fills the lists from a REGEDIT4 or UTF-16 file, Text writes them
 * back, and lookups go through the indexes. Every change to keys_ or to a value list must
 * therefore update the indexes: AppendKey and SetData do this for additions, and Reindex does it
 * after each removal.
 */
#include "platform/staging/registry_file.h"

#include <cstdio>

#include "platform/staging/name_case.h"
#include "platform/staging/utf16_text.h"

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Splits at every backslash and keeps empty parts: "A\\B" gives A, "" and B, and an empty path
// gives one empty part.
std::vector<std::string> SplitKeyPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        parts.push_back(path.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            return parts;
        start = end + 1;
    }
}

// Gives the digit's value, or -1 for anything that is not a hex digit.
int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    c = LowerAscii(c);
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Reads a quoted text starting at text[at] == '"'; at moves past the closing quote.
bool ReadQuoted(const std::string& text, size_t& at, std::string& out) {
    out.clear();
    if (at >= text.size() || text[at] != '"')
        return false;
    // A backslash takes the next character literally, whatever it is. Reaching the end without a
    // closing quote returns false.
    for (at++; at < text.size(); at++) {
        char c = text[at];
        if (c == '"') {
            at++;
            return true;
        }
        if (c == '\\' && at + 1 < text.size())
            c = text[++at];
        out += c;
    }
    return false;
}

}  // namespace

// Always folds with code page 1252, whatever codePage_ is, for matching against fixed ASCII names.
bool RegistryFile::SameName(const std::string& a, const std::string& b) {
    return name_case::Same(a, b, 1252);
}

bool RegistryFile::Same(const std::string& a, const std::string& b) const {
    return name_case::Same(a, b, codePage_);
}

// Rebuilds both indexes from scratch. emplace keeps the first position when two keys or two values
// fold alike, so a lookup finds the earliest one.
void RegistryFile::Reindex() {
    keyIndex_.clear();
    valueIndex_.assign(keys_.size(), {});
    for (size_t k = 0; k < keys_.size(); k++) {
        keyIndex_.emplace(name_case::Folded(keys_[k].path, codePage_), static_cast<int>(k));
        for (size_t v = 0; v < keys_[k].values.size(); v++)
            valueIndex_[k].emplace(name_case::Folded(keys_[k].values[v].name, codePage_), v);
    }
}

// Appends without checking for a duplicate; AddKey checks with FindKey before it calls this.
int RegistryFile::AppendKey(const std::string& path) {
    keys_.push_back(Key{path, {}});
    valueIndex_.emplace_back();
    const int index = static_cast<int>(keys_.size()) - 1;
    keyIndex_.emplace(name_case::Folded(path, codePage_), index);
    return index;
}

std::string RegistryFile::Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// A text holding a control character such as a newline cannot stand on one quoted line. It is
// written instead as hex(1): bytes with a terminator, so "a\n" in the byte form becomes
// hex(1):61,0a,00.
std::string RegistryFile::EncodeString(const std::string& value, bool unicode) {
    bool plain = true;
    for (char c : value)
        if (static_cast<unsigned char>(c) < 0x20)
            plain = false;
    if (plain)
        return Quote(value);
    // The text and its terminator: a NUL byte, or a NUL unit in UTF-16.
    const std::string bytes = unicode ? utf16_text::FromUtf8(value) + std::string(2, '\0') : value + '\0';
    std::string out = "hex(1):";
    char hex[4];
    for (size_t i = 0; i < bytes.size(); i++) {
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(bytes[i]));
        if (i > 0)
            out += ',';
        out += hex;
    }
    return out;
}

// Accepts a quoted text that must end exactly at the end of data, or hex(1): pairs with commas and
// spaces allowed anywhere. For example, hex(1):61,00 gives "a".
bool RegistryFile::DecodeString(const std::string& data, std::string& value, bool unicode) {
    size_t at = 0;
    if (!data.empty() && data[0] == '"')
        return ReadQuoted(data, at, value) && at == data.size();
    const std::string prefix = "hex(1):";
    if (data.compare(0, prefix.size(), prefix) != 0)
        return false;
    value.clear();
    std::string bytes;
    for (at = prefix.size(); at < data.size();) {
        if (data[at] == ',' || data[at] == ' ') {
            at++;
            continue;
        }
        // Fails on a lone trailing digit or on any character that is not hex.
        if (at + 1 >= data.size() || HexDigit(data[at]) < 0 || HexDigit(data[at + 1]) < 0)
            return false;
        bytes += static_cast<char>(HexDigit(data[at]) * 16 + HexDigit(data[at + 1]));
        at += 2;
    }
    if (unicode) {
        // Up to the first NUL unit.
        size_t units = 0;
        // Counts whole units up to the first NUL unit; an odd trailing byte is dropped.
        while (2 * units + 1 < bytes.size() && (bytes[2 * units] != 0 || bytes[2 * units + 1] != 0))
            units++;
        return utf16_text::ToUtf8(bytes.substr(0, 2 * units), value);
    }
    // A byte text ends at its first NUL. Without one, every byte is kept.
    size_t nul = bytes.find('\0');
    value = nul == std::string::npos ? bytes : bytes.substr(0, nul);
    return true;
}

bool RegistryFile::Parse(const std::string& bytes) {
    keys_.clear();
    // The indexes are reset to match the empty key list, so the object stays consistent on every
    // failing return below.
    Reindex();
    std::string text = bytes;
    // A UTF-16 file begins with the FF FE mark. It is accepted only when unicode_ is set, and is
    // then converted to UTF-8 and parsed as text.
    const bool unicodeFile = bytes.compare(0, 2, "\xFF\xFE") == 0;
    if (unicodeFile && (!unicode_ || !utf16_text::ToUtf8(bytes.substr(2), text)))
        return false;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A value continued on the next line ends its line with a backslash
        // (only hex values are written that way; a key line ends in "]").
        if (!lines.empty() && !lines.back().empty() && lines.back().back() == '\\' && lines.back()[0] != '[') {
            lines.back().pop_back();
            size_t first = line.find_first_not_of(" \t");
            lines.back() += first == std::string::npos ? std::string() : line.substr(first);
        } else {
            lines.push_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // The first line must be the header that belongs to the file's own form.
    if (lines.empty() || lines[0] != (unicodeFile ? kUnicodeHeader : "REGEDIT4"))
        return false;
    int current = -1;
    for (size_t i = 1; i < lines.size(); i++) {
        const std::string& line = lines[i];
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            size_t close = line.rfind(']');
            // close below 2 rejects "[]", a key with an empty path.
            if (close == std::string::npos || close < 2) {
                // keys_ is emptied on any malformed line, so a failed Parse leaves no keys.
                keys_.clear();
                return false;
            }
            keys_.push_back(Key{line.substr(1, close - 1), {}});
            current = static_cast<int>(keys_.size()) - 1;
            continue;
        }
        if (current < 0) {
            keys_.clear();
            return false;
        }
        Value value;
        size_t at = 0;
        // '@' is the default value, stored with an empty name; Text writes an empty name back as
        // @.
        if (line[0] == '@') {
            at = 1;
        } else if (!ReadQuoted(line, at, value.name)) {
            keys_.clear();
            return false;
        }
        if (at >= line.size() || line[at] != '=') {
            keys_.clear();
            return false;
        }
        value.data = line.substr(at + 1);
        // A REGEDIT4 string of bytes read into the Unicode form: its UTF-16 units.
        std::string string;
        // A byte-form hex(1) text is decoded and encoded again as UTF-16. A text without control
        // characters comes out quoted.
        if (unicode_ && !unicodeFile && value.data.compare(0, 7, "hex(1):") == 0 && DecodeString(value.data, string))
            value.data = EncodeString(string, true);
        keys_[current].values.push_back(value);
    }
    Reindex();
    return true;
}

std::string RegistryFile::Text() const {
    // Lines end in CRLF, with a blank line before each key and one at the end. The Unicode form is
    // turned into UTF-16 behind an FF FE mark.
    std::string out = std::string(unicode_ ? kUnicodeHeader : "REGEDIT4") + "\r\n";
    for (const Key& key : keys_) {
        out += "\r\n[" + key.path + "]\r\n";
        for (const Value& value : key.values)
            out += (value.name.empty() ? std::string("@") : Quote(value.name)) + "=" + value.data + "\r\n";
    }
    out += "\r\n";
    return unicode_ ? "\xFF\xFE" + utf16_text::FromUtf8(out) : out;
}

int RegistryFile::FindKey(const std::string& path) const {
    auto found = keyIndex_.find(name_case::Folded(path, codePage_));
    return found != keyIndex_.end() ? found->second : -1;
}

int RegistryFile::AddKey(const std::string& path) {
    int found = FindKey(path);
    if (found >= 0)
        return found;
    // Take the spelling of the parts an existing key shares.
    std::vector<std::string> parts = SplitKeyPath(path);
    // Each existing key can respell only the parts beyond those matched so far, and matched keeps
    // the longest shared run. Example: with HKEY_LOCAL_MACHINE\Software\Foo present, adding
    // hkey_local_machine\SOFTWARE\bar gives HKEY_LOCAL_MACHINE\Software\bar.
    size_t matched = 0;
    for (const Key& key : keys_) {
        std::vector<std::string> existing = SplitKeyPath(key.path);
        size_t n = 0;
        while (n < parts.size() && n < existing.size() && Same(parts[n], existing[n]))
            n++;
        for (size_t i = matched; i < n; i++)
            parts[i] = existing[i];
        if (n > matched)
            matched = n;
    }
    // The machine's own top-level keys have their standard spelling.
    if (matched < 2 && parts.size() >= 2)
        for (const char* standard : {"HARDWARE", "SAM", "SECURITY", "SOFTWARE", "SYSTEM"})
            if (SameName(parts[1], standard))
                parts[1] = standard;
    std::string spelled = parts[0];
    for (size_t i = 1; i < parts.size(); i++)
        spelled += "\\" + parts[i];
    return AppendKey(spelled);
}

void RegistryFile::SetString(int key, const std::string& name, const std::string& value) {
    SetData(key, name, EncodeString(value, unicode_));
}

void RegistryFile::SetData(int key, const std::string& name, const std::string& data) {
    std::vector<Value>& values = keys_[static_cast<size_t>(key)].values;
    // emplace inserts only a new name, with the position push_back is about to use. For a known
    // name it finds the old entry, which then keeps its first spelling and gets the new data.
    auto [at, added] = valueIndex_[static_cast<size_t>(key)].emplace(name_case::Folded(name, codePage_), values.size());
    if (added)
        values.push_back(Value{name, data});
    else
        values[at->second].data = data;
}

bool RegistryFile::GetData(int key, const std::string& name, std::string& data) const {
    const auto& index = valueIndex_[static_cast<size_t>(key)];
    auto found = index.find(name_case::Folded(name, codePage_));
    if (found == index.end())
        return false;
    data = keys_[static_cast<size_t>(key)].values[found->second].data;
    return true;
}

bool RegistryFile::HasKeysBelow(const std::string& path) const {
    // The added backslash keeps A\BC from counting as below A\B. Every path is folded and compared
    // in turn.
    const std::string below = name_case::Folded(path + "\\", codePage_);
    for (const Key& other : keys_)
        if (name_case::Folded(other.path, codePage_).compare(0, below.size(), below) == 0)
            return true;
    return false;
}

int RegistryFile::RemoveKey(const std::string& path) {
    const int key = FindKey(path);
    // A key with subkeys is refused. After a removal, the returned position and every later key's
    // position are shifted down by one.
    if (key < 0 || HasKeysBelow(keys_[static_cast<size_t>(key)].path))
        return -1;
    keys_.erase(keys_.begin() + key);
    Reindex();
    return key;
}

bool RegistryFile::RemoveValue(int key, const std::string& name) {
    const auto& index = valueIndex_[static_cast<size_t>(key)];
    auto found = index.find(name_case::Folded(name, codePage_));
    if (found == index.end())
        return false;
    std::vector<Value>& values = keys_[static_cast<size_t>(key)].values;
    // Erasing shifts the later values' positions, which is why Reindex follows.
    values.erase(values.begin() + static_cast<std::ptrdiff_t>(found->second));
    Reindex();
    return true;
}

bool RegistryFile::GetString(const std::string& path, const std::string& name, std::string& value) const {
    int key = FindKey(path);
    if (key < 0)
        return false;
    const auto& index = valueIndex_[static_cast<size_t>(key)];
    auto found = index.find(name_case::Folded(name, codePage_));
    // The data is decoded in the file's own form, quoted or hex(1), according to unicode_.
    return found != index.end() && DecodeString(keys_[static_cast<size_t>(key)].values[found->second].data, value, unicode_);
}
