#include "fulcrum/core/TempAlloc.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"

#include <cstring>
#include <limits>
#include <new>

CTempAlloc::CTempAlloc(int32_t elementSize)
    : offset_(std::numeric_limits<int32_t>::max()),
      // A free element holds the link to the next one.
      elementSize_(elementSize < int32_t(sizeof(void*)) ? int32_t(sizeof(void*)) : elementSize)
{
}

CTempAlloc::~CTempAlloc()
{
    for (CMemBlock* block : blocks_)
        delete block;
    blocks_.clear();
    valid_ = false;
}

void* CTempAlloc::New()
{
    if (freeList_) {
        void* element = freeList_;
        std::memcpy(&freeList_, element, sizeof freeList_);
        ++live_;
        return element;
    }
    // An element larger than a block can never be cut from one.
    if (uint32_t(elementSize_) > kBlockBytes)
        return nullptr;
    if (int64_t(offset_) + elementSize_ > int64_t(kBlockBytes) - 1 && NewPool() != kNoErr)
        return nullptr;
    void* element = newest_->Get() + offset_;
    offset_ += elementSize_;
    ++live_;
    return element;
}

void CTempAlloc::Delete(void* element)
{
    if (!element)
        return;
    std::memcpy(element, &freeList_, sizeof freeList_);
    freeList_ = element;
    --live_;
}

int32_t CTempAlloc::NewPool()
{
    CMemPool* pool = CMemPool::Objects();
    if (!pool)
        return kErrOutOfMemory;
    CMemBlock* block = nullptr;
    try {
        block = new CMemBlock(kBlockBytes, pool, false);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    if (!block->IsValid()) {
        delete block;
        return kErrOutOfMemory;
    }
    try {
        blocks_.push_back(block);
    } catch (const std::bad_alloc&) {
        delete block;
        return kErrOutOfMemory;
    }
    newest_ = block;
    offset_ = 0;
    return kNoErr;
}
