// Drop shadows and glows of CImage: MakeShadow builds a blurred shadow in one of three forms,
// and the apply operations draw such a shadow into an image as a darkening or as a glow.
#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/imaging/ShadowData.h"

#include <algorithm>
#include <memory>

namespace {

// ---- The shadow plane ------------------------------------------------------------------------------
// 16-bit alphas over the shadow rectangle, row by row.
class CShadowPlane {
public:
    CShadowPlane(int32_t width, int32_t height)
        : width_(width), height_(height), block_(CMemPool::Objects(), uint32_t(width) * uint32_t(height), false)
    {
    }
    bool IsValid() const { return block_.IsValid(); }
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    uint16_t* Row(int32_t y) const { return block_.Get() + size_t(y) * size_t(width_); }
    uint16_t& At(int32_t x, int32_t y) const { return Row(y)[x]; }

    // Rows, then columns, through the stride-halving three-tap kernel.
    void Blur(uint32_t radius)
    {
        for (int32_t y = 0; y < height_; ++y)
            BlurLine(Row(y), uint32_t(width_), 1, radius);
        for (int32_t x = 0; x < width_; ++x)
            BlurLine(Row(0) + x, uint32_t(height_), size_t(width_), radius);
    }

    uint32_t MaxOfRow(int32_t y, int32_t left, int32_t right) const
    {
        const uint16_t* row = Row(y);
        return right > left ? *std::max_element(row + left, row + right) : 0;
    }
    uint32_t MaxOfColumn(int32_t x, int32_t top, int32_t bottom) const
    {
        uint32_t m = 0;
        for (int32_t y = top; y < bottom; ++y)
            m = std::max<uint32_t>(m, At(x, y));
        return m;
    }

private:
    // Every element of a class becomes (before + 2 x + after + 2) / 4 against the class's values
    // from before it was filtered; the line's ends (from the start of the pass) stand outside.
    static void BlurLine(uint16_t* line, uint32_t n, size_t step, uint32_t radius)
    {
        if (n < 2 || radius == 0)
            return;
        uint32_t c = std::min(radius, n - 1);
        for (;;) {
            const uint32_t first = line[0], last = line[(n - 1) * step];
            const size_t jump = c * step;
            for (uint32_t i = 0; i < c; ++i) {
                uint16_t* p = line + i * step;
                const uint32_t count = (n - i + c - 1) / c;
                uint32_t before = first;
                for (uint32_t k = 0; k < count; ++k, p += jump) {
                    const uint32_t x = *p;
                    const uint32_t after = k + 1 < count ? p[jump] : last;
                    *p = uint16_t((before + 2 * x + after + 2) >> 2);
                    before = x;
                }
            }
            if (c == 1)
                break;
            c = (c + 1) / 2;
        }
    }

    int32_t width_;
    int32_t height_;
    CMemBlockT<uint16_t> block_;
};

// The part of the plane (plane coordinates) whose values reach 255: rows from the top and the
// bottom, then columns from the left and the right, are dropped while they stay at 254 or less.
CiRect TightBounds(const CShadowPlane& plane)
{
    int32_t top = 0, bottom = plane.Height(), left = 0, right = plane.Width();
    while (top < bottom && plane.MaxOfRow(top, 0, right) <= 254)
        ++top;
    while (bottom > top && plane.MaxOfRow(bottom - 1, 0, right) <= 254)
        --bottom;
    if (top == bottom)
        return CiRect();
    while (left < right && plane.MaxOfColumn(left, 0, plane.Height()) <= 254)
        ++left;
    while (right > left && plane.MaxOfColumn(right - 1, 0, plane.Height()) <= 254)
        --right;
    return CiRect(top, left, bottom, right);
}

// The largest value on the outermost rows and columns of the area (plane coordinates).
uint32_t BorderMax(const CShadowPlane& plane, const CiRect& area)
{
    return std::max({plane.MaxOfRow(area.top, area.left, area.right),
                     plane.MaxOfRow(area.bottom - 1, area.left, area.right),
                     plane.MaxOfColumn(area.left, area.top, area.bottom),
                     plane.MaxOfColumn(area.right - 1, area.top, area.bottom)});
}

// Values inside the area lowered by g and stretched to the opacity: ((v - g) f) >> 12 with
// f = 4096 p / (65535 - g), limited to 0..65535. Values below g end at 0.
void Rescale(CShadowPlane& plane, const CiRect& area, uint32_t g, float opacity)
{
    if (g >= 65535)
        return;
    const float density = opacity >= 0.0f ? std::min(opacity, 1.0f) : 0.0f; // NaN gives 0
    const int64_t p = int64_t(density * 65535.0f);
    const int64_t f = p * 4096 / (65535 - int64_t(g));
    for (int32_t y = area.top; y < area.bottom; ++y) {
        uint16_t* row = plane.Row(y);
        for (int32_t x = area.left; x < area.right; ++x)
            row[x] = uint16_t(std::clamp<int64_t>(((int64_t(row[x]) - g) * f) >> 12, 0, 65535));
    }
}

constexpr int64_t kMaxPlaneBytes = 0xFFFFFFF0;

} // namespace

