// vela: the packaging tool. Turns a project folder into an installer, checks
// setup scripts, and looks into, verifies and repairs packages.
#include <string>
#include <vector>

#include "cli.h"
#include "platform/file_replace.h"

int main(int argc, char** argv) {
    using namespace vela;
    if (argc < 2) {
        PrintOverview();
        return ExitUsage;
    }
    std::string name = argv[1];
    if (name == "--version" || name == "-V")
        name = "version";
    if (name == "--help" || name == "-h")
        name = "help";
    const Command* command = FindCommand(name);
    if (command == nullptr) {
        PrintError(name, "no such command (try 'vela help')");
        return ExitUsage;
    }
    // Interrupted or killed politely, no command leaves a temporary file behind.
    RemoveTemporaryFilesOnSignals();
    return RunCommand(*command, std::vector<std::string>(argv + 2, argv + argc));
}
