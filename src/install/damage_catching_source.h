// The package as a source for programs that turn fatal reports into exceptions
// (the packaging tool, tests): a damaged compressed body, which the decoders
// report as fatal, fails that one file instead of the whole run. Header only,
// so that the installer stub, built without exceptions, never compiles it; there
// the report ends the process.
#pragma once
#include <string>

#include "foundation/fatal_report_exception.h"
#include "install/package_source.h"

class DamageCatchingSource : public PackageInstallSource {
public:
    using PackageInstallSource::PackageInstallSource;
    bool ReadTo(const std::string& name, ByteOutput& output, std::string& why) override {
        try {
            return PackageInstallSource::ReadTo(name, output, why);
        } catch (const FatalReportException& e) {
            why = "the entry is damaged (" + e.Message() + ")";
            return false;
        }
    }
};
