#pragma once
// A mutex and a counting semaphore of the operating system.

#include <pthread.h>
#include <semaphore.h>

#include <cstdint>

namespace platform {

// A mutex owned by the thread that locked it.
class Mutex {
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();

private:
    pthread_mutex_t mutex_;
};

// A counting semaphore; any thread may release.
class Semaphore {
public:
    // The count is clamped to what the system allows.
    explicit Semaphore(uint32_t count);
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    static uint32_t MaxCount();
    // Waits without time limit for one unit.
    void Wait();
    void Release(uint32_t count);

private:
    sem_t semaphore_;
};

} // namespace platform
