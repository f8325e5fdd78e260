/*
 * Maps an x, y cursor onto addresses inside a block of rows, confined to a rectangle or to the
 * whole block. The constructor fixes the geometry and the base address once, and the moves and
 * address methods work from those fields. Positions are relative to the rectangle's corner, so 0,
 * 0 is its first unit. The wrapping, clamping and stepping arithmetic is left to the fccursor
 * helpers, called with the width for x and the height for y.
 */
#include "fulcrum/core/Navigator.h"

#include "fulcrum/core/CursorWrap.h"
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/Rect.h"

CNavigator::CNavigator(CMemBlock* block, uint32_t bytesPerUnit, uint32_t unitsPerRow, const CiRect* rect,
                       uint32_t bytesPerRow)
    : block_(block), bytesPerUnit_(bytesPerUnit), unitsPerRow_(unitsPerRow)
{
    // An explicit row size allows padding: 10 units of 3 bytes take 30 bytes, but a caller with
    // aligned rows can pass 32.
    bytesPerRow_ = bytesPerRow ? bytesPerRow : unitsPerRow * bytesPerUnit;
    // Leaves valid_ false and the area 0 by 0, though the unit and row sizes are already set.
    if (!block)
        return;
    if (rect) {
        width_ = rect->right - rect->left;
        height_ = rect->bottom - rect->top;
        // AtAbs reads bytesPerUnit_, which the initializer list has already set. With 4-byte
        // units, 400-byte rows, left 10 and top 2, the base lies 2 * 400 + 10 * 4 = 840 bytes into
        // the block. The rectangle is not compared with the block's size, so the caller must keep
        // it inside.
        base_ = AtAbs(block->Get(), bytesPerRow_, rect->left, rect->top);
    } else {
        width_ = int32_t(unitsPerRow);
        // The division drops a partial last row: 1000 bytes at 300 per row give 3 rows. A row size
        // of 0 gives no rows instead of a division by zero.
        height_ = bytesPerRow_ ? int32_t(block->Size() / bytesPerRow_) : 0;
        // The address is read once, so a navigator must be built anew if the block's memory moves.
        base_ = block->Get();
    }
    // An inverted rectangle covers nothing.
    width_ = width_ < 0 ? 0 : width_;
    height_ = height_ < 0 ? 0 : height_;
    valid_ = true;
}

CNavigator::CNavigator(const CNavigator& other) : CBaseObject()
{
    *this = other;
}

CNavigator& CNavigator::operator=(const CNavigator& other)
{
    // The block pointer is shared, not owned: both navigators walk the same memory, each with its
    // own position.
    block_ = other.block_;
    base_ = other.base_;
    bytesPerUnit_ = other.bytesPerUnit_;
    unitsPerRow_ = other.unitsPerRow_;
    bytesPerRow_ = other.bytesPerRow_;
    width_ = other.width_;
    height_ = other.height_;
    x_ = other.x_;
    y_ = other.y_;
    valid_ = other.valid_;
    return *this;
}

CNavigator::~CNavigator() = default;

bool CNavigator::IsValid() const
{
    // The block is asked again on each call, so a navigator turns invalid when its block does.
    return valid_ && block_ && block_->IsValid();
}

int32_t CNavigator::MapX64(int64_t x) const
{
    return fccursor::Wrap(x, width_);
}

int32_t CNavigator::MapY64(int64_t y) const
{
    return fccursor::Wrap(y, height_);
}

int32_t CNavigator::MapX(int32_t x) const
{
    return MapX64(x);
}

int32_t CNavigator::MapY(int32_t y) const
{
    return MapY64(y);
}

int32_t CNavigator::MapX_(int32_t x) const
{
    return fccursor::Clamp(x, int64_t(width_) - 1);
}

int32_t CNavigator::MapY_(int32_t y) const
{
    return fccursor::Clamp(y, int64_t(height_) - 1);
}

int32_t CNavigator::OffsetX_(int32_t d) const
{
    // The sum is formed in 64 bits, so a large d cannot overflow before the clamp brings it back
    // into range.
    return fccursor::Clamp(int64_t(x_) + d, int64_t(width_) - 1);
}

int32_t CNavigator::OffsetY_(int32_t d) const
{
    return fccursor::Clamp(int64_t(y_) + d, int64_t(height_) - 1);
}

bool CNavigator::Left()
{
    return fccursor::StepDown(x_, width_, true);
}

bool CNavigator::Right()
{
    return fccursor::StepUp(x_, width_, true);
}

bool CNavigator::Up()
{
    return fccursor::StepDown(y_, height_, true);
}

bool CNavigator::Down()
{
    return fccursor::StepUp(y_, height_, true);
}

bool CNavigator::Left_()
{
    return fccursor::StepDown(x_, width_, false);
}

bool CNavigator::Right_()
{
    return fccursor::StepUp(x_, width_, false);
}

bool CNavigator::Up_()
{
    return fccursor::StepDown(y_, height_, false);
}

bool CNavigator::Down_()
{
    return fccursor::StepUp(y_, height_, false);
}
