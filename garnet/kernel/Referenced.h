#pragma once
// Intrusive reference counting for the preview kernel's shared objects and the program's scene
// entities. The count starts at 0: a creator holds no reference until it calls Reference. The
// holder whose Unreference answers true deletes the object; CRef does that by itself.
// Header-only, so that the kernel and the program share it without linking each other.

#include <cstdint>
#include <stdexcept>

class CReferenced {
public:
    CReferenced() = default;
    // A copy starts uncounted and keeps the hook setting; assignment leaves the count alone.
    CReferenced(const CReferenced& other) : callOnUnreference_(other.callOnUnreference_) {}
    CReferenced& operator=(const CReferenced& other)
    {
        callOnUnreference_ = other.callOnUnreference_;
        return *this;
    }
    virtual ~CReferenced() = default;

    void Reference() const { ++count_; }
    // Count - 1, then the hook when enabled; true when no reference is left.
    bool Unreference() const
    {
        --count_;
        if (callOnUnreference_)
            OnUnreference();
        return count_ < 1;
    }
    int32_t ReferenceCount() const { return count_; }
    void EnableOnUnreferenceCall(bool on) { callOnUnreference_ = on; }
    virtual void OnUnreference() const {}

private:
    mutable int32_t count_ = 0;
    bool callOnUnreference_ = false;
};

// A counted pointer to a CReferenced type.
template <class T>
class CRef {
public:
    struct CTester {};

    CRef() = default;
    CRef(T* p) : p_(p)
    {
        if (p_)
            p_->Reference();
    }
    CRef(const CRef& other) : CRef(other.p_) {}
    ~CRef() { Release(); }
    CRef& operator=(const CRef& other)
    {
        if (other.p_ != p_) {
            T* keep = other.p_;
            if (keep)
                keep->Reference();
            Release();
            p_ = keep;
        }
        return *this;
    }

    T* Get() const { return p_; }
    bool operator!() const { return p_ == nullptr; }
    T* operator->() const
    {
        if (!p_)
            throw std::runtime_error("null pointer");
        return p_;
    }
    operator const CTester*() const { return p_ ? &tester_ : nullptr; }

    // Drops the reference, deleting the object when it was the last, and empties the pointer.
    void Release()
    {
        T* p = p_;
        p_ = nullptr;
        if (p && p->Unreference())
            delete p;
    }

private:
    T* p_ = nullptr;
    static inline const CTester tester_{};
};
