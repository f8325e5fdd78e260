#pragma once
// The render's threads, kept from phase to phase and from render to render: a phase hands each
// worker's procedure and record to an idle thread instead of starting one, and its end waits for
// the procedures to return rather than for threads to end. A thread keeps the priority it was
// started at (a process may lower its threads' priority but not raise it again), so work goes
// only to threads of the priority it asks for, started by a thread of the asker's niceness: a
// thread takes its priority relative to the one that started it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "fulcrum/core/FcThread.h"

class CRenderThreadPool {
public:
    // One thread of the pool and the work it was handed.
    class CSlot {
    public:
        // Waits until the procedure handed to this thread has returned.
        void Wait();
        bool IsBusy();

    private:
        friend class CRenderThreadPool;
        static void Loop(void* slot);

        std::mutex lock_;
        std::condition_variable wake_;
        CFcThread::Procedure procedure_ = nullptr;
        void* argument_ = nullptr;
        bool busy_ = false;  // from the hand-out until the procedure returned
        CFcThread::Priority priority_ = CFcThread::kBelowNormal;
        int32_t starterNice_ = 0;  // the niceness of the thread that asked for this one
        std::unique_ptr<CFcThread> thread_;
    };

    // The process's pool. It is never destroyed: its threads wait in it until the process ends.
    static CRenderThreadPool& Shared();

    // Hands procedure(argument) to an idle thread of the priority, started for a caller of the
    // calling thread's niceness, starting one when none is idle; the slot to wait on, or null
    // when no thread can be had.
    CSlot* Run(CFcThread::Procedure procedure, void* argument, CFcThread::Priority priority);

    // Threads started so far (idle or busy).
    size_t ThreadCount();

private:
    std::mutex lock_;
    std::vector<std::unique_ptr<CSlot>> slots_;
};

// The priority render workers run at: the caller's (normal) unless set otherwise. Workers below
// normal waited for cores behind every other process of the same niceness and slowed the
// threaded render's scaling on a busy machine.
CFcThread::Priority RenderWorkerPriority();
void SetRenderWorkerPriority(CFcThread::Priority priority);
