#include "installer_stub.h"

#include "cli.h"
#include "paths.h"

namespace fs = std::filesystem;

namespace vela {

fs::path FindInstallerStub(const std::string* given) {
    std::error_code ec;
    if (given != nullptr) {
        if (!fs::is_regular_file(*given, ec)) {
            PrintError("build", *given + ": no such installer stub");
            return {};
        }
        return *given;
    }
    fs::path beside = fs::path(OwnProgramPath()).parent_path() / kDefaultStubName;
    if (!fs::is_regular_file(beside, ec)) {
        PrintError("build", std::string("no installer stub: ") + kDefaultStubName +
                                " is not beside the vela program; pass --stub EXE, or --no-stub to build a bare package");
        return {};
    }
    return beside;
}

}  // namespace vela
