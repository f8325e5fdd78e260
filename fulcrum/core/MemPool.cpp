#include "fulcrum/core/MemPool.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/SystemInfo.h"
#include "platform/WordFill.h"

#include <cstdlib>
#include <cstring>
#include <limits>

char* const CMemPool::kEmptyAddress = reinterpret_cast<char*>(~uintptr_t(0));

std::atomic<CMemPool*> CMemPool::global_{nullptr};

namespace {

// Set while the next exhausted allocation should tell the user; a success re-arms it.
std::atomic<bool> gReportExhaustion{true};

// A request whose accounted size (request + 4) does not fit the 32-bit size word.
constexpr uint32_t kLargestRequest = std::numeric_limits<uint32_t>::max() - 4;

// Recovery that keeps reporting success while the heap keeps refusing is given up after
// this many rounds, so that an allocation always ends.
constexpr int kMaxRecoveryRounds = 16;

uint32_t MemPoolSaturate32(uint64_t v)
{
    return v > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(v);
}

void StoreSizeWord(char* address, uint32_t word)
{
    std::memcpy(address - 4, &word, 4);
}

// Default buffer procedures: nothing is allocated and nothing can be locked.
int16_t DefaultBufferAlloc(int32_t, int32_t* handle)
{
    if (handle)
        *handle = 0;
    return 0;
}
char* DefaultBufferLock(int32_t, bool) { return nullptr; }
void DefaultBufferUnlock(int32_t) {}
void DefaultBufferFree(int32_t) {}
uint32_t DefaultBufferSpace() { return MemPoolSaturate32(platform::PhysicalMemoryBytes()); }

struct BufferProcs {
    CMemPool::BufferAllocProc alloc = DefaultBufferAlloc;
    CMemPool::BufferLockProc lock = DefaultBufferLock;
    CMemPool::BufferUnlockProc unlock = DefaultBufferUnlock;
    CMemPool::BufferFreeProc free = DefaultBufferFree;
    CMemPool::BufferSpaceProc space = DefaultBufferSpace;
};
BufferProcs gBufferProcs;

} // namespace

CMemPool::CMemPool(uint64_t limit, RecoveryProc proc, int32_t userData)
    : limit_(limit), recoveryProc_(proc), recoveryUserData_(userData), valid_(true)
{
}

CMemPool::~CMemPool()
{
    valid_ = false;
}

bool CMemPool::Initialize(uint32_t, uint32_t, uint64_t limit)
{
    // The pool object comes from the current global pool when there is one.
    auto* pool = new CMemPool(limit, nullptr, 0);
    global_.store(pool, std::memory_order_release);
    return pool->IsValid();
}

bool CMemPool::Terminate()
{
    CMemPool* pool = global_.exchange(nullptr, std::memory_order_acq_rel);
    delete pool;
    return true;
}

uint32_t CMemPool::Size() const
{
    return MemPoolSaturate32(limit_);
}

uint32_t CMemPool::BlockSizeWord(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p - 4, 4);
    return word;
}

void* CMemPool::HeapAllocate_(size_t bytes)
{
    return std::calloc(1, bytes);
}

void CMemPool::HeapFree_(void* p)
{
    std::free(p);
}

void CMemPool::SubtractUsed(uint64_t n)
{
    // Never wraps below zero: a mismatched release leaves the count at 0.
    uint64_t current = used_.load(std::memory_order_relaxed);
    while (!used_.compare_exchange_weak(current, current >= n ? current - n : 0, std::memory_order_relaxed)) {
    }
}

char* CMemPool::TryHeap(uint32_t size)
{
    auto* block = static_cast<char*>(HeapAllocate_(size + kPrefixBytes));
    if (!block)
        return nullptr;
    char* address = block + kPrefixBytes;
    StoreSizeWord(address, size + 4);
    used_.fetch_add(uint64_t(size) + 4, std::memory_order_relaxed);
    return address;
}

void CMemPool::RunRecovery(uint32_t& needed)
{
    if (!recoveryProc_)
        return;
    bool expected = false;
    if (!recovering_.compare_exchange_strong(expected, true))
        return;
    recoveryProc_(needed, nullptr, recoveryUserData_);
    recovering_.store(false);
}

void CMemPool::CallRecvProc(uint32_t& needed)
{
    RunRecovery(needed);
}

char* CMemPool::Allocate(uint32_t size)
{
    if (size == 0)
        return kEmptyAddress;
    if (size > kLargestRequest)
        return nullptr;

    uint32_t shortfall = 0;
    for (int round = 0;; ++round) {
        if (used_.load(std::memory_order_relaxed) + size > limit_)
            shortfall = size;
        if (char* p = TryHeap(size)) {
            gReportExhaustion.store(true);
            return p;
        }
        if (shortfall != 0 || round >= kMaxRecoveryRounds)
            break;
        shortfall = size;
        RunRecovery(shortfall);
    }

    if (char* p = TryHeap(size)) {
        gReportExhaustion.store(true);
        return p;
    }
    if (HostPresent() && gReportExhaustion.exchange(false))
        HostNotifyError("Out of memory!");
    return nullptr;
}

void CMemPool::Dispose(char* p)
{
    if (!p || p == kEmptyAddress)
        return;
    SubtractUsed(BlockSizeWord(p));
    HeapFree_(p - kPrefixBytes);
}

