#pragma once
// w3dCKeySpoolMemInfo: an animated value that lives in a spooled block, such as a terrain's
// elevation grid or colour map. Keys and the object share blocks instead of copying them: the
// block's user datum 0 counts its sharers, and a sharer that must change a shared block's size
// gets a block of its own. User datum 3 records a grid's side.

#include <cstdint>

#include "fulcrum/core/SpoolMem.h"

class w3dCKeySpoolMemInfo {
public:
    w3dCKeySpoolMemInfo() = default;
    // Gives up this sharer's use of the block.
    ~w3dCKeySpoolMemInfo() { ReleaseBlock(); }
    w3dCKeySpoolMemInfo(const w3dCKeySpoolMemInfo&) = delete;
    w3dCKeySpoolMemInfo& operator=(const w3dCKeySpoolMemInfo&) = delete;

    CSpoolMem* Block() const { return block_; }
    bool HasBlock() const { return block_ != nullptr; }
    // The grid side recorded with the block; 0 without a block.
    int32_t GridSide() const { return block_ ? block_->UserData(CSpoolMem::kUserData3) : 0; }
    void SetGridSide(int32_t n)
    {
        if (block_)
            block_->SetUserData(CSpoolMem::kUserData3, n);
    }
    int32_t ShareCount() const { return block_ ? block_->UserData(CSpoolMem::kUserData0) : 0; }

    // A block of size bytes: a new one when the block is missing or shared (the share given up
    // first), else the own block resized in place. 9 when memory fails.
    int32_t AllocateBlock(uint32_t size);
    // Copies the bytes and user data 1 and 3 of source into an own block of its size; 9 when
    // memory fails or a block cannot be held.
    int32_t CopyFrom(const w3dCKeySpoolMemInfo& source);
    // Gives up the own block and shares source's (its share count raised).
    void ShareBlock(const w3dCKeySpoolMemInfo& source);
    // Lowers the share count, deleting the block when no sharer remains.
    void ReleaseBlock();
    // Exchanges the blocks of two values.
    void SwapBlocks(w3dCKeySpoolMemInfo& other)
    {
        CSpoolMem* b = block_;
        block_ = other.block_;
        other.block_ = b;
    }

private:
    CSpoolMem* block_ = nullptr;
};
