// Owning pointer holders and the intrusive reference count of shared objects.
#pragma once

#include <atomic>
#include <cstdint>

namespace yqk {

// A pointer with an owns flag. Resetting to another pointer deletes the old object when owned.
template <class T>
struct Holder {
    T* ptr = nullptr;
    bool owns = false;

    Holder() = default;
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;
    ~Holder() { Release(); }

    void Reset(T* p, bool own)
    {
        if (owns && ptr != p)
            delete ptr;
        ptr = p;
        owns = own;
    }
    void Release() { Reset(nullptr, false); }
    T* operator->() const { return ptr; }
    T* get() const { return ptr; }
};

// The base of objects shared by reference: the count starts at 0 and the last drop calls Release.
class refobj {
public:
    virtual ~refobj() = default;
    // Called when the count reaches 0; deletes the object.
    virtual void Release() { delete this; }

    void TakeRef() { refCount_.fetch_add(1, std::memory_order_relaxed); }
    void DropRef()
    {
        if (refCount_.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Release();
    }
    int32_t RefCount() const { return refCount_.load(std::memory_order_relaxed); }

protected:
    refobj() = default;
    refobj(const refobj&) : refCount_(0) {}
    refobj& operator=(const refobj&) { return *this; }

private:
    std::atomic<int32_t> refCount_{0};
};

// The counted handle of a refobj.
template <class T>
class refptr {
public:
    refptr() = default;
    explicit refptr(T* p) : ptr_(p)
    {
        if (ptr_)
            ptr_->TakeRef();
    }
    refptr(const refptr& other) : refptr(other.ptr_) {}
    refptr& operator=(const refptr& other)
    {
        Assign(other.ptr_);
        return *this;
    }
    virtual ~refptr() { Assign(nullptr); }

    // Takes the new reference before dropping the old one, so an object reachable only through the
    // old one survives the hand-over.
    void Assign(T* p)
    {
        if (p == ptr_)
            return;
        if (p)
            p->TakeRef();
        T* old = ptr_;
        ptr_ = p;
        if (old)
            old->DropRef();
    }

    T* get() const { return ptr_; }
    T* operator->() const { return ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }

private:
    T* ptr_ = nullptr;
};

}  // namespace yqk
