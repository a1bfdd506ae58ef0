// vela rm PKG NAME...: entries removed from a package, which is then compacted
// (compaction builds the new file beside the package and replaces it when complete).
#include <cerrno>
#include <string>
#include <vector>

#include "archive/package_writer.h"
#include "cli.h"
#include "commands.h"
#include "package_io.h"
#include "text_encoding.h"

namespace vela {

const char kRmUsage[] =
    "Usage: vela rm PKG NAME... [--codepage=N]\n"
    "\n"
    "Removes entries from the package and compacts it.\n";

int RunRm(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("rm");
    ParsedArgs args;
    if (!ParseArgs(command, argv, {{"codepage", true}}, args))
        return ExitUsage;
    if (args.positional.size() < 2)
        return UsageError(command, "give a package and the entries to remove");
    const std::string& pkg = args.positional[0];
    if (!CheckIsPackage("rm", pkg))
        return ExitFailed;
    TPackageWriter archive(pkg.c_str(), true);
    if (archive.Failed()) {
        PrintError("rm", pkg + ": cannot open for writing (" + archive.FailureText() + ")");
        return ExitFailed;
    }
    int codePage;
    if (int rc = PackageCodePage(command, args, archive, codePage); rc != ExitOk)
        return rc;
    for (size_t i = 1; i < args.positional.size(); i++) {
        EncodeResult name = ToPackageText(args.positional[i], codePage);
        if (!name.ok || archive.FindEntry(name.text) == nullptr) {
            PrintError("rm", args.positional[i] + ": no such entry; nothing was removed");
            return ExitFailed;
        }
        archive.RemoveEntry(name.text);
    }
    // Compaction writes the new directory into a file built beside the package.
    errno = 0;
    archive.Compact();
    if (archive.Failed()) {
        PrintError("rm", pkg + ": cannot write the package (" + archive.FailureText() + ")" +
                             WriteFailureDetail(errno) + "; it is unchanged");
        return ExitFailed;
    }
    return ExitOk;
}

}  // namespace vela
