// A registry held as a text file, as the registry editor exports it. Two forms:
//
//   REGEDIT4                                   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Maker\Product]   (the same lines)
//   "Path"="C:\\Program Files\\Product\\"
//   @="default value"
//
// REGEDIT4 files hold ANSI bytes, of the registry's code page. The Unicode form,
// for a registry whose texts are UTF-8 (code page 65001), is what the editor
// writes for any text: UTF-16LE with a byte order mark; its texts are UTF-8 in
// memory. In quoted strings "\" and the double quote are escaped as \\ and \".
// A string value holding control characters (which a quoted string cannot
// carry) is written as hex(1): followed by its bytes and the terminating NUL
// (UTF-16LE units in the Unicode form), the form of a string value. Keys and
// values keep the order in which they were first written; key and value names
// match without regard to case as Windows folds it in the registry's code page
// (platform/staging/name_case.h), and a name keeps the spelling it was first
// written with, as in the registry (the top-level keys SOFTWARE, SYSTEM, ...
// have their standard spelling). Look-ups go through an index of the folded
// names, so that a key of tens of thousands of values is written in linear time.
// Lines of other value types in a loaded file are kept as they are.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>

class RegistryFile {
public:
    static constexpr const char* kRoot = "HKEY_LOCAL_MACHINE";

    static constexpr const char* kUnicodeHeader = "Windows Registry Editor Version 5.00";

    // Names fold case by the characters of codePage: an ANSI code page (the
    // REGEDIT4 form), or 65001 (UTF-8 texts, the Unicode form).
    explicit RegistryFile(int codePage = 1252) : codePage_(codePage), unicode_(codePage == 65001) {}
    int CodePage() const { return codePage_; }
    bool Unicode() const { return unicode_; }

    struct Value {
        std::string name;  // empty: the key's default value
        std::string data;  // the text after "=", as stored in the file
    };
    struct Key {
        std::string path;  // full path, starting with the root key's name
        std::vector<Value> values;
    };

    // Replaces the contents with the file's bytes; false (contents left empty)
    // when they are not a registry file of this registry's form. A Unicode
    // registry also reads a REGEDIT4 file whose bytes are UTF-8 (what a staged
    // machine of UTF-8 texts kept before the Unicode form).
    bool Parse(const std::string& bytes);
    // The file's bytes.
    std::string Text() const;

    // Index of a key (full path), or -1.
    int FindKey(const std::string& path) const;
    // Finds the key or appends it; a new key takes the spelling of the existing
    // keys for the part of its path they share.
    int AddKey(const std::string& path);
    void SetString(int key, const std::string& name, const std::string& value);
    // Removes a value of the key; false when it has none of that name.
    bool RemoveValue(int key, const std::string& name);
    // A value as stored (the text after "="), and stored back: any type.
    bool GetData(int key, const std::string& name, std::string& data) const;
    void SetData(int key, const std::string& name, const std::string& data);
    // Removes a key with its values; the index it had (later keys move down by
    // one), or -1 when it is missing or has keys below it.
    int RemoveKey(const std::string& path);
    // Whether a key has keys below it.
    bool HasKeysBelow(const std::string& path) const;
    // The string value (quoted or hex(1) form); false when there is none.
    bool GetString(const std::string& path, const std::string& name, std::string& value) const;

    const std::vector<Key>& Keys() const { return keys_; }

    // The quoted form of a text, with \\ and \" escaped.
    static std::string Quote(const std::string& text);
    // The stored form of a string value, in the REGEDIT4 or the Unicode form.
    static std::string EncodeString(const std::string& value, bool unicode = false);
    // Reads a stored string value back; false for other value types.
    static bool DecodeString(const std::string& data, std::string& value, bool unicode = false);
    // Names compared as in code page 1252; Same compares in the file's code page.
    static bool SameName(const std::string& a, const std::string& b);
    bool Same(const std::string& a, const std::string& b) const;

private:
    void Reindex();
    int AppendKey(const std::string& path);

    int codePage_;
    bool unicode_;
    std::vector<Key> keys_;
    std::unordered_map<std::string, int> keyIndex_;                    // folded path -> first key
    std::vector<std::unordered_map<std::string, size_t>> valueIndex_;  // per key: folded name -> first value
};
