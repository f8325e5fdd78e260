#pragma once
// Roots of every framework class: their new and delete use the framework memory pool.

#include <cstddef>
#include <cstdint>
#include <new>

class CBaseRecord {
public:
    CBaseRecord() = default;
    CBaseRecord(const CBaseRecord&) {}
    CBaseRecord& operator=(const CBaseRecord&) { return *this; }

    static void* operator new(size_t size);
    static void* operator new[](size_t size);
    // The pool's own answer: null when it refuses, for callers that give error 9.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* p);
    static void operator delete[](void* p);
    static void operator delete(void* p, const std::nothrow_t&) noexcept { operator delete(p); }

    // A hash key derived from the object's address.
    uintptr_t Key() const { return reinterpret_cast<uintptr_t>(this) >> 2; }
    // value modulo a power-of-two table size.
    static uint32_t Hash(uint32_t value, uint32_t tableSize) { return value & (tableSize - 1); }
    // Key order for the block containers: the difference of the two keys.
    static int32_t Compare(uint32_t a, uint32_t b) { return int32_t(a - b); }
};

class CBaseObject : public CBaseRecord {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) : CBaseRecord() {}
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject() = default;
};
