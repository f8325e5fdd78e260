#pragma once
// A first-in, first-out queue kept in a growable table: entries are appended at the end and
// taken from the front.

#include "fulcrum/core/DynTable.h"

#include <cstdint>

template <class T>
class CDynQueue : public CDynTable<T> {
public:
    explicit CDynQueue(const CDynParms& parms = CDynParms(0, 32), CMemPool* pool = nullptr)
        : CDynTable<T>(parms, pool)
    {
    }

    // False when the table cannot grow.
    bool Append(const T& entry) { return this->Grow(&entry, 1); }
    // Copies the front entry out and moves the rest forward; false when the queue is empty.
    bool TakeFront(T& out)
    {
        if (this->Used() == 0)
            return false;
        out = *this->Item_(0);
        return this->Remove(0, 1);
    }
    bool Empty() const { return this->Used() == 0; }
};
