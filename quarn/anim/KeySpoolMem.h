#pragma once
// w3dCKeySpoolMemInfo: an animated value that lives in a spooled block, such as a terrain's
// elevation grid or colour map. Keys, key copies and the live value share blocks instead of
// copying them: the block's user word 0 counts its holders, every holder keeps exactly one count
// and the last one to let go deletes the block. A block held once is private to its holder and
// may be changed in place; a shared one is read-only until its holder makes it private
// (AllocateBlock, SetBytes, CopyFrom). User word 1 is the owner's content word, user word 3 a
// grid's side; both travel with copied bytes.

#include <cstdint>

#include "fulcrum/core/SpoolMem.h"

class w3dCKeySpoolMemInfo {
public:
    w3dCKeySpoolMemInfo() = default;
    // A copy shares the source's block.
    w3dCKeySpoolMemInfo(const w3dCKeySpoolMemInfo& other) { *this = other; }
    ~w3dCKeySpoolMemInfo() { Release(); }
    // Takes the source's block (one more count) and its tag, unless both hold the same block
    // already: then nothing changes, not even the tag.
    w3dCKeySpoolMemInfo& operator=(const w3dCKeySpoolMemInfo& other);

    CSpoolMem* Block() const { return block_; }
    bool HasBlock() const { return block_ != nullptr; }
    // The number of holders of the block; 0 without a block.
    int32_t RefCount() const { return block_ ? block_->UserData(CSpoolMem::kUserData0) : 0; }
    // One count more or less on the block (which must be set); DropRef never deletes.
    void AddRef();
    void DropRef();
    // The same, only when a block is set.
    void Retain()
    {
        if (block_)
            AddRef();
    }
    void Unretain()
    {
        if (block_)
            DropRef();
    }
    // Lets go of the block (deleting it when no holder is left); the value is then empty.
    void Release();
    // Exchanges blocks and tags; every block keeps its count.
    void Swap(w3dCKeySpoolMemInfo& other);
    // Holds the given block (one more count) instead of its own; null lets go. 0.
    int32_t Attach(CSpoolMem* block);

    // The grid side recorded with the block; 0 without a block.
    int32_t GridSide() const { return block_ ? block_->UserData(CSpoolMem::kUserData3) : 0; }
    void SetGridSide(int32_t n)
    {
        if (block_)
            block_->SetUserData(CSpoolMem::kUserData3, n);
    }

    // Makes the value hold a private block of size bytes: its own private block as it is or
    // resized, else (shared or none) a new one, the other holders keeping the shared block.
    // Callers fill the bytes. 9 when memory fails: without a block then, or with the old private
    // block when its resize failed.
    int32_t AllocateBlock(uint32_t size);
    // A private block holding the given bytes; 9 when memory fails.
    int32_t SetBytes(const void* bytes, uint32_t size);
    // A private block holding the source's bytes and user words 1 and 3; an empty source
    // empties the value. 9 when memory fails or a block cannot be held.
    int32_t CopyFrom(const w3dCKeySpoolMemInfo& source);
    // Both empty, or blocks of equal size and bytes (user words are not compared). A block that
    // cannot be held counts as different.
    bool ValuesEqual(const w3dCKeySpoolMemInfo& other) const;

    uint32_t tag = 0;

private:
    CSpoolMem* block_ = nullptr;
};
