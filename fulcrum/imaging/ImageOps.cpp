// CImage's pixel operations: fills and channel edits of one image, a source combined into this
// image, two sources written into it, and tiling.
#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/imaging/ChannelMath.h"
#include "fulcrum/imaging/Gradient.h"
#include "fulcrum/imaging/ImageMMX.h"
#include "fulcrum/imaging/ImageRows.h"
#include "fulcrum/imaging/LineKernels.h"

using imchan::MixARGB;

namespace {

constexpr uint32_t kAlpha = 0xFF000000u;
constexpr uint32_t kRGB = 0x00FFFFFFu;

inline uint32_t Alpha(uint32_t p)
{
    return p >> 24;
}

// Grey tone: k = (2R + B + A) >> 3, colour k + k/2 + 32 (32..222), alpha kept. Green does not
// enter, alpha does.
inline uint32_t GrayTone(uint32_t p)
{
    // At most (2 * 255 + 255 + 255) >> 3 = 127, so v is at most 127 + 63 + 32 = 222 and fits its
    // byte without a mask. Opaque black gives k 31 and v 31 + 15 + 32 = 78.
    const uint32_t k = (2 * imchan::Byte(p, 16) + imchan::Byte(p, 0) + Alpha(p)) >> 3;
    const uint32_t v = k + (k >> 1) + 32;
    return (p & kAlpha) | v << 16 | v << 8 | v;
}

// A tint colour as three factors t + (t >> 7) (0..256). Black stays black, white stays white,
// mid-grey takes the tint colour; alpha is kept.
class CTint {
public:
    // The factors are worked out once here, so the call for each pixel needs no more than the
    // three members, and the tint is not read again.
    explicit CTint(const CImVector& tint)
        : r_(Factor(tint.R_())), g_(Factor(tint.G_())), b_(Factor(tint.B_()))
    {
    }
    uint32_t operator()(uint32_t p) const
    {
        return (p & kAlpha) | Channel(imchan::Byte(p, 16), r_) << 16 | Channel(imchan::Byte(p, 8), g_) << 8 |
               Channel(imchan::Byte(p, 0), b_);
    }

private:
    // Stretches 0..255 to 0..256 so that a full channel survives the later >> 7: 255 gives 256 and
    // 128 gives 129, while 127 stays 127.
    static uint32_t Factor(uint32_t t) { return t + (t >> 7); }
    static uint32_t Channel(uint32_t c, uint32_t f)
    {
        // The lower half runs from black up to the tint, the upper half from the tint up to white.
        // With f 64, c 64 gives 32, and c 200 gives 145 + (55 * 64 >> 7) = 172. Neither branch
        // passes 255 for f up to 256.
        const uint32_t v = c < 128 ? (c * f) >> 7 : (2 * c - 255) + (((255 - c) * f) >> 7);
        return v & 0xFFu;
    }
    uint32_t r_, g_, b_;
};

// f(pixel) over the active area.
template <class F>
bool Each1(CImage* image, F f)
{
    return ForEachRow<1>({image}, [&f](CImVector* d, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            f(d[i]);
    });
}

// f(dst pixel, src word) over the common area.
template <class F>
bool Each2(CImage* dst, CImage* src, F f)
{
    // f gets the source pixel as a word read beforehand, so it may change d freely even when both
    // rows are the same one.
    return ForEachRow<2>({dst, src}, [&f](CImVector* d, CImVector* s, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            f(d[i], s[i].Get());
    });
}

// dst = f(a word, b word) over the common area of the three.
template <class F>
bool Each3(CImage* dst, CImage* a, CImage* b, F f)
{
    // Both words are read before the result is stored, so the destination row may also be one of
    // the two source rows.
    return ForEachRow<3>({dst, a, b}, [&f](CImVector* d, CImVector* pa, CImVector* pb, int32_t n) {
        for (int32_t i = 0; i < n; ++i)
            d[i] = f(pa[i].Get(), pb[i].Get());
    });
}

// The plain alpha blend of one row: an opaque pixel is copied and a clear one skipped one at a
// time; any other starts a group of four blended by their own alphas whatever those are. The
// last four pixels (all of a row under five) go one by one by the CImVector rule.
void BlendRow(CImVector* d, const CImVector* s, int32_t n)
{
    int32_t i = 0;
    // A group may start only where i + 4 is still below n, so it cannot run past the row. How many
    // pixels remain depends on where the groups fell: with n 6 and a group starting at 1, pixels 1
    // to 4 are mixed and only 5 is left for the loop below.
    while (i < n - 4) {
        const uint32_t a = s[i].A_();
        if (a == 255) {
            d[i] = s[i];
            ++i;
        } else if (a == 0) {
            ++i;
        } else {
            for (int32_t j = i; j < i + 4; ++j) {
                // Alphas are read afresh for each pixel, since only the first of the group is
                // known to be neither 0 nor 255. Adding aj >> 7 turns 255 into 256, so an opaque
                // pixel inside a group has the full weight.
                const uint32_t aj = s[j].A_();
                d[j] = MixARGB(d[j].Get(), s[j].Get(), aj + (aj >> 7));
            }
            i += 4;
        }
    }
    for (; i < n; ++i) {
        if (const uint32_t a = s[i].A_())
            d[i].Blend255(a, s[i].Get());
    }
}

// The plain scaled-alpha blend of one row, of the pixels that source(i) gives: groups of four
// by the weight (A w) >> 8 up to the last one to four pixels, which go one by one.
template <class Source>
void BlendScaledAlphaRow(CImVector* d, Source source, uint32_t w, int32_t n)
{
    // n - 1 keeps at least one pixel out of the groups: n 9 gives 8 grouped and 1 left, n 8 gives
    // 4 and 4, n 4 gives none. For n 0 the division truncates to 0 and neither loop runs. The
    // grouped kernels of CImageMMX differ here, taking all of a row of 8.
    const int32_t quads = 4 * ((n - 1) / 4);
    for (int32_t i = 0; i < quads; ++i) {
        const uint32_t s = source(i);
        d[i] = MixARGB(d[i].Get(), s, (Alpha(s) * w) >> 8);
    }
    for (int32_t i = quads; i < n; ++i) {
        const uint32_t s = source(i);
        // The weight replaces the source's alpha in the word that is blended, and a pixel whose
        // weight comes to 0 is left untouched. Alpha 3 with w 64 gives 192 >> 8 = 0 and is
        // skipped.
        const uint32_t c = ((Alpha(s) * w) >> 8) & 0xFFu;
        if (c)
            d[i].Blend255(c, (s & kRGB) | c << 24);
    }
}

// Floor division for the tile grid.
int64_t FloorDiv(int64_t a, int64_t b)
{
    // C++ division truncates towards zero, so an inexact quotient of operands with unlike signs is
    // one too high: -5 / 4 is -1 and becomes -2, while -8 / 4 is exact and stays -2.
    const int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

// ---- One image -----------------------------------------------------------------------------

bool CImage::SetIVs(uint32_t value)
{
    // With the whole image active the fill is a single CSpoolMem call; a smaller active area has
    // to be walked row by row so that the pixels around it stay as they are.
    if (ActiveArea() == TotalArea())
        return value == 0 ? CSpoolMem::Zero() : CSpoolMem::Set32(value);
    return Each1(this, [value](CImVector& d) { d = value; });
}

bool CImage::SetIVsRGB(uint32_t value)
{
    return Each1(this, [value](CImVector& d) { d.SetRGB(value); });
}

bool CImage::SetIVsA(uint8_t a)
{
    return Each1(this, [a](CImVector& d) { d.SetA(a); });
}

bool CImage::SetIVsR(uint8_t r)
{
    return Each1(this, [r](CImVector& d) { d.SetR(r); });
}

bool CImage::SetIVsG(uint8_t g)
{
    return Each1(this, [g](CImVector& d) { d.SetG(g); });
}

bool CImage::SetIVsB(uint8_t b)
{
    return Each1(this, [b](CImVector& d) { d.SetB(b); });
}

bool CImage::ScaleIVs(uint32_t k)
{
    if (k == 256)
        return true;
    // Factor 0 turns every pixel into 0, alpha included, so the fill replaces the walk and can use
    // the block path of SetIVs.
    if (k == 0)
        return SetIVs(uint32_t(0));
    return Each1(this, [k](CImVector& d) { d.Scale(k); });
}

bool CImage::ScaleClamp(uint32_t k)
{
    if (k == 256)
        return true;
    if (k == 0)
        return SetIVs(uint32_t(0));
    return Each1(this, [k](CImVector& d) { d.ScaleClamp(k); });
}

bool CImage::ScaleIVsRGB(uint32_t k)
{
    if (k == 256)
        return true;
    if (k == 0)
        return SetIVsRGB(uint32_t(0));
    return Each1(this, [k](CImVector& d) { d.ScaleRGB(k); });
}

bool CImage::NegateIVsA()
{
    return Each1(this, [](CImVector& d) { d.NegA(); });
}

bool CImage::NegateIVsRGB()
{
    return Each1(this, [](CImVector& d) { d.NegRGB(); });
}

bool CImage::DesaturateIVs()
{
    return Each1(this, [](CImVector& d) { d.Desaturate(); });
}

bool CImage::MultiplyIVs(uint32_t colour)
{
    return Each1(this, [colour](CImVector& d) { d.Multiply(colour); });
}

bool CImage::MultiplyIVsRGB(uint32_t colour)
{
    return Each1(this, [colour](CImVector& d) { d.MultiplyRGB(colour); });
}

bool CImage::BlendIVs(uint32_t w, uint32_t colour)
{
    // The two ends are settled before HasMMX is asked, so they come out alike on both paths. In
    // between, the grouped form rounds by its own rule.
    if (w == 0)
        return true;
    if (w == 256)
        return SetIVs(colour);
    if (mmx64::HasMMX())
        return CImageMMX::BlendIVsMMX(w, this, colour);
    return Each1(this, [w, colour](CImVector& d) { d.Blend(w, colour); });
}

bool CImage::BlendIVsRGB(uint32_t w, uint32_t colour)
{
    if (w == 0)
        return true;
    if (w == 256)
        return SetIVsRGB(colour);
    return Each1(this, [w, colour](CImVector& d) { d.BlendRGB(w, colour); });
}

// ---- A source combined into this image ------------------------------------------------------

bool CImage::CopyIVs(CImage* src)
{
    // Whole images at the same place with the same rows are copied as one block.
    return CopyVs(src);
}

bool CImage::CopyIVsRGB(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.SetRGB(s); });
}

