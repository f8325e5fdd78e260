#pragma once
// CStackT: a stack of values (matrices of a drawing context or a hierarchy walk) whose storage
// grows by a step; the top is the last entry.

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

    // Appends one entry, a copy of value when given; false, leaving the stack as it was, when
    // the storage cannot grow.
    bool Push(const T* value)
    {
        if (count_ == capacity_) {
            if (growth_ == 0)
                return false;
            const uint32_t capacity = capacity_ + growth_;
            auto* items = static_cast<T*>(::operator new(sizeof(T) * capacity, std::nothrow));
            if (!items)
                return false;
            if (count_)
                std::memcpy(static_cast<void*>(items), items_, sizeof(T) * count_);
            ::operator delete(items_, std::nothrow);
            items_ = items;
            capacity_ = capacity;
        }
        if (value)
            items_[count_] = *value;
        else
            new (&items_[count_]) T();
        ++count_;
        return true;
    }
    bool Pop()
    {
        if (!count_)
            return false;
        --count_;
        return true;
    }
    void Clear() { count_ = 0; }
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
    T* items_ = nullptr;
    uint32_t count_ = 0;
    uint32_t capacity_ = 0;
    uint32_t growth_;
};
