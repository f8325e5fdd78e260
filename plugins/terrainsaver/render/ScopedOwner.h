// Deletes an object through its owning pointer when a scope is left early, unless the object was
// handed over (disarmed) first; the pointer is set to none after the delete.
#pragma once

template <class T>
class CPB_ScopedOwner {
public:
    explicit CPB_ScopedOwner(T** owned) : owned_(owned) {}
    CPB_ScopedOwner(const CPB_ScopedOwner&) = delete;
    CPB_ScopedOwner& operator=(const CPB_ScopedOwner&) = delete;
    ~CPB_ScopedOwner()
    {
        if (armed_ && owned_ && *owned_) {
            delete *owned_;
            *owned_ = nullptr;
        }
    }

    void Disarm() { armed_ = false; }

private:
    T** owned_;
    bool armed_ = true;
};