bool CImage::CopyIVsA(CImage* src)
{
    // Only the top byte comes from the source; this image keeps its colour.
    return Each2(this, src, [](CImVector& d, uint32_t s) { d = (d.Get() & kRGB) | (s & kAlpha); });
}

bool CImage::SwapIVs(CImage* other)
{
    return SwapVs(other);
}

bool CImage::SwapIVsRGB(CImage* other)
{
    // The other image is written as well, and this is the only row walk here that passes true
    // after the lambda.
    return ForEachRow<2>(
        {this, other},
        [](CImVector* d, CImVector* s, int32_t n) {
            for (int32_t i = 0; i < n; ++i) {
                // Both words are read before either pixel is written, as each result needs parts
                // of both. Each pixel keeps its own alpha and takes the other's colour.
                const uint32_t a = d[i].Get(), b = s[i].Get();
                d[i] = (a & kAlpha) | (b & kRGB);
                s[i] = (b & kAlpha) | (a & kRGB);
            }
        },
        true);
}

bool CImage::ScaleIVs(CImage* src)
{
    // The source serves as a mask: its blue byte alone is the factor, and its other channels,
    // alpha among them, are not read.
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.Scale255(CImVector::B_(s)); });
}

bool CImage::ScaleIVsRGB(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.Scale255RGB(CImVector::B_(s)); });
}

