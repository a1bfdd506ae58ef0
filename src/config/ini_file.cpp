#include "config/ini_file.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/resource_provider.h"

namespace {

// White space as the C library's isspace sees it in the "C" locale.
bool IsSpace(unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Bytes that normalisation trims: every value up to and including the blank.
bool IsTrimmed(unsigned char c) {
    return c <= 32;
}

// The key part of a stored line: the text before its first "=", or all of it.
size_t KeyPartLength(const char* line) {
    const char* eq = std::strchr(line, '=');
    return eq != nullptr ? static_cast<size_t>(eq - line) : std::strlen(line);
}

bool StartsWith(const char* p, const char* end, const char* word) {
    size_t n = std::strlen(word);
    return static_cast<size_t>(end - p) >= n && std::memcmp(p, word, n) == 0;
}

// C-library signed conversion with automatic base, saturated to 32 bits.
// Returns the position after the number, or text itself when no digits were read.
const char* ReadInt(const char* text, int32_t* value) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 0);
    if (v > INT32_MAX)
        v = INT32_MAX;
    if (v < INT32_MIN)
        v = INT32_MIN;
    *value = static_cast<int32_t>(v);
    return end;
}

const char* ReadFloat(const char* text, double* value) {
    return TIniFile::ReadDecimal(text, value);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// 10 to the power n (n >= 0) in extended precision, by squaring.
long double PowerOfTen(int n) {
    long double result = 1.0L, factor = 10.0L;
    for (; n > 0; n >>= 1, factor *= factor)
        if (n & 1)
            result *= factor;
    return result;
}

template <typename T, typename Reader>
std::unique_ptr<std::vector<T>> ParseNumberList(const char* text, Reader read) {
    auto list = std::make_unique<std::vector<T>>();
    const char* p = text;
    while (*p != '\0') {
        T value;
        const char* next = read(p, &value);
        if (next != p) {
            list->push_back(value);
            p = next;
        } else {
            p++;  // a byte that starts no number separates numbers
        }
    }
    return list;
}

// The first of the terminators that occurs in [p, end), tried in order of
// preference, or end when none does.
const char* FindFirstOf(const char* p, const char* end, const char* terminators) {
    for (const char* t = terminators; *t != '\0'; t++)
        if (const void* hit = std::memchr(p, *t, static_cast<size_t>(end - p)))
            return static_cast<const char*>(hit);
    return end;
}

std::unique_ptr<std::vector<std::string>> ParseStringList(const char* text) {
    auto list = std::make_unique<std::vector<std::string>>();
    const char* p = text;
    const char* end = text + std::strlen(text);
    while (p < end) {
        while (p < end && IsSpace(static_cast<unsigned char>(*p)))
            p++;
        if (p < end && *p == ',')
            p++;
        while (p < end && IsSpace(static_cast<unsigned char>(*p)))
            p++;
        if (p == end)
            break;
        const char* start = p;
        const char* stop;
        if (*p == '"') {
            start = p + 1;
            stop = FindFirstOf(start, end, "\"\n\r");
        } else {
            stop = FindFirstOf(start, end, ", \n\r");
        }
        list->emplace_back(start, stop);
        // The terminator is dropped; without one the token ran to the end.
        p = stop < end ? stop + 1 : end;
    }
    return list;
}

}  // namespace

