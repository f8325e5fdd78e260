/*
 * Keeps the entries in one heap array, bottom at index 0 and top at count_ - 1; slots from count_
 * up to capacity_ are spare and may hold old values. Push enlarges the array through Grow_, while
 * Reset and CopyFrom put in a new one themselves. All three allocate before they delete, so a
 * failed allocation leaves the old buffer in use. A pointer from Top, Below or Previous holds only
 * until a call replaces the array or moves its entries.
 */
#include "quarn/scene/ObjectStack.h"

#include <cstddef>
#include <new>

C3dObjectStack::C3dObjectStack()
{
    Grow_(kInitialCapacity);
}

C3dObjectStack::~C3dObjectStack()
{
    Free_();
}

void C3dObjectStack::Free_()
{
    if (items_ && ownsItems_)
        delete[] items_;
    ownsItems_ = 0;
    items_ = nullptr;
    capacity_ = 0;
    count_ = 0;
}

// The capacity must be at least count_, because the current entries are copied over without a
// check.
bool C3dObjectStack::Grow_(int32_t capacity)
{
    auto* items = new (std::nothrow) S3dObjectStackEntry[std::size_t(capacity)];
    if (!items)
        return false;
    for (int32_t i = 0; i < count_; ++i)
        items[i] = items_[i];
    if (items_ && ownsItems_)
        delete[] items_;
    items_ = items;
    capacity_ = capacity;
    ownsItems_ = 1;
    return true;
}

bool C3dObjectStack::Push(C3dObject* object, int32_t subObject, double distance)
{
    if (count_ == capacity_) {
        // Tested before adding, since the signed sum could otherwise overflow.
        if (capacity_ > INT32_MAX - kInitialCapacity)
            return false;
        if (!Grow_(capacity_ + kInitialCapacity))
            return false;
    }
    items_[count_++] = S3dObjectStackEntry{object, subObject, distance};
    return true;
}

bool C3dObjectStack::Remove(const C3dObject* object, int32_t subObject)
{
    for (int32_t i = count_ - 1; i >= 0; --i)
        if (items_[i].object == object && items_[i].subObject == subObject)
            return RemoveAt(i);
    return false;
}

bool C3dObjectStack::RemoveAt(int32_t position)
{
    if (position < 0 || position >= count_)
        return false;
    // With entries A, B, C and position 1, C moves to index 1, then slot 2 is cleared and the
    // count becomes 2.
    for (int32_t j = position + 1; j < count_; ++j)
        items_[j - 1] = items_[j];
    items_[--count_] = S3dObjectStackEntry{};
    return true;
}

S3dObjectStackEntry* C3dObjectStack::Top(int32_t* position)
{
    if (count_ == 0)
        return nullptr;
    if (position)
        *position = count_ - 1;
    return &items_[count_ - 1];
}

S3dObjectStackEntry* C3dObjectStack::Below(int32_t position)
{
    // A position equal to the count is accepted and gives the top entry, so a walk may start one
    // past the end.
    if (position <= 0 || position > count_)
        return nullptr;
    return &items_[position - 1];
}

S3dObjectStackEntry* C3dObjectStack::Previous(int32_t& position)
{
    if (count_ == 0 || position <= 0 || position >= count_)
        return nullptr;
    return &items_[--position];
}

bool C3dObjectStack::Reset()
{
    if (!items_)
        return false;
    // Emptied before the allocation: on failure the stack is still empty and keeps its larger
    // buffer.
    count_ = 0;
    if (capacity_ == kInitialCapacity)
        return true;
    auto* items = new (std::nothrow) S3dObjectStackEntry[std::size_t(kInitialCapacity)];
    if (!items)
        return false;
    if (ownsItems_)
        delete[] items_;
    items_ = items;
    capacity_ = kInitialCapacity;
    ownsItems_ = 1;
    return true;
}

void C3dObjectStack::Clear()
{
    // Runs over the capacity, not the count, so that pointers left in spare slots are cleared too.
    for (int32_t i = 0; i < capacity_; ++i)
        items_[i] = S3dObjectStackEntry{};
    count_ = 0;
}

void C3dObjectStack::Reverse()
{
    for (int32_t i = 0, j = count_ - 1; i < j; ++i, --j) {
        const S3dObjectStackEntry e = items_[i];
        items_[i] = items_[j];
        items_[j] = e;
    }
}

void C3dObjectStack::SortByDistance()
{
    // Insertion sort: stacks are short, it is stable and it allocates nothing per ray.
    for (int32_t i = 1; i < count_; ++i) {
        const S3dObjectStackEntry e = items_[i];
        int32_t j = i;
        // The comparison must stay strict: moving equal distances as well would reverse their
        // order.
        for (; j > 0 && items_[j - 1].distance > e.distance; --j)
            items_[j] = items_[j - 1];
        items_[j] = e;
    }
}

bool C3dObjectStack::CopyFrom(const C3dObjectStack& source)
{
    if (&source == this)
        return true;
    if (!items_)
        return false;
    if (capacity_ != source.capacity_) {
        // A source without a buffer has capacity 0; one entry is allocated then, so that this
        // stack still has a buffer.
        auto* items = new (std::nothrow) S3dObjectStackEntry[std::size_t(source.capacity_ ? source.capacity_ : 1)];
        if (!items)
            return false;
        if (ownsItems_)
            delete[] items_;
        items_ = items;
        capacity_ = source.capacity_ ? source.capacity_ : 1;
        ownsItems_ = 1;
    }
    for (int32_t i = 0; i < source.count_; ++i)
        items_[i] = source.items_[i];
    count_ = source.count_;
    return true;
}
