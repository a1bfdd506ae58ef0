/*
 * Runs a plain function on a new thread: StartThread gives a heap ThreadStart to RunThread, the
 * system entry, which copies and frees it, then returns the function's result as the exit code.
 */
#include "ui/framework/thread.h"

#include <new>

namespace {

struct ThreadStart {
    ThreadFunction function;
    void* argument;
};

DWORD WINAPI RunThread(LPVOID parameter) noexcept {
    ThreadStart start = *static_cast<ThreadStart*>(parameter);
    delete static_cast<ThreadStart*>(parameter);
    return start.function(start.argument);
}

}  // namespace

bool StartThread(ThreadFunction function, void* argument, HANDLE* handle) {
    if (handle != nullptr)
        *handle = nullptr;
    ThreadStart* start = new (std::nothrow) ThreadStart{function, argument};
    if (start == nullptr)
        return false;
    HANDLE thread = CreateThread(nullptr, 0, RunThread, start, 0, nullptr);
    if (thread == nullptr) {
        // No thread took the packet, so it is freed here.
        delete start;
        return false;
    }
    if (handle != nullptr)
        *handle = thread;
    else
        CloseHandle(thread);
    return true;
}
