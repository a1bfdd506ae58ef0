/*
 * Resolves how vela build picks its installer stub: ParseStubArch maps an --arch value to a
 * StubArch, and FindInstallerStub takes the path given or the default stub name for the
 * architecture beside the running program. When that file is missing, it reports under the build
 * command.
 */
#include "installer_stub.h"

#include "cli.h"
#include "paths.h"

namespace fs = std::filesystem;

namespace vela {

bool ParseStubArch(const std::string& text, StubArch& arch) {
    if (text == "x86")
        arch = StubArch::X86;
    else if (text == "x64")
        arch = StubArch::X64;
    else
        return false;
    return true;
}

fs::path FindInstallerStub(const std::string* given, StubArch arch) {
    std::error_code ec;
    // Passing ec keeps is_regular_file from throwing, so a file that cannot be examined counts as
    // not there.
    if (given != nullptr) {
        if (!fs::is_regular_file(*given, ec)) {
            PrintError("build", *given + ": no such installer stub");
            return {};
        }
        return *given;
    }
    const char* name = arch == StubArch::X64 ? kStubNameX64 : kStubNameX86;
    fs::path beside = fs::path(OwnProgramPath()).parent_path() / name;
    if (!fs::is_regular_file(beside, ec)) {
        PrintError("build", std::string("no installer stub: ") + name +
                                " is not beside the vela program ('make build' puts it there); pass --stub EXE, "
                                "or --no-stub to build a bare package");
        return {};
    }
    return beside;
}

}  // namespace vela
