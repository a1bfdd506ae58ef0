// LanguageCatalogue: the languages a package offers and the texts of the chosen
// one.
//
// Each language is a catalogue, an ini text stored in the package under the
// language's name followed by ".clg". Section "Main" holds the setup dialog's
// texts keyed by decimal control id ("0" is the caption) and the completion
// message "complete"; "Options" the labels "desktop", "startup", "exec" and
// "readme"; "Browse" the folder chooser's texts by control id. A value may use
// the escapes \n (a carriage return, 13) and \t (a tab).
//
// The installer has exactly one catalogue, the shared `catalogue`, which lives
// for the whole run. It reaches the window system through the WindowTree given
// at construction; the installer passes Win32Windows()
// (platform/win32/window_tree_win32.h), which is safe to bind during static
// initialisation because it is a function-local object.
//
// Until a catalogue has been loaded every Lookup answers its default and
// TranslateWindow does nothing. A catalogue that cannot be read unloads the
// current one in the same way; nothing is reported.
//
// Used from the dialog thread only: TranslateWindow keeps the window and section
// it works on in the object while it enumerates the children.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "archive/package_archive.h"
#include "config/ini_file.h"
#include "platform/window_tree.h"

class LanguageCatalogue {
public:
    explicit LanguageCatalogue(WindowTree& windows) : windows_(windows) {}
    LanguageCatalogue(const LanguageCatalogue&) = delete;
    LanguageCatalogue& operator=(const LanguageCatalogue&) = delete;

    // The package that catalogues are read from; not owned.
    void SetArchive(TPackageArchive* package) { archive_ = package; }
    // Appends a language and the name of its catalogue entry.
    void AddLanguage(const std::string& name, const std::string& source);
    // Makes the first language of that name (byte for byte) current and parses
    // its catalogue; a name not in the list selects the first language. The
    // current language is not read again. Without languages nothing happens.
    void SelectLanguage(const std::string& name);
    // The name of the language at index (a negative index means the current
    // one); empty when there is no such language.
    std::string GetLanguageName(int32_t index) const;
    // The current catalogue's text for section and key with the escapes
    // replaced; defaultText when there is no catalogue, no such key, or the
    // value is empty.
    std::string Lookup(const char* section, const char* key, const char* defaultText);
    // Lookup under the window's control id in decimal; a window without a parent
    // (a dialog) uses "0". defaultText when there is no window.
    std::string GetControlText(const char* section, WindowRef window, const char* defaultText);
    // Sets the window's caption and the texts of its direct children (not of
    // grandchildren such as the edit inside a combo box) from section. Windows
    // whose text is missing or empty keep the text they have.
    void TranslateWindow(const char* section, WindowRef target);
    // Sets one child's text from section, when the catalogue has one for it.
    void TranslateControl(const char* section, WindowRef child);

    int32_t Current() const { return current_; }
    const std::vector<std::string>& Names() const { return names_; }
    const std::vector<std::string>& Sources() const { return sources_; }

private:
    static void VisitDescendant(WindowRef descendant, void* context);

    int32_t current_ = -1;
    std::vector<std::string> names_;
    std::vector<std::string> sources_;
    WindowRef window_ = 0;  // the window TranslateWindow is working on
    std::string section_;   // and the section it uses
    TPackageArchive* archive_ = nullptr;
    TIniFile ini_;
    WindowTree& windows_;
};

// The language box of the setup dialog: an unsorted list of language names.
class LanguageList {
public:
    virtual void Append(const std::string& name) = 0;
    // Selects the item at index; an index below 0 leaves no item selected.
    virtual void Select(int index) = 0;

protected:
    ~LanguageList() = default;
};

// The setup dialog's start-up: every package entry whose name ends in ".clg"
// (exactly, case-sensitively) becomes a language, in directory order, and is
// appended to box; then "English" is selected and the dialog translated from
// section "Main". Finally box selects the language called "English" in any
// letter case; the index given to box.Select is returned. It is below 0 when
// no language has that name, and also when two have it (the second cancels
// the first).
int LoadCatalogues(LanguageCatalogue& catalogue, TPackageArchive& package, LanguageList& box, WindowRef dialog);