const char* TIniFile::ReadDecimal(const char* text, double* value) {
    *value = 0.0;
    const char* p = text;
    while (IsSpace(static_cast<unsigned char>(*p)))
        p++;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    // Up to 19 significant digits are kept exactly; later ones only move the
    // decimal exponent (and the 20th rounds the last kept one).
    uint64_t mantissa = 0;
    int kept = 0, exponent = 0, digits = 0;
    bool roundUp = false;
    for (bool fraction = false;; p++) {
        if (*p == '.' && !fraction) {
            fraction = true;
            continue;
        }
        if (!IsDigit(*p))
            break;
        digits++;
        int digit = *p - '0';
        if (mantissa == 0 && digit == 0) {
            if (fraction)
                exponent--;
            continue;  // leading zeros are not significant
        }
        if (kept < 19) {
            mantissa = mantissa * 10 + static_cast<uint64_t>(digit);
            kept++;
            if (fraction)
                exponent--;
        } else {
            if (kept == 19 && !roundUp && digit >= 5)
                roundUp = true;
            kept = 20;
            if (!fraction)
                exponent++;
        }
    }
    if (digits == 0)
        return text;
    if (roundUp)
        mantissa++;
    if ((*p == 'e' || *p == 'E') &&
        (IsDigit(p[1]) || ((p[1] == '+' || p[1] == '-') && IsDigit(p[2])))) {
        const char* q = p + 1;
        bool negativeExponent = *q == '-';
        if (*q == '+' || *q == '-')
            q++;
        int written = 0;
        for (; IsDigit(*q); q++)
            if (written < 100000)
                written = written * 10 + (*q - '0');
        exponent += negativeExponent ? -written : written;
        p = q;
    }
    double result;
    if (mantissa == 0) {
        result = 0.0;
    } else if (mantissa < (uint64_t{1} << 53) && exponent >= -22 && exponent <= 22) {
        // Both operands are exact doubles: one correctly rounded operation.
        static const double kExact[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double m = static_cast<double>(mantissa);
        result = exponent >= 0 ? m * kExact[exponent] : m / kExact[-exponent];
    } else if (exponent > 400) {
        result = DBL_MAX;
    } else if (exponent < -400) {
        result = 0.0;
    } else {
        long double m = static_cast<long double>(mantissa);
        long double scaled = exponent >= 0 ? m * PowerOfTen(exponent) : m / PowerOfTen(-exponent);
        result = scaled > static_cast<long double>(DBL_MAX) ? DBL_MAX : static_cast<double>(scaled);
    }
    *value = negative ? -result : result;
    return p;
}

TIniFile::~TIniFile() {
    DropLines();
}

TObject* TIniFile::IsA(const char* name) {
    return ClassNameIs(name, "TIniFile") ? this : TObject::IsA(name);
}

void TIniFile::DropLines() {
    headers_.clear();
    keys_.clear();
    brackets_.clear();
    indexedCount_ = -1;
    if (lines == nullptr)
        return;
    lines->FreeAll();
    delete lines;
    lines = nullptr;
}

bool TIniFile::Parse(const char* text) {
    return ParseBytes(text, text != nullptr ? std::strlen(text) : 0);
}

bool TIniFile::ParseBytes(const char* text, size_t length) {
    DropLines();
    if (text == nullptr) {
        failed = true;
        return false;
    }
    if (const void* nul = std::memchr(text, '\0', length))
        length = static_cast<size_t>(static_cast<const char*>(nul) - text);
    lines = new TCollection(20, 10);
    lines->SetOwnsItems(true);
    // Room for every line at once: growing ten at a time would copy the list
    // over and over (a script of 10,000 file sections has 40,000 lines).
    // The lines of included texts grow the list as usual.
    size_t breaks = static_cast<size_t>(std::count(text, text + length, '\n'));
    if (breaks >= 20)
        lines->SetLimit(static_cast<int32_t>(std::min<size_t>(breaks + 1, TCollection::kMaxCollectionSize)));
    ParseLines(text, length, 0);
    return true;
}

void TIniFile::ParseLines(const char* text, size_t length, int depth) {
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        // One line: up to the next line feed, at most kMaxLineLength bytes.
        const char* lineEnd = p;
        while (lineEnd < end && *lineEnd != '\n' && lineEnd - p < kMaxLineLength)
            lineEnd++;
        const char* line = p;
        p = lineEnd;
        if (p < end && *p == '\n')
            p++;

        const char* q = line;
        while (q < lineEnd && IsSpace(static_cast<unsigned char>(*q)))
            q++;
        if (StartsWith(q, lineEnd, "#include"))
            Include(q + 8, lineEnd, depth);
        else if (StartsWith(q, lineEnd, "#define"))
            Define(q + 7, lineEnd);
        else
            AppendLine(line, static_cast<size_t>(lineEnd - line));
    }
}

void TIniFile::AppendLine(const char* data, size_t length) {
    // Normalise: trim both ends, then the blanks on either side of the first "=".
    const char* begin = data;
    const char* end = data + length;
    while (begin < end && IsTrimmed(static_cast<unsigned char>(*begin)))
        begin++;
    while (end > begin && IsTrimmed(static_cast<unsigned char>(end[-1])))
        end--;
    std::string normal;
    const char* eq = static_cast<const char*>(std::memchr(begin, '=', static_cast<size_t>(end - begin)));
    if (eq == nullptr) {
        normal.assign(begin, end);
    } else {
        const char* keyEnd = eq;
        while (keyEnd > begin && IsTrimmed(static_cast<unsigned char>(keyEnd[-1])))
            keyEnd--;
        const char* valueStart = eq + 1;
        while (valueStart < end && IsTrimmed(static_cast<unsigned char>(*valueStart)))
            valueStart++;
        normal.assign(begin, keyEnd);
        normal += '=';
        normal.append(valueStart, end);
    }
    char* copy = static_cast<char*>(std::malloc(normal.size() + 1));
    std::memcpy(copy, normal.c_str(), normal.size() + 1);
    lines->Insert(copy);
}

