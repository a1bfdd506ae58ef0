// A task run on a second thread while the caller does other work: the codecs'
// pipelines (the next block sorted while this one is coded, a block unsorted
// while the next one is decoded).
//
// Waiting hands back what the task threw, on the waiting thread: a fatal report
// that the packaging tool turns into an exception on the helper thread ends up
// with the caller, as if the task had run there, instead of ending the process.
//
// A thin layer over CreateThread on Windows (the MinGW run time of the Windows
// builds has no std::thread) and over POSIX threads elsewhere. Only the tool and
// the tests link it; the installer stub decodes on one thread.
#pragma once
#include <exception>

#ifndef _WIN32
#include <pthread.h>
#endif

// The number of processors the process may run on (at least 1).
int ProcessorCount();

class TaskThread {
public:
    TaskThread() = default;
    // Waits for a task still running; what it threw is dropped (the caller is
    // already leaving with an error of its own).
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Starts task() on a thread of its own; task must live until Wait. When no
    // thread can be started, runs it at once on the calling thread (what it
    // throws is then kept for Wait all the same).
    template <class Task>
    void Start(Task& task) {
        Start(&Call<Task>, &task);
    }

    // Waits for the task; rethrows what it threw. Nothing when no task was started.
    void Wait();

private:
    friend struct TaskThreadEntry;

    template <class Task>
    static void Call(void* task) {
        (*static_cast<Task*>(task))();
    }
    void Start(void (*run)(void*), void* context);
    // Runs the task, keeping what it throws.
    void Run() noexcept;
    void Join() noexcept;

    void (*run_)(void*) = nullptr;
    void* context_ = nullptr;
    std::exception_ptr error_;
    bool running_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    pthread_t thread_{};
#endif
};
