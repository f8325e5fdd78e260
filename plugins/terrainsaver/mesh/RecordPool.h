// Pools of fixed-size records: one allocation per block of records, a free list through the
// records' first bytes, nothing returned to the system before the pool is freed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace yqk {

class RecordPool {
public:
    RecordPool() = default;
    RecordPool(int32_t recordSize, int32_t perBlock) { InitPool(recordSize, perBlock); }
    RecordPool(const RecordPool&) = delete;
    RecordPool& operator=(const RecordPool&) = delete;
    ~RecordPool() { FreePool(); }

    // Record sizes grow to a multiple of 4, and to at least a pointer, which the free list keeps
    // in a free record. Records are 4-byte aligned, pointer-aligned when the size is a multiple of it.
    void InitPool(int32_t recordSize, int32_t perBlock);
    void* PoolAlloc();
    void PoolFree(void* record);
    // Frees every block; records still in use become invalid.
    void FreePool();

    int32_t RecordSize() const { return recordSize_; }
    int32_t PerBlock() const { return perBlock_; }
    bool HasBlocks() const { return blocks_ != nullptr; }

private:
    int32_t recordSize_ = 0;
    int32_t perBlock_ = 0;
    void* blocks_ = nullptr;     // each block starts with the link to the previous one
    void* freeList_ = nullptr;
    uint8_t* blockEnd_ = nullptr;
    uint8_t* next_ = nullptr;
};

// The first entry of the prime table not below n (as unsigned 32-bit values); the last entry for
// anything above it.
uint32_t PrimeNotBelow(uint32_t n);
// The table itself: the largest prime below 2^k for k = 5 to 32.
extern const uint32_t kHashPrimes[28];

}  // namespace yqk
