/*
 * Runs one task on a native thread, or inline when none can be created, and carries what it throws
 * back to Wait. Start joins an earlier thread first; Wait joins, then rethrows.
 */
#include "compress/task_thread.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

int ProcessorCount() {
#ifdef _WIN32
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    long count = static_cast<long>(info.dwNumberOfProcessors);
#else
    long count = sysconf(_SC_NPROCESSORS_ONLN);
#endif
    // sysconf returns -1 when the count is unknown, so anything below 1 becomes 1.
    return count >= 1 ? static_cast<int>(count) : 1;
}

// The thread entry points, with the exact signature each platform calls.
struct TaskThreadEntry {
#ifdef _WIN32
    static DWORD WINAPI Enter(LPVOID parameter) {
        static_cast<TaskThread*>(parameter)->Run();
        return 0;
    }
#else
    static void* Enter(void* parameter) {
        static_cast<TaskThread*>(parameter)->Run();
        return nullptr;
    }
#endif
};

TaskThread::~TaskThread() {
    Join();
}

void TaskThread::Start(void (*run)(void*), void* context) {
    // Joining first keeps a running earlier thread from being lost when its handle is overwritten.
    Join();
    run_ = run;
    context_ = context;
    error_ = nullptr;
#ifdef _WIN32
    handle_ = CreateThread(nullptr, 0, TaskThreadEntry::Enter, this, 0, nullptr);
    running_ = handle_ != nullptr;
#else
    running_ = pthread_create(&thread_, nullptr, TaskThreadEntry::Enter, this) == 0;
#endif
    // running_ stays false, so Join does nothing, yet the error stays kept for Wait.
    if (!running_)
        Run();
}

void TaskThread::Run() noexcept {
    try {
        run_(context_);
    } catch (...) {
        error_ = std::current_exception();
    }
}

void TaskThread::Join() noexcept {
    if (!running_)
        return;
#ifdef _WIN32
    WaitForSingleObject(handle_, INFINITE);
    CloseHandle(handle_);
    handle_ = nullptr;
#else
    pthread_join(thread_, nullptr);
#endif
    running_ = false;
}

void TaskThread::Wait() {
    Join();
    std::exception_ptr error = error_;
    // Cleared before the rethrow, so a second Wait throws nothing.
    error_ = nullptr;
    run_ = nullptr;
    if (error)
        std::rethrow_exception(error);
}
