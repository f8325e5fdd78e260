#include "fulcrum/core/Scanner.h"

#include "fulcrum/core/CursorWrap.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/Range.h"

CScanner::CScanner(CMemBlock* block, uint32_t bytesPerUnit, const CiRange* range)
    : block_(block), bytesPerUnit_(bytesPerUnit)
{
    if (!block)
        return;
    if (range) {
        base_ = AtAbs(block->Get(), range->Low());
        total_ = range->High() > range->Low() ? int32_t(int64_t(range->High()) - range->Low()) : 0;
    } else {
        base_ = block->Get();
        total_ = bytesPerUnit ? int32_t(block->Size() / bytesPerUnit) : 0;
    }
    valid_ = true;
}

CScanner::CScanner(const CScanner& other) : CBaseObject()
{
    *this = other;
}

CScanner& CScanner::operator=(const CScanner& other)
{
    block_ = other.block_;
    base_ = other.base_;
    bytesPerUnit_ = other.bytesPerUnit_;
    total_ = other.total_;
    pos_ = other.pos_;
    valid_ = other.valid_;
    return *this;
}

CScanner::~CScanner() = default;

bool CScanner::IsValid() const
{
    return valid_ && block_ && block_->IsValid();
}

int32_t CScanner::Map(int32_t i) const
{
    return fccursor::Wrap(i, total_);
}

int32_t CScanner::Map_(int32_t i) const
{
    return fccursor::Clamp(i, int64_t(total_) - 1);
}

int32_t CScanner::Offset(int32_t d) const
{
    return fccursor::Wrap(int64_t(pos_) + d, total_);
}

int32_t CScanner::Offset_(int32_t d) const
{
    return fccursor::Clamp(int64_t(pos_) + d, int64_t(total_) - 1);
}

bool CScanner::Right()
{
    return fccursor::StepUp(pos_, total_, true);
}

bool CScanner::Left()
{
    return fccursor::StepDown(pos_, total_, true);
}

bool CScanner::Right_()
{
    return fccursor::StepUp(pos_, total_, false);
}

bool CScanner::Left_()
{
    return fccursor::StepDown(pos_, total_, false);
}
