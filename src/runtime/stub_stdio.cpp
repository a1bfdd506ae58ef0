// The C library's formatting for the installer, from the system's own run-time
// library (msvcrt.dll) instead of MinGW's portable implementation, which the
// C++ headers always select and which weighs about 12 KB. The installer formats
// only "%d", "%u", "%s" and "%08X", which msvcrt.dll handles as the C standard
// says.
//
// This file includes no C library header on purpose: those headers turn every
// call below back into the MinGW implementation. It declares the msvcrt.dll
// functions itself.
#include <cstdarg>
#include <cstddef>

extern "C" {
int __cdecl _vsnprintf(char* buffer, size_t size, const char* format, va_list args);
int __cdecl _vscprintf(const char* format, va_list args);
int __cdecl vfprintf(void* stream, const char* format, va_list args);

// As C99's vsnprintf: the output always ends in a NUL within size bytes, and the
// result is the length the whole text needs.
int __cdecl __mingw_vsnprintf(char* buffer, size_t size, const char* format, va_list args) {
    va_list measure;
    va_copy(measure, args);
    int needed = _vscprintf(format, measure);
    va_end(measure);
    if (size > 0) {
        int written = _vsnprintf(buffer, size, format, args);
        if (written < 0 || static_cast<size_t>(written) >= size)
            buffer[size - 1] = '\0';
    }
    return needed;
}

int __cdecl __mingw_vfprintf(void* stream, const char* format, va_list args) {
    return vfprintf(stream, format, args);
}
}
