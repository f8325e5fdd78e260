/*
 * Samples a square grid of 16-bit elevations as a raster without copying it. A block borrows the
 * caller's grid, one navigator addresses it by row and column, and a second one reads it at the
 * position last given to SetPosition. The samplers differ in how they treat positions off the
 * grid; the blending ones finish in Blend, with fractions as whole numbers of 1/256. The grid must
 * outlive the block and its navigators.
 */
#include "quarn/terrain/HFNavigator.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/MemPool.h"

CHFMemBlock::CHFMemBlock(uint16_t* grid, int32_t n) : CMemBlock(0, CMemPool::Objects(), true)
{
    // A null grid or a side below 1 leaves nothing attached. The size is in bytes: n = 256 gives
    // 131072.
    if (grid && n > 0)
        Attach(reinterpret_cast<char*>(grid), uint32_t(n) * uint32_t(n) * 2u, CMemPool::Objects());
}

CHFMemBlock::~CHFMemBlock()
{
    char* data = nullptr;
    uint32_t size = 0;
    CMemPool* pool = nullptr;
    // Must happen before the base destructor runs, which would otherwise still have the grid as
    // its data.
    Detach(data, size, pool);
}

// A negative side becomes 0, as the conversion to unsigned would make it huge.
CHFNavigator::CHFNavigator(CHFMemBlock* block, int32_t n) : CNavigator(block, 2, uint32_t(std::max(n, 0))) {}

CHFFrNavigator::CHFFrNavigator(CHFMemBlock* block, int32_t n) : CHFNavigator(block, n)
{
    width_ = float(TotalX());
    height_ = float(TotalY());
    invWidth_ = width_ > 0 ? 1.0f / width_ : 0.0f;
    invHeight_ = height_ > 0 ? 1.0f / height_ : 0.0f;
    lastX_ = float(std::max(TotalX() - 1, 0));
    lastY_ = float(std::max(TotalY() - 1, 0));
    invLastX_ = lastX_ > 0 ? 1.0f / lastX_ : 0.0f;
    invLastY_ = lastY_ > 0 ? 1.0f / lastY_ : 0.0f;
}

uint16_t CHFFrNavigator::Blend(int32_t a, int32_t b, int32_t c, int32_t d, int32_t fx, int32_t fy)
{
    // Arithmetic shifts: the quotients round toward minus infinity.
    const int32_t top = a + (((b - a) * fx) >> 8);
    // With c = 100, d = 200 and fx = 64, bottom is 100 + (6400 >> 8) = 125.
    const int32_t bottom = c + (((d - c) * fx) >> 8);
    return uint16_t(top + (((bottom - top) * fy) >> 8));
}

template <class Corner>
uint16_t CHFFrNavigator::SampleCorners_(float x, float y, Corner corner) const
{
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const int32_t x0 = int32_t(fx0), y0 = int32_t(fy0);
    const int32_t fx = int32_t((x - fx0) * 256.0f), fy = int32_t((y - fy0) * 256.0f);
    return Blend(corner(x0, y0), corner(x0 + 1, y0), corner(x0, y0 + 1), corner(x0 + 1, y0 + 1), fx, fy);
}

uint16_t CHFFrNavigator::SampleWrapped() const
{
    // Blending needs two columns and two rows; a smaller grid gives its first element, an empty
    // one the border value.
    if (TotalX() < 2 || TotalY() < 2)
        return TotalX() > 0 && TotalY() > 0 ? Element(0, 0) : border_;
    float fu = u_ - std::floor(u_);
    float fv = v_ - std::floor(v_);
    // A tiny negative value can round up to 1.
    if (!(fu < 1.0f))
        fu = 0.0f;
    if (!(fv < 1.0f))
        fv = 0.0f;
    const float x = fu * lastX_, y = fv * lastY_;
    // With 1024 columns and u = 0.5, x is 511.5, so columns 511 and 512 are blended with fx = 128.
    // The limit leaves room for column x0 + 1.
    const int32_t x0 = std::min(int32_t(x), TotalX() - 2), y0 = std::min(int32_t(y), TotalY() - 2);
    const int32_t fx = std::min(int32_t((x - float(x0)) * 256.0f), 255);
    const int32_t fy = std::min(int32_t((y - float(y0)) * 256.0f), 255);
    const uint16_t* r0 = Row(y0);
    const uint16_t* r1 = Row(y0 + 1);
    return Blend(r0[x0], r0[x0 + 1], r1[x0], r1[x0 + 1], fx, fy);
}

uint16_t CHFFrNavigator::SampleBorder() const
{
    const float x0 = std::floor(u_), y0 = std::floor(v_);
    // Written as a negated test so that a NaN position also ends at the border value.
    if (!(x0 >= 0.0f && y0 >= 0.0f && x0 <= float(TotalX() - 2) && y0 <= float(TotalY() - 2)))
        return border_;
    return SampleCorners_(u_, v_, [this](int32_t x, int32_t y) { return int32_t(Element(x, y)); });
}

uint16_t CHFFrNavigator::SampleCornerBorder() const
{
    // Keeps the conversion to int32_t in range; NaN fails the comparison too.
    if (!(std::fabs(u_) < 1.0e9f && std::fabs(v_) < 1.0e9f))
        return border_;
    return SampleCorners_(u_, v_, [this](int32_t x, int32_t y) {
        const bool inside = x >= 0 && y >= 0 && x < TotalX() && y < TotalY();
        return int32_t(inside ? Element(x, y) : border_);
    });
}

uint16_t CHFFrNavigator::SampleClamped() const
{
    if (TotalX() < 1 || TotalY() < 1)
        return border_;
    // One step past the edge is enough: at u = -1 the corners -1 and 0 both read column 0.
    const float u = std::clamp(u_, -1.0f, width_), v = std::clamp(v_, -1.0f, height_);
    return SampleCorners_(u, v, [this](int32_t x, int32_t y) {
        return int32_t(Element(std::clamp(x, 0, TotalX() - 1), std::clamp(y, 0, TotalY() - 1)));
    });
}

uint16_t CHFFrNavigator::SampleMapped() const
{
    if (TotalX() < 1 || TotalY() < 1 || !(std::fabs(u_) < 1.0e9f && std::fabs(v_) < 1.0e9f))
        return border_;
    return SampleCorners_(u_, v_, [this](int32_t x, int32_t y) { return int32_t(Element(MapX(x), MapY(y))); });
}

uint16_t CHFFrNavigator::SampleNearest() const
{
    const float x = std::floor(u_), y = std::floor(v_);
    // The last column and row count as inside here, unlike in SampleBorder, since no neighbour is
    // read.
    if (!(x >= 0.0f && y >= 0.0f && x < width_ && y < height_))
        return border_;
    return Element(int32_t(x), int32_t(y));
}
