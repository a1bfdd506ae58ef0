// vela build DIR -o OUT: a project folder packed into an installer (the stub with
// the package behind it) or a bare package. The steps: the options, the stub,
// the project loaded and checked, the entries packed into a file beside OUT that
// replaces it when complete (package_edit.h), and the report as text or JSON.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/package_writer.h"
#include "cli.h"
#include "commands.h"
#include "entry_packer.h"
#include "installer_stub.h"
#include "json_writer.h"
#include "package_edit.h"
#include "package_io.h"
#include "paths.h"
#include "platform/file_replace.h"
#include "project.h"
#include "signing.h"
#include "text_encoding.h"

namespace fs = std::filesystem;

namespace vela {

const char kBuildUsage[] =
    "Usage: vela build DIR -o OUT [--arch=x86|x64 | --stub EXE | --no-stub]\n"
    "                  [--codec=auto|bs|lz|store] [--codepage=N] [-j N] [--follow-links]\n"
    "                  [--sign 'COMMAND {}'] [--json] [--quiet]\n"
    "\n"
    "Packages the project folder DIR: Vela.ini, logo.bmp, every *.clg and every\n"
    "file the script names (looked up relative to DIR). The result OUT is the\n"
    "installer stub with the package behind it, ready to run on Windows; with\n"
    "--no-stub it is the bare package.\n"
    "\n"
    "  --arch=x86     the 32-bit installer, for every Windows (default): the stub\n"
    "                 vela-setup.exe beside the vela program\n"
    "  --arch=x64     the 64-bit installer: vela-setup-x64.exe beside the program\n"
    "  --stub EXE     this installer stub instead\n"
    "  --codec=auto   block-sorting, or stored when compressing does not help (default)\n"
    "  --codec=bs|lz|store   the same codec for every entry\n"
    "  --codepage=N   keep the package's texts in ANSI code page N instead of\n"
    "                 UTF-8 (the default), for installers older than the record\n"
    "                 of it; UTF-8 sources are converted to it, and the package\n"
    "                 records it, so that its readers need not be told\n"
    "  --follow-links files that are symbolic links are packaged as the file\n"
    "                 they point to (without it, a link is an error)\n"
    "  -j N           compress N entries at once (default: one per processor);\n"
    "                 the package is the same for every N, -j 1 packs one by one\n"
    "  --sign 'COMMAND {}'  runs the signing command (osslsigncode, signtool, a\n"
    "                 cloud signer's tool) through the shell on a copy of the\n"
    "                 uninstaller before it is packed, and on the finished\n"
    "                 installer before it replaces OUT; {} stands for the file,\n"
    "                 which the command signs in place. A failure stops the build\n"
    "                 and leaves OUT as it was.\n"
    "\n"
    "A last file named vela-uninstall.exe that DIR does not hold is Vela's own\n"
    "uninstaller, taken from beside the stub (vela-uninstall-x64.exe for a 64-bit stub).\n"
    "The script is checked first (see 'vela check'); errors stop the build.\n"
    "With SOURCE_DATE_EPOCH set (seconds since 1970), every entry carries that time\n"
    "stamp, so that the same project always gives the same package.\n";

namespace {

// Filled by ParseBuildOptions and read by every later step of RunBuild. Because stub points at a
// value held in the ParsedArgs, that object must live as long as these options; RunBuild declares
// both side by side for that reason. At most one of stub and noStub is set, and --arch was refused
// together with either of them.
struct BuildOptions {
    std::string project;  // the project folder
    std::string output;
    const std::string* stub = nullptr;  // --stub EXE; none: the default stub
    bool noStub = false;
    StubArch arch = StubArch::X86;
    int codePage = kDefaultCodePage;
    EntryCodec codec = EntryCodec::Auto;
    int jobs = 1;
    bool json = false;
    bool quiet = false;
    bool followLinks = false;
    std::string sign;  // --sign: the signing command; empty: none
};

// ExitOk, or ExitUsage after printing the error. options.stub points into args.
int ParseBuildOptions(const std::vector<std::string>& argv, ParsedArgs& args, BuildOptions& options) {
    const Command& command = *FindCommand("build");
    // Each spec pairs an option's name with whether it takes a value. Both -o and --output are
    // accepted, and so are -j and --jobs.
    if (!ParseArgs(command, argv,
                   {{"o", true}, {"output", true}, {"stub", true}, {"no-stub", false}, {"arch", true}, {"codec", true},
                    {"codepage", true}, {"j", true}, {"jobs", true}, {"json", false}, {"quiet", false},
                    {"follow-links", false}, {"sign", true}},
                   args))
        return ExitUsage;
    if (args.positional.size() != 1)
        return UsageError(command, "give one project folder");
    options.project = args.positional[0];
    // When both -o and --output are given, -o wins.
    const std::string* out = args.Value("o") != nullptr ? args.Value("o") : args.Value("output");
    if (out == nullptr)
        return UsageError(command, "give the output file with -o OUT");
    options.output = *out;
    // The conflicting-option checks run before any value is read, so a bad combination is reported
    // as such rather than as a bad value.
    if (args.Has("stub") && args.Has("no-stub"))
        return UsageError(command, "--stub and --no-stub exclude each other");
    if (args.Has("arch") && (args.Has("stub") || args.Has("no-stub")))
        return UsageError(command, "--arch chooses a stub: it goes with neither --stub nor --no-stub");
    // options.arch keeps its X86 default unless --arch is given, and only x86 or x64 parse.
    if (const std::string* arch = args.Value("arch"); arch != nullptr && !ParseStubArch(*arch, options.arch))
        return UsageError(command, "--arch is x86 or x64, not '" + *arch + "'");
    options.stub = args.Value("stub");
    options.noStub = args.Has("no-stub");
    if (int rc = ParseCodePage(command, args, options.codePage, kDefaultCodePage); rc != ExitOk)
        return rc;
    if (!ParseCodec(command, args, options.codec) || !ParseJobs(command, args, options.jobs))
        return ExitUsage;
    options.json = args.Has("json");
    options.quiet = args.Has("quiet");
    options.followLinks = args.Has("follow-links");
    // A signing command without {} is refused here, before anything is loaded or written, rather
    // than when it would run.
    if (const std::string* sign = args.Value("sign")) {
        if (!NamesTheFile(*sign))
            return UsageError(command, "--sign needs {} where the path of the file to sign goes");
        options.sign = *sign;
    }
    return ExitOk;
}

// Loads the project and checks it; false after printing why nothing is built.
// Problems are printed (warnings only without --json, which reports them).
bool LoadCheckedProject(const BuildOptions& options, const fs::path& velaUninstaller, Project& project,
                        std::vector<ScriptProblem>& problems) {
    std::error_code ec;
    // An error while testing the path counts as "not a folder", so nothing is loaded from it.
    if (!fs::is_directory(options.project, ec)) {
        PrintError("build", options.project + ": not a folder");
        return false;
    }
    bool loaded = LoadProject(options.project, options.codePage, project, problems, velaUninstaller,
                              options.followLinks);
    // The script is checked only once the project has loaded; a failed load leaves only its own
    // problems in the list.
    if (loaded)
        CheckProject(project, options.codePage, problems);
    bool refused = !loaded || HasErrors(problems);
    // With --json and no error, the warnings are not printed here; they stay in problems for the
    // JSON report. When the build is refused, every problem goes to standard error, even with
    // --json. For example, two warnings under --json print nothing, but one error prints all
    // three.
    for (const ScriptProblem& p : problems)
        if (refused || !options.json)
            std::fprintf(stderr, "vela: build: %s: %s: %s\n", p.severity == ScriptProblem::Error ? "error" : "warning",
                         p.where.c_str(), p.message.c_str());
    if (refused)
        PrintError("build", "the project has errors; nothing was written");
    return !refused;
}

// The entries come in a fixed order: script, logo, catalogues, then files. The script and
// catalogues are packed from bytes already in memory (empty path), while the logo and files are
// read from disk. The byte pointers point into project, which must outlive the returned sources.
std::vector<PackSource> EntrySources(const Project& project, int codePage) {
    std::vector<PackSource> sources;
    // The script is shown under kScriptName, whatever its entry name is.
    sources.push_back({project.script.entryName, kScriptName, {}, &project.script.bytes});
    sources.push_back({kLogoName, kLogoName, project.logo.string(), nullptr});
    for (const ProjectText& catalogue : project.catalogues)
        sources.push_back({catalogue.entryName, PackageTextToUtf8(catalogue.entryName, codePage), {}, &catalogue.bytes});
    for (const ProjectFile& file : project.files)
        sources.push_back({file.entryName, PackageTextToUtf8(file.entryName, codePage), file.source.string(), nullptr});
    return sources;
}

// Adds every source to the package file at path; false after a message.
bool AddEntries(const std::string& path, const std::vector<PackSource>& sources, const BuildOptions& options,
                std::vector<PackedEntry>& built) {
    // This is the file that Pack has begun beside the output, with the stub already copied in when
    // there is one.
    TPackageWriter archive(path.c_str(), true);
    if (archive.Failed()) {
        PrintError("build", std::string("cannot start the package (") + archive.FailureText() + ")");
        return false;
    }
    // The time stamp is set before any entry is packed, so every entry carries it.
    if (!ApplySourceDateEpoch("build", archive))
        return false;
    archive.SetTextCodePage(static_cast<uint16_t>(options.codePage));
    PackOptions pack;
    pack.codec = options.codec;
    pack.jobs = options.jobs;
    // Progress is shown only when neither --quiet nor --json is given.
    pack.showProgress = !(options.quiet || options.json);
    // Scratch files for packing go beside the package being written.
    pack.scratchBeside = path;
    if (!PackEntries("build", archive, sources, pack, &built))
        return false;
    // errno is cleared before the flush, so WriteFailureDetail reports an error set by this flush
    // and not an older one.
    errno = 0;
    archive.Flush();
    if (archive.Failed()) {
        PrintError("build", std::string("cannot write the package (") + archive.FailureText() + ")" +
                                WriteFailureDetail(errno));
        return false;
    }
    return true;
}

// Writes the stub and the package into a file beside the output, which replaces
// the output when complete; false after a message, with the output untouched.
bool Pack(const BuildOptions& options, const fs::path& stub, const Project& project, std::vector<PackedEntry>& built) {
    // A device or a pipe is never replaced by a package (-o /dev/null would
    // otherwise become a regular file); a link's target is replaced.
    std::error_code error;
    // fs::status follows links, so a link to a regular file passes this check and its target is
    // what gets replaced. A status error reads as "does not exist" and the build goes on.
    auto status = fs::status(Utf8Path(options.output), error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        PrintError("build", options.output + ": not a regular file; the package is written only to a file");
        return false;
    }
    FileReplacement replacement;
    if (!replacement.Begin(options.output.c_str())) {
        PrintError("build", options.output + ": cannot create a file beside it");
        return false;
    }
    // The stub is empty only with --no-stub; the file then holds the bare package.
    if (!stub.empty() && !CopyFileInto(stub, replacement.File())) {
        PrintError("build", stub.string() + ": cannot copy the installer stub");
        return false;
    }
    // The sources are built in place from project, which stays alive through the call and so keeps
    // their byte pointers valid.
    if (!AddEntries(replacement.TemporaryPath(), EntrySources(project, options.codePage), options, built))
        return false;
    // Signed before it replaces the output: a failed signing leaves that as it was.
    if (!options.sign.empty()) {
        // Buffered bytes written through replacement.File() are flushed first, because the signing
        // command is a separate process that reads the file by its path.
        std::fflush(replacement.File());
        if (!SignFile("build", options.sign, replacement.TemporaryPath()))
            return false;
    }
    // Only here does the output change; every earlier return leaves it as it was.
    if (!replacement.Commit()) {
        PrintError("build", options.output + ": cannot put the finished package in place");
        return false;
    }
    return true;
}

// With --sign: the script's last file, the uninstaller, is packed from a copy
// that the signing command has signed, in folder. False after a message.
bool SignUninstaller(const BuildOptions& options, Project& project, const fs::path& folder) {
    // This is the index of the script's last file. With 5 files it is 4, and the project file
    // whose sections include 4 is the one signed. An empty file list gives -1, which matches
    // nothing, so the error below is printed.
    const int last = static_cast<int>(project.setup.files.size()) - 1;
    // Only the first project file that lies in the last section is copied and signed; the function
    // returns right after it.
    for (ProjectFile& file : project.files) {
        if (std::find(file.sections.begin(), file.sections.end(), last) == file.sections.end())
            continue;
        // The copy keeps the uninstaller's file name inside the scratch folder, and an earlier
        // copy of that name is overwritten.
        const fs::path copy = folder / file.source.filename();
        std::error_code error;
        if (!fs::copy_file(file.source, copy, fs::copy_options::overwrite_existing, error)) {
            PrintError("build", file.source.string() + ": cannot copy the uninstaller to sign it (" + error.message() + ")");
            return false;
        }
        if (!SignFile("build", options.sign, copy.string()))
            return false;
        // Pointing source at the signed copy makes EntrySources pack the copy instead of the
        // original. The scratch folder must therefore outlive Pack.
        file.source = copy;
        return true;
    }
    PrintError("build", "the script names no last file, the uninstaller, to sign");
    return false;
}

// A folder of its own below the system's temporary folder, removed with all it
// holds when the object goes.
class ScratchFolder {
public:
    // Each name joins a steady_clock tick with the attempt number. create_directory returns true
    // only for a folder it has just made, so an existing name moves on to the next attempt. Any
    // filesystem error ends the loop, as does reaching 100 attempts.
    bool Make() {
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        for (unsigned attempt = 0; !error && attempt < 100; attempt++) {
            const auto tick = std::chrono::steady_clock::now().time_since_epoch().count();
            const fs::path candidate = base / ("vela-sign-" + std::to_string(tick) + "-" + std::to_string(attempt));
            if (fs::create_directory(candidate, error)) {
                path_ = candidate;
                return true;
            }
        }
        return false;
    }
    const fs::path& Path() const { return path_; }
    // Only a folder that Make created is removed, together with its contents; errors while
    // removing are ignored.
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty())
            fs::remove_all(path_, ignored);
    }

private:
    fs::path path_;
};

