#include "project.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>

#include "config/ini_file.h"
#include "foundation/collection.h"
#include "foundation/fatal_report_exception.h"
#include "installer_stub.h"
#include "l10n/catalogue_texts.h"
#include "platform/device_names.h"
#include "platform/install_platform.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace vela {

namespace {

void Problem(std::vector<ScriptProblem>& problems, ScriptProblem::Severity severity, std::string where,
             std::string message) {
    problems.push_back({severity, std::move(where), std::move(message)});
}

int LineOfOffset(const std::string& text, size_t offset) {
    return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(std::min(offset, text.size())), '\n'));
}

// Lines holding non-ASCII UTF-8, and lines holding bytes that are not UTF-8:
// a text with both was written in two encodings.
bool MixesEncodings(const std::string& text) {
    bool utf8Line = false, otherLine = false;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        if (!IsAscii(line))
            (IsValidUtf8(line) ? utf8Line : otherLine) = true;
        start = end + 1;
    }
    return utf8Line && otherLine;
}

// Converts a source text for the package; a character the code page cannot
// hold is an error naming the file and the line.
bool ConvertText(const std::string& source, const std::string& label, int codePage, std::string& out,
                 std::vector<ScriptProblem>& problems) {
    if (MixesEncodings(source))
        Problem(problems, ScriptProblem::Warning, label,
                "mixes UTF-8 lines with lines in another encoding; the text is taken byte for byte");
    EncodeResult converted = ToPackageText(source, codePage);
    if (!converted.ok) {
        // A source in an ANSI code page is the usual cause under the UTF-8 default.
        std::string hint = codePage == kUtf8CodePage ? " (a text in an ANSI code page needs --codepage=N)" : "";
        Problem(problems, ScriptProblem::Error, label + ":" + std::to_string(LineOfOffset(source, converted.badOffset)),
                EncodeFailure(codePage) + hint);
        return false;
    }
    out = std::move(converted.text);
    return true;
}

// The installer's reader keeps at most TCollection::kMaxCollectionSize lines; a
// longer text is a fatal report there, so that an installer holding it could not
// start. Here it is a problem of the text.
bool ParseLikeTheInstaller(TIniFile& ini, const std::string& bytes, const std::string& label,
                           std::vector<ScriptProblem>& problems) {
    FatalReportsThrow fatalReportsThrow;
    try {
        ini.ParseBytes(bytes.data(), bytes.size());
        return true;
    } catch (const FatalReportException& e) {
        Problem(problems, ScriptProblem::Error, label,
                "has more than " + std::to_string(TCollection::kMaxCollectionSize) +
                    " lines, which the installer cannot read (" + e.Message() + ")");
        return false;
    }
}

// The installer's reader keeps TIniFile::kMaxLineLength bytes of a line and
// reads the rest as a line of its own: a long value would lose its end, and its
// end could pass for a key of its own ("Registry key=..."). Every longer line
// of a text (in the package's code page) is an error.
void CheckLineLengths(const std::string& bytes, const std::string& label, std::vector<ScriptProblem>& problems) {
    size_t start = 0;
    int line = 1;
    while (start < bytes.size()) {
        size_t end = bytes.find('\n', start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end - start > static_cast<size_t>(TIniFile::kMaxLineLength))
            Problem(problems, ScriptProblem::Error, label + ":" + std::to_string(line),
                    "the line is " + std::to_string(end - start) + " bytes long; the installer reads " +
                        std::to_string(TIniFile::kMaxLineLength) +
                        " bytes of a line and takes the rest for a line of its own");
        start = end + 1;
        line++;
    }
}

// Whether path is a symbolic link that leads back to itself, directly or over
// other links: there is no file to package, and asking for its kind fails.
bool IsLinkLoop(const fs::path& path) {
    std::error_code ec;
    const fs::file_type type = fs::status(path, ec).type();
    return type == fs::file_type::none && ec == std::errc::too_many_symbolic_link_levels;
}

void LinkLoopProblem(std::vector<ScriptProblem>& problems, const std::string& where, const fs::path& path) {
    Problem(problems, ScriptProblem::Error, where,
            "\"" + path.filename().string() + "\" is a symbolic link that leads back to itself (a loop)");
}

// A project file that is a symbolic link: an error unless links are followed.
// Returns whether the file may be packaged.
bool AcceptLink(const fs::path& path, const std::string& where, bool followLinks,
                std::vector<ScriptProblem>& problems) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec))
        return true;
    fs::path target = fs::read_symlink(path, ec);
    std::string pointsTo = ec ? std::string("a symbolic link") : "a symbolic link to " + target.string();
    if (followLinks) {
        Problem(problems, ScriptProblem::Warning, where, "\"" + path.filename().string() + "\" is " + pointsTo +
                                                             "; the file it points to is packaged");
        return true;
    }
    Problem(problems, ScriptProblem::Error, where,
            "\"" + path.filename().string() + "\" is " + pointsTo +
                "; vela packages the file a link points to only when asked (--follow-links)");
    return false;
}

