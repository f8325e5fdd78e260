/*
 * Draws triangles and fans with textured, optionally coloured pixels, or with a tinted environment
 * picture, on 16- and 32-bit targets. FillTriangle_ builds the edges, turns depth, texture and
 * colour into planes over the screen and walks the edges; the FillSpans methods split a band into
 * rows. Along a row a walk object supplies u and v while TexSpanRow_ tests depth, combines texel
 * and shade and writes. Planes are anchored at the centre of pixel (0, 0), so rows need nothing
 * from each other. The texture must be set before the planes, which scale by its size, and the
 * modulation tables built before they are read.
 */
#include "plugins/terrainsaver/render/TextureScanners.h"

#include "plugins/terrainsaver/render/PixelLayout16.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

namespace {

// Tied to the shift by 4 in TexSegmentStep_: the two have to change together.
constexpr int32_t kTexSegment = 16;
// Half of the 2^21 that separates neighbouring texels in a coordinate; added before the shift by
// 21 it rounds to the nearest texel instead of down.
constexpr int32_t kTexHalf = 1 << 20;

inline int32_t TexClamp_(int32_t v, int32_t hi)
{
    return v < 0 ? 0 : v > hi ? hi : v;
}

// The texture coordinates along one row, three ways. Affine: the 9.23 planes stepped per pixel.
struct TexAffineWalk_ {
    int32_t u, v, du, dv;
    // The sums are unsigned because a coordinate may run past 32 bits on a repeated texture: it
    // then wraps modulo 2^32, where signed overflow would be undefined. The later texel mask
    // discards the high bits anyway.
    TexAffineWalk_(const CPB_ScannerTextureRGB& s, int32_t x, int32_t y)
        : u(int32_t(uint32_t(s.u0) + uint32_t(x) * uint32_t(s.uStepX) + uint32_t(y) * uint32_t(s.uStepY))),
          v(int32_t(uint32_t(s.v0) + uint32_t(x) * uint32_t(s.vStepX) + uint32_t(y) * uint32_t(s.vStepY))),
          du(s.uStepX), dv(s.vStepX)
    {
    }
    void Step()
    {
        u = int32_t(uint32_t(u) + uint32_t(du));
        v = int32_t(uint32_t(v) + uint32_t(dv));
    }
};

// A perspective span's division of u z (or v z) by z; 0 where z is 0.
inline float TexDivide_(float a, float z)
{
    // Only an exact zero is caught; a very small z still gives a huge quotient, which CPB_To9_23
    // reduces to its low 32 bits or to 0.
    return z != 0 ? a / z : 0.0f;
}

// The float planes z, u z and v z at the start of a row's span, moved on by 16 pixels a segment.
struct TexPerspectivePoint_ {
    float z, uz, vz;
    // Evaluated afresh from pixel (0, 0) for each row, so float error builds up only along a span,
    // through Advance, and not from row to row.
    TexPerspectivePoint_(const CPB_ScannerTextureRGB& s, int32_t x, int32_t y)
        : z(s.zAt0 + float(x) * s.depthGradX + float(y) * s.depthGradY),
          uz(s.uzAt0 + float(x) * s.uzGradX + float(y) * s.uzGradY),
          vz(s.vzAt0 + float(x) * s.vzGradX + float(y) * s.vzGradY)
    {
    }
    void Advance(const CPB_ScannerTextureRGB& s)
    {
        z += kTexSegment * s.depthGradX;
        uz += kTexSegment * s.uzGradX;
        vz += kTexSegment * s.vzGradX;
    }
    float U() const { return TexDivide_(uz, z); }
    float V() const { return TexDivide_(vz, z); }
};

// Segments of 16 pixels (one for the whole span where the depth does not change along the
// row): u and v exact at each segment's start, stepped by an arithmetic sixteenth of the way
// to its end.
inline int32_t TexSegmentStep_(int32_t from, int32_t to)
{
    // The unsigned difference takes the short way round when the coordinate wrapped between the
    // two ends. The shift rounds down, so up to 15 units are lost over a segment: from 0 to 40 the
    // step is 2 and sixteen steps reach 32. That is why the walks reload the exact value at each
    // new segment.
    return int32_t(uint32_t(to) - uint32_t(from)) >> 4;
}

inline int32_t TexSegmentLength_(const CPB_ScannerTextureRGB& s)
{
    // With constant depth along the row u and v are linear in x, so one step holds for the whole
    // span and the countdown is set too high to run out. The step is still a sixteenth of a 16
    // pixel distance, so it remains a per-pixel step.
    return s.depthStepX != 0 ? kTexSegment : INT32_MAX;
}

// The coloured scanner's walk: each segment end divided when the walk reaches it.
struct TexSegmentWalk_ {
    const CPB_ScannerTextureRGB& s;
    // Declared before u and v because members are initialised in this order and both are computed
    // from it.
    TexPerspectivePoint_ p;
    int32_t u, v, du = 0, dv = 0, left = 0;
    TexSegmentWalk_(const CPB_ScannerTextureRGB& scanner, int32_t x, int32_t y)
        : s(scanner), p(scanner, x, y), u(CPB_To9_23(p.U())), v(CPB_To9_23(p.V()))
    {
        NextSegment_();
    }
    void NextSegment_()
    {
        // From here on p stands at the end of the current segment, ahead of u and v. Step relies
        // on this when it loads the next start from p before calling this method again.
        p.Advance(s);
        du = TexSegmentStep_(u, CPB_To9_23(p.U()));
        dv = TexSegmentStep_(v, CPB_To9_23(p.V()));
        left = TexSegmentLength_(s);
    }
    void Step()
    {
        u = int32_t(uint32_t(u) + uint32_t(du));
        v = int32_t(uint32_t(v) + uint32_t(dv));
        // Reloading from p drops the rounding loss of the sixteen steps. U() and V() are divided
        // again here, although the same quotients were already used as the segment's end.
        if (--left == 0) {
            u = CPB_To9_23(p.U());
            v = CPB_To9_23(p.V());
            NextSegment_();
        }
    }
};

// The texture scanner's walk: the segment ends read from segmentU and segmentV, which hold the
// span's start in entry 0 and the ends of the segments of this pass after it.
struct TexTableWalk_ {
    // segment has its initial value before the constructor body runs, so the first NextSegment_
    // reads entries 0 and 1.
    int32_t u, v, du = 0, dv = 0, left = 0, segment = 0, segments;
    TexTableWalk_(const CPB_ScannerTextureRGB& s, int32_t segmentCount)
        : u(CPB_To9_23(segmentU[0])), v(CPB_To9_23(segmentV[0])), segments(segmentCount)
    {
        left = TexSegmentLength_(s);
        NextSegment_();
    }
    void NextSegment_()
    {
        du = TexSegmentStep_(u, CPB_To9_23(segmentU[segment + 1]));
        dv = TexSegmentStep_(v, CPB_To9_23(segmentV[segment + 1]));
    }
    void Step()
    {
        u = int32_t(uint32_t(u) + uint32_t(du));
        v = int32_t(uint32_t(v) + uint32_t(dv));
        // The row loop also steps after its last pixel, so a pass ending on a segment boundary
        // gets here with no segment left. The comparison then stops it from reading an entry
        // beyond the filled ones; u and v simply go on with the old step.
        if (--left == 0 && ++segment < segments) {
            u = CPB_To9_23(segmentU[segment]);
            v = CPB_To9_23(segmentV[segment]);
            // Always 16 here: the constant-depth length does not count down to zero within a row.
            left = kTexSegment;
            NextSegment_();
        }
    }
};

// Texel channels reduced to 0..31, the range of the middle index of both modulation tables.
struct TexChannels_ {
    int32_t r, g, b;
};

// Brings a texel of 32 or 16 bits to three 5-bit channels. From 32 bits it keeps the top five bits
// of each byte, so a red byte of 200 gives 25. For 16 bits, shift16 moves red and green down to
// bits 10 and 5, while blue sits at bit 0 in either case and is taken from the unshifted texel.
inline TexChannels_ TexFetch5_(const CPB_PixelDesc& t, int32_t column, int32_t row, int TexelBits, int32_t shift16)
{
    const uint8_t* line = t.firstRow + ptrdiff_t(row) * t.rowStep;
    if (TexelBits == 32) {
        uint32_t texel;
        memcpy(&texel, line + 4 * column, 4);
        return {int32_t((texel >> 19) & 31), int32_t((texel >> 11) & 31), int32_t((texel >> 3) & 31)};
    }
    uint16_t texel;
    memcpy(&texel, line + 2 * column, 2);
    const uint32_t normalised = uint32_t(texel) >> shift16;
    return {int32_t((normalised >> 10) & 31), int32_t((normalised >> 5) & 31), int32_t(texel & 31)};
}

// One row's pixels xl <= x < xr with the walk given (already at xl).
template <bool Coloured, int TexelBits, int TargetBits, bool Depth, class Walk>
void TexSpanRow_(CPB_ScannerTextureRGB& s, int32_t y, int32_t xl, int32_t xr, Walk walk)
{
    const CPB_PixelDesc& target = s.target;
    const CPB_PixelDesc& tex = *s.texture;
    const CPB_Layout16& layout = CPB_Get16BitLayout();
    const CPB_ModulationTables& mod = CPB_GetModulationTables();
    // With a greenShift of 6 this is 1, so red is read from bits 11 to 15 and green from bits 6 to
    // 10, dropping the lowest bit of a six-bit green. For a 32-bit target it is 0 and 16-bit
    // texels are read as 5-5-5.
    const int32_t shift16 = TargetBits == 16 && Coloured ? layout.greenShift - 5 : 0;
    uint8_t* row = target.firstRow + ptrdiff_t(y) * target.rowStep;
    // The depth buffer has rows of target.width entries without padding, unlike the picture, whose
    // rows are rowStep bytes apart.
    int32_t* depthRow = Depth ? s.depthBuffer + ptrdiff_t(y) * target.width : nullptr;
    // Unsigned for the wrap, as in the texture walks, but compared as signed further down.
    uint32_t z = uint32_t(s.depthAtOrigin) + uint32_t(xl) * uint32_t(s.depthStepX) + uint32_t(y) * uint32_t(s.depthStepY) +
                 uint32_t(s.depthOffset);
    uint32_t r = uint32_t(s.red0) + uint32_t(xl) * uint32_t(s.colourStep[0]) + uint32_t(y) * uint32_t(s.colourStep[1]);
    uint32_t g = uint32_t(s.green0) + uint32_t(xl) * uint32_t(s.colourStep[2]) + uint32_t(y) * uint32_t(s.colourStep[3]);
    uint32_t b = uint32_t(s.blue0) + uint32_t(xl) * uint32_t(s.colourStep[4]) + uint32_t(y) * uint32_t(s.colourStep[5]);
    // The walk and z advance in the loop header so that the continue of a hidden pixel still moves
    // them on.
    for (int32_t x = xl; x < xr; ++x, walk.Step(), z += uint32_t(s.depthStepX)) {
        if (Coloured) {
            // Colours advance at the top of the body, ahead of the depth test, for the same
            // reason. The first pixel is left out because r, g and b already hold its values.
            r += x > xl ? uint32_t(s.colourStep[0]) : 0;
            g += x > xl ? uint32_t(s.colourStep[2]) : 0;
            b += x > xl ? uint32_t(s.colourStep[4]) : 0;
        }
        if constexpr (Depth) {
            // Larger z is nearer. An equal depth counts as hidden, so of two coincident surfaces
            // the one drawn first stays.
            if (depthRow[x] >= int32_t(z))
                continue;
            // An uncoloured 8-bit texture only darkens what is already in the picture, so it is
            // tested against the depth buffer but leaves the depth of the surface beneath.
            if (Coloured || TexelBits != 8)
                depthRow[x] = int32_t(z);
        }
        const int32_t d = kCPB_DitherTable[y & 3][x & 3];
        uint32_t pixel;
        if constexpr (TexelBits == 8) {
            const int32_t filtered = s.FetchBilinear8(walk.u, walk.v);
            if constexpr (Coloured) {
                // The added one lets a full texel of 255 multiply by 256 and, after the shift by
                // 8, leave the shade unchanged.
                const int32_t l = filtered + 1;
                if constexpr (TargetBits == 32) {
                    // A shade of 1.0 is 2^23 in 9.23, which shifts to 256 and is clamped to 255;
                    // 0.5 gives 128. The clamp also catches planes that overshoot slightly below 0
                    // or above 1 at the edges.
                    pixel = 0xFF000000u | uint32_t((l * TexClamp_(int32_t(r) >> 15, 255)) >> 8) << 16 |
                            uint32_t((l * TexClamp_(int32_t(g) >> 15, 255)) >> 8) << 8 |
                            uint32_t((l * TexClamp_(int32_t(b) >> 15, 255)) >> 8);
                } else {
                    // The product needs 64 bits, since a shade near 2^23 times up to 256 exceeds
                    // 32. Dither is added at full precision before the cut to five bits: shade 0.5
                    // with l = 128 gives 2097152, which is exactly 8 after the shift by 18, and
                    // any fraction below a step depends on d.
                    auto channel = [&](uint32_t c) {
                        return uint32_t(TexClamp_((d + int32_t((int64_t(int32_t(c)) * l) >> 8)) >> 18, 31));
                    };
                    pixel = channel(r) << layout.redShift | channel(g) << layout.greenShift | channel(b);
                }
            } else if constexpr (TargetBits == 32) {
                // The source is black, so the texel acts as the strength of a shadow: 0 leaves the
                // pixel as it is, and 128 halves it, turning a channel of 200 into 100.
                pixel = BlendPixel32(0, reinterpret_cast<uint32_t*>(row)[x], uint32_t(filtered));
            } else {
                // The blend weight counts in 32nds here, so the texel is cut to 0..31 and even 255
                // takes away only 31/32 of the pixel.
                pixel = BlendPixel16(0, reinterpret_cast<uint16_t*>(row)[x], uint32_t(filtered) >> 3, layout.redBlueMask);
            }
        } else {
            // The mask makes the texture repeat, also for negative coordinates, provided the width
            // and height are powers of two.
            const int32_t column = ((walk.u + kTexHalf) >> 21) & s.textureWidthMask;
            const int32_t texRow = ((walk.v + kTexHalf) >> 21) & s.textureHeightMask;
            if constexpr (Coloured) {
                const TexChannels_ c = TexFetch5_(tex, column, texRow, TexelBits, shift16);
                if constexpr (TargetBits == 32) {
                    // The table replaces the multiplication; its first index picks the copy
                    // already shifted into place, so the three entries are only combined.
                    pixel = mod.mod8[2][c.r][TexClamp_(int32_t(r) >> 15, 255)] |
                            mod.mod8[1][c.g][TexClamp_(int32_t(g) >> 15, 255)] |
                            mod.mod8[0][c.b][TexClamp_(int32_t(b) >> 15, 255)];
                } else {
                    // The table wants a 6-bit shade, hence the shift by 17: 1.0 becomes 64 and is
                    // clamped to 63. Dither goes in before the shift and can lift a shade by up to
                    // two of these steps, which make one 5-bit output step.
                    pixel = uint32_t(mod.mod5[0][c.r][TexClamp_((int32_t(r) + d) >> 17, 63)] |
                                     mod.mod5[1][c.g][TexClamp_((int32_t(g) + d) >> 17, 63)] |
                                     mod.mod5[2][c.b][TexClamp_((int32_t(b) + d) >> 17, 63)]);
                }
            } else {
                const uint8_t* line = tex.firstRow + ptrdiff_t(texRow) * tex.rowStep;
                if constexpr (TexelBits == 32) {
                    uint32_t texel;
                    memcpy(&texel, line + 4 * column, 4);
                    // For a 32-bit target the texel is copied whole, its top byte included.
                    pixel = TargetBits == 32 ? texel
                                             : ((texel >> 19) & 31) << layout.redShift |
                                                   ((texel >> 11) & 31) << layout.greenShift | ((texel >> 3) & 31);
                } else {
                    uint16_t texel;
                    memcpy(&texel, line + 2 * column, 2);
                    const uint32_t r5 = (texel >> 10) & 31, g5 = (texel >> 5) & 31, b5 = texel & 31;
                    // To a 16-bit target the texel goes through unconverted, so the texture must
                    // already be in the target's layout.
                    pixel = TargetBits == 32 ? 0xFF000000u | (r5 * 8) << 16 | (g5 * 8 + (g5 & 7)) << 8 | (b5 * 8)
                                             : texel;
                }
            }
        }
        if constexpr (TargetBits == 32)
            reinterpret_cast<uint32_t*>(row)[x] = pixel;
        else
            reinterpret_cast<uint16_t*>(row)[x] = uint16_t(pixel);
    }
}

// Turns the target depth and the presence of a depth buffer into template arguments once per row,
// keeping these tests out of the pixel loop. The else branch stands for 16 bits, which holds
// because TexDrawable_ has turned away other targets.
template <bool Coloured, int TexelBits, class Walk>
void TexSpanRowFor_(CPB_ScannerTextureRGB& s, int32_t y, int32_t xl, int32_t xr, Walk walk)
{
    const bool depth = s.depthBuffer != nullptr;
    if (s.target.bitsPerPixel == 32)
        depth ? TexSpanRow_<Coloured, TexelBits, 32, true>(s, y, xl, xr, walk)
              : TexSpanRow_<Coloured, TexelBits, 32, false>(s, y, xl, xr, walk);
    else
        depth ? TexSpanRow_<Coloured, TexelBits, 16, true>(s, y, xl, xr, walk)
              : TexSpanRow_<Coloured, TexelBits, 16, false>(s, y, xl, xr, walk);
}

// The row's pixels by the bound texture's depth.
template <bool Coloured, class Walk>
void TexSpanRowByTexel_(CPB_ScannerTextureRGB& s, int32_t y, int32_t xl, int32_t xr, Walk walk)
{
    switch (s.texture->bitsPerPixel) {
    case 32: TexSpanRowFor_<Coloured, 32>(s, y, xl, xr, walk); break;
    case 16: TexSpanRowFor_<Coloured, 16>(s, y, xl, xr, walk); break;
    // Means 8 bits, since TexDrawable_ lets no other depth through.
    default: TexSpanRowFor_<Coloured, 8>(s, y, xl, xr, walk); break;
    }
}

// Whether the spans can be drawn: a 16- or 32-bit target and an 8-, 16- or 32-bit texture.
bool TexDrawable_(const CPB_ScannerTextureRGB& s)
{
    // A missing texture counts as 0 bits and so fails the test below.
    const int32_t bits = s.target.bitsPerPixel, texel = s.texture ? s.texture->bitsPerPixel : 0;
    return (bits == 16 || bits == 32) && (texel == 8 || texel == 16 || texel == 32);
}

} // namespace

