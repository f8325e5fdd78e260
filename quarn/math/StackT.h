#pragma once
// CStackT: a stack of values (matrices of a drawing context or a hierarchy walk) whose storage
// grows by a step; the top is the last entry, which Top answers (the stack must not be empty).

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

template <class T>
class CStackT {
    static_assert(std::is_trivially_copyable_v<T>, "stack entries are copied bytewise");

public:
    explicit CStackT(uint32_t growth = 32) : growth_(growth) {}
    ~CStackT() { ::operator delete(items_, std::nothrow); }
    CStackT(const CStackT&) = delete;
    CStackT& operator=(const CStackT&) = delete;

    // Appends one entry, a copy of value when given (else a default one for the caller to
    // fill); false, leaving the stack as it was, when the storage cannot grow (a growth step of
    // 0, or no memory).
    bool Push(const T* value)
    {
        if (count_ == capacity_ && !Grow_(1))
            return false;
        if (value)
            items_[count_] = *value;
        else
            new (&items_[count_]) T();
        ++count_;
        return true;
    }
    // Appends a copy of the top entry; false on an empty stack or as Push.
    bool PushTop()
    {
        if (!count_)
            return false;
        const T top = items_[count_ - 1];
        return Push(&top);
    }
    // Removes the top entry; an empty stack stays empty. Always true.
    bool Pop()
    {
        if (count_)
            --count_;
        return true;
    }
    // Removes count entries from index first (cut to the entries that follow first), moving
    // the later ones down; nothing when first is not below the entry count. Always true.
    bool RemoveRange(uint32_t first, uint32_t count)
    {
        if (first >= count_)
            return true;
        if (count > count_ - first)
            count = count_ - first;
        const uint32_t after = count_ - first - count;
        if (after)
            std::memmove(static_cast<void*>(items_ + first), items_ + first + count, sizeof(T) * after);
        count_ -= count;
        return true;
    }
    bool Clear()
    {
        count_ = 0;
        return true;
    }
    // Empties the stack and pushes one default entry (for a matrix, the identity); the push's
    // answer.
    bool ResetToIdentity()
    {
        Clear();
        return Push(nullptr);
    }
    T& Top() { return items_[count_ - 1]; }
    uint32_t Count() const { return count_; }

private:
    // Room for needed more entries: by the growth step, or by what is missing when that is more.
    bool Grow_(uint32_t needed)
    {
        if (growth_ == 0)
            return false;
        const uint32_t missing = count_ + needed - capacity_;
        const uint32_t capacity = capacity_ + (missing > growth_ ? missing : growth_);
        auto* items = static_cast<T*>(::operator new(sizeof(T) * capacity, std::nothrow));
        if (!items)
            return false;
        if (count_)
            std::memcpy(static_cast<void*>(items), items_, sizeof(T) * count_);
        ::operator delete(items_, std::nothrow);
        items_ = items;
        capacity_ = capacity;
        return true;
    }

    T* items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    uint32_t growth_;
};
