// The bilinear samplers of CFrImNavigator and their four-pixel blends.
#include "fulcrum/imaging/FrImNavigator.h"

#include <cmath>

namespace {

// The weight of a position's fraction, in 1/256.
inline float Fraction(float f)
{
    // The sign of f is kept, so this suits LinearS_ and LinearH_, whose positions norm_ has
    // already wrapped to zero or more. The caller scales the result: 2.75 gives 0.75 here and then
    // the weight 192.
    return float(f - std::trunc(f));
}

} // namespace

// ---- Entry points --------------------------------------------------------------------------------

#define FRIM_LINEAR_ENTRY(Out)                                                                                    \
    void CFrImNavigator::LinearS_(Out* out, float u, float v, const char* data, uint32_t rowBytes, float p) const \
    {                                                                                                             \
        const float fx = float(norm_(u, p) * softU_), fy = float(norm_(v, p) * softV_);                           \
        BlendS_(out, flor_(fx, p), flor_(fy, p), uint32_(float(Fraction(fx) * 256.0f)),                           \
                uint32_(float(Fraction(fy) * 256.0f)), data, rowBytes);                                           \
    }                                                                                                             \
    void CFrImNavigator::LinearH_(Out* out, float u, float v, const char* data, uint32_t rowBytes, float p) const \
    {                                                                                                             \
        const float fx = float(norm_(u, p) * hardU_), fy = float(norm_(v, p) * hardV_);                           \
        BlendH_(out, int32_t(uint32_(fx)), int32_t(uint32_(fy)), uint32_(float(Fraction(fx) * 256.0f)),           \
                uint32_(float(Fraction(fy) * 256.0f)), data, rowBytes);                                           \
    }                                                                                                             \
    void CFrImNavigator::LinearR_(Out* out, float u, float v, const char* data, uint32_t rowBytes, float p) const \
    {                                                                                                             \
        const float fx = float(u * hardU_), fy = float(v * hardV_);                                               \
        BlendR_(out, flor_(fx, p), flor_(fy, p), uint32_(float(norm_(fx, p) * 256.0f)),                           \
                uint32_(float(norm_(fy, p) * 256.0f)), data, rowBytes);                                           \
    }                                                                                                             \
    void CFrImNavigator::LinearCS(Out* out, float u, float v, const char* data, uint32_t rowBytes, float p) const \
    {                                                                                                             \
        const float fx = float(u * hardU_), fy = float(v * hardV_);                                               \
        BlendCS(out, flor_(fx, p), flor_(fy, p), uint32_(float(norm_(fx, p) * 256.0f)),                           \
                uint32_(float(norm_(fy, p) * 256.0f)), data, rowBytes);                                           \
    }                                                                                                             \
    void CFrImNavigator::LinearCH(Out* out, float u, float v, const char* data, uint32_t rowBytes, float p) const \
    {                                                                                                             \
        const float fx = float(u * hardU_), fy = float(v * hardV_);                                               \
        BlendCH(out, flor_(fx, p), flor_(fy, p), uint32_(float(norm_(fx, p) * 256.0f)),                           \
                uint32_(float(norm_(fy, p) * 256.0f)), data, rowBytes);                                           \
    }

// The wrapping samplers apply norm_ to u before scaling; the R, CS and CH ones scale first, so a
// position left of the rectangle stays negative for the edge rule to see. With five columns hardU_
// is 4, and u = -0.0625 gives fx = -0.25: flor_ yields column -1 and norm_ the weight 192, three
// quarters of the way from column -1 to column 0.
FRIM_LINEAR_ENTRY(CImVector)
FRIM_LINEAR_ENTRY(CImVector64)
#undef FRIM_LINEAR_ENTRY

// ---- Four-pixel blends ---------------------------------------------------------------------------

