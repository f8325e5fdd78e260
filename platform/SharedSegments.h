#pragma once
// Named shared-memory mappings and named locks that two processes open by the same name, in the
// way the bridge to the figure-posing program needs them: creating a name that exists opens it,
// a name goes away when the last handle on it closes, and a lock taken by a process that ends is
// given back. Mappings are POSIX shared-memory objects; a lock is an exclusive file lock on a
// shared-memory object of its own name, so it is never left taken.
//
// Names are used as given, after the prefix in the environment variable QUARN_SHARED_NAMESPACE
// (unset: none), which keeps the test runs of several checkouts on one machine apart.

#include <cstdint>
#include <string>

namespace platform {

// The system's name of a segment or lock.
std::string SharedObjectName(const char* name);

// Handles are file descriptors (-1: none). Each open handle holds a shared file lock, by which
// the last one closed knows that it may remove the name.
struct SegmentHandle {
    int fd = -1;
    bool IsOpen() const { return fd >= 0; }
};

// Creates the mapping with size bytes, or opens the one of that name (which keeps its size);
// existed tells which. A closed handle when neither works.
SegmentHandle CreateSegment(const char* name, uint32_t size, bool& existed);
SegmentHandle OpenSegment(const char* name, bool writable);
bool SegmentExists(const char* name);
// Closes the handle; the last handle on the name removes the name.
void CloseSegment(SegmentHandle& handle, const char* name);

// A view of the whole mapping; null when it cannot be made. size gets the mapping's size.
void* MapSegment(const SegmentHandle& handle, bool writable, uint32_t& size);
bool UnmapSegment(void* view, uint32_t size);

// A named lock, created on first use.
struct LockHandle {
    int fd = -1;
    bool IsOpen() const { return fd >= 0; }
};
LockHandle OpenNamedLock(const char* name);
// Takes the lock within the time (milliseconds); false when it stays taken.
bool TakeNamedLock(const LockHandle& lock, uint32_t milliseconds);
// Gives the lock back; giving back a lock not taken does nothing.
void GiveNamedLock(const LockHandle& lock);
void CloseNamedLock(LockHandle& lock);
// Removes the lock's name (a lock still open elsewhere keeps working for its holders).
void RemoveNamedLock(const char* name);

} // namespace platform
