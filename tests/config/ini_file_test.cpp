/*
 * Tests of TIniFile, which turns text into trimmed lines of at most 249 bytes, rewrites "#define"
 * lines as key lines and splices in "#include" texts fetched from the global ResourceProvider.
 * Look-ups then search those stored lines by section and key. Text enters through Parse,
 * ParseBytes, Load or Reload, and every getter reads only what the last of these stored. GetString
 * returns either a pointer into a stored line or the caller's default pointer itself, and the
 * typed and list getters read that same raw value. A randomised test checks the indexed look-ups
 * against a line scan written out from the rules.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>

#include "config/ini_file.h"
#include "foundation/resource_provider.h"
#include "test_support.h"

namespace {

// One look-up of a section and key, with the value text it must give.
struct Lookup {
    const char* section;
    const char* key;
    const char* expected;  // nullptr: the default is returned (the very pointer)
};

struct LookupCase {
    const char* name;
    std::string text;
    std::vector<Lookup> lookups;
};

// With its brackets the header is 250 bytes, one more than the 249-byte line limit, so the stored
// header is cut and the section can never be found.
const std::string kLongSection(248, 's');

class IniLookups : public testing::TestWithParam<LookupCase> {};

// The default case compares pointers, not text, so a getter that copied the default would fail.
TEST_P(IniLookups, ReturnStoredValueOrDefault) {
    const LookupCase& c = GetParam();
    TIniFile ini;
    ASSERT_TRUE(ini.ParseBytes(c.text.data(), c.text.size()));
    static const char kDefault[] = "<default>";
    for (const Lookup& l : c.lookups) {
        const char* got = ini.GetString(l.section, l.key, kDefault);
        if (l.expected == nullptr)
            EXPECT_EQ(got, kDefault) << "[" << l.section << "] " << l.key << " gave '" << got << "'";
        else
            EXPECT_STREQ(got, l.expected) << "[" << l.section << "] " << l.key;
    }
}

// The case names become test names, so they keep to letters, digits and underscores as googletest
// requires.
INSTANTIATE_TEST_SUITE_P(
    Cases, IniLookups,
    testing::Values(
        LookupCase{"BlanksAroundFirstEquals", "[General]\n  Title   =   My App  \n", {{"General", "Title", "My App"}}},
        LookupCase{"OnlyFirstEqualsIsNormalised", "[S]\nKey==x\nA = b = c\n", {{"S", "Key", "=x"}, {"S", "A", "b = c"}}},
        LookupCase{"HeaderWithTrailingBlanks", "[General]   \nA=1\n[ Spaced ]\nB=2\n",
                   {{"General", "A", "1"}, {"Spaced", "B", nullptr}, {" Spaced ", "B", "2"}}},
        LookupCase{"KeyOnlyInLaterSection", "[A]\nx=1\n[B]\ny=2\n", {{"A", "y", nullptr}, {"B", "y", "2"}, {"C", "x", nullptr}}},
        LookupCase{"RepeatedHeaderContinuesSection", "[A]\nx=1\n[B]\nx=2\n[A]\nx=3\ny=4\n",
                   {{"A", "x", "1"}, {"A", "y", "4"}, {"B", "x", "2"}}},
        LookupCase{"RepeatedHeaderRightAfterBlock", "[A]\nx=1\n[A]\ny=2", {{"A", "y", "2"}}},
        LookupCase{"FirstOfTwoKeysWins", "[A]\nk=first\nk=second\n", {{"A", "k", "first"}}},
        LookupCase{"BareKeyLineEndsTheBlock", "[A]\nk\nk=v\n[A]\nk=w\n", {{"A", "k", "w"}}},
        LookupCase{"BareKeyLineWithoutLaterBlock", "[A]\nk\nk=v\n", {{"A", "k", nullptr}}},
        LookupCase{"EmptyValueIsNotDefault", "[A]\nk=\n", {{"A", "k", ""}}},
        LookupCase{"AnyBracketLineEndsBlock", "[A]\n[junk\nk=v\n", {{"A", "k", nullptr}}},
        LookupCase{"CommentsAndQuotesAreStoredText", "[A]\n;k=commented\nq=\"quoted\" ; rest\n",
                   {{"A", "q", "\"quoted\" ; rest"}, {"A", ";k", "commented"}}},
        LookupCase{"CrLfLineEnds", "[A]\r\nk=v\r\nlast=end", {{"A", "k", "v"}, {"A", "last", "end"}}},
        LookupCase{"TextEndsAtNul", std::string("[A]\nk=v\0\nz=after\n", sizeof "[A]\nk=v\0\nz=after\n" - 1), {{"A", "k", "v"}, {"A", "z", nullptr}}},
        LookupCase{"CaseSensitive", "[A]\nKey=v\n", {{"a", "Key", nullptr}, {"A", "key", nullptr}}},
        LookupCase{"HeaderAsLastLine", "[A]", {{"A", "k", nullptr}}},
        LookupCase{"DefineStoresKeyLine", "[Main]\n#define Colour red\n  #define Shade dark red\n#define\tTab x\n",
                   {{"Main", "Colour", "red"}, {"Main", "Shade", "dark"}, {"Main", "Tab", "x"}}},
        LookupCase{"HighBytesAreNotTrimmed", "[A]\nk=\xA0value\xA0\n", {{"A", "k", "\xA0value\xA0"}}},
        LookupCase{"SectionLongerThanAnyLine", "[" + kLongSection + "]\nk=v\n", {{kLongSection.c_str(), "k", nullptr}}}),
    [](const testing::TestParamInfo<LookupCase>& param) { return param.param.name; });

TEST(IniFile, LinesAreCutAt249BytesAndNormalised) {
    TIniFile ini;
    std::string text = std::string(300, 'a') + "\n" + std::string(249, 'b') + "\n\n  middle  \nlast";
    ini.ParseBytes(text.data(), text.size());
    // The 300-byte line is cut into 249 and 51 bytes, so five line breaks give six lines; the
    // 249-byte line fits whole, and a line of blanks becomes empty.
    ASSERT_EQ(ini.LineCount(), 6);
    EXPECT_EQ(std::string(ini.GetLine(0)), std::string(249, 'a'));
    EXPECT_EQ(std::string(ini.GetLine(1)), std::string(51, 'a'));
    EXPECT_EQ(std::string(ini.GetLine(2)), std::string(249, 'b'));
    EXPECT_STREQ(ini.GetLine(3), "");
    EXPECT_STREQ(ini.GetLine(4), "middle");
    EXPECT_STREQ(ini.GetLine(5), "last");
}

TEST(IniFile, FindKeyLooksAtTheFirstBlockOnly) {
    TIniFile ini;
    ini.Parse("x\n[A]\nk=1\n[B]\nbare\nbare=2\n[A]\nonly=3\n");
    EXPECT_EQ(ini.FindKey("A", nullptr), 1);
    EXPECT_EQ(ini.FindKey("A", "k"), 2);
    EXPECT_EQ(ini.FindKey("A", "only"), -1);
    EXPECT_EQ(ini.FindKey("B", "bare"), -1);
    EXPECT_EQ(ini.FindKey("C", nullptr), -1);
    EXPECT_EQ(ini.GetLine(ini.LineCount()), nullptr);
    EXPECT_EQ(ini.GetLine(-1), nullptr);

    TIniFile empty;  // no line list yet
    EXPECT_EQ(empty.FindKey("A", nullptr), -1);
    EXPECT_EQ(empty.GetLine(0), nullptr);
    const char* def = "d";
    // Even with no lines at all, the default comes back as the same pointer.
    EXPECT_EQ(empty.GetString("A", "k", def), def);
}

TEST(IniFile, TypedGettersReadTheRawValue) {
    TIniFile ini;
    ini.Parse(
        "[N]\nhex=0x1F\noct=010\ntail=12abc\nnone=abc\nneg= -5\nbig=99999999999\nsmall=-99999999999\nempty=\n"
        "f=2.5e1x\n"
        "[B]\nyes=yes\none=1\ntrue=true\non=on\nenable=enable\nru1=\xA4\xA0\nru2=\x84\xA0\nru3=\x84\x80\n"
        "Enable=Enable\nzero=0\nYES=YES\nyes_=yes \n");
    // "0x1F" reads as hexadecimal (31) and "010" as octal (8), and "12abc" gives its leading 12. A
    // value with no digits gives 0 rather than the default. Out-of-range values clamp to the int32
    // limits, and only an empty value or a missing key gives 77.
    struct { const char* key; int32_t expected; } ints[] = {
        {"hex", 31}, {"oct", 8}, {"tail", 12}, {"none", 0}, {"neg", -5},
        {"big", INT32_MAX}, {"small", INT32_MIN}, {"empty", 77}, {"missing", 77}};
    for (auto c : ints)
        EXPECT_EQ(ini.GetInt("N", c.key, 77), c.expected) << c.key;
    // As with integers, trailing letters are ignored and a value with no number gives 0, while an
    // empty value gives the default.
    EXPECT_DOUBLE_EQ(ini.GetFloat("N", "f", 1.0), 25.0);
    EXPECT_DOUBLE_EQ(ini.GetFloat("N", "none", 1.0), 0.0);
    EXPECT_DOUBLE_EQ(ini.GetFloat("N", "empty", 1.5), 1.5);

    // Only these exact lower-case spellings and the three high-byte values count as true. The
    // trailing blank of "yes " is trimmed when the line is stored.
    for (const char* key : {"yes", "one", "true", "on", "enable", "ru1", "ru2", "ru3", "yes_"})
        EXPECT_TRUE(ini.GetBool("B", key, false)) << key;
    // The test is case-sensitive: "Enable" and "YES" are false, as is "0", even with a true
    // default.
    for (const char* key : {"Enable", "zero", "YES"})
        EXPECT_FALSE(ini.GetBool("B", key, true)) << key;
    EXPECT_TRUE(ini.GetBool("N", "empty", true));
}

TEST(IniFile, ListGetters) {
    TIniFile ini;
    ini.Parse("[L]\nnums=1, 2.5; 3\ndash=1-2\nhex=0x10,010\n"
              "s1=a, b\ns2=a b, c\ns3=a b c\ns4=\"x, y\",z\ns5=a ,b\ns6=a,,,b\ns7=\"open\nempty=\n");
    // The minus sign starts a new number, so "1-2" gives 1 and -2. In an int list the dot only
    // separates, so "2.5" gives 2 and 5, while the float list keeps 2.5.
    EXPECT_EQ(*ini.GetIntList("L", "dash", nullptr), (std::vector<int32_t>{1, -2}));
    EXPECT_EQ(*ini.GetIntList("L", "hex", nullptr), (std::vector<int32_t>{16, 8}));
    EXPECT_EQ(*ini.GetIntList("L", "nums", nullptr), (std::vector<int32_t>{1, 2, 5, 3}));
    EXPECT_EQ(*ini.GetFloatList("L", "nums", nullptr), (std::vector<double>{1, 2.5, 3}));
    using S = std::vector<std::string>;
    // A comma splits the value and its neighbouring blanks stay, as in "a ". Without any comma,
    // blanks split it instead (s3 against s2). Quotes keep a comma inside one item, and an
    // unclosed quote takes the rest of the value.
    struct { const char* key; S expected; } strings[] = {
        {"s1", {"a", "b"}}, {"s2", {"a b", "c"}}, {"s3", {"a", "b", "c"}}, {"s4", {"x, y", "z"}},
        {"s5", {"a ", "b"}}, {"s6", {"a", "", "b"}}, {"s7", {"open"}}};
    for (auto& c : strings)
        EXPECT_EQ(*ini.GetStringList("L", c.key, nullptr), c.expected) << c.key;
    // An empty value counts as absent, and a text default is parsed like a stored value.
    EXPECT_EQ(ini.GetStringList("L", "empty", nullptr), nullptr);
    EXPECT_EQ(ini.GetIntList("L", "missing", nullptr), nullptr);
    EXPECT_EQ(*ini.GetIntList("L", "missing", "4 5"), (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(*ini.GetStringList("L", "empty", "p,q"), (S{"p", "q"}));
}

// Numbers are decimal only: what the C library would also take as hexadecimal,
// infinity or not-a-number ends the number (or gives none).
TEST(IniFile, FloatsAreDecimalOnly) {
    struct Case {
        const char* text;
        double value;
        // used is the number of bytes consumed. For example, "  -1.25e2x" consumes 9 bytes: two
        // blanks and "-1.25e2", stopping at "x". An exponent with no digits is not taken, so "1e+"
        // uses 1 byte, and "0x10" stops after "0".
        int used;  // bytes read; 0: no number
    } cases[] = {
        {"2.5", 2.5, 3},        {"  -1.25e2x", -125.0, 9}, {"+.5", 0.5, 3},       {"5.", 5.0, 2},
        {"1e", 1.0, 1},         {"1e+", 1.0, 1},           {"7E-1", 0.7, 4},       {"0x10", 0.0, 1},
        {"inf", 0.0, 0},        {"-infinity", 0.0, 0},     {"nan", 0.0, 0},        {"banana", 0.0, 0},
        {".", 0.0, 0},          {"-", 0.0, 0},             {"1e999", DBL_MAX, 5},  {"-1e400", -DBL_MAX, 6},
        {"1e-999", 0.0, 6},     {"0.1", 0.1, 3},           {"123456789012345678901234", 123456789012345678901234.0, 24},
        {"0.000000000000000000000000000001", 1e-30, 32},   {"1.7976931348623157e308", DBL_MAX, 22},
        {"4.9406564584124654e-324", 4.9406564584124654e-324, 23}, {"9007199254740993", 9007199254740992.0, 16},
    };
    for (const Case& c : cases) {
        // Starting at -1 shows that ReadDecimal also writes 0 when it reads no number.
        double value = -1;
        const char* end = TIniFile::ReadDecimal(c.text, &value);
        EXPECT_EQ(end - c.text, c.used) << c.text;
        EXPECT_DOUBLE_EQ(value, c.value) << c.text;
    }
    TIniFile ini;
    ini.Parse("[F]\nhex=0x10\ninf=inf\nword=banana\nlist=banana 0x1p3 inf, 2\n");
    // A value that is not decimal gives 0 rather than the default 9.
    EXPECT_EQ(ini.GetFloat("F", "hex", 9), 0.0);
    EXPECT_EQ(ini.GetFloat("F", "inf", 9), 0.0);
    EXPECT_EQ(ini.GetFloat("F", "word", 9), 0.0);
    // "0x1p3" reads as 0, then "1", then "3": the letters only separate.
    EXPECT_EQ(*ini.GetFloatList("F", "list", nullptr), (std::vector<double>{0, 1, 3, 2}));
}

// The index answers as the scan of the lines does: random texts from a few
// sections, keys, bare key lines and broken headers, every look-up compared with
// a scan written out from the rules.
TEST(IniFile, IndexedLookUpsAnswerAsTheScan) {
    // The pieces include a repeated header, a broken header, a bare key line, an empty key, an
    // empty section and a value that holds a bracket.
    const char* const kPieces[] = {"[A]", "[B]", "[A]", "[junk", "k=1", "k=2", "k", "j=3", "=4", "j", "", "[]", "k=[x"};
    const char* const kSections[] = {"A", "B", "C", "", "junk"};
    const char* const kKeys[] = {"k", "j", "", "[junk", "x"};
    std::mt19937 random(15);
    // The seed is fixed, so all 400 texts of 0 to 11 lines are the same on every run.
    for (int round = 0; round < 400; round++) {
        std::vector<std::string> lines;
        std::string text;
        for (int n = static_cast<int>(random() % 12); n > 0; n--) {
            lines.push_back(kPieces[random() % std::size(kPieces)]);
            text += lines.back() + "\n";
        }
        TIniFile ini;
        ini.ParseBytes(text.data(), text.size());
        // The key part is the text before the first '=', or the whole line when there is none.
        auto keyPart = [](const std::string& line) { return line.substr(0, line.find('=')); };
        // Scan of the block after header h: the stop line and whether it matches.
        auto scan = [&](size_t h, const std::string& key, bool& match) {
            // The scan stops at the first line whose key part equals the key, at any line starting
            // with '[', or at the last line. It matches only if that line is no header and holds
            // an '='; a bare key line therefore ends the block with no match. A header on the last
            // line yields no match.
            size_t last = lines.size() - 1, i = h + 1;
            match = false;
            if (i > last)
                return last;
            for (;; i++)
                if (keyPart(lines[i]) == key || lines[i][0] == '[' || i == last) {
                    match = lines[i][0] != '[' && lines[i].find('=') != std::string::npos && keyPart(lines[i]) == key;
                    return i;
                }
        };
        // Headers compare as whole stored lines, so "[junk" never counts as a header.
        auto findHeader = [&](const std::string& header, size_t from) -> long {
            for (size_t i = from; i < lines.size(); i++)
                if (lines[i] == header)
                    return static_cast<long>(i);
            return -1;
        };
        for (const char* section : kSections)
            for (const char* key : kKeys) {
                SCOPED_TRACE(text + "[" + section + "] " + key);
                const std::string header = std::string("[") + section + "]";
                const char* expected = nullptr;
                long first = findHeader(header, 0);
                // After a block with no match, the search for the next identical header starts at
                // the stop line, since that line may itself be the repeated header. For "[A] k k=v
                // [A] k=w", the first block stops at bare "k" and the second block gives "w".
                for (long at = first; at >= 0;) {
                    bool match;
                    size_t stop = scan(static_cast<size_t>(at), key, match);
                    if (match) {
                        expected = ini.GetLine(static_cast<int32_t>(stop));
                        // The expected value points just past the '=' inside the stored line, so
                        // GetString must return exactly that pointer.
                        expected = std::strchr(expected, '=') + 1;
                        break;
                    }
                    at = findHeader(header, stop > static_cast<size_t>(at) ? stop : static_cast<size_t>(at) + 1);
                }
                static const char kDefault[] = "<default>";
                const char* got = ini.GetString(section, key, kDefault);
                if (expected == nullptr)
                    EXPECT_EQ(got, kDefault);
                else
                    EXPECT_EQ(got, expected);  // the very pointer into the stored line
                // FindKey answers from the first block only, without following repeated headers.
                long found = -1;
                if (first >= 0) {
                    bool match;
                    size_t stop = scan(static_cast<size_t>(first), key, match);
                    found = match ? static_cast<long>(stop) : -1;
                }
                EXPECT_EQ(ini.FindKey(section, key), found);
            }
    }
}

// A provider serving texts from a table, counting its reads.
class TableProvider : public TResourceProvider {
public:
    std::map<std::string, std::string> texts;
    int reads = 0;
    // The test expects the three numeric arguments to be zero. A known name comes back as a fresh
    // malloc copy with its terminating NUL, and an unknown name gives nullptr.
    char* ReadResource(const char* name, int32_t a, int32_t b, int32_t c) override {
        EXPECT_EQ(a | b | c, 0);
        reads++;
        auto it = texts.find(name);
        if (it == texts.end())
            return nullptr;
        char* copy = static_cast<char*>(std::malloc(it->second.size() + 1));
        std::memcpy(copy, it->second.c_str(), it->second.size() + 1);
        return copy;
    }
};

// SetUp installs the table as the global ResourceProvider, and TearDown removes it so that other
// tests see no provider.
class IniWithProvider : public testing::Test {
protected:
    void SetUp() override { ResourceProvider = &provider; }
    void TearDown() override { ResourceProvider = nullptr; }
    TableProvider provider;
};

TEST_F(IniWithProvider, IncludeInsertsTheTextInPlace) {
    provider.texts["common.ini"] = "[Shared]\nk=shared\n";
    provider.texts["name with spaces "] = "[Spaced]\nk=1";
    TIniFile ini;
    // A quoted name ends at its closing quote and later text is ignored. An unquoted name runs to
    // the line end, keeping its trailing blank but not the CR. An include that cannot be read adds
    // nothing.
    ini.Parse("[Before]\nk=before\n  #include \"common.ini\" trailing\n#include name with spaces \r\n[After]\nk=after\n#include missing\n");
    EXPECT_STREQ(ini.GetString("Before", "k", ""), "before");
    EXPECT_STREQ(ini.GetString("Shared", "k", ""), "shared");
    EXPECT_STREQ(ini.GetString("Spaced", "k", ""), "1");
    EXPECT_STREQ(ini.GetString("After", "k", ""), "after");
    EXPECT_STREQ(ini.GetLine(2), "[Shared]");
    // Each include line is replaced by the included lines: the eight lines are the four key lines
    // and their four headers.
    EXPECT_EQ(ini.LineCount(), 8);
}

TEST_F(IniWithProvider, SelfIncludeStopsAtTheDepthLimit) {
    provider.texts["loop"] = "x=1\n#include loop\n";
    TIniFile ini;
    ini.Parse("[A]\n#include loop\n");
    // Each nested include makes one read, so the number of reads equals the depth limit; the first
    // read's "x=1" is still stored under [A].
    EXPECT_EQ(provider.reads, TIniFile::kMaxIncludeDepth);
    EXPECT_STREQ(ini.GetString("A", "x", ""), "1");
}

TEST_F(IniWithProvider, ReloadReadsTheRememberedNameThroughTheProvider) {
    vela::test::TempDir dir;
    std::string path = (dir / "a.ini").string();
    vela::test::WriteFileText(path, "[A]\nk=disk\n");
    TIniFile ini;
    ASSERT_TRUE(ini.Load(path.c_str()));
    EXPECT_FALSE(ini.Failed());
    EXPECT_STREQ(ini.GetString("A", "k", ""), "disk");

    // Load read the file from disk, but Reload asks the provider for the remembered path. When the
    // provider has no text, Reload fails and drops every line.
    EXPECT_FALSE(ini.Reload());  // the provider has no such text
    EXPECT_TRUE(ini.Failed());
    EXPECT_EQ(ini.LineCount(), 0);

    provider.texts[path] = "[A]\nk=provided\n";
    EXPECT_TRUE(ini.Reload());
    EXPECT_STREQ(ini.GetString("A", "k", ""), "provided");
}

TEST(IniFile, LoadAndSaveRoundTripTheNormalisedLines) {
    vela::test::TempDir dir;
    std::string in = (dir / "in.ini").string(), out = (dir / "out.ini").string();
    vela::test::WriteFileText(in, "  [A]  \r\n key = value \r\n#define D v\n");
    TIniFile ini;
    ASSERT_TRUE(ini.Load(in.c_str()));
    ASSERT_TRUE(ini.Save(out.c_str()));
    // Save writes the stored, normalised lines: blanks around headers and around the first '=' are
    // gone, and "#define D v" has become "D=v".
    EXPECT_EQ(vela::test::NormalizeLineEnds(vela::test::ReadFileText(out)), "[A]\nkey=value\nD=v\n");

    TIniFile missing;
    EXPECT_FALSE(missing.Load((dir / "absent.ini").string().c_str()));
    EXPECT_TRUE(missing.Failed());
    // A failed Load still remembers the file name, and parsing a null text fails too.
    EXPECT_EQ(missing.FileName(), (dir / "absent.ini").string());
    EXPECT_FALSE(missing.Parse(nullptr));
    EXPECT_TRUE(missing.Failed());
}

TEST(IniFile, IsAKnowsItsClass) {
    TIniFile ini;
    // IsA answers with the object itself for its own class name and for "TObject", and with
    // nullptr for other names.
    EXPECT_EQ(ini.IsA("TIniFile"), &ini);
    EXPECT_EQ(ini.IsA("TObject"), &ini);
    EXPECT_EQ(ini.IsA("TCollection"), nullptr);
}

}  // namespace
