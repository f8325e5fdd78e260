/*
 * Keeps the holder count in a spooled block's user word 0 in step with the pointers to that block.
 * Assignment and Attach let go of the old block, point at the new one and add a count. SetBytes
 * and CopyFrom first pass through AllocateBlock, which gives up a shared block and makes a private
 * one, so their writes do not reach the other holders.
 */
#include "quarn/anim/KeySpoolMem.h"

#include <cstring>
#include <new>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"

w3dCKeySpoolMemInfo& w3dCKeySpoolMemInfo::operator=(const w3dCKeySpoolMemInfo& other)
{
    // The same block must be ruled out first: with a count of 1, Release would delete the very
    // block about to be taken.
    if (other.block_ != block_) {
        Release();
        block_ = other.block_;
        Retain();
        tag = other.tag;
    }
    return *this;
}

void w3dCKeySpoolMemInfo::AddRef()
{
    block_->SetUserData(CSpoolMem::kUserData0, block_->UserData(CSpoolMem::kUserData0) + 1);
}

void w3dCKeySpoolMemInfo::DropRef()
{
    block_->SetUserData(CSpoolMem::kUserData0, block_->UserData(CSpoolMem::kUserData0) - 1);
}

void w3dCKeySpoolMemInfo::Release()
{
    if (!block_)
        return;
    DropRef();
    if (block_->UserData(CSpoolMem::kUserData0) <= 0)
        delete block_;
    block_ = nullptr;
}

void w3dCKeySpoolMemInfo::Swap(w3dCKeySpoolMemInfo& other)
{
    CSpoolMem* block = block_;
    block_ = other.block_;
    other.block_ = block;
    const uint32_t t = tag;
    tag = other.tag;
    other.tag = t;
}

int32_t w3dCKeySpoolMemInfo::Attach(CSpoolMem* block)
{
    if (block == block_)
        return kNoErr;
    Release();
    block_ = block;
    Retain();
    return kNoErr;
}

int32_t w3dCKeySpoolMemInfo::AllocateBlock(uint32_t size)
{
    // A count of 1 means nobody else sees the bytes, so the block can be reused or resized in
    // place.
    if (block_ && RefCount() == 1) {
        if (block_->Size() == size)
            return kNoErr;
        return block_->Resize(size, true, false) ? kNoErr : kErrOutOfMemory;
    }
    // The other holders keep a shared block.
    Unretain();
    // This value's count is already gone, so the pointer must go too. If the allocation then
    // fails, the value is empty and its destructor cannot drop a second count.
    block_ = nullptr;
    CSpoolMem* block = new (std::nothrow) CSpoolMem(size, nullptr);
    if (!block)
        return kErrOutOfMemory;
    if (!block->IsValid()) {
        delete block;
        return kErrOutOfMemory;
    }
    block_ = block;
    // Starting from 0, AddRef brings the count to 1, which marks the block as private.
    block_->SetUserData(CSpoolMem::kUserData0, 0);
    AddRef();
    return kNoErr;
}

int32_t w3dCKeySpoolMemInfo::SetBytes(const void* bytes, uint32_t size)
{
    if (int32_t err = AllocateBlock(size))
        return err;
    CHolder held(block_, true);
    if (!held.IsHeld())
        return kErrOutOfMemory;
    if (size)
        std::memcpy(block_->Get(), bytes, size);
    return kNoErr;
}

int32_t w3dCKeySpoolMemInfo::CopyFrom(const w3dCKeySpoolMemInfo& source)
{
    if (&source == this || source.block_ == block_)
        return kNoErr;
    if (!source.block_) {
        Release();
        return kNoErr;
    }
    CHolder from(source.block_);
    if (!from.IsHeld())
        return kErrOutOfMemory;
    // The two blocks are known to differ here, so resizing or leaving our own does not disturb the
    // source's bytes.
    if (int32_t err = AllocateBlock(source.block_->Size()))
        return err;
    if (!block_->Copy(*source.block_))
        return kErrOutOfMemory;
    block_->SetUserData(CSpoolMem::kUserData1, source.block_->UserData(CSpoolMem::kUserData1));
    block_->SetUserData(CSpoolMem::kUserData3, source.block_->UserData(CSpoolMem::kUserData3));
    return kNoErr;
}

bool w3dCKeySpoolMemInfo::ValuesEqual(const w3dCKeySpoolMemInfo& other) const
{
    if (!block_ || !other.block_)
        return !block_ && !other.block_;
    if (block_ == other.block_)
        return true;
    if (block_->Size() != other.block_->Size())
        return false;
    CHolder a(block_), b(other.block_);
    if (!a.IsHeld() || !b.IsHeld())
        return false;
    // Two blocks of size 0 are equal without their memory being read.
    return block_->Size() == 0 || std::memcmp(block_->Get(), other.block_->Get(), block_->Size()) == 0;
}
