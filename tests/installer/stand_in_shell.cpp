// A stand-in for the desktop's shell in the installer's end-to-end tests, where
// Wine's desktop has none: it makes a window of its own the shell's window
// (SetShellWindow, as the shell does at log-on), so that the installer finds a
// shell process to start programs from. stand_in_shell.exe DIR writes DIR\ready
// once its window is the shell's, and ends when DIR\stop appears (or after two
// minutes). Exit status 1 when its window could not be made the shell's.
#include <windows.h>

#include <string>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    const char* line = GetCommandLineA();
    // The argument: the rest of the command line after the program's name.
    bool quoted = *line == '"';
    for (line += quoted ? 1 : 0; *line != '\0' && (quoted ? *line != '"' : *line != ' '); line++) {
    }
    for (line += *line == '"' ? 1 : 0; *line == ' '; line++) {
    }
    const std::string folder = line;
    HWND window = CreateWindowExA(0, "STATIC", "Vela stand-in shell", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                  nullptr, nullptr);
    // Not declared by the headers; user32 exports it.
    using SetShell = BOOL(WINAPI*)(HWND);
    HMODULE user = GetModuleHandleA("user32.dll");
    FARPROC found = user != nullptr ? GetProcAddress(user, "SetShellWindow") : nullptr;
    if (window == nullptr || found == nullptr ||
        !reinterpret_cast<SetShell>(reinterpret_cast<void (*)()>(found))(window) || GetShellWindow() != window)
        return 1;
    HANDLE ready = CreateFileA((folder + "\\ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (ready == INVALID_HANDLE_VALUE)
        return 1;
    CloseHandle(ready);
    const std::string stop = folder + "\\stop";
    for (int waited = 0; waited < 120000 && GetFileAttributesA(stop.c_str()) == INVALID_FILE_ATTRIBUTES;
         waited += 50) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        Sleep(50);
    }
    DestroyWindow(window);
    return 0;
}
