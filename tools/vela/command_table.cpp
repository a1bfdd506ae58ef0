// The packaging tool's command table, with the commands help and version.
#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "commands.h"
#include "version.h"

namespace vela {
namespace {

// Declared ahead of the table, so the table can name them before their definitions at the end of
// the file.
int RunHelp(const std::vector<std::string>& args);
int RunVersion(const std::vector<std::string>& args);

const char kHelpUsage[] =
    "Usage: vela help [COMMAND]\n"
    "\n"
    "Lists the commands, or shows how to use one of them.\n";

const char kVersionUsage[] =
    "Usage: vela --version\n"
    "\n"
    "Prints the version of the packaging tool.\n";

}  // namespace

// The command table. A new command adds one line here and a file of its own.
const std::vector<Command>& Commands() {
    // A function-local static, built on the first call and returned unchanged afterwards. Its
    // order is the order PrintOverview lists the commands in.
    static const std::vector<Command> commands = {
        {"help", "show the commands, or how to use one", kHelpUsage, RunHelp},
        {"version", "print the version", kVersionUsage, RunVersion},
        {"init", "write a starter project folder", kInitUsage, RunInit},
        {"check", "list the problems of a setup script and its project", kCheckUsage, RunCheck},
        {"build", "package a project folder into an installer", kBuildUsage, RunBuild},
        {"list", "list the entries of a package", kListUsage, RunList},
        {"cat", "write one entry of a package to standard output", kCatUsage, RunCat},
        {"extract", "write entries of a package as files", kExtractUsage, RunExtract},
        {"verify", "read and test every entry of a package", kVerifyUsage, RunVerify},
        {"add", "add a file to a package", kAddUsage, RunAdd},
        {"rm", "remove entries from a package", kRmUsage, RunRm},
        {"compact", "drop replaced and removed bodies from a package", kCompactUsage, RunCompact},
        {"install", "install a package without a window (into a staging folder, or on Windows)", kInstallUsage, RunInstall},
        {"compress", "compress a file into one codec stream", kCompressUsage, RunCompress},
        {"decompress", "decode one codec stream", kDecompressUsage, RunDecompress},
    };
    return commands;
}

// Prints the tool's version and then one line per table entry, name and summary, in table order.
void PrintOverview() {
    std::printf(
        "vela %s - builds single-file installers for Windows\n"
        "\n"
        "Usage: vela <command> [options] [arguments]\n"
        "\n"
        "Commands:\n",
        kVelaVersion);
    for (const Command& command : Commands())
        std::printf("  %-12s %s\n", command.name, command.summary);
    std::printf("\nRun 'vela help <command>' or 'vela <command> --help' for details.\n");
}

namespace {

// With no argument it prints the overview. Only args[0] is used, and any further arguments are
// ignored. An unknown command name returns ExitUsage rather than ExitFailed.
int RunHelp(const std::vector<std::string>& args) {
    if (args.empty()) {
        PrintOverview();
        return ExitOk;
    }
    const Command* command = FindCommand(args[0]);
    if (command == nullptr) {
        PrintError("help", "no command '" + args[0] + "'");
        return ExitUsage;
    }
    // The usage text carries its own newlines, so fputs adds none.
    std::fputs(command->usage, stdout);
    return ExitOk;
}

// Any arguments are ignored.
int RunVersion(const std::vector<std::string>&) {
    std::printf("vela %s\n", kVelaVersion);
    return ExitOk;
}

}  // namespace
}  // namespace vela

