/*
 * Hands out fixed-size records cut from larger blocks and looks up table primes. Freed records are
 * reused first, then the current block is used up, then a new block is linked to the earlier ones,
 * and FreePool walks those links to release everything.
 */
#include "plugins/terrainsaver/mesh/RecordPool.h"

#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/Memory.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace yqk {

namespace {

constexpr size_t kBlockLinkBytes = sizeof(void*);

}  // namespace

const uint32_t kHashPrimes[28] = {31u,        61u,        127u,       251u,       509u,       1021u,     2039u,
                                  4093u,      8191u,      16381u,     32749u,     65521u,     131071u,   262139u,
                                  524287u,    1048573u,   2097143u,   4194301u,   8388593u,   16777213u, 33554393u,
                                  67108859u,  134217689u, 268435399u, 536870909u, 1073741789u, 2147483647u,
                                  4294967291u};

// The table ascends, so the first match is the smallest: 1000 gives 1021.
uint32_t PrimeNotBelow(uint32_t n)
{
    for (uint32_t prime : kHashPrimes)
        if (prime >= n)
            return prime;
    return kHashPrimes[27];
}

void RecordPool::InitPool(int32_t recordSize, int32_t perBlock)
{
    FreePool();
    int32_t size = recordSize < 1 ? 1 : recordSize;
    // Keeps the rounding below from overflowing.
    if (size > INT32_MAX - 3)
        throw MemErrorX("unknown", "malloc failed", INT32_MAX);
    // A size of 13 becomes 16; a size of 3 becomes 4 and then 8 where pointers take 8 bytes.
    size = (size + 3) & ~3;
    if (size_t(size) < sizeof(void*))
        size = int32_t(sizeof(void*));
    recordSize_ = size;
    perBlock_ = perBlock < 1 ? 1 : perBlock;
}

void* RecordPool::PoolAlloc()
{
    if (freeList_) {
        void* record = freeList_;
        memcpy(&freeList_, record, sizeof freeList_);
        return record;
    }
    if (!next_ || next_ + recordSize_ > blockEnd_) {
        // Computed in 64 bits so that a large product is caught, not wrapped.
        const int64_t bytes = int64_t(kBlockLinkBytes) + int64_t(perBlock_) * recordSize_;
        if (bytes > INT32_MAX)
            throw MemErrorX("unknown", "malloc failed", INT32_MAX);
        uint8_t* block = static_cast<uint8_t*>(AllocBytes(int32_t(bytes)));
        memcpy(block, &blocks_, sizeof blocks_);
        blocks_ = block;
        next_ = block + kBlockLinkBytes;
        blockEnd_ = block + bytes;
    }
    void* record = next_;
    next_ += recordSize_;
    return record;
}

void RecordPool::PoolFree(void* record)
{
    if (!record)
        return;
    // Overwrites the record's first bytes with the list link; memcpy is used because a record may
    // be only 4-byte aligned.
    memcpy(record, &freeList_, sizeof freeList_);
    freeList_ = record;
}

void RecordPool::FreePool()
{
    while (blocks_) {
        void* previous;
        // The link is read before its block is freed.
        memcpy(&previous, blocks_, sizeof previous);
        free(blocks_);
        blocks_ = previous;
    }
    freeList_ = nullptr;
    next_ = blockEnd_ = nullptr;
}

}  // namespace yqk
