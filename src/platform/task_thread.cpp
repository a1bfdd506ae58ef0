// TaskThread over std::thread (the Windows builds use MinGW's "posix" run time,
// which has it).
#include "platform/task_thread.h"

#include <thread>

int ProcessorCount() {
    unsigned count = std::thread::hardware_concurrency();
    return count >= 1 ? static_cast<int>(count) : 1;
}

void TaskThread::Start(void (*run)(void*), void* context) {
    Join();
    run_ = run;
    context_ = context;
    error_ = nullptr;
    try {
        thread_ = new std::thread([this] { Run(); });
    } catch (...) {
        // No thread to be had (or no memory for one): run the task here.
        thread_ = nullptr;
        Run();
    }
}

void TaskThread::Join() noexcept {
    if (thread_ == nullptr)
        return;
    auto* thread = static_cast<std::thread*>(thread_);
    thread->join();
    delete thread;
    thread_ = nullptr;
}
