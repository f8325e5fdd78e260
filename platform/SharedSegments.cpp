/*
 * Builds named shared memory and named locks from POSIX shared-memory objects, with flock on their
 * descriptors as the bookkeeping. A segment handle keeps a shared lock from opening to closing,
 * and CloseSegment tests whether it can be made exclusive to find out if others remain. A named
 * lock is an object that is never mapped or sized here; only the flock on it counts.
 */
#include "platform/SharedSegments.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace platform {

std::string SharedObjectName(const char* name)
{
    const char* prefix = std::getenv("QUARN_SHARED_NAMESPACE");
    std::string out = "/";
    if (prefix)
        out += prefix;
    out += name ? name : "";
    return out;
}

namespace {
// Takes over the descriptor: it ends up in the handle or is closed. A negative one passes through
// as a closed handle, so callers need not check shm_open themselves.
SegmentHandle SharedSegmentsHold(int fd)
{
    SegmentHandle handle;
    if (fd < 0)
        return handle;
    if (flock(fd, LOCK_SH) != 0) {
        ::close(fd);
        return handle;
    }
    handle.fd = fd;
    return handle;
}
} // namespace

SegmentHandle CreateSegment(const char* name, uint32_t size, bool& existed)
{
    existed = false;
    const std::string path = SharedObjectName(name);
    // O_EXCL lets exactly one process create the name, which makes existed reliable; the others
    // get EEXIST and go on to open it.
    int fd = shm_open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    if (fd >= 0) {
        if (ftruncate(fd, off_t(size)) != 0) {
            ::close(fd);
            // Without this the unsized object would stay behind under its name.
            shm_unlink(path.c_str());
            return SegmentHandle();
        }
        return SharedSegmentsHold(fd);
    }
    if (errno != EEXIST)
        return SegmentHandle();
    existed = true;
    fd = shm_open(path.c_str(), O_RDWR, 0600);
    // A name whose creator has not sized it yet is sized here.
    struct stat st{};
    if (fd >= 0 && fstat(fd, &st) == 0 && st.st_size == 0 && ftruncate(fd, off_t(size)) != 0) {
        ::close(fd);
        return SegmentHandle();
    }
    return SharedSegmentsHold(fd);
}

SegmentHandle OpenSegment(const char* name, bool writable)
{
    return SharedSegmentsHold(shm_open(SharedObjectName(name).c_str(), writable ? O_RDWR : O_RDONLY, 0600));
}

bool SegmentExists(const char* name)
{
    const int fd = shm_open(SharedObjectName(name).c_str(), O_RDONLY, 0600);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void CloseSegment(SegmentHandle& handle, const char* name)
{
    if (handle.fd < 0)
        return;
    // Nobody else holds the name when the shared lock can become an exclusive one.
    if (flock(handle.fd, LOCK_EX | LOCK_NB) == 0)
        shm_unlink(SharedObjectName(name).c_str());
    ::close(handle.fd);
    handle.fd = -1;
}

void* MapSegment(const SegmentHandle& handle, bool writable, uint32_t& size)
{
    size = 0;
    struct stat st{};
    // A size of 0 means the creator has not sized the segment yet, and mmap refuses an empty
    // mapping. The upper limit is 2 GiB less one byte, so the size fits in uint32_t.
    if (handle.fd < 0 || fstat(handle.fd, &st) != 0 || st.st_size <= 0 || st.st_size > 0x7FFFFFFF)
        return nullptr;
    void* view = mmap(nullptr, size_t(st.st_size), writable ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED,
                      handle.fd, 0);
    if (view == MAP_FAILED)
        return nullptr;
    // UnmapSegment needs this same size to release the whole view.
    size = uint32_t(st.st_size);
    return view;
}

bool UnmapSegment(void* view, uint32_t size)
{
    return view && munmap(view, size) == 0;
}

LockHandle OpenNamedLock(const char* name)
{
    LockHandle lock;
    lock.fd = shm_open(SharedObjectName(name).c_str(), O_RDWR | O_CREAT, 0600);
    return lock;
}

bool TakeNamedLock(const LockHandle& lock, uint32_t milliseconds)
{
    if (lock.fd < 0)
        return false;
    // The steady clock keeps the wait unaffected by changes to the system time.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    for (;;) {
        if (flock(lock.fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        // flock has no timeout, so a taken lock is tried again about every millisecond. The
        // deadline is checked after an attempt, so a time of 0 still tries once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return false;
        if (std::chrono::steady_clock::now() >= until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void GiveNamedLock(const LockHandle& lock)
{
    if (lock.fd >= 0)
        (void)flock(lock.fd, LOCK_UN);
}

void CloseNamedLock(LockHandle& lock)
{
    if (lock.fd >= 0)
        ::close(lock.fd);
    lock.fd = -1;
}

void RemoveNamedLock(const char* name)
{
    shm_unlink(SharedObjectName(name).c_str());
}

} // namespace platform
