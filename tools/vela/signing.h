// The publisher's signing command, run by `vela build --sign 'COMMAND {}'` on
// the uninstaller before it is packed and on the finished installer.
#pragma once
#include <string>

namespace vela {

// Whether a signing command names the file to sign ("{}").
bool NamesTheFile(const std::string& commandTemplate);

// Runs commandTemplate through the system's shell with every "{}" replaced by
// path (quoted for that shell); its output goes to standard error, so that it
// never mixes with a report on standard output. False after a message naming
// the file and the command's exit status.
bool SignFile(const char* commandName, const std::string& commandTemplate, const std::string& path);

}  // namespace vela