bool CImage::NegateIVsA(CImage* src)
{
    // This image's old pixel plays no part; the result is made from the source word alone, as in
    // the next two routines.
    return Each2(this, src, [](CImVector& d, uint32_t s) { d = CImVector::NegA(s); });
}

bool CImage::NegateIVsRGB(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d = CImVector::NegRGB(s); });
}

bool CImage::DesaturateIVs(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d = CImVector::Desaturate(s); });
}

bool CImage::MultiplyIVs(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.Multiply(s); });
}

bool CImage::MultiplyIVsRGB(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.MultiplyRGB(s); });
}

bool CImage::BlendIVs25(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.Blend25(s); });
}

bool CImage::BlendIVs50(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.Blend50(s); });
}

bool CImage::BlendIVs75(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.Blend75(s); });
}

bool CImage::BlendIVs(CImage* src)
{
    // The two paths can differ in a pixel. BlendRow copies an opaque pixel it meets outside a
    // group, while the grouped kernel moves it by 255 / 256, so that 200 over 100 gives 199.
    if (mmx64::HasMMX())
        return CImageMMX::BlendIVsMMX(this, src);
    return ForEachRow<2>({this, src}, [](CImVector* d, CImVector* s, int32_t n) { BlendRow(d, s, n); });
}

bool CImage::BlendIVsRGB(CImage* src)
{
    return Each2(this, src, [](CImVector& d, uint32_t s) { d.Blend255RGB(Alpha(s), s); });
}

