#pragma once
// The process-wide memory pool: a size-prefixed, zero-filled, accounted layer over the heap
// that asks a recovery procedure for memory before an allocation fails. Also the static
// memory functions (copy, compare, fill) and the pluggable buffer allocator.

#include "fulcrum/core/BaseRecord.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class CMemPool : public CBaseObject {
public:
    // Frees memory on the pool's behalf: lowers needed by what it released. The second
    // argument is always null.
    using RecoveryProc = void (*)(uint32_t& needed, char* unused, int32_t userData);

    // Pluggable allocator of handles for large buffers.
    using BufferAllocProc = int16_t (*)(int32_t size, int32_t* handle);
    using BufferLockProc = char* (*)(int32_t handle, bool lock);
    using BufferUnlockProc = void (*)(int32_t handle);
    using BufferFreeProc = void (*)(int32_t handle);
    using BufferSpaceProc = uint32_t (*)();

    // The address handed out for a request of 0 bytes; every release ignores it.
    static char* const kEmptyAddress;

    CMemPool(uint64_t limit, RecoveryProc proc, int32_t userData);
    ~CMemPool() override;
    CMemPool(const CMemPool&) = delete;
    CMemPool& operator=(const CMemPool&) = delete;

    // Creates the global pool with the given limit (the first two arguments are ignored).
    static bool Initialize(uint32_t, uint32_t, uint64_t limit);
    static bool Terminate();
    static CMemPool* Objects() { return global_.load(std::memory_order_acquire); }
    // Makes pool the global pool and answers the one it replaces; the caller keeps both. For
    // tests of the out-of-memory paths: blocks of either pool may go back to the other.
    static CMemPool* Exchange_(CMemPool* pool) { return global_.exchange(pool, std::memory_order_acq_rel); }
    static CMemPool* SpObjects() { return Objects(); }
    static CMemPool* Data() { return Objects(); }

    bool IsValid() const { return valid_; }
    // The limit, saturated to 32 bits.
    uint32_t Size() const;
    // Bytes handed out: full block sizes (request + 4) plus outside accounting.
    uint64_t Used() const { return used_.load(std::memory_order_relaxed); }

    void SetRecoveryProc(RecoveryProc proc) { recoveryProc_ = proc; }
    void SetRecoveryProcUserData(int32_t data) { recoveryUserData_ = data; }
    RecoveryProc GetRecoveryProc() const { return recoveryProc_; }
    int32_t RecoveryProcUserData() const { return recoveryUserData_; }
    bool Recovering() const { return recovering_.load(std::memory_order_relaxed); }

    void OutsideAlloc_(uint32_t n) { used_.fetch_add(n, std::memory_order_relaxed); }
    void OutsideDispose_(uint32_t n) { SubtractUsed(n); }

    // A zero-filled block, kEmptyAddress for 0 bytes, or null after recovery failed.
    char* Allocate(uint32_t size);
    void Dispose(char* p);

    // Limit minus used, 0 when used exceeds the limit (saturated to 32 bits).
    uint32_t FreeTotal() const;
    uint32_t FreeContiguous() const { return FreeTotal(); }
    bool MakeMinimumFree(uint32_t n);
    bool MakeMinimumFreeContiguous(uint32_t n);
    bool Recover(uint32_t n);
    bool RecoverContiguous(uint32_t n);
    void CallRecvProc(uint32_t& needed);

    // Pool selection has no effect in this system.
    char* Select() { return nullptr; }
    void Deselect(char*) {}
    bool IsSelected() const { return true; }
    bool InPool(char*) const { return true; }

    // Memory outside the pool: plain zero-filled heap blocks, no accounting.
    static char* AllocateSys(size_t size);
    static void DisposeSys(char* p);
    static void DisposeSysHard(char* p);
    static uint32_t FreeTotalSys();
    static uint32_t FreeContiguousSys();

    // Memory functions; source and destination of a copy may overlap.
    static void MemCopy(void* dst, const void* src, size_t len);
    static int32_t MemCompare(const void* a, const void* b, size_t len);
    static void MemZero(void* p, size_t len);
    static void MemSet(char* p, unsigned char value, size_t len);
    // Writes len / 4 words; the remaining len % 4 bytes stay untouched.
    static void MemSet(uint32_t* p, uint32_t value, size_t len);
    static void SetMemory_(char* p, unsigned char value, size_t len) { MemSet(p, value, len); }
    static void Set32b_(uint32_t* p, uint32_t value, size_t len) { MemSet(p, value, len); }
    void Copy(void* dst, const void* src, size_t len) const { MemCopy(dst, src, len); }
    int32_t Compare(const void* a, const void* b, size_t len) const { return MemCompare(a, b, len); }
    void Zero(void* p, size_t len) const { MemZero(p, len); }
    void Set(char* p, unsigned char value, size_t len) const { MemSet(p, value, len); }
    void Set(uint32_t* p, uint32_t value, size_t len) const { MemSet(p, value, len); }

    // Buffer procedures; a null argument installs the default.
    static void SetBufferProcs(BufferAllocProc alloc, BufferLockProc lock, BufferUnlockProc unlock,
                               BufferFreeProc free, BufferSpaceProc space);
    [[nodiscard]] int32_t BufferAllocate(uint32_t size, int32_t& handle);
    char* BufferAllocLock(uint32_t size, int32_t& handle);
    char* BufferLock(int32_t handle);
    void BufferUnlock(int32_t handle);
    void BufferDispose(uint32_t size, int32_t handle);
    static uint32_t BufferSpace();
    static int32_t BufferRecover(uint32_t n);

    // Blocks handed out by the pool carry this many bytes before the address; the last
    // four of them hold the block's accounted size.
    static constexpr size_t kPrefixBytes = 16;
    // The accounted size word of a pool block (request + 4), 0 for blocks made outside a pool.
    static uint32_t BlockSizeWord(const char* p);

protected:
    char* Alloc_(uint32_t size);
    void Free_(char* p);

    // The heap under the pool; zero-filled blocks or null.
    virtual void* HeapAllocate_(size_t bytes);
    virtual void HeapFree_(void* p);

private:
    friend class CBaseRecord;
    // One heap attempt: prefix, zero fill and accounting. Null when the heap refuses.
    char* TryHeap(uint32_t size);
    void SubtractUsed(uint64_t n);
    // Runs the recovery procedure unless it is missing or already running.
    void RunRecovery(uint32_t& needed);
    static char* AllocateUnpooled(size_t size);
    static void FreeBlock(char* p);

    static std::atomic<CMemPool*> global_;

    uint64_t limit_ = 0;
    std::atomic<uint64_t> used_{0};
    RecoveryProc recoveryProc_ = nullptr;
    int32_t recoveryUserData_ = 0;
    std::atomic<bool> recovering_{false};
    bool valid_ = false;
};

// A scoped pool selection; has no effect in this system.
class CSelector : public CBaseObject {
public:
    explicit CSelector(const CMemPool* pool) : pool_(pool) {}
    CSelector(const CSelector& other) : CBaseObject(), selection_(other.selection_), pool_(other.pool_) {}
    CSelector& operator=(const CSelector& other)
    {
        selection_ = other.selection_;
        pool_ = other.pool_;
        return *this;
    }
    const CMemPool* Pool() const { return pool_; }

private:
    char* selection_ = nullptr;
    const CMemPool* pool_;
};
