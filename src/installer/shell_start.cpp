#include "installer/shell_start.h"

#include "platform/win32/wide_text.h"

#include <windows.h>

namespace {

// From Windows Vista on; the headers declare them only for builds that require
// Vista, and the installer also starts on older systems, so they are looked up
// at run time and their constants and structure given here as documented.
constexpr DWORD kExtendedStartupInfoPresent = 0x00080000;
constexpr DWORD_PTR kParentProcessAttribute = 0x00020000;
struct StartupInfoEx {
    STARTUPINFOW startupInfo;
    void* attributeList;
};
using InitializeList = BOOL(WINAPI*)(void*, DWORD, DWORD, SIZE_T*);
using UpdateList = BOOL(WINAPI*)(void*, DWORD, DWORD_PTR, void*, SIZE_T, void*, SIZE_T*);
using DeleteList = void(WINAPI*)(void*);

FARPROC Kernel(const char* name) {
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel != nullptr ? GetProcAddress(kernel, name) : nullptr;
}

}  // namespace

bool StartFromShell(std::string commandLine, const char* folder) {
    FARPROC initialize = Kernel("InitializeProcThreadAttributeList");
    FARPROC update = Kernel("UpdateProcThreadAttribute");
    FARPROC remove = Kernel("DeleteProcThreadAttributeList");
    DWORD shellProcess = 0;
    HWND shell = GetShellWindow();
    if (initialize == nullptr || update == nullptr || remove == nullptr || shell == nullptr ||
        GetWindowThreadProcessId(shell, &shellProcess) == 0)
        return false;
    HANDLE parent = OpenProcess(PROCESS_CREATE_PROCESS, FALSE, shellProcess);
    if (parent == nullptr)
        return false;
    // GetProcAddress hands out a generic function pointer; the detour through
    // void (*)() is the documented way to convert it without a warning.
    auto initializeList = reinterpret_cast<InitializeList>(reinterpret_cast<void (*)()>(initialize));
    auto updateList = reinterpret_cast<UpdateList>(reinterpret_cast<void (*)()>(update));
    auto deleteList = reinterpret_cast<DeleteList>(reinterpret_cast<void (*)()>(remove));
    // A list of one attribute: the parent process.
    SIZE_T size = 0;
    initializeList(nullptr, 1, 0, &size);
    void* list = size != 0 ? HeapAlloc(GetProcessHeap(), 0, size) : nullptr;
    const bool listMade = list != nullptr && initializeList(list, 1, 0, &size);
    bool started = false;
    if (listMade && updateList(list, 0, kParentProcessAttribute, &parent, sizeof parent, nullptr, nullptr)) {
        wide_text::Wide command(commandLine);  // CreateProcessW may write into it
        const wide_text::Wide wideFolder(folder != nullptr ? folder : "");
        StartupInfoEx info{};
        info.startupInfo.cb = sizeof info;
        info.attributeList = list;
        PROCESS_INFORMATION process{};
        started = command.Ok() && wideFolder.Ok() &&
                  CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, kExtendedStartupInfoPresent, nullptr,
                                 folder != nullptr ? wideFolder.c_str() : nullptr, &info.startupInfo, &process) != 0;
        if (started) {
            CloseHandle(process.hThread);
            CloseHandle(process.hProcess);
        }
    }
    if (listMade)
        deleteList(list);
    if (list != nullptr)
        HeapFree(GetProcessHeap(), 0, list);
    CloseHandle(parent);
    return started;
}

std::string ShellOpenCommand(const std::string& document) {
    wchar_t system[MAX_PATH];
    const UINT length = GetSystemDirectoryW(system, MAX_PATH);
    std::string folder;
    if (length != 0 && length < MAX_PATH && wide_text::Narrow(system, static_cast<int>(length), folder))
        folder += "\\";
    return "\"" + folder + "rundll32.exe\" shell32.dll,ShellExec_RunDLL \"" + document + "\"";
}