// UTF-16 units of text in codePage: the measure of Windows' path limit.
size_t Utf16Length(const std::string& text, int codePage) {
    size_t units = 0;
    for (unsigned char c : PackageTextToUtf8(text, codePage))
        units += (c & 0xC0) != 0x80 ? ((c & 0xF8) == 0xF0 ? 2 : 1) : 0;
    return units;
}

// Names the installer cannot write, by the rules the installation follows on
// Windows and on the staging machine: a piece that Windows opens as a device
// ("CON", "nul.txt"), in a file's "Create name" or a shortcut's name; and a
// file whose path in the default folder, with the temporary suffix it is
// written under first, is longer than Windows' path limit.
void CheckInstalledNames(const SetupScript& setup, int codePage, std::vector<ScriptProblem>& problems) {
    std::string folder = setup.defaultFolder;
    if (!folder.empty() && folder.back() != '\\')
        folder += '\\';
    for (size_t i = 0; i < setup.files.size(); i++) {
        const FileRecord& file = setup.files[i];
        const std::string section = "[" + std::to_string(i) + "] ";
        for (const auto& [text, key] : {std::pair<const std::string&, const char*>{file.createName, "Create name"},
                                        {file.shortcutName, "Shortcut name"}}) {
            if (std::string_view piece = DeviceNamePiece(text, codePage); !piece.empty())
                Problem(problems, ScriptProblem::Error, section + key,
                        "\"" + std::string(piece) + "\" is a name Windows keeps for a device: nothing can be written under it");
        }
        if (file.toWindowsFolder != 0 || file.toSystemFolder != 0 || InstallFolderProblem(setup.defaultFolder) != "")
            continue;
        const size_t length = Utf16Length(folder + file.createName + kPartialSuffix, codePage);
        if (length > kMaxFilePath)
            Problem(problems, ScriptProblem::Error, section + "Create name",
                    "in the default folder, and with the suffix \"" + std::string(kPartialSuffix) +
                        "\" it is written under first, the path is " + std::to_string(length) +
                        " characters long; Windows takes at most " + std::to_string(kMaxFilePath));
    }
}

}  // namespace

std::string LogoFormatProblem(const std::string& bytes) {
    auto at = [&](size_t offset, std::string_view magic) {
        return bytes.size() >= offset + magic.size() && bytes.compare(offset, magic.size(), magic) == 0;
    };
    auto word = [&](size_t offset) {
        uint32_t value = 0;
        for (int i = 3; i >= 0; i--)
            value = (value << 8) | static_cast<unsigned char>(bytes[offset + static_cast<size_t>(i)]);
        return value;
    };
    if (at(0, "BM")) {
        // File header (14 bytes), then an information header of a known size;
        // the pixels start inside the file.
        if (bytes.size() < 14 + 12)
            return "is a BMP file too short for its headers";
        uint32_t infoSize = word(14);
        if (infoSize != 12 && infoSize != 40 && infoSize != 52 && infoSize != 56 && infoSize != 64 &&
            infoSize != 108 && infoSize != 124)
            return "is a BMP file with an information header of an unknown size (" + std::to_string(infoSize) + ")";
        if (word(10) >= bytes.size() || bytes.size() < 14 + static_cast<size_t>(infoSize))
            return "is a BMP file cut short: its pixels are missing";
        return {};
    }
    if (at(0, "\xFF\xD8\xFF") || at(0, "GIF87a") || at(0, "GIF89a") || at(0, std::string_view("\0\0\1\0", 4)) ||
        at(0, "\xD7\xCD\xC6\x9A") || (at(0, std::string_view("\1\0\0\0", 4)) && at(40, " EMF")))
        return {};
    if (at(0, "\x89PNG\r\n\x1A\n"))
        return "is a PNG picture, which the installer's picture loader cannot read; save it as BMP";
    return "is no picture the installer's picture loader can read (BMP, JPEG, GIF, icon or metafile); save it as BMP";
}

bool ReadWholeFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

fs::path ResolveBelow(const fs::path& dir, const std::string& name) {
    if (name.empty())
        return {};
    std::string portable = name;
    std::replace(portable.begin(), portable.end(), '\\', '/');
    if (portable[0] == '/' || (portable.size() >= 2 && portable[1] == ':'))
        return {};
    fs::path relative(portable);
    for (const auto& piece : relative)
        if (piece == "..")
            return {};
    return dir / relative;
}

