// vela add PKG FILE: one file added to a package (or replacing the entry of its
// name), in a copy beside the package that replaces it when complete.
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/package_writer.h"
#include "cli.h"
#include "commands.h"
#include "package_edit.h"
#include "package_io.h"
#include "paths.h"
#include "platform/file_replace.h"
#include "text_encoding.h"

namespace vela {

const char kAddUsage[] =
    "Usage: vela add PKG FILE [--name NAME] [--codec=auto|bs|lz|store] [--mark] [--codepage=N]\n"
    "\n"
    "Adds FILE to the package as entry NAME (default: the file's name), replacing\n"
    "an entry of that name. A package that does not exist is created.\n";

int RunAdd(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("add");
    ParsedArgs args;
    if (!ParseArgs(command, argv, {{"name", true}, {"codec", true}, {"mark", false}, {"codepage", true}}, args))
        return ExitUsage;
    if (args.positional.size() != 2)
        return UsageError(command, "give a package and a file");
    int codePage;
    if (int rc = ParseCodePage(command, args, codePage); rc != ExitOk)
        return rc;
    EntryCodec codec;
    if (!ParseCodec(command, args, codec))
        return ExitUsage;
    const std::string& pkg = args.positional[0];
    const std::string& file = args.positional[1];
    std::string shown = args.Value("name") != nullptr ? *args.Value("name") : Utf8Path(file).filename().string();
    EncodeResult name = ToPackageText(shown, codePage);
    if (!name.ok) {
        PrintError("add", shown + ": the name cannot be written in code page " + std::to_string(codePage));
        return ExitFailed;
    }
    if (name.text.empty()) {
        PrintError("add", "the entry name is empty");
        return ExitFailed;
    }
    // A package that does not exist yet is made, as archivers do; anything else
    // that stands at its path must be a package. A dangling link is no missing
    // package: what it names is not ours to create.
    std::error_code packageError;
    bool creating = !std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(pkg), packageError));
    if (!creating && !CheckIsPackage("add", pkg))
        return ExitFailed;
    // A device or a pipe may never end (/dev/zero) or be read only once: only
    // regular files (or links to them) are added.
    std::error_code statusError;
    auto sourceStatus = std::filesystem::status(Utf8Path(file), statusError);
    if (std::filesystem::exists(sourceStatus) && !std::filesystem::is_regular_file(sourceStatus)) {
        PrintError("add", file + ": not a regular file; only files can be added");
        return ExitFailed;
    }
    FileInput input(file.c_str());
    if (!input.IsOpen()) {
        PrintError("add", file + ": cannot open");
        return ExitFailed;
    }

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
        if (AddOne("add", archive, input, name.text, shown, codec, args.Has("mark") ? AddMark : 0) == nullptr)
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
