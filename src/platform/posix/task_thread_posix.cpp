// TaskThread over POSIX threads.
#include <pthread.h>
#include <unistd.h>

#include <new>

#include "platform/task_thread.h"

// sysconf returns -1 on error; that and a count of zero both give 1.
int ProcessorCount() {
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 ? static_cast<int>(count) : 1;
}

struct TaskThreadEntry {
    static void* Enter(void* parameter) {
        static_cast<TaskThread*>(parameter)->Run();
        return nullptr;
    }
};

// Joins any earlier thread before storing run and context, so a running thread never sees them
// change. When the handle cannot be allocated or the thread cannot be created, Run executes on the
// calling thread and thread_ stays null.
void TaskThread::Start(void (*run)(void*), void* context) {
    Join();
    run_ = run;
    context_ = context;
    error_ = nullptr;
    auto* thread = new (std::nothrow) pthread_t;
    if (thread != nullptr && pthread_create(thread, nullptr, TaskThreadEntry::Enter, this) == 0) {
        thread_ = thread;
        return;
    }
    delete thread;
    Run();
}

void TaskThread::Join() noexcept {
    if (thread_ == nullptr)
        return;
    auto* thread = static_cast<pthread_t*>(thread_);
    pthread_join(*thread, nullptr);
    delete thread;
    thread_ = nullptr;
}