bool CImage::BlendIVs(uint32_t w, CImage* src)
{
    if (w == 0)
        return true;
    // The plain path copies at 256 only and sends 255 through Blend; the grouped routine copies
    // from 255 on.
    if (w == 256)
        return CopyIVs(src);
    if (mmx64::HasMMX())
        return CImageMMX::BlendIVsMMX(w, this, src);
    return Each2(this, src, [w](CImVector& d, uint32_t s) { d.Blend(w, s); });
}

bool CImage::BlendIVsRGB(uint32_t w, CImage* src)
{
    if (w == 0)
        return true;
    if (w == 256)
        return CopyIVsRGB(src);
    return Each2(this, src, [w](CImVector& d, uint32_t s) { d.BlendRGB(w, s); });
}

bool CImage::CopyIVsGray(CImage* src)
{
    // GrayTone keeps the alpha of the word it is given, so this image takes over the source's
    // alpha along with the grey.
    return Each2(this, src, [](CImVector& d, uint32_t s) { d = GrayTone(s); });
}

bool CImage::BlendIVsGray(uint32_t w, CImage* src)
{
    if (w == 0)
        return true;
    if (w == 256)
        return CopyIVsGray(src);
    return Each2(this, src, [w](CImVector& d, uint32_t s) { d.Blend(w, GrayTone(s)); });
}

bool CImage::BlendScaledIVs(uint32_t k, CImage* src)
{
    // Asked ahead of the 256 test because BlendScaledIVsMMX settles that factor itself, by its own
    // alpha blend.
    if (mmx64::HasMMX())
        return CImageMMX::BlendScaledIVsMMX(k, this, src);
    if (k == 256)
        return BlendIVs(src);
    return Each2(this, src, [k](CImVector& d, uint32_t s) {
        CImVector scaled(s);
        scaled.ScaleRGB(k);
        // The weight is the source's alpha as it was read, not scaled by k; the factor acts only
        // on the pixel that is blended in.
        d.Blend255(Alpha(s), scaled.Get());
    });
}

bool CImage::BlendScaledIVsRGB(uint32_t k, CImage* src)
{
    if (k == 256)
        return BlendIVsRGB(src);
    // Works pixel by pixel whatever HasMMX answers, since CImageMMX has no routine that spares the
    // alpha.
    return Each2(this, src, [k](CImVector& d, uint32_t s) {
        CImVector scaled(s);
        scaled.ScaleRGB(k);
        d.Blend255RGB(Alpha(s), scaled.Get());
    });
}

bool CImage::BlendScaledAlphaIVs(uint32_t w, CImage* src)
{
    if (w == 0)
        return true;
    if (w == 256)
        return BlendIVs(src);
    if (mmx64::HasMMX())
        return CImageMMX::BlendScaledAlphaIVsMMX(w, this, src);
    return ForEachRow<2>({this, src}, [w](CImVector* d, CImVector* s, int32_t n) {
        // The row function asks for pixels through a callable, so the same grouping serves plain
        // source pixels here and grey ones in BlendScaledAlphaIVsGray.
        BlendScaledAlphaRow(d, [s](int32_t i) { return s[i].Get(); }, w, n);
    });
}

bool CImage::BlendScaledAlphaIVsRGB(uint32_t w, CImage* src)
{
    if (w == 0)
        return true;
    if (w == 256)
        return BlendIVsRGB(src);
    // Weight 128 with source alpha 200 blends by 25600 >> 8 = 100.
    return Each2(this, src, [w](CImVector& d, uint32_t s) { d.Blend255RGB(((w * Alpha(s)) >> 8) & 0xFFu, s); });
}

bool CImage::BlendScaledAlphaIVsGray(uint32_t w, CImage* src)
{
    return ForEachRow<2>({this, src}, [w](CImVector* d, CImVector* s, int32_t n) {
        // GrayTone leaves alpha alone, so the weight still comes from the source pixel's own
        // alpha. No weight is answered early: 0 and 256 run through the rows like the others.
        BlendScaledAlphaRow(d, [s](int32_t i) { return GrayTone(s[i].Get()); }, w, n);
    });
}

