#pragma once
// The framework's thread: starts a procedure on an operating-system thread and lets its
// owner poll whether it still runs. A handle that goes first leaves the thread to finish
// on its own; a thread is never terminated.

#include <atomic>
#include <cstdint>

class CFcThread {
public:
    using Procedure = void (*)(void*);
    enum Priority : int32_t { kIdle = 0, kBelowNormal = 1, kNormal = 2, kAboveNormal = 3 };

    // A handle without a body: not runnable.
    CFcThread() = default;
    // Throws std::invalid_argument for a null procedure.
    explicit CFcThread(Procedure procedure);
    ~CFcThread();
    // Two handles never share a body.
    CFcThread(const CFcThread&) = delete;
    CFcThread& operator=(const CFcThread&) = delete;

    // Starts the procedure with the argument; every priority other than 0, 2 and 3 is
    // below normal. Does nothing without a body or while the procedure still runs.
    void run(void* argument, Priority priority);
    bool isRunning() const;

    static void sleep(uint32_t milliseconds);
    // Gives up the processor for about a millisecond.
    static void doEvents();

protected:
    // The thread's procedure; throws std::invalid_argument for a null body.
    static uint32_t ThreadEntryPoint(void* body);

private:
    static constexpr uint8_t kRunning = 1;
    static constexpr uint8_t kDetached = 2;

    struct SBodyTag {};
    CFcThread(Procedure procedure, SBodyTag);
    static void StartRoutine(void* body);

    Procedure procedure_ = nullptr;
    void* argument_ = nullptr;
    CFcThread* body_ = nullptr;
    // Running and detached bits of a body, changed atomically so that exactly one of the
    // owner and the thread frees the body.
    std::atomic<uint8_t> flags_{0};
};
