// A task run on a second thread while the caller does other work: the codecs'
// pipelines (the next block sorted while this one is coded, a block unsorted
// while the next one is decoded).
//
// Waiting hands back what the task threw, on the waiting thread: a fatal report
// that the packaging tool turns into an exception on the helper thread ends up
// with the caller, as if the task had run there, instead of ending the process.
//
// Over std::thread (task_thread.cpp), as the tool's entry packer. Only the tool
// and the tests link it; the installer stub decodes on one thread.
#pragma once
#include <exception>

// The number of processors the process may run on (at least 1).
int ProcessorCount();

class TaskThread {
public:
    TaskThread() = default;
    // Waits for a task still running; what it threw is dropped (the caller is
    // already leaving with an error of its own).
    ~TaskThread() { Join(); }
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
    void Wait() {
        Join();
        std::exception_ptr error = error_;
        error_ = nullptr;
        if (error)
            std::rethrow_exception(error);
    }

private:
    template <class Task>
    static void Call(void* task) {
        (*static_cast<Task*>(task))();
    }
    // Start a thread that calls Run (or call it here when none can be
    // started), and wait for it.
    void Start(void (*run)(void*), void* context);
    void Join() noexcept;

    // Runs the task, keeping what it throws.
    void Run() noexcept {
        try {
            run_(context_);
        } catch (...) {
            error_ = std::current_exception();
        }
    }

    void (*run_)(void*) = nullptr;
    void* context_ = nullptr;
    std::exception_ptr error_;
    void* thread_ = nullptr;  // the std::thread while one runs
};