// ---- Making shadows --------------------------------------------------------------------------------

CImage* CImage::MakeShadow(CImCreation& creation, const CImParms& parms, const CShadowData& shadow)
{
    // The shadow rectangle S: the active area moved by the offset and grown by twice the
    // radius; a width that is a multiple of 16 grows by one.
    const CiRect active = LogicalActiveArea();
    const CiRect area = active.Empty() ? CiRect(active.top, active.left, active.top, active.left) : active;
    const int64_t r = shadow.BlurRadius();
    const int64_t sTop = int64_t(area.top) + shadow.Offset().y - 2 * r;
    const int64_t sLeft = int64_t(area.left) + shadow.Offset().x - 2 * r;
    const int64_t sHeight = int64_t(area.Height()) + 4 * r;
    int64_t sWidth = int64_t(area.Width()) + 4 * r;
    if (sWidth % 16 == 0)
        ++sWidth;
    // A plane beyond what the pool can hand out, or beyond the plane of coordinates, cannot be made.
    if (sWidth > INT32_MAX || sHeight > INT32_MAX || sWidth * sHeight * 2 > kMaxPlaneBytes || sTop < INT32_MIN ||
        sLeft < INT32_MIN || sTop + sHeight > INT32_MAX || sLeft + sWidth > INT32_MAX)
        return nullptr;
    const CiRect s(int32_t(sTop), int32_t(sLeft), int32_t(sTop + sHeight), int32_t(sLeft + sWidth));

    CShadowPlane plane(s.Width(), s.Height());
    if (!plane.IsValid())
        return nullptr;
    const int32_t x0 = (s.Width() - area.Width()) / 2, y0 = (s.Height() - area.Height()) / 2;
    if (!active.Empty()) {
        const CiRect mine = ActiveArea();
        CImNavigator src(this, &mine, false);
        if (!src.IsValid())
            return nullptr;
        for (int32_t y = 0; y < src.TotalY(); ++y) {
            const CImVector* row = src.AtAbs(0, y);
            uint16_t* out = plane.Row(y0 + y) + x0;
            for (int32_t x = 0; x < src.TotalX(); ++x)
                out[x] = uint16_t(row[x].A_() * 257);
        }
    }
    const int64_t blur = std::min<int64_t>({r, s.Width() / 2 - 1, s.Height() / 2 - 1});
    if (blur > 0)
        plane.Blur(uint32_t(blur));

    // T: the shadow's tight bounds, cut by the bounds when they do not hold it.
    CiRect t = TightBounds(plane); // plane coordinates
    if (t.NotEmpty()) {
        t.Offset(s.left, s.top);
        uint32_t g = 0;
        const CiRect& bounds = shadow.Bounds();
        if (bounds.NotEmpty() && !(bounds.Encloses(t.TopLeft()) && bounds.Encloses(t.BottomRight()))) {
            t.Intersect(bounds);
            if (t.NotEmpty() && shadow.Normalize())
                g = BorderMax(plane, CiRect(t).Offset(-s.left, -s.top));
        }
        if (t.NotEmpty())
            Rescale(plane, CiRect(t).Offset(-s.left, -s.top), g, shadow.Opacity());
    }
    const bool hasShadow = t.NotEmpty();
    const CiRect result = hasShadow ? CiRect::Union(area, t) : area;

    // The new image over R with the source's pixels in place.
    creation.SetWidth(uint32_t(result.Width()));
    creation.SetHeight(uint32_t(result.Height()));
    CImParms imageParms(parms);
    auto image = std::make_unique<CImage>(creation, imageParms);
    if (!image->IsValid())
        return nullptr;
    image->SetLogicalOrigin(result.TopLeft());
    if (!image->CopyIVs(this))
        return nullptr;

    const CShadowData::EShadowStyle style = shadow.Style();
    if (hasShadow || style != CShadowData::kShadowComposited) {
        // Styles 1 and 2 give every pixel of R the shadow's alpha (0 outside T), so that no
        // alpha of the image itself is taken for shadow; style 0 changes only T.
        const CiRect drawn = style == CShadowData::kShadowComposited ? t : result;
        const CiRect grid = image->LogicalToActive(drawn);
        CImNavigator dst(image.get(), &grid, true);
        if (!dst.IsValid())
            return nullptr;
        for (int32_t y = 0; y < dst.TotalY(); ++y) {
            CImVector* row = dst.AtAbs(0, y);
            const int32_t ly = drawn.top + y;
            for (int32_t x = 0; x < dst.TotalX(); ++x) {
                const int32_t lx = drawn.left + x;
                const uint32_t sv = hasShadow && t.InOpenR(C2iVector(lx, ly)) ? plane.At(lx - s.left, ly - s.top) : 0;
                const uint32_t p = row[x];
                const uint32_t a = p >> 24;
                if (style == CShadowData::kShadowComposited) {
                    if (sv < 256 || a == 255)
                        continue;
                    if (p == 0) {
                        row[x] = CImVector((sv >> 8) << 24);
                        continue;
                    }
                    uint32_t u = a + (((255 - a) * sv) >> 16);
                    u = u ? u : 1;
                    const uint32_t share = (a * 256) / u;
                    row[x] = CImVector(u << 24 | imchan::EachRGB(p, 0, [share](int32_t c, int32_t) {
                                           return int32_t((uint32_t(c) * share) >> 8);
                                       }));
                } else {
                    const uint32_t alpha = a == 255 && !shadow.NoAlphaOpt() ? 0 : sv >> 8;
                    row[x].SetA(uint8_t(alpha));
                }
            }
        }
    }
    if (style != CShadowData::kShadowCompressed)
        return image.release();

    // The compressed form: the alphas of four pixels to a unit, the first in the top byte.
    image->ResetActiveArea();
    CImCreation packed(creation);
    packed.SetWidth((creation.Width() + 3) / 4);
    CImParms packedParms(parms);
    auto compressed = std::make_unique<CImage>(packed, packedParms);
    if (!compressed->IsValid())
        return nullptr;
    compressed->SetLogicalOrigin(image->LogicalOrigin());
    if (!hasShadow)
        return compressed->ZeroIVs() ? compressed.release() : nullptr;
    CImNavigator from(image.get(), nullptr, false);
    CImNavigator to(compressed.get(), nullptr, true);
    if (!from.IsValid() || !to.IsValid())
        return nullptr;
    const uint32_t width = uint32_t(from.TotalX());
    for (int32_t y = 0; y < from.TotalY(); ++y) {
        const CImVector* row = from.AtAbs(0, y);
        CImVector* units = to.AtAbs(0, y);
        for (uint32_t u = 0; u < uint32_t(to.TotalX()); ++u) {
            uint32_t word = 0;
            for (uint32_t k = 0; k < 4; ++k) {
                const uint32_t x = 4 * u + k;
                word |= (x < width ? row[x].A_() : 0u) << (24 - 8 * k);
            }
            units[u] = CImVector(word);
        }
    }
    return compressed.release();
}

