// vela install PKG: installs a package without a window, with the installer's own
// worker — into a staging folder that stands for a Windows machine (--root), or,
// on Windows, into the machine itself.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "setup/install_job.h"
#include "setup/setup_script.h"
#include "cli.h"
#include "commands.h"
#include "install/package_source.h"
#include "install/install_worker.h"
#include "json_writer.h"
#include "package_io.h"
#include "platform/staging/staging_platform.h"
#include "project.h"
#include "standard_streams.h"
#include "text_encoding.h"
#ifdef _WIN32
#include "platform/win32/install_platform_win32.h"
#endif

namespace vela {

// The usage text for the install command.
const char kInstallUsage[] =
    "Usage: vela install PKG [--root ROOT] [--dir PATH] [--group TEXT] [--desktop] [--startup]\n"
    "                    [--lang NAME] [--user NAME] [--json] [--codepage=N]\n"
    "\n"
    "Installs the package PKG (a package or an installer) without a window, with\n"
    "the installer's own installation worker, then prints what it did: the\n"
    "installation folder, the program group, the files, shortcuts and registry\n"
    "values written, and every failure.\n"
    "\n"
    "  --root ROOT    install into the staging folder ROOT, which stands for a\n"
    "                 Windows machine: drive C: is ROOT/drive_c, the registry is\n"
    "                 ROOT/registry.reg (a Unicode export, as the registry editor\n"
    "                 writes it: UTF-16), shortcuts are .lnk files. Names are UTF-8.\n"
    "                 Without it (on Windows only) the machine itself is installed to.\n"
    "  --dir PATH     installation folder, absolute (default: the script's \"Default folder\")\n"
    "  --group TEXT   program-menu group (default: \"Default program folder\")\n"
    "  --desktop      make the main program's desktop shortcut\n"
    "  --startup      make the main program's shortcut in the start-up folder\n"
    "  --lang NAME    the installation's language: a catalogue NAME.clg of the\n"
    "                 package (default English when the package has it)\n"
    "  --user NAME    the staged machine's user name (default \"user\"; with --root)\n"
    "  --json         print the report as JSON\n"
    "  --codepage=N   for a package that records no code page, the one its texts\n"
    "                 are in (default 1252), for showing its\n"
    "                 texts, for --dir and --group given in UTF-8, and (with --root)\n"
    "                 the staged machine's code page, by which its names fold case\n"
    "\n"
    "A script the installer would refuse (no files, a main executable outside the\n"
    "file list, an empty registry key, ...) is refused before anything is written.\n"
    "Exit status: 0 installed, 1 refused or failed (files missing, damaged or not\n"
    "written), 2 wrong usage. Registry values that could not be written are\n"
    "warnings: the files are installed all the same.\n";

namespace {

// Gives each issue area its name for the text and JSON reports. "?" is returned for a value that
// matches no case.
const char* AreaName(InstallIssue::Area area) {
    switch (area) {
    case InstallIssue::Script: return "script";
    case InstallIssue::Folder: return "folder";
    case InstallIssue::File: return "file";
    case InstallIssue::Shortcut: return "shortcut";
    case InstallIssue::ProductKey: return "product key";
    case InstallIssue::Uninstall: return "uninstall registration";
    case InstallIssue::FileType: return "file type";
    }
    return "?";
}

// Everything the report prints, gathered while RunInstall proceeds. codePage starts as
// kUnrecordedCodePage and is set by ParseCodePage and then PackageCodePage. Every field taken from
// the package is decoded to UTF-8 with it at print time.
struct Report {
    // The package path exactly as given on the command line; it is printed without conversion.
    std::string package;
    std::string root;  // empty: the machine itself
    // The staged user name, already in the package's code page. It is "user" unless --user gave
    // one.
    std::string user;
    // The catalogue name without its suffix, in the package's code page. It stays empty when no
    // language is chosen.
    std::string language;
    std::string productName;
    int codePage = kUnrecordedCodePage;
    std::vector<ScriptProblem> scriptProblems;
    InstallResult result;
};

// Writes the report as one JSON object. Package texts pass through text() to UTF-8. "root" is null
// for the machine itself, and "user" appears only with a staging root.
void PrintJson(const Report& r) {
    auto text = [&](const std::string& bytes) { return PackageTextToUtf8(bytes, r.codePage); };
    const InstallResult& result = r.result;
    JsonWriter json;
    json.BeginObject();
    json.Field("package", r.package);
    if (r.root.empty())
        json.Key("root").Null();
    else
        json.Field("root", r.root);
    if (!r.root.empty())
        json.Field("user", text(r.user));
    json.Field("codepage", static_cast<int32_t>(r.codePage));
    json.Field("language", text(r.language));
    json.Field("productName", text(r.productName));
    json.Field("success", result.success);
    json.Field("refused", result.refused);
    json.Field("installPath", text(result.installPath));
    json.Field("programGroup", text(result.programGroup));
    json.Key("progress").BeginArray();
    for (int32_t value : result.progress)
        json.Int(value);
    json.EndArray();
    json.Key("files").BeginArray();
    for (const std::string& file : result.files)
        json.String(text(file));
    json.EndArray();
    json.Key("shortcuts").BeginArray();
    for (const std::string& link : result.shortcuts)
        json.String(text(link));
    json.EndArray();
    json.Key("registry").BeginArray();
    for (const RegistryWrite& write : result.registry) {
        json.BeginObject();
        // Registry keys are stored below HKEY_LOCAL_MACHINE, so the prefix is added to give the
        // full key path.
        json.Field("key", "HKEY_LOCAL_MACHINE\\" + text(write.key));
        json.Field("name", text(write.name));
        json.Field("value", text(write.value));
        json.Field("written", write.written);
        json.EndObject();
    }
    json.EndArray();
    // Shared writer for the warnings and failures arrays. It is defined here but called after
    // scriptProblems, so the key order ends: registry, scriptProblems, warnings, failures.
    auto issues = [&](const char* key, const std::vector<InstallIssue>& list) {
        json.Key(key).BeginArray();
        for (const InstallIssue& issue : list) {
            json.BeginObject();
            json.Field("area", AreaName(issue.area));
            json.Field("subject", text(issue.subject));
            json.Field("message", text(issue.message));
            json.EndObject();
        }
        json.EndArray();
    };
    json.Key("scriptProblems").BeginArray();
    for (const ScriptProblem& p : r.scriptProblems) {
        json.BeginObject();
        json.Field("severity", p.severity == ScriptProblem::Error ? "error" : "warning");
        json.Field("where", text(p.where));
        json.Field("message", text(p.message));
        json.EndObject();
    }
    json.EndArray();
    issues("warnings", result.warnings);
    issues("failures", result.failures);
    json.EndObject();
}

// Prints the report for a reader. Script problems always come first. A refused script prints only
// its refusals and stops, since nothing was installed.
void PrintText(const Report& r) {
    auto text = [&](const std::string& bytes) { return PackageTextToUtf8(bytes, r.codePage); };
    const InstallResult& result = r.result;
    for (const ScriptProblem& p : r.scriptProblems)
        std::printf("script %s: %s %s\n", p.severity == ScriptProblem::Error ? "error" : "warning",
                    text(p.where).c_str(), text(p.message).c_str());
    if (result.refused) {
        for (const InstallIssue& issue : result.failures)
            std::printf("refused: %s %s\n", text(issue.subject).c_str(), text(issue.message).c_str());
        std::printf("Nothing was installed: the setup script is refused.\n");
        return;
    }
    std::printf("Product:             %s\n", text(r.productName).c_str());
    std::printf("Language:            %s\n", r.language.empty() ? "(none)" : text(r.language).c_str());
    std::printf("Installation folder: %s\n", text(result.installPath).c_str());
    std::printf("Program group:       %s\n", text(result.programGroup).c_str());
    std::printf("Progress:           ");
    for (int32_t value : result.progress)
        std::printf(" %d", static_cast<int>(value));
    std::printf("\n");
    std::printf("Files written (%zu):\n", result.files.size());
    for (const std::string& file : result.files)
        std::printf("  %s\n", text(file).c_str());
    std::printf("Shortcuts (%zu):\n", result.shortcuts.size());
    for (const std::string& link : result.shortcuts)
        std::printf("  %s\n", text(link).c_str());
    std::printf("Registry values (%zu):\n", result.registry.size());
    // A [key] header is printed whenever a write's key differs from the previous write's. Writes
    // share a header only as far as they arrive in key order.
    std::string lastKey;
    for (const RegistryWrite& write : result.registry) {
        if (write.key != lastKey) {
            std::printf("  [HKEY_LOCAL_MACHINE\\%s]\n", text(write.key).c_str());
            lastKey = write.key;
        }
        // An empty value name is shown as "@", the .reg notation for a key's default value. Values
        // that failed are marked "(not written)".
        std::printf("    %s = %s%s\n", write.name.empty() ? "@" : text(write.name).c_str(), text(write.value).c_str(),
                    write.written ? "" : "   (not written)");
    }
    if (!result.warnings.empty()) {
        std::printf("Warnings (%zu):\n", result.warnings.size());
        for (const InstallIssue& issue : result.warnings)
            std::printf("  %s: %s: %s\n", AreaName(issue.area), text(issue.subject).c_str(), text(issue.message).c_str());
    }
    if (!result.failures.empty()) {
        std::printf("Failures (%zu):\n", result.failures.size());
        for (const InstallIssue& issue : result.failures)
            std::printf("  %s: %s: %s\n", AreaName(issue.area), text(issue.subject).c_str(), text(issue.message).c_str());
    }
    // On success, "with warnings" is added only when there are warnings. On failure, the failure
    // count is printed, with the plural "s" for any count but 1.
    if (result.success)
        std::printf("Installed%s.\n", result.warnings.empty() ? "" : ", with warnings");
    else
        std::printf("Installation failed: %zu failure%s.\n", result.failures.size(),
                    result.failures.size() == 1 ? "" : "s");
}

// Reads the setup script; false (after printing why) when the package has none.
bool ReadScript(TPackageArchive& package, const std::string& path, SetupScript& script) {
    // Checks for the entry first, so that a package without a script gets its own message rather
    // than a read failure.
    if (package.FindEntry(kScriptName) == nullptr) {
        PrintError("install", path + ": the package has no " + kScriptName);
        return false;
    }
    uint32_t size = 0;
    // size receives the number of bytes read. Both a null buffer and the package's failure state
    // count as a read failure.
    std::unique_ptr<uint8_t[]> text = package.ReadEntry(kScriptName, true, &size);
    if (!text || package.Failed()) {
        PrintError("install", path + ": " + kScriptName + " cannot be read (" + package.FailureText() + ")");
        return false;
    }
    // Parses the script text, taking exactly size bytes, into the caller's script.
    script = ReadSetupScriptText(reinterpret_cast<const char*>(text.get()), size);
    return true;
}

// The options that say where and as whom to install (--root, --user, --dir,
// --group), checked and in the package's code page; ExitOk or a usage error.
struct Placement {
    std::string dir, group;  // as given; empty when not given
};
// Fills report.root and report.user and the placement from the options, in this order: --root, the
// non-Windows rule, --user, then --dir and --group. It must run after the code page is final,
// because --user, --dir and --group are encoded with report.codePage.
int ReadPlacement(const Command& command, const ParsedArgs& args, Report& report, Placement& placement) {
    if (const std::string* root = args.Value("root")) {
        if (root->empty())
            return UsageError(command, "--root needs a folder");
        report.root = *root;
    }
#ifndef _WIN32
    // Outside Windows there is no machine to install to, so a staging root is required.
    if (report.root.empty())
        return UsageError(command, "this system is not Windows: give --root ROOT, a staging folder that stands for "
                                   "a Windows machine");
#endif
    report.user = "user";
    if (const std::string* user = args.Value("user")) {
        if (report.root.empty())
            return UsageError(command, "--user names the staged machine's user; it needs --root");
        EncodeResult encoded = ToPackageText(*user, report.codePage);
        if (!encoded.ok || encoded.text.empty() || encoded.text == "." || encoded.text == ".." ||
            encoded.text.find_first_of("\\/:*?\"<>|") != std::string::npos)
            return UsageError(command, "--user needs a plain user name");
        report.user = encoded.text;
    }
    // --dir and --group go into the package's code page, like the script's texts.
    for (auto [option, out] :
         {std::pair<const char*, std::string*>{"dir", &placement.dir}, {"group", &placement.group}}) {
        if (const std::string* value = args.Value(option)) {
            EncodeResult encoded = ToPackageText(*value, report.codePage);
            // A value that cannot be encoded is a usage error. EncodeFailure names the code page
            // that could not represent it.
            if (!encoded.ok)
                return UsageError(command, std::string("--") + option + ": " + EncodeFailure(report.codePage));
            *out = encoded.text;
        }
    }
    return ExitOk;
}

// The installation's language: the catalogue --lang names, or English when the
// package has it. ExitOk, or ExitUsage (after saying which languages there are).
int ChooseLanguage(const ParsedArgs& args, TPackageArchive& package, Report& report) {
    // With --lang, the name must encode and its catalogue entry must exist. Otherwise every entry
    // longer than the suffix and ending with it is listed. For example, catalogues English and
    // German give "(it offers: English, German)".
    if (const std::string* lang = args.Value("lang")) {
        EncodeResult encoded = ToPackageText(*lang, report.codePage);
        if (!encoded.ok || package.FindEntry(encoded.text + kCatalogueSuffix) == nullptr) {
            std::string offered;
            const size_t n = std::string(kCatalogueSuffix).size();
            // The entries are walked with the package's FirstEntry/NextEntry cursor.
            for (TArchiveEntry* e = package.FirstEntry(); e != nullptr; e = package.NextEntry()) {
                const std::string& name = e->name;
                if (name.size() > n && name.compare(name.size() - n, n, kCatalogueSuffix) == 0)
                    offered += (offered.empty() ? "" : ", ") +
                               PackageTextToUtf8(name.substr(0, name.size() - n), report.codePage);
            }
            PrintError("install", "the package has no language '" + *lang + "' (it offers: " +
                                      (offered.empty() ? std::string("none") : offered) + ")");
            return ExitUsage;
        }
        report.language = encoded.text;
    } else if (package.FindEntry(std::string("English") + kCatalogueSuffix) != nullptr) {
        report.language = "English";
    }
    return ExitOk;
}

// The machine to install on: the staging folder of --root, or (on Windows) the
// machine itself; none (after saying why) when the staging folder cannot be
// prepared.
std::unique_ptr<InstallPlatform> MakePlatform(const Report& report) {
    // Without a root this returns the Win32 platform on Windows. Elsewhere it returns nullptr, a
    // case ReadPlacement has already turned into a usage error.
    if (report.root.empty()) {
#ifdef _WIN32
        return std::make_unique<Win32InstallPlatform>();
#else
        return nullptr;
#endif
    }
    // On Linux the staged machine keeps its names in UTF-8, whatever code page
    // the package's texts are in, so that they show as they are. (A Windows host
    // opens the staging folder's names in its own ANSI code page.)
    StagingInstallPlatform::TextToUtf8 toUtf8;
#ifndef _WIN32
    // Captures the code page by value, so the converter does not depend on report once it is
    // stored. On Windows toUtf8 stays default-constructed.
    toUtf8 = [codePage = report.codePage](const std::string& text, std::string& utf8) {
        return DecodePackageText(text, codePage, utf8);
    };
#endif
    auto staging = std::make_unique<StagingInstallPlatform>(report.root, report.user, report.codePage, toUtf8);
    std::string drive;
    if (!staging->HostPath("C:\\", drive)) {
        PrintError("install", staging->Problem().empty() ? report.root + ": cannot prepare the staging folder"
                                                         : staging->Problem());
        return nullptr;
    }
    // A damaged registry file is left alone; its writes become warnings.
    if (!staging->Ready())
        PrintError("install", "warning: " + staging->Problem());
    return staging;
}

}  // namespace

// The order of steps matters. The code-page option is parsed before the package opens.
// PackageCodePage then settles the code page from the package. Placement is encoded with it. The
// script is read before the language and the job are built.
int RunInstall(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("install");
    ParsedArgs args;
    if (!ParseArgs(command, argv,
                   {{"root", true}, {"dir", true}, {"group", true}, {"desktop", false}, {"startup", false},
                    {"lang", true}, {"user", true}, {"json", false}, {"codepage", true}},
                   args))
        return ExitUsage;
    Report report;
    if (int rc = ParseCodePage(command, args, report.codePage, kUnrecordedCodePage); rc != ExitOk)
        return rc;
    if (args.positional.size() != 1)
        return UsageError(command, "give one package");
    report.package = args.positional[0];
    std::unique_ptr<TPackageArchive> package = OpenPackageForReading("install", report.package);
    if (!package)
        return ExitFailed;
    // The code page may change here, so report.codePage is final only after this call. Every later
    // encoding depends on that.
    if (int rc = PackageCodePage(command, args, *package, report.codePage); rc != ExitOk)
        return rc;
    Placement placement;
    if (int rc = ReadPlacement(command, args, report, placement); rc != ExitOk)
        return rc;
    SetupScript script;
    if (!ReadScript(*package, report.package, script))
        return ExitFailed;
    report.productName = script.productName;
    // Script problems are only collected for the report. Only the worker's refusals below stop the
    // installation.
    report.scriptProblems = CheckSetupScript(script);
    if (int rc = ChooseLanguage(args, *package, report); rc != ExitOk)
        return rc;

    // The job: the script, and the user's choices from the options (the
    // script's defaults where none is given).
    InstallJob job;
    // Starts from the script's defaults. Has() is tested rather than the value, so an explicitly
    // empty --dir still replaces the default and is then checked below.
    job.choices = DefaultChoices(script);
    if (args.Has("dir"))
        job.choices.installPath = placement.dir;
    if (args.Has("group"))
        job.choices.programGroup = placement.group;
    // The folder must be one an installation can be made in and removed from
    // again, as the setup dialog asks of a typed one.
    if (std::string why = InstallFolderProblem(job.choices.installPath); !why.empty()) {
        if (args.Has("dir"))
            return UsageError(command, "--dir " + PackageTextToUtf8(why, report.codePage));
        PrintError("install", "the script's \"Default folder\" " + PackageTextToUtf8(why, report.codePage) +
                                  ": give --dir");
        return ExitFailed;
    }
    // The shortcut choices come only from the flags. They replace whatever DefaultChoices set.
    job.choices.desktopShortcut = args.Has("desktop");
    job.choices.startupShortcut = args.Has("startup");
    // The script is moved into the job only after its product name and problems have been copied
    // into the report.
    job.script = std::move(script);
    // Live progress is shown only for text output to a terminal on stderr. The \r rewrites the
    // same line at each update.
    const bool live = !args.Has("json") && StderrIsTerminal();
    job.progress = [live](int32_t value) {
        if (live) {
            std::fprintf(stderr, "\rInstalling... %3d%%", static_cast<int>(value));
            std::fflush(stderr);
        }
    };

    // A script the installer refuses is refused before anything is written (the
    // staging folder included), by the worker's own rules.
    if (std::vector<InstallIssue> refusals = ScriptRefusals(job); !refusals.empty()) {
        report.result.refused = true;
        report.result.failures = std::move(refusals);
        // The conditional expression is used only for the print it selects.
        args.Has("json") ? PrintJson(report) : PrintText(report);
        return ExitFailed;
    }

    std::unique_ptr<InstallPlatform> platform = MakePlatform(report);
    if (!platform)
        return ExitFailed;
    // The worker reads the files to install from the open package through this source.
    PackageInstallSource source(*package);
    report.result = RunInstallation(job, *platform, source);
    // Overwrites the progress line with 20 spaces, more than the 18 characters of "Installing...
    // 100%", then returns to the start of the line.
    if (live)
        std::fprintf(stderr, "\r%20s\r", "");
    args.Has("json") ? PrintJson(report) : PrintText(report);
    // Exit status 0 only when the worker reports success. Warnings alone do not fail the command.
    return report.result.success ? ExitOk : ExitFailed;
}

}  // namespace vela
