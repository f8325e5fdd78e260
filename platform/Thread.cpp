/*
 * Starts detached threads that set their own priority before running the caller's function, and
 * offers a sleep and a niceness query. The start data travels in a heap block from
 * StartDetachedThread to Trampoline. Nothing can join these threads, so a caller that must know
 * when one ends has to arrange that itself.
 */
#include "platform/Thread.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <new>

namespace platform {

namespace {

// Niceness steps relative to the process for below- and above-normal threads.
constexpr int kBelowNormalNice = 5;
constexpr int kAboveNormalNice = -5;

struct SStart {
    void (*entry)(void*);
    void* argument;
    ThreadPriority priority;
};

// On Linux niceness belongs to the single thread, so its thread id is used. The system limits the
// result: 17 + 5 gives 19, the highest niceness.
void AdjustNice(int delta)
{
    pid_t tid = gettid();
    // -1 is also a valid niceness, so only errno, cleared beforehand, can tell a failure.
    errno = 0;
    int current = getpriority(PRIO_PROCESS, tid);
    if (current == -1 && errno != 0)
        return;
    setpriority(PRIO_PROCESS, tid, current + delta); // may be refused: ignored
}

void TakePriority(ThreadPriority priority)
{
    switch (priority) {
    case ThreadPriority::Idle: {
        sched_param param{};
        pthread_setschedparam(pthread_self(), SCHED_IDLE, &param);
        break;
    }
    case ThreadPriority::BelowNormal:
        AdjustNice(kBelowNormalNice);
        break;
    case ThreadPriority::AboveNormal:
        AdjustNice(kAboveNormalNice);
        break;
    case ThreadPriority::Normal:
        break;
    }
}

void* Trampoline(void* raw)
{
    // Copied and freed before the entry runs, so the block does not live as long as the thread.
    SStart start = *static_cast<SStart*>(raw);
    delete static_cast<SStart*>(raw);
    TakePriority(start.priority);
    start.entry(start.argument);
    return nullptr;
}

} // namespace

bool StartDetachedThread(void (*entry)(void*), void* argument, ThreadPriority priority)
{
    auto* start = new (std::nothrow) SStart{entry, argument, priority};
    if (!start)
        return false;
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) {
        delete start;
        return false;
    }
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, Trampoline, start);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        // No thread was started to free the block, so it is still ours.
        delete start;
        return false;
    }
    return true;
}

int CurrentThreadNiceness()
{
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, gettid());
    return nice == -1 && errno != 0 ? 0 : nice;
}

void SleepMilliseconds(uint32_t milliseconds)
{
    // 1500 ms becomes 1 s and 500000000 ns; the nanoseconds must stay below one second.
    timespec remaining{time_t(milliseconds / 1000), long(milliseconds % 1000) * 1000000L};
    // After a signal nanosleep stores the time left in remaining, so the next round sleeps only
    // the rest.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

} // namespace platform