// ---- Drawing shadows and glows ----------------------------------------------------------------------

namespace {

// Darkening by a: colour c becomes (c (255 - a) + 255) >> 8, the alpha byte 0.
inline void Darken(CImVector& p, uint32_t a)
{
    p = CImVector(imchan::EachRGB(p, 0, [a](int32_t c, int32_t) { return int32_t((uint32_t(c) * (255 - a) + 255) >> 8); }));
}

// A level of 256 or more is the full shadow.
inline uint32_t Leveled(uint32_t level, uint32_t a)
{
    return level >= 256 ? a : (level * a) >> 8;
}

template <class F>
bool ApplyInAlpha(CImage* target, CImage* shadow, F draw)
{
    CiRect mine, theirs;
    if (!shadow || !CSpoolGrid::SetupAreas(mine, target, theirs, shadow))
        return true;
    CImNavigator dst(target, &mine, true);
    CImNavigator src(shadow, &theirs, false);
    if (!dst.IsValid() || !src.IsValid())
        return false;
    for (int32_t y = 0; y < dst.TotalY(); ++y) {
        CImVector* d = dst.AtAbs(0, y);
        const CImVector* s = src.AtAbs(0, y);
        for (int32_t x = 0; x < dst.TotalX(); ++x)
            draw(d[x], s[x].A_());
    }
    return true;
}

// Each pixel of the target's active area inside the compressed shadow's extent, with its alpha.
// Shadows skip whole zero groups inside the area; glows skip every pixel whose alpha is 0.
template <bool kGlow, class F>
bool ApplyCompressed(CImage* target, CImage* shadow, uint32_t level, F draw)
{
    if (!shadow)
        return true;
    const C2iVector origin = shadow->LogicalOrigin();
    auto end = [](int32_t from, int64_t length) { return int32_t(std::min<int64_t>(from + length, INT32_MAX)); };
    const CiRect extent(origin.y, origin.x, end(origin.y, shadow->TotalRows()),
                        end(origin.x, 4 * int64_t(shadow->UnitsPerRow())));
    const CiRect area = CiRect::Intersection(target->LogicalActiveArea(), extent);
    if (area.Empty())
        return true;
    const CiRect mine = target->LogicalToActive(area);
    const CiRect all = shadow->TotalArea();
    CImNavigator dst(target, &mine, true);
    CImNavigator src(shadow, &all, false);
    if (!dst.IsValid() || !src.IsValid())
        return false;
    const int32_t gx0 = area.left - origin.x, gx1 = area.right - origin.x;
    for (int32_t y = 0; y < dst.TotalY(); ++y) {
        CImVector* d = dst.AtAbs(0, y);
        const CImVector* units = src.AtAbs(0, area.top - origin.y + y);
        for (int32_t gx = gx0; gx < gx1; ++gx) {
            const uint32_t unit = units[gx >> 2];
            if (!kGlow && unit == 0 && (gx & 3) == 0 && gx + 4 <= gx1) {
                gx += 3;
                continue;
            }
            const uint32_t a = Leveled(level, (unit >> (8 * (3 - (gx & 3)))) & 0xFFu);
            if (kGlow && a == 0)
                continue;
            draw(d[gx - gx0], a);
        }
    }
    return true;
}

} // namespace

