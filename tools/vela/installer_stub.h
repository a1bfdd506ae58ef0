// The installer stub that vela build puts in front of a package.
#pragma once
#include <filesystem>
#include <string>

namespace vela {

// The processor an installer is built for: the 32-bit stub runs on every
// Windows, the 64-bit one only on 64-bit Windows.
enum class StubArch { X86, X64 };

// The stubs looked for beside the vela program when none is given.
constexpr char kStubNameX86[] = "vela-setup.exe";
constexpr char kStubNameX64[] = "vela-setup-x64.exe";

// Vela's uninstaller, which a project names as its last file ("Name=" this
// name) and vela build takes from beside the stub when the project folder does
// not hold it: vela-uninstall.exe for the 32-bit installer, the x64 one for the
// 64-bit installer (the uninstaller must read the registry view the installer
// wrote).
constexpr char kUninstallerName[] = "vela-uninstall.exe";
constexpr char kUninstallerNameX64[] = "vela-uninstall-x64.exe";

// Parses the value of --arch ("x86" or "x64"); false for anything else.
bool ParseStubArch(const std::string& text, StubArch& arch);

// The stub to use: the file given with --stub (given not none), otherwise the
// stub for arch beside the vela program. An empty path, after a message, when
// that file is not there.
std::filesystem::path FindInstallerStub(const std::string* given, StubArch arch);

// The processor a Windows program is built for, from its PE header; false when
// the file is not a 32-bit or 64-bit x86 program.
bool ProgramArch(const std::filesystem::path& program, StubArch& arch);

// Vela's uninstaller for an installer: beside the stub (for the stub's
// processor) when there is one; otherwise beside the vela program, for arch or,
// failing that, for the other processor. Empty when it is not there.
std::filesystem::path FindVelaUninstaller(const std::filesystem::path& stub, StubArch arch);

// Whether the content of a project's last file is an uninstaller: Vela's own
// (it carries VELA_UNINSTALLER_MARKER), or a Windows program whose name says it
// is one ("uninst" in it, case aside).
bool LooksLikeUninstaller(const std::string& content, const std::string& name);

}  // namespace vela