// Working storage of SpansPerspective, read by TexTableWalk_. One pair serves every scanner and is
// overwritten in each pass, so only one span may be in progress at a time.
float segmentU[kCPB_SegmentTableSize];
float segmentV[kCPB_SegmentTableSize];

void CPB_ScannerTextureRGB::SelectSpanRoutine()
{
    // No routine is chosen here, as the row functions pick theirs by pixel format. What must be
    // current is the 16-bit table, which depends on the target layout; true asks for it to be
    // rebuilt if that changed.
    BuildModulationTables(true);
}

void CPB_ScannerTextureRGB::SetScannerTexture(const CPB_PixelDesc* tex)
{
    // Compares the pointer only: a description changed in place under the same address does not
    // update the masks and scales below.
    if (tex == texture)
        return;
    // Only the pointer is kept, so the description has to outlive its use by the spans. With null
    // the old masks stay, which is harmless because FillTriangle_ and FillSpans check the pointer
    // first.
    texture = tex;
    if (!tex)
        return;
    // The size less one serves both as the wrap mask and, as a float, as the scale from uv to
    // texture coordinates, so a u of 1 on a 256 wide texture becomes 255.
    textureWidthMask = tex->width - 1;
    textureHeightMask = tex->height - 1;
    textureWidthF = float(textureWidthMask);
    textureHeightF = float(textureHeightMask);
}

