// Runs a program on the Wine desktop of the test's virtual display and returns
// its exit status: run_on_desktop.exe PROGRAM [ARGUMENTS...]. The desktop's name
// comes from VELA_DESKTOP (scripts/with_display.sh starts it). Test programs
// that open windows run through it, so that their windows never land on Wine's
// default desktop, which a test without a display may have made unusable.
// Standard handles are inherited, so the program's output reaches the test log.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main() {
    // The command line after this program's own name, as it was given.
    const char* line = GetCommandLineA();
    bool quoted = *line == '"';
    for (line += quoted ? 1 : 0; *line != '\0' && (quoted ? *line != '"' : *line != ' '); line++) {
    }
    if (quoted && *line == '"')
        line++;
    while (*line == ' ')
        line++;
    if (*line == '\0') {
        std::fprintf(stderr, "usage: run_on_desktop.exe PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::string command = line;
    std::string desktop;
    if (const char* name = std::getenv("VELA_DESKTOP"))
        desktop = name;

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!desktop.empty())
        startup.lpDesktop = desktop.data();
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "run_on_desktop: cannot start %s (error %lu)\n", command.c_str(), GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
