/*
 * Adapts the package archive to InstallSource, passing reads and entry lengths through to it.
 */
#include "install/package_source.h"

bool PackageInstallSource::ReadTo(const std::string& name, ByteOutput& output, std::string& why) {
    if (package_.ReadEntryTo(name, output))
        return true;
    const char* text = package_.FailureText();
    // An empty or absent failure text still leaves why non-empty for the result.
    why = text != nullptr && text[0] != '\0' ? text : "the entry cannot be read";
    return false;
}

uint64_t PackageInstallSource::Length(const std::string& name) {
    const TArchiveEntry* entry = package_.FindEntry(name);
    return entry != nullptr ? entry->length : 0;
}
