#include "fulcrum/imaging/IxColor.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/core/Subscriber.h"


CIxColor::CIxColor(CResourceEnv& env, int32_t identity, uint32_t index) : CIxColor(env, identity, nullptr, index) {}

CIxColor::CIxColor(CResourceEnv& env, const char* name, uint32_t index) : CIxColor(env, 0, name, index) {}

CIxColor::CIxColor(CResourceEnv& env, int32_t identity, const char* name, uint32_t index)
{
    result_ = IxSubscribeList_(env, "ixco", identity, name, &StorageP, block_);
    if (result_ == kNoErr)
        result_ = Open_(index);
}

CIxColor::CIxColor(CSubscriber* block, uint32_t index)
{
    block_ = block;
    ownsBlock_ = block != nullptr;
    // An unlinked block has nowhere to be read back from.
    if (block_ && !block_->IsLinked())
        block_->SetPurgeDisabled(true);
    result_ = Open_(index);
}

CIxColor::~CIxColor()
{
    if (ownsBlock_)
        delete block_;
    else if (block_)
        UnsubscribeShared<CSubscriber>(block_);
    block_ = nullptr;
}

bool CIxColor::IsValid() const
{
    return result_ == kNoErr && block_ && block_->IsValid();
}

int32_t CIxColor::Validate() const
{
    if (!block_)
        return kErrUnexpectedStatus;
    const uint32_t size = block_->Size();
    return size < kHeaderSize || size % 4 != 0 ? kErrInvalidFormat : kNoErr;
}

int32_t CIxColor::Open_(uint32_t index)
{
    color_ = 0u;
    current_ = kNone;
    platforms_ = 0;
    if (int32_t r = Validate(); r != kNoErr)
        return r;
    {
        CIxCoHolder holder(this);
        if (holder.Result() != kNoErr)
            return holder.Result();
        // Reading may have changed the size.
        if (int32_t r = Validate(); r != kNoErr)
            return r;
        platforms_ = uint8_t(block_->Get()[kPlatformsOffset]);
        count_ = (block_->Size() - kHeaderSize) / 4;
        if (platforms_ && count_ % (uint32_t(platforms_) + 1) != 0)
            return kErrNotEnoughEntries;
    }
    return SetIndex(index);
}

int32_t CIxColor::GetColor(uint32_t n, CImVector* color) const
{
    if (n == kNone)
        return kErrInvalidParameter;
    // Numbers past this platform's variant would name another variant's colours.
    if (n >= entries_())
        return kErrNotFound;
    const uint32_t k = index_(n);
    CIxCoHolder holder(this);
    if (holder.Result() != kNoErr)
        return holder.Result();
    const uint32_t size = block_->Size();
    if (size < kHeaderSize || k >= (size - kHeaderSize) / 4)
        return kErrNotFound;
    const uint8_t* p = reinterpret_cast<const uint8_t*>(block_->Get()) + kHeaderSize + 4 * size_t(k);
    if (color)
        *color = CImVector(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]));
    return kNoErr;
}

int32_t CIxColor::SetIndex(uint32_t n)
{
    if (n == kNone) {
        color_ = 0u;
        current_ = kNone;
        return kNoErr;
    }
    const int32_t r = GetColor(n, &color_);
    if (r == kNoErr)
        current_ = n;
    return r;
}

CImVector CIxColor::Color(uint32_t n) const
{
    CImVector color = 0u;
    if (GetColor(n, &color) != kNoErr)
        return 0u;
    return color;
}

bool CIxColor::StorageP(CSpoolMem* block, CSpoolMem::EStorageMsg msg, void* param)
{
    return IxReadOnlyStorageP_(block, msg, param, "ixco");
}

CIxCoHolder::CIxCoHolder(const CIxColor* list)
    : CHolder(list ? list->block_ : nullptr), list_(list), result_(kNoErr)
{
    if (!IsHeld())
        result_ = FulcrumError_(SpoolMem() ? SpoolMem()->SmResult() : kNoErr);
}
