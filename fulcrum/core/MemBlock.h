#pragma once
// A resizable block of pool memory that owns its data, and its typed view.

#include "fulcrum/core/BaseRecord.h"
#include "fulcrum/core/FcSemaphore.h"

#include <atomic>
#include <cstdint>

class CMemPool;

class CMemBlock : public CBaseObject {
public:
    // Unless empty, allocates size bytes from pool; a failed allocation leaves an invalid block.
    CMemBlock(uint32_t size, CMemPool* pool, bool empty);
    CMemBlock(const CMemBlock& other);
    CMemBlock& operator=(const CMemBlock& other);
    ~CMemBlock() override;

    char* Get() const { return data_; }
    uint32_t Size() const { return size_; }
    CMemPool* Pool() const { return pool_; }
    uint32_t Navigators() const { return navigators_; }
    bool IsValid() const;

    // Copies min(sizes) bytes from src; returns that count.
    uint32_t Copy(const CMemBlock& src);
    // Compares the common length as unsigned bytes: -1, 0 or +1.
    int32_t Compare(const CMemBlock& other) const;
    // Exchanges pool, data and size; the valid flags stay with their blocks.
    bool Swap(CMemBlock& other);
    // Reallocates to newSize, keeping the common part when keep is set. False (and the
    // block unchanged) when the memory cannot be had. Growth with keep inside the capacity
    // stays in place; the new bytes are zero either way, as from a fresh allocation.
    bool Resize(uint32_t newSize, bool keep);
    // Memory for capacity bytes, the contents and size kept; nothing when there already is.
    bool Reserve(uint32_t capacity);
    uint32_t Capacity() const { return capacity_; }

    // Hands the memory to the caller and leaves the block empty and invalid.
    void Detach(char*& data, uint32_t& size, CMemPool*& pool);
    // Takes over memory of that pool; the block's own data is released first.
    void Attach(char* data, uint32_t size, CMemPool* pool);

    void Zero();
    void Set(unsigned char value);
    void Set32(uint32_t value);

    void RegisterNavigator() {}
    void UnregisterNavigator() {}

    // The locks that order holds of spooled blocks against releases, across the framework and
    // the deliverables built on it: a hold takes the releaser lock for a moment unless a
    // release is in progress, a release the holder lock unless a hold is.
    static CFcSemaphore m_holderSemaphore;
    static CFcSemaphore m_releaserSemaphore;
    static CFcSemaphore m_asNavigatorSemaphore;
    static std::atomic<bool> m_holding;
    static std::atomic<bool> m_releasing;

protected:
    void Constructor_(uint32_t size, CMemPool* pool, bool empty);
    void Destructor_();

private:
    CMemPool* pool_ = nullptr;
    char* data_ = nullptr;
    uint32_t size_ = 0;
    uint32_t capacity_ = 0;            // bytes of memory at data_, at least size_
    uint32_t navigators_ = 0;
    bool valid_ = false;
};

template <typename T>
class CMemBlockT : public CMemBlock {
public:
    CMemBlockT(CMemPool* pool, uint32_t count, bool empty)
        : CMemBlock(uint32_t(count * sizeof(T)), pool, empty)
    {
    }
    T* Get() const { return reinterpret_cast<T*>(CMemBlock::Get()); }
};