namespace {

// What every step of LoadProject needs besides the project: the settings it
// was called with and the list its problems go to.
struct LoadSettings {
    int codePage;
    const fs::path& velaUninstaller;
    bool followLinks;
    std::vector<ScriptProblem>& problems;
};

// The setup script: read, converted to the package's code page and parsed as
// the installer would. False when there is none the installer could read.
bool LoadScript(const LoadSettings& load, const fs::path& scriptPath, Project& project) {
    std::string raw;
    if (!ReadWholeFile(scriptPath, raw)) {
        Problem(load.problems, ScriptProblem::Error, scriptPath.string(), "the setup script is missing or cannot be read");
        return false;
    }
    const std::string label = scriptPath.filename().string();
    project.hasScript = true;
    project.script.entryName = kScriptName;
    project.script.source = scriptPath;
    if (!AcceptLink(scriptPath, label, load.followLinks, load.problems)) {
        project.hasScript = false;
        return false;
    }
    if (!ConvertText(raw, label, load.codePage, project.script.bytes, load.problems))
        project.script.bytes = raw;
    CheckLineLengths(project.script.bytes, label, load.problems);
    TIniFile ini;
    if (!ParseLikeTheInstaller(ini, project.script.bytes, label, load.problems)) {
        project.hasScript = false;
        return false;
    }
    ReadSetupScript(ini, project.setup);
    return true;
}

void FindLogo(const LoadSettings& load, Project& project) {
    std::error_code ec;
    if (fs::is_regular_file(project.dir / kLogoName, ec) &&
        AcceptLink(project.dir / kLogoName, kLogoName, load.followLinks, load.problems))
        project.logo = project.dir / kLogoName;
}

// One catalogue file, its name and text converted to the package's code page;
// false (after a problem) when it cannot go into the package.
bool LoadCatalogue(const LoadSettings& load, const fs::path& path, const std::string& fileName,
                   ProjectText& catalogue) {
    catalogue.source = path;
    std::string content;
    if (!ReadWholeFile(path, content)) {
        Problem(load.problems, ScriptProblem::Error, fileName, "cannot be read");
        return false;
    }
    EncodeResult name = ToPackageText(fileName, load.codePage);
    if (!name.ok) {
        Problem(load.problems, ScriptProblem::Error, fileName,
                "the name: " + EncodeFailure(load.codePage));
        return false;
    }
    catalogue.entryName = name.text;
    if (!ConvertText(content, fileName, load.codePage, catalogue.bytes, load.problems))
        return false;
    CheckLineLengths(catalogue.bytes, fileName, load.problems);
    return true;
}

// Catalogues: every *.clg file of the folder itself, sorted by entry name.
void LoadCatalogues(const LoadSettings& load, Project& project) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(project.dir, ec)) {
        std::string fileName = item.path().filename().string();
        // A loop anywhere at the top of the folder is named, whatever its name:
        // the folder is the product, and nothing can be read from the link.
        if (IsLinkLoop(item.path())) {
            LinkLoopProblem(load.problems, fileName, item.path());
            continue;
        }
        std::error_code kind;
        if (!item.is_regular_file(kind))
            continue;
        if (fileName.size() <= 4 || fileName.compare(fileName.size() - 4, 4, kCatalogueSuffix) != 0)
            continue;
        if (!AcceptLink(item.path(), fileName, load.followLinks, load.problems))
            continue;
        ProjectText catalogue;
        if (LoadCatalogue(load, item.path(), fileName, catalogue))
            project.catalogues.push_back(std::move(catalogue));
    }
    std::sort(project.catalogues.begin(), project.catalogues.end(),
              [](const ProjectText& a, const ProjectText& b) { return a.entryName < b.entryName; });
}

// Where the file of section `section` comes from: below the folder, or Vela's
// own uninstaller for a last "vela-uninstall.exe" the folder does not hold.
// Leaves file.source empty (after a problem) when there is none to package.
void LocateFile(const LoadSettings& load, const Project& project, size_t section, ProjectFile& file) {
    std::error_code ec;
    const std::string& name = file.entryName;
    std::string diskName = IsAscii(name) || IsValidUtf8(name) ? name : PackageTextToUtf8(name, load.codePage);
    fs::path source = ResolveBelow(project.dir, diskName);
    std::string where = "[" + std::to_string(section) + "] Name";
    const bool velaOwn = section + 1 == project.setup.files.size() && name == kUninstallerName &&
                         !source.empty() && !fs::exists(source, ec) && !IsLinkLoop(source);
    if (velaOwn && !load.velaUninstaller.empty())
        file.source = load.velaUninstaller;
    else if (velaOwn)
        Problem(load.problems, ScriptProblem::Error, where,
                std::string("\"") + kUninstallerName + "\" is neither in the project folder nor beside the "
                "installer stub or the vela program ('make build' puts Vela's uninstaller there)");
    else if (source.empty())
        Problem(load.problems, ScriptProblem::Error, where, "\"" + diskName + "\" is absolute or climbs out of the project folder");
    else if (IsLinkLoop(source))
        LinkLoopProblem(load.problems, where, source);
    else if (!fs::is_regular_file(source, ec))
        Problem(load.problems, ScriptProblem::Error, where, "\"" + diskName + "\" names no file in the project folder");
    else if (AcceptLink(source, where, load.followLinks, load.problems))
        file.source = source;
}

