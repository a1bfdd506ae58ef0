// The package archive as the source of the files an installation writes.
#pragma once
#include "archive/package_archive.h"
#include "install/install_worker.h"

class PackageInstallSource : public InstallSource {
public:
    explicit PackageInstallSource(TPackageArchive& archive) : package_(archive) {}

    // Only entries of the package count: a name that is not in its directory is
    // missing (never looked up on the disk), and a content whose length or
    // checksum does not match is refused rather than installed.
    bool ReadTo(const std::string& name, ByteOutput& output, std::string& why) override;
    uint64_t Length(const std::string& name) override;

private:
    TPackageArchive& package_;
};