int32_t CPB_ScannerTextureRGB::FillSpans(int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo)
{
    // The band is walked with a callback that draws nothing, so the caller still gets the row
    // reached.
    if (!TexDrawable_(*this))
        return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [](int32_t, int32_t, int32_t) {});
    return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [this](int32_t y, int32_t xl, int32_t xr) {
        // FillTriangle_ may have cleared flag for the current triangle only, so it has to be read
        // while drawing and not remembered from earlier.
        if (flag)
            SpansPerspectiveRGB(y, xl, xr);
        else
            TexSpanRowByTexel_<true>(*this, y, xl, xr, TexAffineWalk_(*this, xl, y));
    });
}

void CPB_ScannerTextureRGB::SpansPerspectiveRGB(int32_t y, int32_t xl, int32_t xr)
{
    TexSpanRowByTexel_<true>(*this, y, xl, xr, TexSegmentWalk_(*this, xl, y));
}

int32_t CPB_ScannerTexture::FillSpans(int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo)
{
    if (!TexDrawable_(*this))
        return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [](int32_t, int32_t, int32_t) {});
    return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [this](int32_t y, int32_t xl, int32_t xr) {
        if (flag)
            SpansPerspective(y, xl, xr);
        else
            TexSpanRowByTexel_<false>(*this, y, xl, xr, TexAffineWalk_(*this, xl, y));
    });
}

