// A stand-in for an installed program in the installer's end-to-end tests: it
// appends its own command line, as it received it, to "calls.log" beside itself,
// and the name of the program that started it (its parent process) to
// "parents.log", and ends. The test reads those files to see how the installer
// started it.
#include <windows.h>

#include <tlhelp32.h>

#include <cstring>
#include <string>

namespace {

// The executable name of the parent process; "?" when it has ended or is unknown.
std::string ParentName() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return "?";
    const DWORD self = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == self)
            parent = entry.th32ParentProcessID;
    std::string name = "?";
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && parent != 0; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == parent)
            name = entry.szExeFile;
    CloseHandle(snapshot);
    return name;
}

bool AppendLine(const char* path, const std::string& line) {
    HANDLE log = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (log == INVALID_HANDLE_VALUE)
        return false;
    const std::string text = line + "\r\n";
    DWORD written = 0;
    WriteFile(log, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(log);
    return true;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 2;
    char* slash = std::strrchr(path, '\\');
    if (slash == nullptr || static_cast<size_t>(slash + 1 - path) + sizeof "parents.log" > MAX_PATH)
        return 2;
    std::strcpy(slash + 1, "calls.log");
    if (!AppendLine(path, GetCommandLineA()))
        return 2;
    std::strcpy(slash + 1, "parents.log");
    return AppendLine(path, ParentName()) ? 0 : 2;
}
