// What the uninstaller tells the user, in English, Russian or German (the
// language of the user's Windows; English for every other). The texts are
// UTF-8; "%s" stands for the product's name or the registry key. The lists of
// a report are paths and keys, UTF-8 as well.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "uninstall/uninstall_run.h"

struct UninstallTexts {
    const char* caption;        // of every message box of the uninstaller
    const char* confirm;        // %s: the product
    const char* done;           // %s: the product
    const char* incomplete;     // %s: the product
    const char* keptHeading;    // the lists of a report
    const char* failedHeading;
    const char* scheduledHeading;
    const char* refusedHeading;
    const char* more;           // %s: a number of further lines
    const char* nothing;        // %s: the registry key (or the reason, for a record that cannot be used)
    const char* usage;
};

// The texts for a Windows primary language identifier (LANG_RUSSIAN 0x19,
// LANG_GERMAN 0x07, anything else English).
const UninstallTexts& TextsForLanguage(unsigned primaryLanguage);

// text with its first "%s" replaced by value.
std::string WithValue(const char* text, const std::string& value);

// The lists of a report under their headings, at most maxLines entries in all;
// a list cut short ends in a "more" line (UTF-8, already filled in).
struct ReportSection {
    const char* heading;
    std::vector<std::string> lines;  // UTF-8
    std::string more;                // UTF-8; empty when every line is there
};
std::vector<ReportSection> ReportSections(const UninstallReport& report, const UninstallTexts& texts,
                                          size_t maxLines = 15);
