// The checks of `vela check` beyond the installation's own refusals: the
// warnings, and a default folder that cannot be an installation folder. A file
// of its own, so that the installer, which refuses scripts by ScriptErrors
// alone, carries none of these texts.
#include <algorithm>

#include "setup/setup_script.h"
#include "foundation/decimal.h"
#include "setup/setup_script_internal.h"

// Starts from ScriptErrors, so every refusal the installer makes is listed first, with the same
// wording. The warnings and the extra errors follow in the order of the checks. Only the extra
// errors make HasErrors true.
std::vector<ScriptProblem> CheckSetupScript(const SetupScript& s) {
    std::vector<ScriptProblem> problems = ScriptErrors(s);
    auto warning = [&](std::string where, std::string message) {
        problems.push_back({ScriptProblem::Warning, std::move(where), std::move(message)});
    };
    const int32_t fileCount = static_cast<int32_t>(s.files.size());

    // Warns only when there are files, the readme index lies outside 0 to fileCount-1, and the
    // OptionOpenReadme bit is clear. With 3 files and readme 3 it warns; with readme 2, or with
    // that bit set, it does not.
    if (fileCount > 0 && (s.readme < 0 || s.readme >= fileCount) && (s.advancedOptions & OptionOpenReadme) == 0)
        warning(ScriptWhere(kGeneralSection, "Readme"), "file " + Decimal(s.readme) + " is not in the file list");
    // The same rule the installer applies to a typed folder; any reason it gives is an error, not
    // a warning.
    if (std::string why = InstallFolderProblem(s.defaultFolder); !why.empty())
        problems.push_back({ScriptProblem::Error, ScriptWhere(kGeneralSection, "Default folder"), why});
    // The installer refuses such a group as it refuses one typed in the dialog.
    if (!StaysInsideFolder(s.defaultProgramFolder))
        problems.push_back({ScriptProblem::Error, ScriptWhere(kGeneralSection, "Default program folder"),
                            "\"" + s.defaultProgramFolder + "\" " + kClimbsOut});
    if (IsBlankKeyName(s.productName))
        warning(ScriptWhere(kGeneralSection, "Product name"),
                s.productName.empty() ? "is empty: no uninstall registration can be written"
                                      : "is made of backslashes: no uninstall registration can be written");

    for (size_t i = 0; i < s.files.size(); i++) {
        const FileRecord& f = s.files[i];
        // Sections are named by the record's index, counted from 0.
        std::string section = Decimal(static_cast<uint32_t>(i));
        if (f.createName.empty())
            warning(ScriptWhere(section, "Create name"), "is empty: the file would be written as its folder");
        if (f.shortcutName.find('\\') != std::string::npos)
            warning(ScriptWhere(section, "Shortcut name"), "\"" + f.shortcutName +
                                                         "\" has a backslash: the subfolder is not created, so the shortcut will fail");
    }

    for (size_t i = 0; i < s.fileTypes.size(); i++) {
        const FileTypeRecord& t = s.fileTypes[i];
        // File types have no section of their own: their keys sit in the general section as "File
        // type N.Name" and the like.
        std::string key = "File type " + Decimal(static_cast<uint32_t>(i)) + ".";
        if (IsSystemClassName(t.name))
            problems.push_back({ScriptProblem::Error, ScriptWhere(kGeneralSection, key + "Name"),
                                "\"" + t.name + "\" is a class of Windows itself, which opens the system's own files"});
        if (IsBlankKeyName(t.name))
            warning(ScriptWhere(kGeneralSection, key + "Name"), t.name.empty() ? "is empty: the file type is skipped"
                                                                  : "is made of backslashes: the file type is skipped");
        const std::string& ext = t.extensions;
        // The spaces plus one give the number of pieces the text holds: "txt  log" counts 3. It
        // warns when SplitExtensions returns a different count, or when the text is empty.
        size_t pieces = ext.empty() ? 0 : static_cast<size_t>(std::count(ext.begin(), ext.end(), ' ')) + 1;
        if (SplitExtensions(ext).size() != pieces || pieces == 0)
            warning(ScriptWhere(kGeneralSection, key + "Extensions"),
                    "\"" + ext + "\" has empty pieces or pieces of backslashes, which are skipped");
        int32_t iconFile = IconFileNumber(t.icon);
        // The icon's file number counts from 1. With 2 files, 3 warns and 2 does not; 0 or less
        // never warns here.
        if (iconFile > fileCount)
            warning(ScriptWhere(kGeneralSection, key + "Icon"), "file number " + Decimal(iconFile) +
                                                       " (counted from 1) is past the file list: no icon");
    }
    return problems;
}

// An empty list, or one of warnings alone, gives false.
bool HasErrors(const std::vector<ScriptProblem>& problems) {
    for (const ScriptProblem& p : problems)
        if (p.severity == ScriptProblem::Error)
            return true;
    return false;
}
