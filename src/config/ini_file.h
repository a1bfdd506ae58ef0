// TIniFile: a text in ini syntax kept as an ordered list of normalised lines,
// answering look-ups of the form (section, key, default).
//
// There is no tree of sections and keys: every stored line is kept in file order,
// and what makes a line a section header ("[Name]") or a key line ("Key=Value")
// is decided by the look-up rules below. The first look-up after a Parse builds
// an index of the lines (headers, and the first line of each key part between
// two bracket lines), so that a look-up costs a few binary searches instead of
// a scan of the text; the answers are those of the scan. All texts are byte
// strings compared byte for byte and case-sensitively.
//
// Look-up rules (GetString): find the first line equal to "[section]"; from the
// line after it, stop at the first line whose key part (the text before its
// first "=", or all of it) equals the key, at the first line beginning with "[",
// or at the last line. A key line there is the answer; otherwise the search goes
// on with the next "[section]" line from where it stopped. FindKey looks at the
// first block only.
//
// Reading lines: a line ends at a line feed and holds at most 249 bytes; a longer
// line is cut and its remainder read as the next line. Each line is trimmed of
// bytes 0..32 at both ends and around its first "=". "#include NAME" inserts the
// text that the resource provider returns for NAME at that place; "#define NAME
// VALUE" stores the line "NAME=VALUE".
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/collection.h"
#include "foundation/object.h"

class TIniFile : public TObject {
public:
    static constexpr int kMaxLineLength = 249;
    // How deep "#include" texts may include further texts; a text that includes
    // itself stops here instead of recursing until the stack runs out.
    static constexpr int kMaxIncludeDepth = 16;

    TIniFile() = default;
    ~TIniFile() override;

    const char* ClassName() const override { return "TIniFile"; }
    TObject* IsA(const char* name) override;

    // Reads the file and parses it; true when it was read. Remembers the name for Reload.
    virtual bool Load(const char* fileName);
    // Re-reads the remembered name through the resource provider.
    virtual bool Reload();
    // Replaces the lines with those of text (ending at its first NUL). Returns
    // false, with failed set and no lines, when text is null.
    virtual bool Parse(const char* text);

    virtual std::unique_ptr<std::vector<double>> GetFloatList(const char* section, const char* key, const char* defaultText);
    virtual std::unique_ptr<std::vector<int32_t>> GetIntList(const char* section, const char* key, const char* defaultText);
    virtual std::unique_ptr<std::vector<std::string>> GetStringList(const char* section, const char* key, const char* defaultText);
    virtual double GetFloat(const char* section, const char* key, double defaultValue);
    virtual int32_t GetInt(const char* section, const char* key, int32_t defaultValue);
    virtual bool GetBool(const char* section, const char* key, bool defaultValue);
    // The value inside the stored line (valid until the next Parse, Reload or
    // destruction), or defaultText itself when there is no such key.
    virtual const char* GetString(const char* section, const char* key, const char* defaultText);
    // Index of the key line in the first block of section, or of the header when
    // key is null; -1 when there is none.
    virtual int32_t FindKey(const char* section, const char* key);
    // The stored line, or null for an index outside the lines.
    virtual const char* GetLine(int32_t index);
    // Writes the stored lines, each followed by a line end. False when the file
    // could not be written completely.
    virtual bool Save(const char* fileName);

    // Parse of text and length: the text ends at length or at an earlier NUL byte.
    bool ParseBytes(const char* text, size_t length);

    // Reads a decimal number as GetFloat does: optional leading white space and
    // sign, digits with an optional fraction, an optional exponent. Nothing else
    // is a number (no hexadecimal, no "inf" or "nan"); a value beyond the double
    // range saturates at the largest finite one. Returns the position after the
    // number, or text itself (with value 0.0) when no digits start there.
    static const char* ReadDecimal(const char* text, double* value);

    bool Failed() const { return failed; }
    int32_t LineCount() const { return lines != nullptr ? lines->Count() : 0; }
    const std::string& FileName() const { return fileName; }

protected:
    std::string fileName;
    bool failed = false;
    TCollection* lines = nullptr;

private:
    void DropLines();
    void ParseLines(const char* text, size_t length, int depth);
    void AppendLine(const char* data, size_t length);
    void Include(const char* p, const char* end, int depth);
    void Define(const char* p, const char* end);
    // Scans the block after the header at headerIndex; returns the index where
    // the scan stopped and sets *match when that line is the key's line.
    int32_t ScanBlock(int32_t headerIndex, const char* key, bool* match);
    int32_t FindHeader(const std::string& header, int32_t from);
    const char* ListText(const char* section, const char* key, const char* defaultText);
    // Builds the index when the lines changed since it was built.
    void Index();

    // The index: header lines by text, and the first line of each key part in
    // each run of lines between two bracket lines. Texts point into the stored
    // lines; the index is dropped with them.
    struct IndexedLine {
        int32_t run;           // the bracket line that opens the run (-1 before the first)
        std::string_view text; // the whole line (headers) or its key part
        int32_t line;
    };
    static void SortIndex(std::vector<IndexedLine>& index);
    static bool IndexedLineBefore(const IndexedLine& a, const IndexedLine& b);
    std::vector<IndexedLine> headers_;  // bracket lines, by text then line
    std::vector<IndexedLine> keys_;     // first line of each (run, key part)
    std::vector<int32_t> brackets_;     // the lines beginning with "[", in order
    int32_t indexedCount_ = -1;         // lines when the index was built; -1: none
};
