#pragma once
// A fixed-size element allocator: elements are cut from 4096-byte pool blocks and deleted
// elements are kept on a free list for reuse; the blocks go back when the allocator ends.

#include <cstdint>
#include <vector>

class CMemBlock;

class CTempAlloc {
public:
    explicit CTempAlloc(int32_t elementSize);
    ~CTempAlloc();
    // The allocator owns its blocks: it cannot be copied.
    CTempAlloc(const CTempAlloc&) = delete;
    CTempAlloc& operator=(const CTempAlloc&) = delete;

    // An element, or null when a new block cannot be had.
    void* New();
    // Puts the element at the head of the free list.
    void Delete(void* element);

    bool IsValid() const { return valid_; }
    int32_t LiveCount() const { return live_; }
    int32_t BlockCount() const { return int32_t(blocks_.size()); }

    static constexpr uint32_t kBlockBytes = 4096;

protected:
    // Starts a new block: 0, or 9 (out of memory).
    [[nodiscard]] int32_t NewPool();

private:
    bool valid_ = true;
    std::vector<CMemBlock*> blocks_;
    int32_t offset_; // into the newest block
    CMemBlock* newest_ = nullptr;
    void* freeList_ = nullptr; // the first word of a free element links the next
    int32_t live_ = 0;
    int32_t elementSize_;
};