// Draws one row with perspective, first dividing all segment ends of a pass into the tables and
// then drawing the pass from them.
void CPB_ScannerTexture::SpansPerspective(int32_t y, int32_t xl, int32_t xr)
{
    TexPerspectivePoint_ p(*this, xl, y);
    segmentU[0] = p.U();
    segmentV[0] = p.V();
    const bool whole = depthStepX == 0;
    // A span longer than the tables hold is drawn in passes, each from the last one's end.
    for (int32_t x = xl; x < xr;) {
        // Rounded up so that a partial last segment gets its own end: 40 pixels make 55 / 16 = 3
        // segments. That end lies beyond xr, which keeps the step a true sixteenth; the min on the
        // pass end stops the pixels at xr.
        const int32_t segments = whole ? 1 : std::min(kCPB_SegmentsPerPass, (xr - x + kTexSegment - 1) / kTexSegment);
        for (int32_t k = 1; k <= segments; ++k) {
            p.Advance(*this);
            segmentU[k] = p.U();
            segmentV[k] = p.V();
        }
        const int32_t end = whole ? xr : std::min(xr, x + segments * kTexSegment);
        TexSpanRowByTexel_<false>(*this, y, x, end, TexTableWalk_(*this, segments));
        // The last end becomes the next pass's start. p already stands there, so the next Advance
        // yields the end of that pass's first segment.
        segmentU[0] = segmentU[segments];
        segmentV[0] = segmentV[segments];
        x = end;
    }
}

