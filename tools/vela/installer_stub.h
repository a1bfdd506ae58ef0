// The installer stub that vela build puts in front of a package.
#pragma once
#include <filesystem>
#include <string>

namespace vela {

// The stub looked for beside the vela program when none is given.
constexpr char kDefaultStubName[] = "vela-setup.exe";

// The stub to use: the file given with --stub (given not none), otherwise
// kDefaultStubName beside the vela program. An empty path, after a message,
// when that file is not there.
std::filesystem::path FindInstallerStub(const std::string* given);

}  // namespace vela