// Since LoadCheckedProject refuses any project with errors, problems holds only warnings by the
// time this report is printed.
struct BuildReport {
    std::string output;
    std::string stub;  // empty: a bare package
    uint64_t size = 0;
    double seconds = 0;
    std::vector<PackedEntry> entries;
    std::vector<ScriptProblem> problems;  // warnings
};

void PrintJson(const BuildReport& r) {
    JsonWriter json;
    json.BeginObject();
    json.Field("output", r.output);
    json.Field("stub", r.stub);
    json.Field("size", r.size);
    // The time is written as whole milliseconds, truncated: 1.2347 s gives 1234.
    json.Field("seconds", static_cast<int64_t>(r.seconds * 1000));
    json.Key("entries").BeginArray();
    for (const PackedEntry& e : r.entries) {
        json.BeginObject();
        json.Field("name", e.shownName);
        json.Field("length", e.length);
        json.Field("storedLength", e.storedLength);
        json.Field("codec", e.codec);
        json.EndObject();
    }
    json.EndArray();
    json.Key("warnings").BeginArray();
    for (const ScriptProblem& p : r.problems)
        json.String(p.where + ": " + p.message);
    json.EndArray();
    json.EndObject();
}

// The ratio is stored length over length as a percentage: 2000 bytes stored in 500 gives 25.0%. A
// zero length shows 100.0%. The totals are summed in 64 bits and give the overall ratio the same
// way.
void PrintText(const BuildReport& r) {
    uint64_t total = 0, stored = 0;
    for (const PackedEntry& e : r.entries) {
        total += e.length;
        stored += e.storedLength;
    }
    std::printf("%-32s %10s %10s %6s %s\n", "entry", "length", "stored", "ratio", "codec");
    for (const PackedEntry& e : r.entries)
        std::printf("%-32s %10u %10u %5.1f%% %s\n", e.shownName.c_str(), e.length, e.storedLength,
                    e.length > 0 ? 100.0 * e.storedLength / e.length : 100.0, e.codec);
    std::printf("%-32s %10llu %10llu %5.1f%%\n", "total", static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(stored), total > 0 ? 100.0 * stored / total : 100.0);
    // The summary notes "(no installer stub)" when the stub path is empty, that is, with
    // --no-stub.
    std::printf("%s: %zu entries, %llu bytes%s, %.2f s\n", r.output.c_str(), r.entries.size(),
                static_cast<unsigned long long>(r.size), r.stub.empty() ? " (no installer stub)" : "", r.seconds);
}

}  // namespace

