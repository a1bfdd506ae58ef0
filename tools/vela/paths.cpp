/*
 * Finds the running program's path: the module file name on Windows, the /proc/self/exe link
 * elsewhere; empty on failure.
 */
#include "paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vela {

std::string OwnProgramPath() {
#ifdef _WIN32
    char buffer[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    return n > 0 && n < sizeof buffer ? std::string(buffer, n) : std::string();
#else
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).string();
#endif
}

}  // namespace vela
