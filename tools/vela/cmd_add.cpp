// vela add PKG FILE...: files added to a package (each replacing the entry of
// its name), in a copy beside the package that replaces it when complete.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/package_writer.h"
#include "cli.h"
#include "commands.h"
#include "entry_packer.h"
#include "package_edit.h"
#include "package_io.h"
#include "paths.h"
#include "platform/file_replace.h"
#include "project.h"
#include "text_encoding.h"

namespace vela {

const char kAddUsage[] =
    "Usage: vela add PKG FILE... [--name NAME] [--codec=auto|bs|lz|store] [--mark]\n"
    "                [--codepage=N] [-j N]\n"
    "\n"
    "Adds each FILE to the package as an entry named after the file (with one\n"
    "FILE, --name NAME names it), replacing an entry of that name. A package that\n"
    "does not exist is created, with its texts in UTF-8 or in --codepage=N; an\n"
    "existing package's names go into the code page it records.\n"
    "\n"
    "  -j N   compress N files at once (default: one per processor); the package\n"
    "         is the same for every N, -j 1 adds one file after the other\n"
    "\n"
    "With SOURCE_DATE_EPOCH set (seconds since 1970), the entries carry that time stamp.\n";

namespace {

// The entry name of a file: one the code page can write. False after a message.
bool EntryName(const std::string& shown, int codePage, std::string& name) {
    EncodeResult encoded = ToPackageText(shown, codePage);
    if (!encoded.ok) {
        PrintError("add", shown + ": the name: " + EncodeFailure(codePage));
        return false;
    }
    if (encoded.text.empty()) {
        PrintError("add", "the entry name is empty");
        return false;
    }
    name = encoded.text;
    return true;
}

// A device or a pipe may never end (/dev/zero) or be read only once: only
// regular files (or links to them) are added. False after a message.
bool CanAdd(const std::string& file) {
    std::error_code statusError;
    auto sourceStatus = std::filesystem::status(Utf8Path(file), statusError);
    if (std::filesystem::exists(sourceStatus) && !std::filesystem::is_regular_file(sourceStatus)) {
        PrintError("add", file + ": not a regular file; only files can be added");
        return false;
    }
    if (!FileInput(file.c_str()).IsOpen()) {
        PrintError("add", file + ": cannot open");
        return false;
    }
    return true;
}

}  // namespace

int RunAdd(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("add");
    ParsedArgs args;
    if (!ParseArgs(command, argv,
                   {{"name", true}, {"codec", true}, {"mark", false}, {"codepage", true}, {"j", true}, {"jobs", true}},
                   args))
        return ExitUsage;
    if (args.positional.size() < 2)
        return UsageError(command, "give a package and a file");
    if (args.Has("name") && args.positional.size() != 2)
        return UsageError(command, "--name names one file: give only one");
    int codePage;
    if (int rc = ParseCodePage(command, args, codePage, kDefaultCodePage); rc != ExitOk)
        return rc;
    PackOptions pack;
    if (!ParseCodec(command, args, pack.codec) || !ParseJobs(command, args, pack.jobs))
        return ExitUsage;
    pack.extraOptions = args.Has("mark") ? AddMark : 0;
    const std::string& pkg = args.positional[0];
    // A package that does not exist yet is made, as archivers do; anything else
    // that stands at its path must be a package. A dangling link is no missing
    // package: what it names is not ours to create.
    std::error_code packageError;
    bool creating = !std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(pkg), packageError));
    if (!creating && !CheckIsPackage("add", pkg))
        return ExitFailed;
    // The names go into the code page the package records (a new package
    // records the one they are written in).
    uint16_t recordCodePage = static_cast<uint16_t>(codePage);
    if (!creating) {
        TPackageArchive existing(pkg.c_str(), false);
        if (int rc = PackageCodePage(command, args, existing, codePage); rc != ExitOk)
            return rc;
        recordCodePage = existing.TextCodePage();
    }
    std::vector<PackSource> sources;
    for (size_t i = 1; i < args.positional.size(); i++) {
        const std::string& file = args.positional[i];
        std::string shown = args.Value("name") != nullptr ? *args.Value("name") : Utf8Path(file).filename().string();
        std::string name;
        if (!EntryName(shown, codePage, name))
            return ExitFailed;
        sources.push_back({name, shown, file, nullptr});
    }
    for (const PackSource& source : sources)
        if (!CanAdd(source.path))
            return ExitFailed;

    FileReplacement replacement;
    if (!replacement.Begin(pkg.c_str())) {
        PrintError("add", pkg + (creating ? ": cannot make the package (is its folder there and writable?)"
                                          : ": cannot make the new package beside it (is its folder writable?); it is unchanged"));
        return ExitFailed;
    }
    errno = 0;
    if (!creating && !CopyFileInto(pkg, replacement.File())) {
        PrintError("add", pkg + ": cannot copy it into the new package beside it" + WriteFailureDetail(errno) +
                              "; it is unchanged");
        return ExitFailed;
    }
    {
        TPackageWriter archive(replacement.TemporaryPath().c_str(), true);
        if (archive.Failed()) {
            // The new package takes the old one's permissions: a read-only
            // package gives a copy that cannot be opened for writing.
            std::error_code ec;
            using std::filesystem::perms;
            perms mode = std::filesystem::status(pkg, ec).permissions();
            bool readOnly = !ec && (mode & (perms::owner_write | perms::group_write | perms::others_write)) == perms::none;
            PrintError("add", pkg + (readOnly ? ": the package is read-only; it is unchanged"
                                              : ": cannot write the package (" + std::string(archive.FailureText()) +
                                                    "); it is unchanged"));
            return ExitFailed;
        }
        if (!ApplySourceDateEpoch("add", archive))
            return ExitFailed;
        archive.SetTextCodePage(recordCodePage);
        pack.scratchBeside = replacement.TemporaryPath();
        if (!PackEntries("add", archive, sources, pack, nullptr))
            return ExitFailed;
        errno = 0;
        archive.Flush();
        if (archive.Failed()) {
            PrintError("add", std::string("cannot write the package (") + archive.FailureText() + ")" +
                                  WriteFailureDetail(errno));
            return ExitFailed;
        }
    }
    if (!replacement.Commit()) {
        PrintError("add", pkg + ": cannot put the changed package in place");
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace vela
