#include "fulcrum/core/BaseRecord.h"

#include "fulcrum/core/MemPool.h"

#include <limits>
#include <new>

// Objects come from the global pool. Before the pool exists (and after it ends) they are
// plain zero-filled heap blocks with the same prefix and a size word of 0, so that either
// kind may be deleted whether or not a pool exists at that moment.
void* CBaseRecord::operator new(size_t size)
{
    char* p = nullptr;
    if (CMemPool* pool = CMemPool::Objects()) {
        if (size > std::numeric_limits<uint32_t>::max())
            throw std::bad_alloc();
        p = pool->Allocate(uint32_t(size));
    } else {
        p = CMemPool::AllocateUnpooled(size ? size : 1);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* CBaseRecord::operator new[](size_t size)
{
    return operator new(size);
}

void CBaseRecord::operator delete(void* p)
{
    char* block = static_cast<char*>(p);
    if (CMemPool* pool = CMemPool::Objects())
        pool->Dispose(block);
    else
        CMemPool::FreeBlock(block);
}

void CBaseRecord::operator delete[](void* p)
{
    operator delete(p);
}
