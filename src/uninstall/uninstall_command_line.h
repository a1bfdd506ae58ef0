// The uninstaller's command line. Windows runs the product's "UninstallString":
// the uninstaller's own path (in double quotes when it holds a space), one
// space, and the product key's path below HKEY_LOCAL_MACHINE, which may itself
// hold spaces and is therefore the whole rest of the line. A word "/S" anywhere
// on the line (any case) asks for a silent run: no confirmation, no report.
#pragma once
#include <string>

struct UninstallCommand {
    std::string program;     // the program's own path as the line names it
    std::string productKey;  // the rest of the line, without "/S" and outer spaces
    bool silent = false;
};

// Splits commandLine (as GetCommandLine gives it). modulePath is the program's
// own file; an unquoted program path with spaces is recognised when the line
// starts with it. A product key in double quotes loses them. False when the
// line names no product key.
bool ParseUninstallCommandLine(const std::string& commandLine, const std::string& modulePath,
                               UninstallCommand& command);
