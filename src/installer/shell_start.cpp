#include "installer/shell_start.h"

#include <windows.h>

namespace {

// From Windows Vista on; the headers declare them only for builds that require
// Vista, and the installer also starts on older systems, so they are looked up
// at run time and their constants and structure given here as documented.
constexpr DWORD kExtendedStartupInfoPresent = 0x00080000;
constexpr DWORD_PTR kParentProcessAttribute = 0x00020000;
struct StartupInfoEx {
    STARTUPINFOA startupInfo;
    void* attributeList;
};
using InitializeList = BOOL(WINAPI*)(void*, DWORD, DWORD, SIZE_T*);
using UpdateList = BOOL(WINAPI*)(void*, DWORD, DWORD_PTR, void*, SIZE_T, void*, SIZE_T*);
using DeleteList = void(WINAPI*)(void*);

FARPROC Kernel(const char* name) {
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

}  // namespace

bool StartFromShell(std::string commandLine, const char* folder) {
    // The parent: the process of the shell's desktop window, where there is one.
    HANDLE parent = nullptr;
    DWORD shellProcess = 0;
    HWND shell = GetShellWindow();
    if (shell != nullptr && GetWindowThreadProcessId(shell, &shellProcess) != 0)
        parent = OpenProcess(PROCESS_CREATE_PROCESS, FALSE, shellProcess);
    FARPROC initialize = Kernel("InitializeProcThreadAttributeList");
    FARPROC update = Kernel("UpdateProcThreadAttribute");
    FARPROC remove = Kernel("DeleteProcThreadAttributeList");
    // A list of one attribute, the parent process.
    void* list = nullptr;
    SIZE_T size = 0;
    if (parent != nullptr && initialize != nullptr && update != nullptr && remove != nullptr) {
        // GetProcAddress hands out a generic function pointer; the detour
        // through void (*)() is the documented way to convert it without a warning.
        auto initializeList = reinterpret_cast<InitializeList>(reinterpret_cast<void (*)()>(initialize));
        auto updateList = reinterpret_cast<UpdateList>(reinterpret_cast<void (*)()>(update));
        initializeList(nullptr, 1, 0, &size);
        list = size != 0 ? HeapAlloc(GetProcessHeap(), 0, size) : nullptr;
        if (list != nullptr && !initializeList(list, 1, 0, &size)) {
            HeapFree(GetProcessHeap(), 0, list);
            list = nullptr;
        }
        if (list != nullptr && !updateList(list, 0, kParentProcessAttribute, &parent, sizeof parent, nullptr, nullptr)) {
            reinterpret_cast<DeleteList>(reinterpret_cast<void (*)()>(remove))(list);
            HeapFree(GetProcessHeap(), 0, list);
            list = nullptr;
        }
    }
    StartupInfoEx info{};
    info.startupInfo.cb = list != nullptr ? sizeof info : sizeof info.startupInfo;
    info.attributeList = list;
    PROCESS_INFORMATION process{};
    const bool started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                                        list != nullptr ? kExtendedStartupInfoPresent : 0, nullptr, folder,
                                        &info.startupInfo, &process) != 0;
    if (started) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    if (list != nullptr) {
        reinterpret_cast<DeleteList>(reinterpret_cast<void (*)()>(remove))(list);
        HeapFree(GetProcessHeap(), 0, list);
    }
    if (parent != nullptr)
        CloseHandle(parent);
    return started;
}

std::string ShellOpenCommand(const std::string& document) {
    char system[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system, MAX_PATH);
    const std::string folder = length != 0 && length < MAX_PATH ? std::string(system, length) + "\\" : std::string();
    return "\"" + folder + "rundll32.exe\" shell32.dll,ShellExec_RunDLL \"" + document + "\"";
}