bool CImage::ApplyInAlphaShadowIVs(CImage* shadow)
{
    return ApplyInAlphaShadowIVs(256, shadow);
}

bool CImage::ApplyInAlphaShadowIVs(uint32_t level, CImage* shadow)
{
    // A shadow pixel counts by its own alpha; levelled down to 0 it still clears the alpha
    // byte, as the compressed form does. Only the glows skip a levelled alpha of 0.
    return ApplyInAlpha(this, shadow, [level](CImVector& p, uint32_t alpha) {
        if (alpha)
            Darken(p, Leveled(level, alpha));
    });
}

bool CImage::ApplyCompressedShadowIVs(CImage* shadow)
{
    return ApplyCompressedShadowIVs(256, shadow);
}

bool CImage::ApplyCompressedShadowIVs(uint32_t level, CImage* shadow)
{
    return ApplyCompressed<false>(this, shadow, level, [](CImVector& p, uint32_t a) { Darken(p, a); });
}

bool CImage::ApplyInAlphaGlowIVs(CImage* shadow, const CImVector& glow)
{
    return ApplyInAlphaGlowIVs(256, shadow, glow);
}

bool CImage::ApplyInAlphaGlowIVs(uint32_t level, CImage* shadow, const CImVector& glow)
{
    const uint32_t colour = glow;
    return ApplyInAlpha(this, shadow, [level, colour](CImVector& p, uint32_t alpha) {
        if (const uint32_t a = Leveled(level, alpha))
            p.Blend255(a, colour);
    });
}

bool CImage::ApplyCompressedGlowIVs(CImage* shadow, const CImVector& glow)
{
    return ApplyCompressedGlowIVs(256, shadow, glow);
}

bool CImage::ApplyCompressedGlowIVs(uint32_t level, CImage* shadow, const CImVector& glow)
{
    const uint32_t colour = glow;
    return ApplyCompressed<true>(this, shadow, level, [colour](CImVector& p, uint32_t a) { p.Blend255(a, colour); });
}