bool CImage::BlendTintedIVs(uint32_t w, CImage* src, const CImVector& tint)
{
    if (w == 0)
        return true;
    const CTint tinted(tint);
    // At 256 the alpha of each source pixel decides how far it covers; at any other weight w alone
    // does, the same for every pixel.
    if (w == 256)
        return Each2(this, src, [&tinted](CImVector& d, uint32_t s) { d.Blend255(Alpha(s), tinted(s)); });
    return Each2(this, src, [w, &tinted](CImVector& d, uint32_t s) { d.Blend(w, tinted(s)); });
}

bool CImage::BlendTintedScaledAlphaIVs(uint32_t w, CImage* src, const CImVector& tint)
{
    if (w == 0)
        return true;
    // (256 * A) >> 8 is A, and blending by the source's alpha is what BlendTintedIVs does at this
    // weight.
    if (w == 256)
        return BlendTintedIVs(w, src, tint);
    const CTint tinted(tint);
    return Each2(this, src, [w, &tinted](CImVector& d, uint32_t s) {
        // w 64 with alpha 128 gives 32. The tinted colour then carries that weight as its alpha,
        // and a pixel whose weight falls to 0 is skipped.
        const uint32_t c = ((w * Alpha(s)) >> 8) & 0xFFu;
        if (c)
            d.Blend255(c, (tinted(s) & kRGB) | c << 24);
    });
}

bool CImage::BlendTiledIVs(uint32_t w, CImage* src, const CImVector* tint, bool scaledAlpha)
{
    // Both areas are read before the source is moved: tileArea belongs to the source's present
    // origin, and area is the fixed target that the tiles are tested against.
    const CiRect tileArea = src->LogicalActiveArea();
    const CiRect area = LogicalActiveArea();
    if (tileArea.Empty() || area.Empty())
        return true;

    // The source's origin and active area come back when this returns.
    CImStSaver saver(src, C2iVector(0, 0), true);
    // The origin goes back to its saved value before the area is set, because tileArea was read in
    // the coordinates of that origin.
    src->SetLogicalOrigin(saver.LogicalOrigin());
    src->SetLogicalActiveArea(tileArea);

    // Put the tile over the area's top-left corner, whole tiles away from where it was.
    const int64_t width = tileArea.Width(), height = tileArea.Height();
    // The floor puts the first tile at or before the area's left edge, also when the tile starts
    // to the right of it: tile left 10, width 32 and area left 0 give FloorDiv(-10, 32) = -1, so
    // dx is -32 and the tile spans -22 to 10. The 64-bit operands keep the subtraction from
    // overflowing.
    const int64_t dx = FloorDiv(int64_t(area.left) - tileArea.left, width) * width;
    const int64_t dy = FloorDiv(int64_t(area.top) - tileArea.top, height) * height;
    const C2iVector first(int32_t(saver.LogicalOrigin().x + dx), int32_t(saver.LogicalOrigin().y + dy));

    // Blends the source where it stands at the moment. The routines work on the common area of the
    // two images, so a tile that sticks out over an edge is cut there. A null tint picks the
    // untinted forms.
    auto combine = [&]() {
        if (tint)
            return scaledAlpha ? BlendTintedScaledAlphaIVs(w, src, *tint) : BlendTintedIVs(w, src, *tint);
        return scaledAlpha ? BlendScaledAlphaIVs(w, src) : BlendIVs(w, src);
    };
    auto meets = [&area](const CiRect& tile) { return CiRect::Intersection(tile, area).NotEmpty(); };

    // Neither loop has a condition of its own; each ends at the first tile that misses the area.
    // That works because the first tile covers the top-left corner and every step goes a whole
    // tile down or right, leaving no gap.
    for (C2iVector row = first;; row.y += int32_t(height)) {
        src->SetLogicalOrigin(row);
        // The tile stands in the first column here, which meets the area's left edge, so a miss
        // means that the row lies below the area.
        if (!meets(src->LogicalActiveArea()))
            break;
        for (C2iVector at = row;; at.x += int32_t(width)) {
            src->SetLogicalOrigin(at);
            if (!meets(src->LogicalActiveArea()))
                break;
            // A failure stops the tiling at once. Tiles already blended stay in this image, while
            // the source's state is still restored by saver.
            if (!combine())
                return false;
        }
    }
    return true;
}

// ---- Resampling ------------------------------------------------------------------------------

