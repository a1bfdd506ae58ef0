// vela check DIR|SCRIPT [--json] [--codepage=N]: reads the setup script as the
// installer will and lists what is wrong before the users find out.
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "installer_stub.h"
#include "json_writer.h"
#include "project.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace vela {

const char kCheckUsage[] =
    "Usage: vela check DIR|SCRIPT [--json] [--codepage=N] [--follow-links]\n"
    "\n"
    "Reads the setup script (DIR/Vela.ini, or the script file given) as the\n"
    "installer will and lists its problems. Errors make 'vela build' refuse the\n"
    "project; warnings name what the installer will skip or what looks unintended.\n"
    "With a folder, also checks that every file the script names is there, that\n"
    "logo.bmp exists, that the catalogues (*.clg) have the texts the installer\n"
    "shows, and that the last file is an uninstaller (Name=vela-uninstall.exe is\n"
    "Vela's own, found beside the vela program when DIR does not hold it).\n"
    "\n"
    "  --json         print the parsed setup model and the problems as JSON\n"
    "  --codepage=N   check for a package in ANSI code page N (default: UTF-8)\n"
    "  --follow-links files that are symbolic links are packaged as the file\n"
    "                 they point to (without it, a link is an error)\n"
    "\n"
    "Exit status: 0 no errors, 1 errors found, 2 wrong usage.\n";

namespace {

// Every key of a record, as SetupKeys declares them: texts converted from the
// package's code page, numbers as they are.
template <class Record>
void WriteKeys(JsonWriter& json, const Record& record, int codePage) {
    // Fields are written in the order of the SetupKeys table. Each field has either a text member,
    // which is converted from the package's code page, or a number member, which is written as it
    // is.
    for (const SetupJsonField<Record>& field : SetupKeys<Record>::kJson) {
        if (field.text != nullptr)
            json.Field(field.name, PackageTextToUtf8(record.*field.text, codePage));
        else
            json.Field(field.name, record.*field.number);
    }
}

void WriteModel(JsonWriter& json, const SetupScript& s, int codePage) {
    json.Key("setup").BeginObject();
    WriteKeys(json, s, codePage);
    // The declared counts are written next to the arrays, which are built from the parsed records.
    json.Field("numberOfFileTypes", s.numberOfFileTypes);
    json.Field("numberOfFiles", s.numberOfFiles);
    json.Key("fileTypes").BeginArray();
    for (const FileTypeRecord& t : s.fileTypes) {
        json.BeginObject();
        WriteKeys(json, t, codePage);
        // The packed icon value unpacked.
        json.Field("iconFile", IconFileNumber(t.icon));
        json.Field("iconIndex", IconIndex(t.icon));
        json.EndObject();
    }
    json.EndArray();
    json.Key("files").BeginArray();
    for (const FileRecord& f : s.files) {
        json.BeginObject();
        WriteKeys(json, f, codePage);
        json.EndObject();
    }
    json.EndArray();
    json.EndObject();
}

}  // namespace

// A run that only finds warnings exits with ExitOk. Any error gives ExitFailed, and bad arguments
// give ExitUsage.
int RunCheck(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("check");
    ParsedArgs args;
    if (!ParseArgs(command, argv, {{"json", false}, {"codepage", true}, {"follow-links", false}}, args))
        return ExitUsage;
    if (args.positional.size() != 1)
        return UsageError(command, "give one project folder or setup script");
    int codePage;
    if (int rc = ParseCodePage(command, args, codePage, kDefaultCodePage); rc != ExitOk)
        return rc;

    Project project;
    std::vector<ScriptProblem> problems;
    // With no stub path, this finds the 32-bit Vela uninstaller, which is the one a default build
    // uses.
    const fs::path velaUninstaller = FindVelaUninstaller({}, StubArch::X86);
    // A load that fails leaves its problems in the list and skips the fuller checks.
    if (LoadProject(args.positional[0], codePage, project, problems, velaUninstaller,
                    args.Has("follow-links")))
        CheckProject(project, codePage, problems);

    int errors = 0, warnings = 0;
    for (const ScriptProblem& p : problems)
        (p.severity == ScriptProblem::Error ? errors : warnings)++;

    if (args.Has("json")) {
        JsonWriter json;
        json.BeginObject();
        json.Field("path", args.positional[0]);
        json.Field("codepage", static_cast<int32_t>(codePage));
        // The setup model is written only when a script was read; the problems and counts are
        // written either way.
        if (project.hasScript)
            WriteModel(json, project.setup, codePage);
        json.Key("problems").BeginArray();
        for (const ScriptProblem& p : problems) {
            json.BeginObject();
            json.Field("severity", p.severity == ScriptProblem::Error ? "error" : "warning");
            // Locations and messages are converted from the package's code page to UTF-8, as in
            // the text output below.
            json.Field("where", PackageTextToUtf8(p.where, codePage));
            json.Field("message", PackageTextToUtf8(p.message, codePage));
            json.EndObject();
        }
        json.EndArray();
        json.Field("errors", static_cast<int32_t>(errors));
        json.Field("warnings", static_cast<int32_t>(warnings));
        json.EndObject();
    } else {
        for (const ScriptProblem& p : problems)
            std::printf("%s: %s: %s\n", p.severity == ScriptProblem::Error ? "error" : "warning",
                        PackageTextToUtf8(p.where, codePage).c_str(), PackageTextToUtf8(p.message, codePage).c_str());
        // The plural follows the count: one error and two warnings print as "1 error, 2 warnings".
        std::printf("%s: %d error%s, %d warning%s\n", args.positional[0].c_str(), errors, errors == 1 ? "" : "s",
                    warnings, warnings == 1 ? "" : "s");
    }
    return errors > 0 ? ExitFailed : ExitOk;
}

}  // namespace vela
