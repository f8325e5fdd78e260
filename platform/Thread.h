#pragma once
// Operating-system threads: start a detached thread at a priority, and sleep.

#include <cstdint>

namespace platform {

enum class ThreadPriority { Idle, BelowNormal, Normal, AboveNormal };

// Starts entry(argument) on a new detached thread, which first takes the priority.
// False when the thread cannot be started. A priority the process may not take (above
// normal without the right to raise it) is left out silently.
bool StartDetachedThread(void (*entry)(void*), void* argument, ThreadPriority priority);

// Suspends the calling thread for the given time.
void SleepMilliseconds(uint32_t milliseconds);

// The calling thread's scheduling niceness (0 when it cannot be read). A thread started at
// normal priority keeps the niceness of the thread that started it; the other priorities are
// taken relative to it.
int CurrentThreadNiceness();

} // namespace platform