bool CImage::Resample_(CImage* src, EFilter filter, bool colour16)
{
    // Nothing to read or to write counts as success, and is settled before the navigators are
    // made.
    if (ActiveArea().Empty() || src->ActiveArea().Empty())
        return true;
    CImNavigator from(src);
    CImNavigator to(this, nullptr, true);
    if (!from.IsValid() || !to.IsValid())
        return false;
    const uint32_t dw = uint32_t(to.TotalX()), dh = uint32_t(to.TotalY());
    const uint32_t sw = uint32_t(from.TotalX()), sh = uint32_t(from.TotalY());
    // Equal sizes are copied before filter or colour16 is looked at, so a filter that the switch
    // does not know fails only when the sizes differ.
    if (dw == sw && dh == sh)
        return ResampleCopy(from, to);
    // Shrinking on one axis is enough: 10 x 10 into 20 x 5 goes to the ScDown routines although
    // the width grows.
    const bool down = dw < sw || dh < sh;
    switch (filter) {
    case kFilterNearest:
        if (down)
            return colour16 ? NearestScDown_16(from, to) : NearestScDown(from, to);
        return colour16 ? NearestScUp_16(from, to) : NearestScUp(from, to);
    case kFilterBilinear:
        if (down)
            return colour16 ? BilinearScDown_16(from, to) : BilinearScDown(from, to);
        // Enlarging by interpolation needs two neighbouring source pixels on each axis. A source
        // one pixel wide or high has no such pair, so nearest takes over.
        if (sw == 1 || sh == 1)
            return colour16 ? NearestScUp_16(from, to) : NearestScUp(from, to);
        return colour16 ? BilinearScUp_16(from, to) : BilinearScUp(from, to);
    default:
        return false;
    }
}

bool CImage::Resample(CImage* src, EFilter filter)
{
    return Resample_(src, filter, false);
}

bool CImage::Resample16(CImage* src, EFilter filter)
{
    // Differs from Resample only in choosing the _16 routines; with equal sizes both do the same
    // copy.
    return Resample_(src, filter, true);
}

// ---- Two sources written into this image ----------------------------------------------------

bool CImage::ScaleIVs(CImage* a, CImage* b)
{
    return Each3(this, a, b, [](uint32_t pa, uint32_t pb) {
        // The first source's pixel is the starting value, held in a local so that a is not
        // changed; the blue byte of b is the factor. The routines below build their results in the
        // same way.
        CImVector d(pa);
        d.Scale255(CImVector::B_(pb));
        return d.Get();
    });
}

bool CImage::ScaleIVsRGB(CImage* a, CImage* b)
{
    return Each3(this, a, b, [](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.Scale255RGB(CImVector::B_(pb));
        return d.Get();
    });
}

bool CImage::MultiplyIVs(CImage* a, CImage* b)
{
    return Each3(this, a, b, [](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.Multiply(pb);
        return d.Get();
    });
}

bool CImage::MultiplyIVsRGB(CImage* a, CImage* b)
{
    return Each3(this, a, b, [](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.MultiplyRGB(pb);
        return d.Get();
    });
}

bool CImage::BlendIVs(CImage* a, CImage* b)
{
    // b goes over a by b's alpha, one pixel at a time. There is no grouped kernel for this form
    // and BlendRow is not used, so each pixel follows the Blend255 rule wherever it lies in the
    // row.
    return Each3(this, a, b, [](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.Blend255(Alpha(pb), pb);
        return d.Get();
    });
}

bool CImage::BlendIVsRGB(CImage* a, CImage* b)
{
    return Each3(this, a, b, [](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.Blend255RGB(Alpha(pb), pb);
        return d.Get();
    });
}

bool CImage::BlendIVs(uint32_t w, CImage* a, CImage* b)
{
    // The result starts from a, so weight 0 still has to write this image, unlike the one-source
    // form, which can leave it alone.
    if (w == 0)
        return CopyIVs(a);
    if (w == 256)
        return CopyIVs(b);
    // The null field makes the grouped routine write every row.
    if (mmx64::HasMMX())
        return CImageMMX::BlendIVsMMX(w, this, a, b, nullptr);
    return Each3(this, a, b, [w](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.Blend(w, pb);
        return d.Get();
    });
}

bool CImage::BlendIVsRGB(uint32_t w, CImage* a, CImage* b)
{
    if (w == 0)
        return CopyIVsRGB(a);
    return Each3(this, a, b, [w](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.BlendRGB(w, pb);
        return d.Get();
    });
}