void CPB_ScannerTextureRGB::SetTexturePlanesRGB(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                                const int32_t* indices, const int32_t* uvIndices)
{
    // Comes first because it sets up depth and texture; the colour planes below are independent of
    // it.
    SetTexturePlanes(points, uv, indices, uvIndices);
    const CPB_Point3d &p0 = points[indices[0]], &p1 = points[indices[1]], &p2 = points[indices[2]];
    const CPB_PlaneSetup plane(p0, p1, p2);
    int32_t* origins[3] = {&red0, &green0, &blue0};
    for (int c = 0; c < 3; ++c) {
        // Colours are three floats per point and are picked by the point index, not by the uv
        // index.
        const float q0 = colours[3 * indices[0] + c], q1 = colours[3 * indices[1] + c], q2 = colours[3 * indices[2] + c];
        // Even entries hold the x gradients and odd ones the y gradients, the order in which
        // TexSpanRow_ reads colourStep. The origin is carried back to the centre of pixel (0, 0):
        // a red of 0.2 at x = 10.5 with an x gradient of 0.01 and no y gradient gives 0.2 - 10 *
        // 0.01 = 0.1.
        colourGrad[2 * c] = plane.GradX(q0, q1, q2);
        colourGrad[2 * c + 1] = plane.GradY(q0, q1, q2);
        colourStep[2 * c] = CPB_To9_23(colourGrad[2 * c]);
        colourStep[2 * c + 1] = CPB_To9_23(colourGrad[2 * c + 1]);
        *origins[c] = CPB_To9_23(q0 + (0.5f - p0.x) * colourGrad[2 * c] + (0.5f - p0.y) * colourGrad[2 * c + 1]);
    }
}

