// vela compact PKG: a package rewritten without the bodies of replaced or
// removed entries, beside the package, replacing it when complete.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/package_writer.h"
#include "cli.h"
#include "commands.h"
#include "package_io.h"

namespace fs = std::filesystem;

namespace vela {

// The usage text for the compact command.
const char kCompactUsage[] =
    "Usage: vela compact PKG\n"
    "\n"
    "Rewrites the package without the bodies of replaced or removed entries.\n";

int RunCompact(const std::vector<std::string>& argv) {
    const Command& command = *FindCommand("compact");
    ParsedArgs args;
    if (!ParseArgs(command, argv, {}, args))
        return ExitUsage;
    if (args.positional.size() != 1)
        return UsageError(command, "give one package");
    const std::string& pkg = args.positional[0];
    if (!CheckIsPackage("compact", pkg))
        return ExitFailed;
    // Records the size before compacting so that the summary line can show both sizes. This
    // overload of fs::file_size throws std::filesystem::filesystem_error if the size cannot be
    // read.
    uint64_t before = fs::file_size(pkg);
    {
        // The writer lives in its own block, so it is destroyed before the second fs::file_size
        // call reads the compacted size.
        TPackageWriter archive(pkg.c_str(), true);
        if (archive.Failed()) {
            PrintError("compact", pkg + ": cannot open for writing (" + archive.FailureText() + ")");
            return ExitFailed;
        }
        // Clears errno so that WriteFailureDetail reports only an error that Compact itself set.
        errno = 0;
        archive.Compact();
        if (archive.Failed()) {
            PrintError("compact", pkg + ": cannot compact (" + archive.FailureText() + ")" +
                                      WriteFailureDetail(errno) + "; it is unchanged");
            return ExitFailed;
        }
    }
    // Prints a line such as "app.pkg: 120000 -> 90000 bytes".
    std::printf("%s: %llu -> %llu bytes\n", pkg.c_str(), static_cast<unsigned long long>(before),
                static_cast<unsigned long long>(fs::file_size(pkg)));
    return ExitOk;
}

}  // namespace vela
