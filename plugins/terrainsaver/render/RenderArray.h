// The renderer's growable array: a count, a capacity, flag bits and the elements, allocated
// through the renderer's counted heap. One template serves every element type; the flag word
// carries ownership, zero-filled growth, fixed storage and the growth step.
#pragma once

#include "plugins/terrainsaver/render/RenderGlobals.h"

#include <cstdint>

namespace cpb_array {
constexpr uint32_t kOwned = 0x80000000u;
constexpr uint32_t kZeroFill = 0x40000000u;
constexpr uint32_t kFixed = 0x20000000u;
constexpr uint32_t kStepMask = 0x1FFFFFFFu;  // elements per growth; 0 doubles
}  // namespace cpb_array

template <class T>
class CPB_Array {
public:
    CPB_Array() = default;
    CPB_Array(const CPB_Array&) = delete;
    CPB_Array& operator=(const CPB_Array&) = delete;
    ~CPB_Array() { Free(); }

    uint32_t count = 0;
    uint32_t capacity = 0;
    uint32_t flags = 0;
    T* data = nullptr;

    uint32_t Step() const { return flags & cpb_array::kStepMask; }

    // Storage for exactly n elements; a failed reallocation keeps the old storage (the count
    // stays clamped to n).
    bool SetCapacity(uint32_t n)
    {
        if (n == capacity)
            return true;
        if (flags & cpb_array::kFixed) {
            if (n > capacity)
                return false;
            capacity = n;
            if (count > n)
                count = n;
            return true;
        }
        if (count > n)
            count = n;
        const uint64_t bytes = uint64_t(n) * sizeof(T);
        if (bytes == 0) {
            CPB_Free(data);
            data = nullptr;
            capacity = 0;
            return true;
        }
        if (bytes > uint64_t(INT32_MAX))
            return false;
        const bool zero = (flags & cpb_array::kZeroFill) != 0;
        void* grown = data ? CPB_Realloc(data, int32_t(bytes), zero) : CPB_Alloc(int32_t(bytes), zero);
        if (!grown)
            return false;
        data = static_cast<T*>(grown);
        capacity = n;
        return true;
    }

    // n elements in use, growing by the step (or by doubling) when n passes the capacity.
    bool SetCount(uint32_t n)
    {
        if (n <= capacity) {
            count = n;
            return true;
        }
        if (flags & cpb_array::kFixed)
            return false;
        uint64_t grown;
        if (const uint32_t step = Step()) {
            grown = (uint64_t(n) + step - 1) / step * step;
        } else if (capacity == 0) {
            grown = n;
        } else {
            grown = capacity;
            while (grown < n)
                grown *= 2;
        }
        if (grown > UINT32_MAX || !SetCapacity(uint32_t(grown)))
            return false;
        count = n;
        return true;
    }

    bool Init(uint32_t countIn, uint32_t capacityIn, uint32_t step, bool zeroFill)
    {
        Clear_();
        if (capacityIn < countIn)
            return false;
        flags = cpb_array::kOwned | (step & cpb_array::kStepMask) | (zeroFill ? cpb_array::kZeroFill : 0);
        if (!SetCapacity(capacityIn)) {
            Free();
            return false;
        }
        if (!SetCount(countIn)) {
            Free();
            return false;
        }
        return true;
    }

    // Releases owned storage; an array that does not own its storage is left alone.
    bool Free()
    {
        if (!(flags & cpb_array::kOwned))
            return false;
        flags &= ~cpb_array::kFixed;
        const bool freed = SetCapacity(0);
        Clear_();
        return freed;
    }

    // Borrowed, fixed storage of n elements (never reallocated nor freed).
    void Borrow(T* storage, uint32_t n)
    {
        Free();
        Clear_();
        data = storage;
        capacity = n;
        flags = cpb_array::kFixed;
    }

    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }

private:
    void Clear_()
    {
        count = capacity = flags = 0;
        data = nullptr;
    }
};

// A heap record holding an array, made and deleted through the renderer's heap.
template <class T>
class CPB_HeapArray : public CPB_BaseObject, public CPB_Array<T> {};

template <class T>
CPB_HeapArray<T>* CPB_NewArray(uint32_t step, bool zeroFill)
{
    auto* array = CPB_New<CPB_HeapArray<T>>();
    if (array && !array->Init(0, 0, step, zeroFill)) {
        CPB_Delete(array);
        return nullptr;
    }
    return array;
}
