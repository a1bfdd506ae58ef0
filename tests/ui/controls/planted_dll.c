/* A DLL planted as "UxTheme.dll" next to a program: when any process loads it,
 * it leaves a marker file beside itself ("planted-dll-loaded", holding the
 * loading program's path). The tests check that the installer never does. */
#include <windows.h>

#include <string.h>

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    (void)reserved;
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH + 32], program[MAX_PATH];
        DWORD length = GetModuleFileNameA(instance, path, MAX_PATH);
        while (length > 0 && path[length - 1] != '\\')
            --length;
        strcpy(path + length, "planted-dll-loaded");
        HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, NULL);
        if (marker != INVALID_HANDLE_VALUE) {
            DWORD written = 0, size = GetModuleFileNameA(NULL, program, MAX_PATH);
            WriteFile(marker, program, size, &written, NULL);
            CloseHandle(marker);
        }
    }
    return TRUE;
}
