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
    const wchar_t* line = GetCommandLineW();
    bool quoted = *line == L'"';
    for (line += quoted ? 1 : 0; *line != L'\0' && (quoted ? *line != L'"' : *line != L' '); line++) {
    }
    if (quoted && *line == L'"')
        line++;
    while (*line == L' ')
        line++;
    if (*line == L'\0') {
        std::fprintf(stderr, "usage: run_on_desktop.exe PROGRAM [ARGUMENTS...]\n");
        return 2;
    }
    std::wstring command = line;
    std::wstring desktop;
    if (const wchar_t* name = _wgetenv(L"VELA_DESKTOP"))
        desktop = name;

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!desktop.empty())
        startup.lpDesktop = desktop.data();
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        std::fprintf(stderr, "run_on_desktop: cannot start %ls (error %lu)\n", command.c_str(), GetLastError());
        return 2;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
}
