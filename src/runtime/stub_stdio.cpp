// The C library's formatting and 64-bit number reading for the small programs,
// from the system's own run-time library (msvcrt.dll) instead of MinGW's
// portable implementations, which the C++ headers always select and which weigh
// about 13 KB. The installer formats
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
long long __cdecl _strtoi64(const char* text, char** end, int base);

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

// strtoll as the C standard has it (the ini reader's numbers: decimal, "0x"
// hexadecimal, leading-"0" octal, saturating at the 64-bit limits), from
// msvcrt.dll's _strtoi64, which does the same; MinGW's own weighs about 1 KB.
long long __cdecl strtoll(const char* text, char** end, int base) {
    return _strtoi64(text, end, base);
}
}
