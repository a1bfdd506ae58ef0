/*
 * Opens package archives for the commands and reports through PrintError why a path cannot be
 * read. It also names an entry's codec from its flags. CheckIsPackage is OpenPackageForReading
 * with the archive discarded.
 */
#include "package_io.h"

#include <cstdio>
#include <filesystem>

#include "archive/archive_format.h"
#include "cli.h"

namespace vela {

std::unique_ptr<TPackageArchive> OpenPackageForReading(const char* command, const std::string& path) {
    std::error_code ec;
    // Tested before Open, so a missing path gets its own message rather than the archive's failure
    // text.
    if (!std::filesystem::is_regular_file(path, ec)) {
        PrintError(command, path + ": no such file");
        return nullptr;
    }
    auto archive = std::make_unique<TPackageArchive>();
    archive->Open(path.c_str(), false);
    if (archive->Failed()) {
        std::string why = archive->FailureText();
        PrintError(command, path + ": not a readable package" + (why.empty() ? "" : " (" + why + ")"));
        return nullptr;
    }
    return archive;
}

bool CheckIsPackage(const char* command, const std::string& path) {
    return OpenPackageForReading(command, path) != nullptr;
}

const char* CodecName(uint32_t flags) {
    // Without EntryCompressed the block-sorted flag is ignored and the entry is "store".
    if (!(flags & EntryCompressed))
        return "store";
    return (flags & EntryBlockSorted) ? "bs" : "lz";
}

}  // namespace vela