void CPB_ScannerTextureRGB::SetTexturePlanes(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                                             const int32_t* uvIndices)
{
    // Without separate uv indices, each point's own index selects its uv.
    const int32_t* t = uvIndices ? uvIndices : indices;
    const CPB_Point3d &p0 = points[indices[0]], &p1 = points[indices[1]], &p2 = points[indices[2]];
    const CPB_Point2d &t0 = uv[t[0]], &t1 = uv[t[1]], &t2 = uv[t[2]];
    const CPB_PlaneSetup plane(p0, p1, p2);
    // Has to precede the origins below, which use the depth gradients.
    SetDepthPlane(p0, p1, p2);
    planeX0 = planeY0 = 0;
    depthAtOrigin = CPB_To9_23(p0.z + (0.5f - p0.x) * depthGradX + (0.5f - p0.y) * depthGradY);
    // The same value as depthAtOrigin but kept as a float, because the perspective walk divides by
    // it.
    zAt0 = p0.z + (0.5f - p0.x) * depthGradX + (0.5f - p0.y) * depthGradY;
    // Affine planes in texels.
    uGradX = plane.GradX(t0.u, t1.u, t2.u) * textureWidthF;
    uGradY = plane.GradY(t0.u, t1.u, t2.u) * textureWidthF;
    vGradX = plane.GradX(t0.v, t1.v, t2.v) * textureHeightF;
    vGradY = plane.GradY(t0.v, t1.v, t2.v) * textureHeightF;
    uStepX = CPB_To9_23(uGradX);
    uStepY = CPB_To9_23(uGradY);
    vStepX = CPB_To9_23(vGradX);
    vStepY = CPB_To9_23(vGradY);
    u0 = CPB_To9_23(t0.u * textureWidthF + (0.5f - p0.x) * uGradX + (0.5f - p0.y) * uGradY);
    v0 = CPB_To9_23(t0.v * textureHeightF + (0.5f - p0.x) * vGradX + (0.5f - p0.y) * vGradY);
    // Perspective planes of u z and v z.
    const float uz0 = t0.u * p0.z * textureWidthF, uz1 = t1.u * p1.z * textureWidthF, uz2 = t2.u * p2.z * textureWidthF;
    const float vz0 = t0.v * p0.z * textureHeightF, vz1 = t1.v * p1.z * textureHeightF,
                vz2 = t2.v * p2.z * textureHeightF;
    uzGradX = plane.GradX(uz0, uz1, uz2);
    uzGradY = plane.GradY(uz0, uz1, uz2);
    vzGradX = plane.GradX(vz0, vz1, vz2);
    vzGradY = plane.GradY(vz0, vz1, vz2);
    uzAt0 = uz0 + (0.5f - p0.x) * uzGradX + (0.5f - p0.y) * uzGradY;
    vzAt0 = vz0 + (0.5f - p0.x) * vzGradX + (0.5f - p0.y) * vzGradY;
}