void TIniFile::Include(const char* p, const char* end, int depth) {
    while (p < end && IsSpace(static_cast<unsigned char>(*p)))
        p++;
    const char* nameEnd;
    if (p < end && *p == '"') {
        p++;
        nameEnd = FindFirstOf(p, end, "\"\r");
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (cr != nullptr && cr < nameEnd)
            nameEnd = cr;
    } else {
        nameEnd = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        if (nameEnd == nullptr)
            nameEnd = end;
    }
    if (ResourceProvider == nullptr || depth >= kMaxIncludeDepth)
        return;
    std::string name(p, nameEnd);
    char* included = ResourceProvider->ReadResource(name.c_str(), 0, 0, 0);
    if (included == nullptr)
        return;
    // The included lines take the place of the directive; the lines read before
    // it stay, and the lines after it follow the included ones.
    ParseLines(included, std::strlen(included), depth + 1);
    std::free(included);
}

void TIniFile::Define(const char* p, const char* end) {
    while (p < end && IsSpace(static_cast<unsigned char>(*p)))
        p++;
    const char* name = p;
    while (p < end && *p != ' ')
        p++;
    std::string line(name, p);
    while (p < end && IsSpace(static_cast<unsigned char>(*p)))
        p++;
    const char* value = p;
    while (p < end && *p != ' ' && *p != '\r')
        p++;
    line += '=';
    line.append(value, p);
    char* copy = static_cast<char*>(std::malloc(line.size() + 1));
    std::memcpy(copy, line.c_str(), line.size() + 1);
    lines->Insert(copy);
}

bool TIniFile::Load(const char* name) {
    fileName = name != nullptr ? name : "";
    failed = true;
    std::FILE* file = name != nullptr ? std::fopen(name, "rb") : nullptr;
    if (file == nullptr)
        return false;
    std::vector<char> bytes;
    char chunk[1024];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    bool readError = std::ferror(file) != 0;
    std::fclose(file);
    if (readError)
        return false;
    ParseBytes(bytes.data(), bytes.size());
    failed = false;
    return true;
}

bool TIniFile::Reload() {
    DropLines();
    failed = true;
    if (ResourceProvider == nullptr)
        return false;
    char* text = ResourceProvider->ReadResource(fileName.c_str(), 0, 0, 0);
    if (text == nullptr)
        return false;
    Parse(text);
    std::free(text);
    failed = false;
    return true;
}

namespace {

bool IndexedBefore(std::string_view aText, int32_t aRun, int32_t aLine, std::string_view bText, int32_t bRun,
                   int32_t bLine) {
    if (aRun != bRun)
        return aRun < bRun;
    if (aText != bText)
        return aText < bText;
    return aLine < bLine;
}

}  // namespace

// The order of an index: by text, then run, then line. One function (not one
// lambda per search) so that the searches share one instance of the library's.
bool TIniFile::IndexedLineBefore(const IndexedLine& a, const IndexedLine& b) {
    return IndexedBefore(a.text, a.run, a.line, b.text, b.run, b.line);
}

// Sorts an index by text, then run, then line: a merge sort from runs of one
// line up, through a second list. The library's sort would do as well, but
// weighs a kilobyte in the installer, which reads scripts with this reader too.
void TIniFile::SortIndex(std::vector<IndexedLine>& index) {
    const size_t count = index.size();
    std::vector<IndexedLine> merged(count);
    for (size_t width = 1; width < count; width *= 2) {
        for (size_t start = 0; start < count; start += 2 * width) {
            size_t middle = std::min(start + width, count), end = std::min(start + 2 * width, count);
            size_t left = start, right = middle;
            for (size_t to = start; to < end; to++) {
                bool takeRight = left == middle ||
                                 (right < end && IndexedBefore(index[right].text, index[right].run, index[right].line,
                                                               index[left].text, index[left].run, index[left].line));
                merged[to] = index[takeRight ? right++ : left++];
            }
        }
        index.swap(merged);
    }
}

void TIniFile::Index() {
    if (indexedCount_ == lines->Count())
        return;
    headers_.clear();
    keys_.clear();
    brackets_.clear();
    int32_t run = -1;
    for (int32_t i = 0; i < lines->Count(); i++) {
        const char* line = static_cast<const char*>(lines->At(i));
        if (line[0] == '[') {
            brackets_.push_back(i);
            headers_.push_back({0, line, i});
            run = i;
        } else {
            keys_.push_back({run, std::string_view(line, KeyPartLength(line)), i});
        }
    }
    SortIndex(headers_);
    SortIndex(keys_);
    // Only the first line of each key part in a run can stop a scan.
    keys_.erase(std::unique(keys_.begin(), keys_.end(),
                            [](const IndexedLine& a, const IndexedLine& b) { return a.run == b.run && a.text == b.text; }),
                keys_.end());
    indexedCount_ = lines->Count();
}

int32_t TIniFile::FindHeader(const std::string& header, int32_t from) {
    Index();
    // The first line equal to header at or after from.
    IndexedLine probe{0, header, from};
    auto found = std::lower_bound(headers_.begin(), headers_.end(), probe, IndexedLineBefore);
    return found != headers_.end() && found->text == header ? found->line : -1;
}

