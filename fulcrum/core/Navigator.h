#pragma once
// A cursor that walks a memory block as rows of units inside a rectangle. Rows may be padded
// (bytes per row above units x bytes per unit). Every movement and address comes in three
// forms: the plain name wraps around the rectangle, the name ending in _ clamps to it and
// the name ending in _f does no check.

#include "fulcrum/core/BaseRecord.h"

#include <cstddef>
#include <cstdint>

class CMemBlock;
class CiRect;

class CNavigator : public CBaseObject {
public:
    // bytesPerRow 0 means unitsPerRow x bytesPerUnit. With a rectangle {top, left, bottom,
    // right} the navigator covers its units; without one, unitsPerRow units of every whole row
    // of the block. A null block leaves it invalid.
    CNavigator(CMemBlock* block, uint32_t bytesPerUnit, uint32_t unitsPerRow, const CiRect* rect = nullptr,
               uint32_t bytesPerRow = 0);
    CNavigator(const CNavigator& other);
    CNavigator& operator=(const CNavigator& other);
    ~CNavigator() override;

    CMemBlock* MemBlock() const { return block_; }
    uint32_t BytesPerUnit() const { return bytesPerUnit_; }
    uint32_t UnitsPerRow() const { return unitsPerRow_; }
    uint32_t BytesPerRow() const { return bytesPerRow_; }
    uint32_t R_() const { return bytesPerRow_; }
    int32_t TotalX() const { return width_; }
    int32_t TotalY() const { return height_; }
    int32_t TotalRows() const { return height_; }
    uint32_t TotalUnits() const { return uint32_t(height_) * unitsPerRow_; }
    uint32_t TotalBytes() const { return uint32_t(height_) * bytesPerRow_; }
    int32_t PosX() const { return x_; }
    int32_t PosY() const { return y_; }
    char* B_() const { return base_; }
    bool IsValid() const;

    void Home() { x_ = y_ = 0; }
    void End() { x_ = Last(width_), y_ = Last(height_); }
    void GoAbsX(int32_t x) { x_ = MapX_(x); }
    void GoAbsY(int32_t y) { y_ = MapY_(y); }
    void GoAbsX_f(int32_t x) { x_ = x; }
    void GoAbsY_f(int32_t y) { y_ = y; }
    void GoRelX(int32_t d) { x_ = OffsetX(d); }
    void GoRelY(int32_t d) { y_ = OffsetY(d); }
    void GoRelX_(int32_t d) { x_ = OffsetX_(d); }
    void GoRelY_(int32_t d) { y_ = OffsetY_(d); }
    void GoRelX_f(int32_t d) { x_ += d; }
    void GoRelY_f(int32_t d) { y_ += d; }

    // One place on: true when it moved inside the area. At the edge the plain forms wrap to
    // the other side and the forms ending in _ stay.
    bool Left();
    bool Right();
    bool Up();
    bool Down();
    bool Left_();
    bool Right_();
    bool Up_();
    bool Down_();

    int32_t MapX(int32_t x) const;
    int32_t MapY(int32_t y) const;
    int32_t MapX_(int32_t x) const;
    int32_t MapY_(int32_t y) const;
    int32_t OffsetX(int32_t d) const { return MapX64(int64_t(x_) + d); }
    int32_t OffsetY(int32_t d) const { return MapY64(int64_t(y_) + d); }
    int32_t OffsetX_(int32_t d) const;
    int32_t OffsetY_(int32_t d) const;
    int32_t OffsetX_f(int32_t d) const { return x_ + d; }
    int32_t OffsetY_f(int32_t d) const { return y_ + d; }

    char* At() const { return AtAbs(x_, y_); }
    char* AtRel(int32_t dx, int32_t dy) const { return AtAbs(OffsetX(dx), OffsetY(dy)); }
    char* AtRel_(int32_t dx, int32_t dy) const { return AtAbs(OffsetX_(dx), OffsetY_(dy)); }
    char* AtRel_f(int32_t dx, int32_t dy) const { return AtAbs(x_ + dx, y_ + dy); }
    char* AtAbs(int32_t x, int32_t y) const { return AtAbs(base_, bytesPerRow_, x, y); }

    // The same addressing applied to a parallel buffer of the same geometry.
    char* At(char* base, uint32_t bytesPerRow) const { return AtAbs(base, bytesPerRow, x_, y_); }
    char* AtRel(char* base, uint32_t bytesPerRow, int32_t dx, int32_t dy) const
    {
        return AtAbs(base, bytesPerRow, OffsetX(dx), OffsetY(dy));
    }
    char* AtRel_(char* base, uint32_t bytesPerRow, int32_t dx, int32_t dy) const
    {
        return AtAbs(base, bytesPerRow, OffsetX_(dx), OffsetY_(dy));
    }
    char* AtRel_f(char* base, uint32_t bytesPerRow, int32_t dx, int32_t dy) const
    {
        return AtAbs(base, bytesPerRow, x_ + dx, y_ + dy);
    }
    char* AtAbs(char* base, uint32_t bytesPerRow, int32_t x, int32_t y) const
    {
        return base + ptrdiff_t(y) * ptrdiff_t(bytesPerRow) + ptrdiff_t(x) * ptrdiff_t(bytesPerUnit_);
    }

private:
    static int32_t Last(int32_t n) { return n > 0 ? n - 1 : 0; }
    int32_t MapX64(int64_t x) const;
    int32_t MapY64(int64_t y) const;

    CMemBlock* block_ = nullptr;
    char* base_ = nullptr;
    uint32_t bytesPerUnit_ = 0;
    uint32_t unitsPerRow_ = 0;
    uint32_t bytesPerRow_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t x_ = 0;
    int32_t y_ = 0;
    bool valid_ = false;
};
