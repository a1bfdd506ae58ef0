// The temporary files of the FileReplacement objects alive now, for an
// interrupt handler (a POSIX signal handler, a Windows console control
// handler) to remove before the process ends. Fixed slots, since a signal
// handler may neither allocate nor lock.
#pragma once
#include <string>

// Registers path; returns its slot, or -1 when the path is too long or every
// slot is taken (that file is then not removed on an interrupt).
int RegisterTemporary(const std::string& path);
// Frees the slot (if any) and sets it to -1.
void UnregisterTemporary(int& slot);
// Calls remove on every registered path; safe in a signal handler when remove
// is.
void ForEachTemporary(void (*remove)(const char* path));