// Draws one triangle, with null colours leaving the colour planes as they were; that suits only
// spans that ignore colour. Without a texture or uv, or with fewer than two edges, nothing is
// drawn.
void CPB_ScannerTextureRGB::FillTriangle_(const CPB_Point3d* points, const float* colours, const CPB_Point2d* uv,
                                          const int32_t* indices, const int32_t* uvIndices)
{
    if (!texture || !uv)
        return;
    const int32_t n = BuildEdges(points, indices, 3, false);
    if (n < 2)
        return;
    float minX = points[indices[0]].x, maxX = minX;
    for (int i = 1; i < 3; ++i) {
        minX = std::min(minX, points[indices[i]].x);
        maxX = std::max(maxX, points[indices[i]].x);
    }
    // Small triangles are drawn affinely.
    const uint8_t perspective = flag;
    // Both the width and the height must be under 16, so a tall thin triangle keeps its
    // perspective.
    if (maxX - minX < 16.0f && maxEndRow - minFirstRow < 16)
        flag = 0;
    if (colours)
        SetTexturePlanesRGB(points, colours, uv, indices, uvIndices);
    else
        SetTexturePlanes(points, uv, indices, uvIndices);
    WalkEdges(minFirstRow, maxEndRow, minFirstEdge, maxEndEdge, n);
    // Put back only after the walk, since the spans read flag during it. The early returns above
    // come before the change and need no restoring.
    flag = perspective;
}

void CPB_ScannerTextureRGB::FillColouredTexturedTriangle(const CPB_Point3d* points, const float* colours,
                                                         const CPB_Point2d* uv, const int32_t* indices,
                                                         const int32_t* uvIndices, int32_t)
{
    FillTriangle_(points, colours, uv, indices, uvIndices);
}

void CPB_ScannerTextureRGB::FillColouredTexturedFan(const CPB_Point3d* points, const float* colours,
                                                    const CPB_Point2d* uv, const int32_t* indices,
                                                    const int32_t* uvIndices, int32_t count)
{
    // Every triangle shares corner 0: a count of 5 gives (0, 1, 2), (0, 2, 3) and (0, 3, 4), and a
    // count below 3 gives none. Each has its own planes and its own choice between affine and
    // perspective.
    for (int32_t k = 2; k < count; ++k) {
        const int32_t corners[3] = {indices[0], indices[k - 1], indices[k]};
        const int32_t uvCorners[3] = {uvIndices ? uvIndices[0] : 0, uvIndices ? uvIndices[k - 1] : 0,
                                      uvIndices ? uvIndices[k] : 0};
        // Null is passed on when there are no uv indices, so that SetTexturePlanes falls back to
        // the corners; the zeros filled in above are then unused.
        FillTriangle_(points, colours, uv, corners, uvIndices ? uvCorners : nullptr);
    }
}

void CPB_ScannerTexture::FillTexturedTriangle(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                                              const int32_t* uvIndices, int32_t)
{
    FillTriangle_(points, nullptr, uv, indices, uvIndices);
}

void CPB_ScannerTexture::FillTexturedFan(const CPB_Point3d* points, const CPB_Point2d* uv, const int32_t* indices,
                                         const int32_t* uvIndices, int32_t count)
{
    // Null colours make FillTriangle_ set only the depth and texture planes.
    FillColouredTexturedFan(points, nullptr, uv, indices, uvIndices, count);
}

// ---- Environment -----------------------------------------------------------------------------

