/*
 * Wraps a pthread mutex and a POSIX semaphore, each set up in its constructor and destroyed in its
 * destructor, so no thread may still be using one when it goes.
 */
#include "platform/Sync.h"

#include <cerrno>
#include <climits>

namespace platform {

Mutex::Mutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&mutex_);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&mutex_);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&mutex_);
}

uint32_t Semaphore::MaxCount()
{
    return uint32_t(SEM_VALUE_MAX);
}

Semaphore::Semaphore(uint32_t count)
{
    // sem_init fails for a count above the maximum, hence the clamp.
    sem_init(&semaphore_, 0, count > MaxCount() ? MaxCount() : count);
}

Semaphore::~Semaphore()
{
    sem_destroy(&semaphore_);
}

void Semaphore::Wait()
{
    // A signal can interrupt the wait without a unit having been taken, so it starts again.
    while (sem_wait(&semaphore_) != 0 && errno == EINTR) {
    }
}

void Semaphore::Release(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        sem_post(&semaphore_);
}

} // namespace platform
