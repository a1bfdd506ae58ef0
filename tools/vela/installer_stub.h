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

// Parses the value of --arch ("x86" or "x64"); false for anything else.
bool ParseStubArch(const std::string& text, StubArch& arch);

// The stub to use: the file given with --stub (given not none), otherwise the
// stub for arch beside the vela program. An empty path, after a message, when
// that file is not there.
std::filesystem::path FindInstallerStub(const std::string* given, StubArch arch);

}  // namespace vela
