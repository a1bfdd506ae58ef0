// TaskThread over CreateThread.
#include <windows.h>

#include "platform/task_thread.h"

// Never less than 1, so callers that divide work by the count always get at least one worker.
int ProcessorCount() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors >= 1 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

struct TaskThreadEntry {
    static DWORD WINAPI Enter(LPVOID parameter) {
        static_cast<TaskThread*>(parameter)->Run();
        return 0;
    }
};

// Joins any earlier thread first, so a TaskThread runs one task at a time. When CreateThread
// fails, the task runs on the calling thread before Start returns.
void TaskThread::Start(void (*run)(void*), void* context) {
    Join();
    run_ = run;
    context_ = context;
    error_ = nullptr;
    thread_ = CreateThread(nullptr, 0, TaskThreadEntry::Enter, this, 0, nullptr);
    if (thread_ == nullptr)
        Run();
}

// Does nothing when no thread is running, so it can be called more than once.
void TaskThread::Join() noexcept {
    if (thread_ == nullptr)
        return;
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
}