char* CMemPool::Alloc_(uint32_t size)
{
    if (size == 0)
        return kEmptyAddress;
    if (size > kLargestRequest)
        return nullptr;
    return TryHeap(size);
}

void CMemPool::Free_(char* p)
{
    Dispose(p);
}

char* CMemPool::AllocateUnpooled(size_t size)
{
    if (size > std::numeric_limits<size_t>::max() - kPrefixBytes)
        return nullptr;
    auto* block = static_cast<char*>(std::calloc(1, size + kPrefixBytes));
    return block ? block + kPrefixBytes : nullptr;
}

void CMemPool::FreeBlock(char* p)
{
    if (p && p != kEmptyAddress)
        std::free(p - kPrefixBytes);
}

uint32_t CMemPool::FreeTotal() const
{
    uint64_t used = Used();
    return used > limit_ ? 0 : MemPoolSaturate32(limit_ - used);
}

bool CMemPool::MakeMinimumFree(uint32_t n)
{
    uint32_t available = FreeTotal();
    if (available >= n)
        return true;
    uint32_t needed = n - available;
    RunRecovery(needed);
    return needed == 0;
}

bool CMemPool::MakeMinimumFreeContiguous(uint32_t n)
{
    if (FreeTotal() >= n)
        return true;
    char* p = Allocate(n);
    if (!p)
        return false;
    Dispose(p);
    return true;
}

bool CMemPool::Recover(uint32_t n)
{
    uint32_t needed = n;
    RunRecovery(needed);
    return needed == 0;
}

bool CMemPool::RecoverContiguous(uint32_t n)
{
    char* p = Allocate(n);
    if (!p)
        return false;
    Dispose(p);
    return true;
}

char* CMemPool::AllocateSys(size_t size)
{
    return static_cast<char*>(std::calloc(1, size ? size : 1));
}

void CMemPool::DisposeSys(char* p)
{
    std::free(p);
}

void CMemPool::DisposeSysHard(char* p)
{
    std::free(p);
}

uint32_t CMemPool::FreeTotalSys()
{
    return MemPoolSaturate32(platform::AvailableMemoryBytes());
}

uint32_t CMemPool::FreeContiguousSys()
{
    return FreeTotalSys();
}

void CMemPool::MemCopy(void* dst, const void* src, size_t len)
{
    if (len)
        std::memmove(dst, src, len);
}

int32_t CMemPool::MemCompare(const void* a, const void* b, size_t len)
{
    if (len == 0)
        return 0;
    int r = std::memcmp(a, b, len);
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void CMemPool::MemZero(void* p, size_t len)
{
    if (len)
        std::memset(p, 0, len);
}

void CMemPool::MemSet(char* p, unsigned char value, size_t len)
{
    if (len)
        std::memset(p, value, len);
}

void CMemPool::MemSet(uint32_t* p, uint32_t value, size_t len)
{
    // Every whole word of len bytes from p is filled (p need not be aligned); a tail shorter than
    // a word is left as it is.
    platform::FillWords(p, value, len);
}

void CMemPool::SetBufferProcs(BufferAllocProc alloc, BufferLockProc lock, BufferUnlockProc unlock,
                              BufferFreeProc free, BufferSpaceProc space)
{
    gBufferProcs.alloc = alloc ? alloc : DefaultBufferAlloc;
    gBufferProcs.lock = lock ? lock : DefaultBufferLock;
    gBufferProcs.unlock = unlock ? unlock : DefaultBufferUnlock;
    gBufferProcs.free = free ? free : DefaultBufferFree;
    gBufferProcs.space = space ? space : DefaultBufferSpace;
}

int32_t CMemPool::BufferAllocate(uint32_t size, int32_t& handle)
{
    handle = 0;
    int32_t signedSize = int32_t(size > uint32_t(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max() : size);
    if (gBufferProcs.alloc(signedSize, &handle) != 0) {
        uint32_t needed = size;
        RunRecovery(needed);
        if (needed != 0)
            return kErrOutOfMemory;
        if (int16_t again = gBufferProcs.alloc(signedSize, &handle))
            return again;
    }
    used_.fetch_add(size, std::memory_order_relaxed);
    return 0;
}

char* CMemPool::BufferAllocLock(uint32_t size, int32_t& handle)
{
    if (BufferAllocate(size, handle) != 0)
        return nullptr;
    char* p = gBufferProcs.lock(handle, true);
    if (!p) {
        BufferDispose(size, handle);
        handle = 0;
    }
    return p;
}

char* CMemPool::BufferLock(int32_t handle)
{
    return gBufferProcs.lock(handle, true);
}

void CMemPool::BufferUnlock(int32_t handle)
{
    gBufferProcs.unlock(handle);
}

void CMemPool::BufferDispose(uint32_t size, int32_t handle)
{
    SubtractUsed(size);
    gBufferProcs.free(handle);
}

uint32_t CMemPool::BufferSpace()
{
    uint32_t available = FreeTotalSys();
    uint32_t space = gBufferProcs.space();
    return available > space ? available : space;
}

int32_t CMemPool::BufferRecover(uint32_t n)
{
    CMemPool* pool = Objects();
    if (!pool)
        return 0;
    uint32_t needed = n;
    pool->RunRecovery(needed);
    return needed < n ? 1 : 0;
}
