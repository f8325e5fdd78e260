#include "fulcrum/core/BaseRecord.h"

#include <cstdlib>
#include <new>

// Zero-filled heap blocks until the memory pool takes these over.
void* CBaseRecord::operator new(size_t size)
{
    void* p = std::calloc(1, size ? size : 1);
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
    std::free(p);
}

void CBaseRecord::operator delete[](void* p)
{
    std::free(p);
}