// Files named by the script: one entry per distinct name. The names are
// already in the package's code page; on disk they are looked up in the
// publisher's encoding.
void CollectFiles(const LoadSettings& load, Project& project) {
    for (size_t i = 0; i < project.setup.files.size(); i++) {
        const std::string& name = project.setup.files[i].name;
        if (name.empty())
            continue;
        auto same = std::find_if(project.files.begin(), project.files.end(),
                                 [&](const ProjectFile& f) { return f.entryName == name; });
        if (same != project.files.end()) {
            same->sections.push_back(static_cast<int>(i));
            continue;
        }
        ProjectFile file;
        file.entryName = name;
        file.sections.push_back(static_cast<int>(i));
        LocateFile(load, project, i, file);
        project.files.push_back(std::move(file));
    }
}

}  // namespace

bool LoadProject(const fs::path& dirOrScript, int codePage, Project& project, std::vector<ScriptProblem>& problems,
                 const fs::path& velaUninstaller, bool followLinks) {
    std::error_code ec;
    fs::path scriptPath = dirOrScript;
    if (fs::is_directory(dirOrScript, ec)) {
        project.dir = dirOrScript;
        scriptPath = dirOrScript / kScriptName;
    }
    const LoadSettings load{codePage, velaUninstaller, followLinks, problems};
    if (!LoadScript(load, scriptPath, project))
        return false;
    if (project.dir.empty())
        return true;
    FindLogo(load, project);
    LoadCatalogues(load, project);
    CollectFiles(load, project);
    return true;
}

void CheckProject(const Project& project, int codePage, std::vector<ScriptProblem>& problems) {
    std::vector<ScriptProblem> scriptProblems = CheckSetupScript(project.setup);
    problems.insert(problems.end(), scriptProblems.begin(), scriptProblems.end());
    CheckInstalledNames(project.setup, codePage, problems);
    if (project.dir.empty())
        return;
    std::error_code ec;
    std::string logo;
    if (project.logo.empty()) {
        if (!fs::is_symlink(project.dir / kLogoName, ec))  // a refused link has its own problem
            Problem(problems, ScriptProblem::Error, kLogoName, "is missing from the project folder");
    } else if (!ReadWholeFile(project.logo, logo)) {
        Problem(problems, ScriptProblem::Error, kLogoName, "cannot be read");
    } else if (std::string why = LogoFormatProblem(logo); !why.empty()) {
        Problem(problems, ScriptProblem::Error, kLogoName, why);
    }
    // The last file is what "UninstallString" runs.
    if (!project.setup.files.empty()) {
        const FileRecord& last = project.setup.files.back();
        auto file = std::find_if(project.files.begin(), project.files.end(),
                                 [&](const ProjectFile& f) { return f.entryName == last.name; });
        std::string content;
        if (file != project.files.end() && !file->source.empty() && ReadWholeFile(file->source, content) &&
            !LooksLikeUninstaller(content, last.name + " " + last.createName))
            Problem(problems, ScriptProblem::Warning, "[" + std::to_string(project.setup.files.size() - 1) + "] Name",
                    "the last file is the uninstaller that \"UninstallString\" runs, and this one is none: name "
                    "Vela's (Name=" + std::string(kUninstallerName) + ") or a program of yours with \"uninst\" in "
                    "its name");
    }
    if (project.catalogues.empty()) {
        Problem(problems, ScriptProblem::Warning, "*.clg",
                "the package has no language catalogues: the installer shows its built-in Russian texts");
        return;
    }
    for (const ProjectText& catalogue : project.catalogues) {
        TIniFile ini;
        if (!ParseLikeTheInstaller(ini, catalogue.bytes, PackageTextToUtf8(catalogue.entryName, codePage), problems))
            continue;
        std::string missing;
        for (const CatalogueText& text : kCatalogueTexts) {
            bool needed = (text.optionBit == 0 && std::string(text.key) == "complete") ||
                          (text.optionBit != 0 && (project.setup.advancedOptions & text.optionBit));
            if (!needed)
                continue;
            const char* value = ini.GetString(text.section, text.key, "");
            if (*value == '\0')
                missing += std::string(missing.empty() ? "" : ", ") + "[" + text.section + "] " + text.key;
        }
        if (!missing.empty())
            Problem(problems, ScriptProblem::Warning, PackageTextToUtf8(catalogue.entryName, codePage),
                    "lacks texts the installer shows: " + missing);
    }
}

}  // namespace vela