int32_t TIniFile::ScanBlock(int32_t headerIndex, const char* key, bool* match) {
    // The scan from the line after the header stops at the first line of the
    // key part in this run, else at the next bracket line, else at the last line.
    Index();
    *match = false;
    const int32_t last = lines->Count() - 1;
    if (headerIndex + 1 > last)
        return last;
    auto next = std::upper_bound(brackets_.begin(), brackets_.end(), headerIndex);
    const int32_t stop = next != brackets_.end() ? *next : last;
    IndexedLine probe{headerIndex, key, -1};
    auto found = std::lower_bound(keys_.begin(), keys_.end(), probe, IndexedLineBefore);
    if (found != keys_.end() && found->run == headerIndex && found->text == key && found->line <= stop) {
        *match = std::strchr(static_cast<const char*>(lines->At(found->line)), '=') != nullptr;
        return found->line;
    }
    return stop;
}

const char* TIniFile::GetString(const char* section, const char* key, const char* defaultText) {
    if (lines == nullptr || section == nullptr || key == nullptr)
        return defaultText;
    std::string header = std::string("[") + section + "]";
    int32_t at = FindHeader(header, 0);
    while (at >= 0) {
        bool match;
        int32_t stop = ScanBlock(at, key, &match);
        if (match)
            return std::strchr(static_cast<const char*>(lines->At(stop)), '=') + 1;
        // A later block with the same header continues the section; the search
        // for it starts at the line where this block's scan stopped.
        at = FindHeader(header, stop > at ? stop : at + 1);
    }
    return defaultText;
}

int32_t TIniFile::FindKey(const char* section, const char* key) {
    if (lines == nullptr || section == nullptr)
        return -1;
    int32_t at = FindHeader(std::string("[") + section + "]", 0);
    if (at < 0 || key == nullptr)
        return at;
    bool match;
    int32_t stop = ScanBlock(at, key, &match);
    return match ? stop : -1;
}

const char* TIniFile::GetLine(int32_t index) {
    if (lines == nullptr || index < 0 || index >= lines->Count())
        return nullptr;
    return static_cast<const char*>(lines->At(index));
}

int32_t TIniFile::GetInt(const char* section, const char* key, int32_t defaultValue) {
    const char* value = GetString(section, key, "");
    if (*value == '\0')
        return defaultValue;
    int32_t result;
    ReadInt(value, &result);
    return result;
}

double TIniFile::GetFloat(const char* section, const char* key, double defaultValue) {
    const char* value = GetString(section, key, "");
    if (*value == '\0')
        return defaultValue;
    double result;
    ReadFloat(value, &result);
    return result;
}

bool TIniFile::GetBool(const char* section, const char* key, bool defaultValue) {
    const char* value = GetString(section, key, "");
    if (*value == '\0')
        return defaultValue;
    // The Russian "yes" in code page 866: lower case, capitalised, upper case.
    static const char* const kTrue[] = {"yes", "1", "true", "on", "enable", "\xA4\xA0", "\x84\xA0", "\x84\x80"};
    for (const char* word : kTrue)
        if (std::strcmp(value, word) == 0)
            return true;
    return false;
}

// The text a list getter parses: the value, or the default text when the value
// is empty or missing (which may be none).
const char* TIniFile::ListText(const char* section, const char* key, const char* defaultText) {
    const char* value = GetString(section, key, "");
    return *value != '\0' ? value : defaultText;
}

std::unique_ptr<std::vector<int32_t>> TIniFile::GetIntList(const char* section, const char* key, const char* defaultText) {
    const char* text = ListText(section, key, defaultText);
    return text != nullptr ? ParseNumberList<int32_t>(text, ReadInt) : nullptr;
}

std::unique_ptr<std::vector<double>> TIniFile::GetFloatList(const char* section, const char* key, const char* defaultText) {
    const char* text = ListText(section, key, defaultText);
    return text != nullptr ? ParseNumberList<double>(text, ReadFloat) : nullptr;
}

std::unique_ptr<std::vector<std::string>> TIniFile::GetStringList(const char* section, const char* key, const char* defaultText) {
    const char* text = ListText(section, key, defaultText);
    return text != nullptr ? ParseStringList(text) : nullptr;
}

bool TIniFile::Save(const char* name) {
    std::FILE* file = std::fopen(name, "w");
    if (file == nullptr)
        return false;
    bool ok = true;
    for (int32_t i = 0; i < LineCount(); i++)
        if (std::fprintf(file, "%s\n", static_cast<const char*>(lines->At(i))) < 0)
            ok = false;
    if (std::fclose(file) != 0)
        ok = false;
    return ok;
}
