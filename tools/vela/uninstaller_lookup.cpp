// The installer's programs as files: which processor a program is for, where
// Vela's uninstaller is, and whether a project's last file is an uninstaller.
// Apart from installer_stub.cpp, which prints, so that the project checks can
// use them alone.
#include <algorithm>
#include <cctype>
#include <fstream>

#include "installer_stub.h"
#include "paths.h"
#include "uninstall/uninstaller_marker.h"

namespace fs = std::filesystem;

namespace vela {

bool ProgramArch(const fs::path& program, StubArch& arch) {
    std::ifstream in(program, std::ios::binary);
    unsigned char header[64] = {};
    if (!in.read(reinterpret_cast<char*>(header), sizeof header) || header[0] != 'M' || header[1] != 'Z')
        return false;
    const uint32_t peOffset = header[60] | header[61] << 8 | header[62] << 16 | static_cast<uint32_t>(header[63]) << 24;
    unsigned char pe[6] = {};
    if (!in.seekg(peOffset) || !in.read(reinterpret_cast<char*>(pe), sizeof pe) || pe[0] != 'P' || pe[1] != 'E' ||
        pe[2] != 0 || pe[3] != 0)
        return false;
    const unsigned machine = pe[4] | pe[5] << 8;
    if (machine == 0x014C)
        arch = StubArch::X86;
    else if (machine == 0x8664)
        arch = StubArch::X64;
    else
        return false;
    return true;
}

fs::path FindVelaUninstaller(const fs::path& stub, StubArch arch) {
    fs::path folder = fs::path(OwnProgramPath()).parent_path();
    if (!stub.empty()) {
        folder = stub.parent_path();
        ProgramArch(stub, arch);
    }
    std::error_code ec;
    fs::path found = folder / (arch == StubArch::X64 ? kUninstallerNameX64 : kUninstallerName);
    if (fs::is_regular_file(found, ec))
        return found;
    // A bare package is for no processor in particular: either will do.
    found = folder / (arch == StubArch::X64 ? kUninstallerName : kUninstallerNameX64);
    return stub.empty() && fs::is_regular_file(found, ec) ? found : fs::path();
}

bool LooksLikeUninstaller(const std::string& content, const std::string& name) {
    if (content.find(VELA_UNINSTALLER_MARKER) != std::string::npos)
        return true;
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return content.compare(0, 2, "MZ") == 0 && lower.find("uninst") != std::string::npos;
}

}  // namespace vela
