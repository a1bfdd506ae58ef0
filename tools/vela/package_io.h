// Opening the packages the commands work on, and facts read from a package file.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "archive/package_archive.h"

namespace vela {

// Opens a package for reading; prints "vela: <command>: <path>: <why>" and
// returns none when it is not a readable package.
std::unique_ptr<TPackageArchive> OpenPackageForReading(const char* command, const std::string& path);

// Checks, before a change, that path is a package (a file that is not one would
// otherwise become the host prefix of a new, empty package); prints why not.
bool CheckIsPackage(const char* command, const std::string& path);

// "bs", "lz" or "store" for an entry's flags.
const char* CodecName(uint32_t flags);

}  // namespace vela
