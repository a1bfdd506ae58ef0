#include "l10n/language_catalogue.h"

#include "platform/ascii.h"

#include <cstdio>
#include <memory>

namespace {

constexpr char kCatalogueSuffix[] = ".clg";
constexpr size_t kCatalogueSuffixLength = sizeof kCatalogueSuffix - 1;

// Replaces \n by a carriage return and \t by a tab. Any other backslash pair
// is skipped whole, so "\\" stays doubled and does not protect a following n;
// a single backslash at the end stays as it is.
void ReplaceEscapes(std::string& text) {
    size_t i = 0;
    while (i + 1 < text.size()) {
        if (text[i] != '\\') {
            i++;
        } else if (text[i + 1] == 'n') {
            text.replace(i, 2, 1, '\r');
            i++;
        } else if (text[i + 1] == 't') {
            text.replace(i, 2, 1, '\t');
            i++;
        } else {
            i += 2;
        }
    }
}

}  // namespace

void LanguageCatalogue::AddLanguage(const std::string& name, const std::string& source) {
    names_.push_back(name);
    sources_.push_back(source);
}

void LanguageCatalogue::SelectLanguage(const std::string& name) {
    const int32_t count = static_cast<int32_t>(names_.size());
    int32_t i = 0;
    while (i < count && names_[i] != name)
        i++;
    // The test against the current language comes before an unknown name is
    // mapped to the first language: an unknown name reads the first catalogue
    // again even when it is already current.
    if (count == 0 || i == current_)
        return;
    if (i == count)
        i = 0;
    current_ = i;
    std::unique_ptr<uint8_t[]> text;
    if (archive_ != nullptr)
        text = archive_->ReadEntry(sources_[i], true);
    if (!text) {
        current_ = -1;
        return;
    }
    ini_.Parse(reinterpret_cast<const char*>(text.get()));
}

std::string LanguageCatalogue::GetLanguageName(int32_t index) const {
    if (index < 0)
        index = current_;
    if (index < 0 || index >= static_cast<int32_t>(names_.size()))
        return std::string();
    return names_[index];
}

std::string LanguageCatalogue::Lookup(const char* sectionName, const char* key, const char* defaultText) {
    if (current_ < 0 || current_ >= static_cast<int32_t>(sources_.size()))
        return defaultText;
    std::string text = ini_.GetString(sectionName, key, "");
    // A key that is present with an empty value counts as missing.
    if (text.empty())
        return defaultText;
    ReplaceEscapes(text);
    return text;
}

std::string LanguageCatalogue::GetControlText(const char* sectionName, WindowRef target, const char* defaultText) {
    if (target == 0)
        return defaultText;
    // A dialog's own id is 0 as well, so its caption is key "0" whether or not
    // it has an owner.
    int id = windows_.Parent(target) != 0 ? windows_.ControlId(target) : 0;
    char key[16];
    std::snprintf(key, sizeof key, "%d", id);
    return Lookup(sectionName, key, defaultText);
}

void LanguageCatalogue::TranslateWindow(const char* sectionName, WindowRef target) {
    if (target == 0 || current_ < 0)
        return;
    std::string caption = GetControlText(sectionName, target, "");
    if (!caption.empty())
        windows_.SetText(target, caption);
    section_ = sectionName;
    window_ = target;
    windows_.ForEachDescendant(target, &LanguageCatalogue::VisitDescendant, this);
}

void LanguageCatalogue::VisitDescendant(WindowRef descendant, void* context) {
    LanguageCatalogue* self = static_cast<LanguageCatalogue*>(context);
    // Only the window's direct children: a grandchild, such as the edit field
    // inside a combo box, may carry the same id as a control of the dialog.
    if (self->windows_.Parent(descendant) == self->window_)
        self->TranslateControl(self->section_.c_str(), descendant);
}

void LanguageCatalogue::TranslateControl(const char* sectionName, WindowRef child) {
    std::string text = GetControlText(sectionName, child, "");
    if (!text.empty())
        windows_.SetText(child, text);
}

int LoadCatalogues(LanguageCatalogue& catalogue, TPackageArchive& package, LanguageList& box, WindowRef dialog) {
    catalogue.SetArchive(&package);
    // englishPosition counts down from -1 by one for each language before the
    // first English one; English flips its sign, so that it becomes k for the
    // k-th language and stops counting. A second English flips it back to
    // negative, and the box is left without a selection.
    int englishPosition = -1;
    for (TArchiveEntry* entry = package.FirstEntry(); entry != nullptr; entry = package.NextEntry()) {
        const std::string& entryName = entry->name;
        if (entryName.size() < kCatalogueSuffixLength ||
            entryName.compare(entryName.size() - kCatalogueSuffixLength, kCatalogueSuffixLength, kCatalogueSuffix) != 0)
            continue;
        std::string language = entryName.substr(0, entryName.size() - kCatalogueSuffixLength);
        if (AsciiEqualNoCase(language, "English"))
            englishPosition = -englishPosition;
        else if (englishPosition < 0)
            englishPosition--;
        catalogue.AddLanguage(language, entryName);
        box.Append(language);
    }
    catalogue.SelectLanguage("English");
    catalogue.TranslateWindow("Main", dialog);
    box.Select(englishPosition - 1);
    return englishPosition - 1;
}