template <CFrImNavigator::EEdge_ edge, class Out>
void CFrImNavigator::Blend_(Out* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,
                            uint32_t stride) const
{
    const int64_t w = TotalX(), h = TotalY();
    // This has to come before the edge rules: Wrap_ divides by the size, and Clamp_ could return
    // -1 for a size of zero.
    if (w <= 0 || h <= 0) {
        Constant_(out, constant_);
        return;
    }
    if constexpr (edge == kAllConstant_) {
        // The limit is w - 2 because column x + 1 must be inside too. With w = 4, x = 3 gives the
        // constant colour even at weight 0, and a rectangle one pixel wide or high gives it
        // everywhere.
        if (x < 0 || x > w - 2 || y < 0 || y > h - 2) {
            Constant_(out, constant_);
            return;
        }
    }
    // flor_ saturates at INT32_MAX, so the neighbour is computed in 64 bits, where adding 1 cannot
    // overflow.
    int64_t x0 = x, x1 = int64_t(x) + 1, y0 = y, y1 = int64_t(y) + 1;
    if constexpr (edge == kWrap_) {
        // Each of the four coordinates wraps on its own: with w = 4, x = 3 pairs the last column
        // with column 0, which hides the seam between tiles.
        x0 = Wrap_(x0, w), x1 = Wrap_(x1, w), y0 = Wrap_(y0, h), y1 = Wrap_(y1, h);
    } else if constexpr (edge == kInside_ || edge == kClamp_) {
        // Positions the caller keeps inside are not changed by the clamp.
        x0 = Clamp_(x0, w), x1 = Clamp_(x1, w), y0 = Clamp_(y0, h), y1 = Clamp_(y1, h);
    }
    // Handing out the address of constant_ lets Finish_ treat an outside position like a pixel, so
    // the picture's edge fades into the constant colour across one pixel step.
    auto at = [&](int64_t px, int64_t py) {
        if constexpr (edge == kEachConstant_) {
            if (px < 0 || px >= w || py < 0 || py >= h)
                return &constant_;
        }
        // There is no range check here for the other rules. The wrap, clamp or early return above
        // has already brought the coordinates inside, and a new edge rule must do the same.
        return Pixel_(base, stride, px, py);
    };
    Finish_(out, at(x0, y0), at(x1, y0), at(x0, y1), at(x1, y1), wx, wy);
}

// Both overloads share one Blend_ body; the type of out alone selects the Finish_ that does the
// arithmetic.
#define FRIM_BLEND(Name, edge)                                                                                   \
    void CFrImNavigator::Name(CImVector* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base,  \
                              uint32_t stride) const                                                             \
    {                                                                                                            \
        Blend_<edge>(out, x, y, wx, wy, base, stride);                                                           \
    }                                                                                                            \
    void CFrImNavigator::Name(CImVector64* out, int32_t x, int32_t y, uint32_t wx, uint32_t wy, const char* base, \
                              uint32_t stride) const                                                             \
    {                                                                                                            \
        Blend_<edge>(out, x, y, wx, wy, base, stride);                                                           \
    }

// BlendH_ still needs its clamp when the rectangle is one pixel wide: hardU_ is then 0, x is 0,
// and x + 1 must fall back to column 0.
FRIM_BLEND(BlendS_, kWrap_)
FRIM_BLEND(BlendH_, kInside_)
FRIM_BLEND(BlendR_, kClamp_)
FRIM_BLEND(BlendCS, kEachConstant_)
FRIM_BLEND(BlendCH, kAllConstant_)
#undef FRIM_BLEND

void CFrImNavigator::Finish_(CImVector* out, const CImVector* p00, const CImVector* p10, const CImVector* p01,
                             const CImVector* p11, uint32_t wx, uint32_t wy) const
{
    // The blends work in place, so they run on copies and leave the image's pixels alone. Both
    // rows must be blended across before top is blended towards bottom.
    CImVector top(*p00), bottom(*p01);
    top.Blend(wx, p10);
    bottom.Blend(wx, p11);
    top.Blend(wy, &bottom);
    *out = top;
}

// Each result channel holds the 8-bit value times 256, so full intensity is 255 * 256 = 65280, not
// 65535.
void CFrImNavigator::blend4_(CImVector64* out, const CImVector* p00, const CImVector* p10, const CImVector* p01,
                             const CImVector* p11, uint32_t wx, uint32_t wy) const
{
    // Signed 64-bit weights keep the products below correct when a neighbour is darker and the
    // difference is negative.
    const int64_t fx = wx & 0xFFFFFFu, fy = wy;
    auto channel = [&](int shift) {
        const int64_t c00 = imchan::Byte(p00->Get(), shift), c10 = imchan::Byte(p10->Get(), shift);
        const int64_t c01 = imchan::Byte(p01->Get(), shift), c11 = imchan::Byte(p11->Get(), shift);
        // The row keeps its 1/256 steps instead of rounding to a byte: 100 and 200 with fx = 64
        // give 25600 + 6400 = 32000, which is 125 * 256.
        const int64_t top = c00 * 256 + fx * (c10 - c00);
        const int64_t bottom = c01 * 256 + fx * (c11 - c01);
        // Only the product with fy is shifted, since top and bottom already carry the factor 256.
        // Going from 32000 to 12800 with fy = 128 adds -9600 and gives 22400, or 87.5 * 256. For
        // weights up to 255, as the samplers pass, the result lies between the two rows and the
        // mask changes nothing.
        return uint32_t(top + (((bottom - top) * fy) >> 8)) & 0xFFFFu;
    };
    *out = CImVector64(channel(24), channel(16), channel(8), channel(0));
}
