#include "quarn/anim/KeySpoolMem.h"

#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"

int32_t w3dCKeySpoolMemInfo::AllocateBlock(uint32_t size)
{
    if (block_ && block_->UserData(CSpoolMem::kUserData0) == 1)
        return block_->Resize(size, true, false) ? kNoErr : kErrOutOfMemory;
    ReleaseBlock();
    CSpoolMem* block = new CSpoolMem(size, nullptr);
    if (!block)
        return kErrOutOfMemory;
    block->SetUserData(CSpoolMem::kUserData0, 1);
    block_ = block;
    return kNoErr;
}

int32_t w3dCKeySpoolMemInfo::CopyFrom(const w3dCKeySpoolMemInfo& source)
{
    if (&source == this || source.block_ == block_)
        return kNoErr;
    if (!source.block_) {
        ReleaseBlock();
        return kNoErr;
    }
    const int32_t err = AllocateBlock(source.block_->Size());
    if (err != kNoErr)
        return err;
    if (!block_->Copy(*source.block_))
        return kErrOutOfMemory;
    block_->SetUserData(CSpoolMem::kUserData1, source.block_->UserData(CSpoolMem::kUserData1));
    block_->SetUserData(CSpoolMem::kUserData3, source.block_->UserData(CSpoolMem::kUserData3));
    return kNoErr;
}

void w3dCKeySpoolMemInfo::ShareBlock(const w3dCKeySpoolMemInfo& source)
{
    if (source.block_ == block_)
        return;
    ReleaseBlock();
    block_ = source.block_;
    if (block_)
        block_->SetUserData(CSpoolMem::kUserData0, block_->UserData(CSpoolMem::kUserData0) + 1);
}

void w3dCKeySpoolMemInfo::ReleaseBlock()
{
    if (!block_)
        return;
    const int32_t count = block_->UserData(CSpoolMem::kUserData0) - 1;
    if (count <= 0)
        delete block_;
    else
        block_->SetUserData(CSpoolMem::kUserData0, count);
    block_ = nullptr;
}
