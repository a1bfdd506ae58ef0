// StartThread: runs a plain function on a new thread (CreateThread through a
// trampoline declared as the system wants it, so the function needs no
// special calling convention).
#pragma once
#include <windows.h>

using ThreadFunction = unsigned long (*)(void* argument);

// Starts function(argument) on a new thread with normal priority. With handle
// set, the caller receives the thread's handle and closes it; otherwise it is
// closed at once. False when the thread could not be started.
bool StartThread(ThreadFunction function, void* argument, HANDLE* handle = nullptr);
