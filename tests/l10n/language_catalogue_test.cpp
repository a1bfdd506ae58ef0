// The language catalogue on real packages and a window tree in memory: the
// setup dialog's start-up, look-ups with escapes, selecting languages, and the
// translation of a dialog's caption and direct children.
#include "l10n/language_catalogue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "l10n_test_util.h"
#include "test_support.h"

using namespace l10n_test;
using vela::test::TempDir;

namespace {

// A catalogue whose caption and Install button name the catalogue's language.
std::string NamedCatalogue(const std::string& language) {
    return "[Main]\r\n0=Setup " + language + "\r\n1001=Install " + language + "\r\n";
}

struct StartUpCase {
    const char* label;
    std::vector<std::string> entries;  // in the order they are added to the package
    std::vector<std::string> listed;   // the language box, top to bottom
    int selection;                     // handed to the box; below 0 is no selection
    const char* loaded;                // the language whose texts are in use; none: nullptr
};

class LanguageCatalogueStartUp : public testing::TestWithParam<StartUpCase> {};

TEST_P(LanguageCatalogueStartUp, ListsSelectsAndLoads) {
    const StartUpCase& c = GetParam();
    TempDir dir;
    Entries entries;
    for (const std::string& name : c.entries)
        entries.emplace_back(name, NamedCatalogue(name));
    auto package = MakePackage(dir / "package.bin", entries);

    FakeWindows windows;
    WindowRef dialog = windows.Add(0, 0, "built-in caption");
    WindowRef install = windows.Add(dialog, 1001, "built-in install");
    LanguageCatalogue catalogue(windows);
    RecordingList box;

    int selection = LoadCatalogues(catalogue, *package, box, dialog);

    EXPECT_EQ(box.items, c.listed);
    EXPECT_EQ(catalogue.Names(), c.listed);
    std::vector<std::string> sources;
    for (const std::string& name : c.listed)
        sources.push_back(name + ".clg");
    EXPECT_EQ(catalogue.Sources(), sources);
    EXPECT_EQ(selection, c.selection);
    EXPECT_EQ(box.selections, std::vector<int>{c.selection});
    if (c.loaded == nullptr) {
        EXPECT_EQ(catalogue.Current(), -1);
        EXPECT_TRUE(package->reads.empty());
        EXPECT_EQ(windows.Text(dialog), "built-in caption");
        EXPECT_EQ(windows.Text(install), "built-in install");
    } else {
        const std::string loaded = c.loaded;
        EXPECT_EQ(catalogue.GetLanguageName(-1), loaded);
        EXPECT_EQ(package->reads, std::vector<std::string>{loaded + ".clg"});
        EXPECT_EQ(windows.Text(dialog), "Setup " + loaded + ".clg");
        EXPECT_EQ(windows.Text(install), "Install " + loaded + ".clg");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, LanguageCatalogueStartUp,
    testing::Values(
        StartUpCase{"EnglishThenRussian", {"Russian (x).clg", "Vela.ini", "English.clg", "logo.bmp"},
                    {"English", "Russian (x)"}, 0, "English"},
        StartUpCase{"DeutschThenEnglish", {"English.clg", "Deutsch.clg"}, {"Deutsch", "English"}, 1, "English"},
        // The first language is loaded for want of "English", but the box shows no selection.
        StartUpCase{"OnlyRussian", {"Russian (x).clg"}, {"Russian (x)"}, -3, "Russian (x)"},
        // The box finds "english" ignoring case; the catalogue falls back to index 0, the same one.
        StartUpCase{"OnlyLowerCaseEnglish", {"english.clg"}, {"english"}, 0, "english"},
        // Upper case sorts first; the second English flips the position back to negative.
        StartUpCase{"BothCasesOfEnglish", {"english.clg", "English.clg"}, {"English", "english"}, -2, "English"},
        // Lower case sorts after upper case: the box selects "english" at the end, while the
        // catalogue in use is the first one, not found by name.
        StartUpCase{"LowerCaseEnglishAfterThree",
                    {"english.clg", "Russian (x).clg", "Francais.clg", "Deutsch.clg"},
                    {"Deutsch", "Francais", "Russian (x)", "english"}, 3, "Deutsch"},
        StartUpCase{"UpperCaseSuffixIsNoCatalogue", {"readme.CLG", "English.clg", "English.clg.bak"}, {"English"}, 0,
                    "English"},
        StartUpCase{"NoCatalogues", {"Vela.ini", "logo.bmp"}, {}, -2, nullptr}),
    [](const testing::TestParamInfo<StartUpCase>& c) { return std::string(c.param.label); });

// One catalogue with every kind of value; each case looks up one key.
const char kEscapeCatalogue[] =
    "[Main]\r\n"
    "lines=Line one\\nLine two\r\n"
    "tab=Name\\tValue\r\n"
    "trailing=ends in \\\r\n"
    "doubled=a\\\\nb\r\n"
    "tripled=a\\\\\\nb\r\n"
    "other=\\x\\n\r\n"
    "only=\\n\r\n"
    "plain=Install\r\n"
    "1001=\r\n"
    "[Options]\r\n"
    "desktop=Desktop shortcut\r\n";

struct LookupCase {
    const char* label;
    const char* section;
    const char* key;
    std::string expected;
};

class LanguageCatalogueLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(LanguageCatalogueLookup, ReplacesEscapesOrGivesDefault) {
    const LookupCase& c = GetParam();
    TempDir dir;
    auto package = MakePackage(dir / "package.bin", {{"English.clg", kEscapeCatalogue}});
    FakeWindows windows;
    LanguageCatalogue catalogue(windows);
    catalogue.SetArchive(package.get());
    catalogue.AddLanguage("English", "English.clg");

    EXPECT_EQ(catalogue.Lookup(c.section, c.key, "default"), "default") << "before any language is selected";
    catalogue.SelectLanguage("English");
    EXPECT_EQ(catalogue.Lookup(c.section, c.key, "default"), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Values, LanguageCatalogueLookup,
    testing::Values(LookupCase{"NewLineIsCarriageReturn", "Main", "lines", "Line one\rLine two"},
                    LookupCase{"Tab", "Main", "tab", "Name\tValue"},
                    LookupCase{"TrailingBackslashKept", "Main", "trailing", "ends in \\"},
                    LookupCase{"DoubledBackslashStaysAndDoesNotProtect", "Main", "doubled", "a\\\\nb"},
                    LookupCase{"ThirdBackslashStartsAnEscape", "Main", "tripled", "a\\\\\rb"},
                    LookupCase{"OtherPairSkippedWhole", "Main", "other", "\\x\r"},
                    LookupCase{"EscapeAlone", "Main", "only", "\r"},
                    LookupCase{"Plain", "Main", "plain", "Install"},
                    LookupCase{"EmptyValueCountsAsMissing", "Main", "1001", "default"},
                    LookupCase{"MissingKey", "Main", "1002", "default"},
                    LookupCase{"KeyOfAnotherSection", "Main", "desktop", "default"},
                    LookupCase{"OtherSection", "Options", "desktop", "Desktop shortcut"}),
    [](const testing::TestParamInfo<LookupCase>& c) { return std::string(c.param.label); });

// Two languages, Deutsch before English, in a package whose reads are counted.
class LanguageCatalogueSelect : public testing::Test {
protected:
    void SetUp() override {
        package = MakePackage(dir / "package.bin", {{"Deutsch.clg", "[Main]\r\n0=Installation\r\nonly=nur Deutsch\r\n"},
                                                     {"English.clg", "[Main]\r\n0=Setup\r\n"}});
        dialog = windows.Add(0, 0, "built-in caption");
        catalogue.SetArchive(package.get());
        catalogue.AddLanguage("Deutsch", "Deutsch.clg");
        catalogue.AddLanguage("English", "English.clg");
    }

    TempDir dir;
    std::unique_ptr<CountingArchive> package;
    FakeWindows windows;
    WindowRef dialog = 0;
    LanguageCatalogue catalogue{windows};
};

TEST_F(LanguageCatalogueSelect, CurrentLanguageIsNotReadAgainButStillTranslates) {
    catalogue.SelectLanguage("English");
    catalogue.TranslateWindow("Main", dialog);
    windows.SetText(dialog, "changed meanwhile");

    catalogue.SelectLanguage("English");
    catalogue.TranslateWindow("Main", dialog);

    EXPECT_EQ(package->reads, std::vector<std::string>{"English.clg"});
    EXPECT_EQ(catalogue.Current(), 1);
    EXPECT_EQ(windows.Text(dialog), "Setup");
}

TEST_F(LanguageCatalogueSelect, UnknownNameSelectsTheFirstLanguage) {
    catalogue.SelectLanguage("English");
    catalogue.SelectLanguage("Klingon");
    EXPECT_EQ(catalogue.Current(), 0);
    EXPECT_EQ(catalogue.GetLanguageName(-1), "Deutsch");
    EXPECT_EQ(catalogue.Lookup("Main", "0", ""), "Installation");
    // The name is compared with the current language before it falls back to the
    // first one, so an unknown name reads the first catalogue even when it is current.
    catalogue.SelectLanguage("Klingon");
    EXPECT_EQ(package->reads, (std::vector<std::string>{"English.clg", "Deutsch.clg", "Deutsch.clg"}));
}

TEST_F(LanguageCatalogueSelect, NamesAreComparedByteForByte) {
    catalogue.SelectLanguage("english");
    EXPECT_EQ(catalogue.GetLanguageName(-1), "Deutsch");
}

TEST_F(LanguageCatalogueSelect, NextCatalogueReplacesThePrevious) {
    catalogue.SelectLanguage("Deutsch");
    EXPECT_EQ(catalogue.Lookup("Main", "only", "none"), "nur Deutsch");
    catalogue.SelectLanguage("English");
    EXPECT_EQ(catalogue.Lookup("Main", "only", "none"), "none");
    EXPECT_EQ(catalogue.Lookup("Main", "0", "none"), "Setup");
}

TEST_F(LanguageCatalogueSelect, UnreadableCatalogueUnloadsUntilTheNextGoodOne) {
    package->refused.insert("English.clg");
    catalogue.SelectLanguage("Deutsch");
    catalogue.TranslateWindow("Main", dialog);
    ASSERT_EQ(windows.Text(dialog), "Installation");

    catalogue.SelectLanguage("English");
    EXPECT_EQ(catalogue.Current(), -1);
    EXPECT_EQ(catalogue.GetLanguageName(-1), "");
    EXPECT_EQ(catalogue.Lookup("Main", "0", "default"), "default");
    windows.SetText(dialog, "kept");
    catalogue.TranslateWindow("Main", dialog);
    EXPECT_EQ(windows.Text(dialog), "kept");

    catalogue.SelectLanguage("Deutsch");
    EXPECT_EQ(catalogue.Current(), 0);
    EXPECT_EQ(catalogue.Lookup("Main", "only", "none"), "nur Deutsch");
}

TEST_F(LanguageCatalogueSelect, CatalogueMissingFromThePackageIsUnreadable) {
    catalogue.AddLanguage("Klingon", "Klingon (missing).clg");
    catalogue.SelectLanguage("Klingon");
    EXPECT_EQ(catalogue.Current(), -1);
    EXPECT_EQ(package->reads, std::vector<std::string>{"Klingon (missing).clg"});
}

TEST(LanguageCatalogueWithoutLanguages, SelectsNothingAndGivesDefaults) {
    FakeWindows windows;
    WindowRef dialog = windows.Add(0, 0, "built-in caption");
    LanguageCatalogue catalogue(windows);
    CountingArchive package;  // closed: any read would be counted
    catalogue.SetArchive(&package);
    catalogue.SelectLanguage("English");
    catalogue.TranslateWindow("Main", dialog);
    EXPECT_EQ(catalogue.Current(), -1);
    EXPECT_TRUE(package.reads.empty());
    EXPECT_EQ(catalogue.Lookup("Main", "complete", ""), "");
    EXPECT_EQ(windows.textsSet, 0);
}

TEST_F(LanguageCatalogueSelect, LanguageNameByIndex) {
    catalogue.SelectLanguage("English");
    const struct {
        int32_t index;
        const char* name;
    } cases[] = {{-1, "English"}, {-7, "English"}, {0, "Deutsch"}, {1, "English"}, {2, ""}, {1000, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(catalogue.GetLanguageName(c.index), c.name) << "index " << c.index;
}

// A dialog with a caption, controls, a combo box whose edit field is a
// grandchild with the same id as a control, and two catalogues, the second of
// which lacks the caption and the Install button.
class LanguageCatalogueTranslate : public testing::Test {
protected:
    void SetUp() override {
        package = MakePackage(dir / "package.bin",
                              {{"A.clg", "[Main]\r\n0=Caption A\r\n1001=Install A\r\n1016=\r\n1023=Folder A\r\n"
                                         "1006=Combo A\r\n[Browse]\r\n0=Browse A\r\n"},
                               {"B.clg", "[Main]\r\n1023=Folder B\r\n"}});
        dialog = windows.Add(0, 77, "built-in caption");
        install = windows.Add(dialog, 1001, "built-in install");
        hint = windows.Add(dialog, 1016, "built-in hint");
        folder = windows.Add(dialog, 1023, "built-in folder");
        group = windows.Add(dialog, 1006, "group");
        groupEdit = windows.Add(group, 1001, "typed group");
        untranslated = windows.Add(dialog, 1025, "built-in options");
        catalogue.SetArchive(package.get());
        catalogue.AddLanguage("A", "A.clg");
        catalogue.AddLanguage("B", "B.clg");
    }

    TempDir dir;
    std::unique_ptr<CountingArchive> package;
    FakeWindows windows;
    WindowRef dialog = 0, install = 0, hint = 0, folder = 0, group = 0, groupEdit = 0, untranslated = 0;
    LanguageCatalogue catalogue{windows};
};

TEST_F(LanguageCatalogueTranslate, CaptionAndDirectChildrenOnly) {
    catalogue.SelectLanguage("A");
    catalogue.TranslateWindow("Main", dialog);
    EXPECT_EQ(windows.Text(dialog), "Caption A");  // key "0": the dialog has no parent
    EXPECT_EQ(windows.Text(install), "Install A");
    EXPECT_EQ(windows.Text(hint), "built-in hint");  // empty value
    EXPECT_EQ(windows.Text(folder), "Folder A");
    EXPECT_EQ(windows.Text(group), "Combo A");
    EXPECT_EQ(windows.Text(groupEdit), "typed group");  // grandchild, though key 1001 exists
    EXPECT_EQ(windows.Text(untranslated), "built-in options");
}

TEST_F(LanguageCatalogueTranslate, NextLanguageKeepsTextsItLacks) {
    catalogue.SelectLanguage("A");
    catalogue.TranslateWindow("Main", dialog);
    catalogue.SelectLanguage("B");
    catalogue.TranslateWindow("Main", dialog);
    EXPECT_EQ(windows.Text(folder), "Folder B");
    EXPECT_EQ(windows.Text(dialog), "Caption A");
    EXPECT_EQ(windows.Text(install), "Install A");
    EXPECT_EQ(windows.Text(hint), "built-in hint");
}

TEST_F(LanguageCatalogueTranslate, SectionChoosesTheTexts) {
    catalogue.SelectLanguage("A");
    catalogue.TranslateWindow("Browse", dialog);
    EXPECT_EQ(windows.Text(dialog), "Browse A");
    EXPECT_EQ(windows.Text(install), "built-in install");
}

TEST_F(LanguageCatalogueTranslate, ControlTextKeys) {
    catalogue.SelectLanguage("A");
    WindowRef idZero = windows.Add(dialog, 0, "zero");
    EXPECT_EQ(catalogue.GetControlText("Main", idZero, "d"), "Caption A");  // same key as the caption
    EXPECT_EQ(catalogue.GetControlText("Main", groupEdit, "d"), "Install A");
    EXPECT_EQ(catalogue.GetControlText("Main", 0, "d"), "d");
}

TEST_F(LanguageCatalogueTranslate, NothingWithoutWindowOrLanguage) {
    catalogue.TranslateWindow("Main", dialog);  // no language selected yet
    catalogue.SelectLanguage("A");
    catalogue.TranslateWindow("Main", 0);
    EXPECT_EQ(windows.textsSet, 0);
    EXPECT_EQ(windows.Text(dialog), "built-in caption");
}

}  // namespace
