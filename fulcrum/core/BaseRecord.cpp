#include "fulcrum/core/BaseRecord.h"

#include "fulcrum/core/MemPool.h"

#include <limits>
#include <new>

// Objects come from the global pool. Before the pool exists (and after it ends) they are
// plain zero-filled heap blocks with the same prefix and a size word of 0, so that either
// kind may be deleted whether or not a pool exists at that moment.
void* CBaseRecord::operator new(size_t size, const std::nothrow_t&) noexcept
{
    if (CMemPool* pool = CMemPool::Objects()) {
        if (size > std::numeric_limits<uint32_t>::max())
            return nullptr;
        return pool->Allocate(uint32_t(size));
    }
    return CMemPool::AllocateUnpooled(size ? size : 1);
}

void* CBaseRecord::operator new(size_t size)
{
    void* p = operator new(size, std::nothrow);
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