bool CImage::BlendScaledIVs(uint32_t k, CImage* a, CImage* b)
{
    if (k == 256)
        return BlendIVs(a, b);
    return Each3(this, a, b, [k](uint32_t pa, uint32_t pb) {
        CImVector d(pa), scaled(pb);
        scaled.ScaleRGB(k);
        // As in the one-source form, the weight is taken from pb and not from the scaled copy.
        d.Blend255(Alpha(pb), scaled.Get());
        return d.Get();
    });
}

bool CImage::BlendScaledIVsRGB(uint32_t k, CImage* a, CImage* b)
{
    if (k == 256)
        return BlendIVsRGB(a, b);
    return Each3(this, a, b, [k](uint32_t pa, uint32_t pb) {
        CImVector d(pa), scaled(pb);
        scaled.ScaleRGB(k);
        d.Blend255RGB(Alpha(pb), scaled.Get());
        return d.Get();
    });
}

bool CImage::BlendScaledAlphaIVs(uint32_t w, CImage* a, CImage* b)
{
    if (w == 0)
        return CopyIVs(a);
    if (w == 256)
        return BlendIVs(a, b);
    return Each3(this, a, b, [w](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        // pb goes in with its own alpha, and a weight of 0 is passed on as well; the one-source
        // form puts the weight into the alpha byte and skips 0.
        d.Blend255(((w * Alpha(pb)) >> 8) & 0xFFu, pb);
        return d.Get();
    });
}

bool CImage::BlendScaledAlphaIVsRGB(uint32_t w, CImage* a, CImage* b)
{
    if (w == 0)
        return CopyIVs(a);
    if (w == 256)
        return BlendIVs(a, b);
    return Each3(this, a, b, [w](uint32_t pa, uint32_t pb) {
        CImVector d(pa);
        d.Blend255RGB(((w * Alpha(pb)) >> 8) & 0xFFu, pb);
        return d.Get();
    });
}

bool CImage::ComposeIVs(CImage* a, CImage* b)
{
    return Each3(this, a, b, [](uint32_t pa, uint32_t pb) {
        CImVector d;
        // d has no pixel of its own to start from; the result comes from Compose, which takes a's
        // pixel first.
        d.Compose(pa, pb);
        return d.Get();
    });
}

bool CImage::FadeIVs(uint32_t w, CImage* a, CImage* b)
{
    // No weight is answered early: AlphaFade gets w as given, 0 and 256 included.
    return Each3(this, a, b, [w](uint32_t pa, uint32_t pb) {
        CImVector d;
        d.AlphaFade(w, pa, pb);
        return d.Get();
    });
}

// ---- Tinting -----------------------------------------------------------------------------------

bool CImage::TintIVs(CSpGradient& gradient)
{
    if (ActiveArea().Empty())
        return true;
    CImVector table[256];
    CImRows<1> rows({this});
    // Both checks come before the first write, so a failure leaves the image as it was. The
    // gradient is not converted when the rows are invalid.
    if (!rows.IsValid() || !gradient.CvtTo256x32(table))
        return false;
    for (int32_t y = 0; y < rows.Height(); ++y) {
        CImVector* d = rows.Row(0, y);
        for (int32_t i = 0; i < rows.Width(); ++i) {
            const uint32_t p = d[i].Get();
            // Green alone picks the table entry and alpha is kept: 0x80204060 has green 0x40,
            // takes its colour from table[64] and keeps alpha 0x80. The index is a single byte, so
            // it stays within the 256 entries.
            d[i] = CImVector((p & kAlpha) | (table[imchan::Byte(p, 8)].Get() & kRGB));
        }
    }
    return true;
}

bool CImage::TintIVs(const CImVector& colour)
{
    // The gradient is built on the host's scratch spool; without one the routine answers false and
    // the image is unchanged.
    CSpoolSys* env = HostScratchSpool();
    if (!env)
        return false;
    CGradParms parms(false, CGradResRef(true), CSmRef(), &CSpGradient::StorageP, &CSpoolSys::SSCFProc,
                     CSuParms::kDefaultPriority);
    CSpGradient gradient(CGradCreation(env), parms);
    // The gradient is coloured before it is used, and a failure here also comes before any pixel
    // is written. It is a local object and lives until the other TintIVs has returned.
    if (!gradient.Colorize(colour))
        return false;
    return TintIVs(gradient);
}