CPB_ScannerEnv::CPB_ScannerEnv()
{
    flag = 1;
}

void CPB_ScannerEnv::SetEnvironmentTint(const float* colour)
{
    // Null keeps the previous tint.
    if (!colour)
        return;
    for (int c = 0; c < 3; ++c) {
        const float v = colour[c];
        // Testing for 1 and above first keeps large values out of the integer conversion.
        const int32_t c8 = v >= 1.0f ? 255 : v < 0 ? 0 : std::clamp(int32_t(v * 65536) >> 8, 0, 255);
        // Stored as offsets of whole table rows, 256 shades long here and 64 in the 16-bit table.
        // A tint of 0.5 gives c8 = 128 and row 16, hence offsets 4096 and 1024.
        tintRow8[c] = (c8 >> 3) * 256;
        tintRow5[c] = (c8 >> 3) * 64;
    }
}

// Draws the environment picture affinely whatever flag says, and accepts only 32-bit textures.
int32_t CPB_ScannerEnv::FillSpans(int32_t ea, int32_t eb, int32_t yFrom, int32_t yTo)
{
    const int32_t bits = target.bitsPerPixel;
    if (!texture || texture->bitsPerPixel != 32 || (bits != 16 && bits != 32))
        return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [](int32_t, int32_t, int32_t) {});
    const CPB_ModulationTables& mod = CPB_GetModulationTables();
    // Flat pointers, because the tint rows are ready-made offsets to be added to the start of a
    // colour plane.
    const uint32_t* mod8 = &mod.mod8[0][0][0];
    const uint16_t* mod5 = &mod.mod5[0][0][0];
    return CPB_WalkBand(*this, ea, eb, yFrom, yTo, [&](int32_t y, int32_t xl, int32_t xr) {
        uint8_t* row = target.firstRow + ptrdiff_t(y) * target.rowStep;
        int32_t* depths = depthBuffer ? depthBuffer + ptrdiff_t(y) * target.width : nullptr;
        uint32_t z = uint32_t(depthAtOrigin) + uint32_t(xl) * uint32_t(depthStepX) + uint32_t(y) * uint32_t(depthStepY) +
                     uint32_t(depthOffset);
        uint32_t u = uint32_t(u0) + uint32_t(xl) * uint32_t(uStepX) + uint32_t(y) * uint32_t(uStepY);
        uint32_t v = uint32_t(v0) + uint32_t(xl) * uint32_t(vStepX) + uint32_t(y) * uint32_t(vStepY);
        for (int32_t x = xl; x < xr; ++x, z += uint32_t(depthStepX), u += uint32_t(uStepX), v += uint32_t(vStepX)) {
            if (depths) {
                // As in TexSpanRow_, nearer is larger, ties stay hidden, and the loop header moves
                // z, u and v past hidden pixels.
                if (depths[x] >= int32_t(z))
                    continue;
                depths[x] = int32_t(z);
            }
            // The wrap is fixed at 256 and does not use the texture masks, so the picture needs at
            // least 256 columns and 256 rows.
            const int32_t column = ((int32_t(u) + kTexHalf) >> 21) & 255, texRow = ((int32_t(v) + kTexHalf) >> 21) & 255;
            uint32_t texel;
            memcpy(&texel, texture->firstRow + ptrdiff_t(texRow) * texture->rowStep + 4 * column, 4);
            const uint32_t channels[3] = {(texel >> 16) & 0xFF, (texel >> 8) & 0xFF, texel & 0xFF};
            if (bits == 32) {
                // The tint takes the texel channel's place in the table, the picture the shade's.
                const uint32_t pixel = mod8[2 * 32 * 256 + uint32_t(tintRow8[0]) + channels[0]] |
                                       mod8[1 * 32 * 256 + uint32_t(tintRow8[1]) + channels[1]] |
                                       mod8[0 * 32 * 256 + uint32_t(tintRow8[2]) + channels[2]];
                reinterpret_cast<uint32_t*>(row)[x] = pixel;
            } else {
                // Scales the dither from 9.23 to 8-bit channel units, where one 5-bit step of 2^18
                // becomes 8.
                const int32_t d = kCPB_DitherTable[y & 3][x & 3] >> 15;
                uint32_t pixel = 0;
                for (int c = 0; c < 3; ++c)
                    pixel |= mod5[c * 32 * 64 + tintRow5[c] + std::min(63, int32_t(channels[c] + uint32_t(d)) >> 2)];
                reinterpret_cast<uint16_t*>(row)[x] = uint16_t(pixel);
            }
        }
    });
}