int RunBuild(const std::vector<std::string>& argv) {
    ParsedArgs args;
    BuildOptions options;
    if (int rc = ParseBuildOptions(argv, args, options); rc != ExitOk)
        return rc;
    // The clock starts after parsing, so the seconds cover finding the stub, loading, signing and
    // packing.
    auto started = std::chrono::steady_clock::now();

    fs::path stub;
    if (!options.noStub) {
        // An empty path means no stub was found, and the build stops before the project is read.
        stub = FindInstallerStub(options.stub, options.arch);
        if (stub.empty())
            return ExitFailed;
    }
    Project project;
    BuildReport report;
    // Vela's uninstaller, for a project that names it without holding it: the
    // one for the stub's processor, from beside the stub.
    const fs::path velaUninstaller = FindVelaUninstaller(stub, options.arch);
    if (!LoadCheckedProject(options, velaUninstaller, project, report.problems))
        return ExitFailed;
    // The scratch folder is declared before Pack, so the signed uninstaller copy still exists
    // while entries are packed. It is removed when RunBuild returns.
    ScratchFolder signing;
    if (!options.sign.empty()) {
        if (!signing.Make()) {
            PrintError("build", "cannot make a temporary folder for the uninstaller to sign");
            return ExitFailed;
        }
        if (!SignUninstaller(options, project, signing.Path()))
            return ExitFailed;
    }
    if (!Pack(options, stub, project, report.entries))
        return ExitFailed;

    report.output = options.output;
    report.stub = stub.string();
    report.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::error_code ec;
    // The size is read from the output after Commit has put the finished file in place.
    report.size = fs::file_size(options.output, ec);
    options.json ? PrintJson(report) : PrintText(report);
    return ExitOk;
}

}  // namespace vela
