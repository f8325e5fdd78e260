// Geometry of CImage: cropping, the transpose, quarter and half turns, mirrors and scrolling,
// and the scaling kernels behind resampling.
#include "fulcrum/imaging/Image.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/SpoolSys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The first pixel of a navigator's row y.
inline CImVector* RowOf(CImNavigator& nav, int64_t y)
{
    // The kernels count in 64 bits; a row that lies inside the navigator's rectangle came from a
    // 32-bit size, so narrowing it here loses nothing.
    return nav.AtAbs(0, int32_t(y));
}

} // namespace

// ---- Crop ----------------------------------------------------------------------------------------

bool CImage::Crop()
{
    // Cropping compacts the kept rows to the start of the existing block, shifts the logical
    // origin if anything was cut at the left or top, and then shrinks the image with Resize. The
    // pixel moves come first because they still depend on the old row pitch.
    const CiRect active = ActiveArea();
    if (active.Empty())
        return Resize(0, 0, 0, false, false);
    if (active == TotalArea())
        return true;
    const uint32_t width = uint32_t(active.Width()), height = uint32_t(active.Height());
    const CiRect all = TotalArea();
    // Full-width crops keep the old row pitch, so whole rows can stay or move as one block. If the
    // crop also starts at row 0, the kept rows are already in place and only the height changes.
    const bool fullWidth = active.left == 0 && active.right == all.right;
    if (fullWidth && active.top == 0) {
        ResetActiveArea();
        return Resize(UnitsPerRow(), height, BytesPerRow(), true, false);
    }
    {
        // The navigator lives in a scope of its own, so it and the block pointer taken from it are
        // gone before Resize is called.
        CImNavigator nav(this, &all, true);
        if (!nav.IsValid())
            return false;
        char* block = nav.B_();
        if (fullWidth) {
            // Source and target overlap whenever fewer rows are cut off the top than are kept,
            // hence memmove. With top 2 and height 5, rows 2 to 6 move onto rows 0 to 4.
            std::memmove(block, block + size_t(active.top) * BytesPerRow(), size_t(height) * BytesPerRow());
        } else {
            // Each row lands at or before its own start: moving them in order never overwrites
            // a row still to come.
            const size_t packed = size_t(width) * sizeof(CImVector);
            // The target pitch is the new width, not the old one. In an unpadded image 10 pixels
            // wide, cropped to left 2 and width 6, row y goes to pixel 6y from pixel 10(top + y) +
            // 2.
            for (uint32_t y = 0; y < height; ++y)
                std::memmove(block + y * packed, nav.AtAbs(active.left, active.top + int32_t(y)), packed);
        }
    }
    // The origin advances by the columns and rows cut off, so origin plus grid position stays the
    // same for every kept pixel: one at column 5 with left 2 is now at column 3, with an origin 2
    // larger.
    const C2iVector origin = LogicalOrigin();
    if (fullWidth) {
        SetLogicalOrigin(C2iVector(origin.x, origin.y + active.top));
        ResetActiveArea();
        return Resize(UnitsPerRow(), height, BytesPerRow(), true, false);
    }
    SetLogicalOrigin(C2iVector(origin.x + active.left, origin.y + active.top));
    // The pitch passed here must equal the packed row size used in the move above, or the rows
    // would be read back skewed.
    return Resize(width, height, width * uint32_t(sizeof(CImVector)), true, false);
}

// ---- Transpose and turns -----------------------------------------------------------------------------

bool CImage::FlipDiagonal()
{
    // The transpose does not work in place: the pixels are copied to a scratch image, then written
    // back into this image's own block in the new order, and only then are width and height
    // exchanged.
    const uint32_t width = UnitsPerRow(), height = TotalRows();
    if (width == 0 || height == 0)
        return Resize(height, width, 0, false, false);
    CSpoolSys* env = HostScratchSpool();
    if (!env)
        return false;
    CImCreation creation(env, width, height);
    CImParms parms;
    auto temp = std::make_unique<CImage>(creation, parms);
    if (!temp->IsValid())
        return false;

    // The active area is reset so that the whole image takes part, and the old one is put back
    // only on failure. After a successful transpose the caller's former area is not carried over.
    const CiRect remembered = ActiveArea();
    ResetActiveArea();
    temp->SetLogicalOrigin(LogicalOrigin());
    bool ok = temp->CopyIVs(this);
    if (ok) {
        const CiRect all = TotalArea();
        CImNavigator from(temp.get(), nullptr, false);
        CImNavigator to(this, &all, true);
        ok = from.IsValid() && to.IsValid();
        if (ok) {
            // The block holds at least width x height packed pixels: the transposed image is
            // written packed from its start.
            CImVector* out = reinterpret_cast<CImVector*>(to.B_());
            // Source row y becomes target column y, and target rows are height pixels long. In a 3
            // x 2 image, pixel (2, 1) goes to index 2 * 2 + 1 = 5, the last pixel of the 2 x 3
            // result. Overwriting the block is possible because the rows are read from the copy.
            for (uint32_t y = 0; y < height; ++y) {
                const CImVector* row = RowOf(from, y);
                for (uint32_t x = 0; x < width; ++x)
                    out[size_t(x) * height + y] = row[x];
            }
        }
    }
    if (ok)
        ok = Resize(height, width, 0, true, false);
    if (!ok)
        SetActiveArea(remembered);
    return ok;
}

// A transpose takes (x, y) to (y, x), and the left-right mirror then takes it to (H - 1 - y, x), H
// being the old height. The top left corner ends at the top right, a clockwise quarter turn.
bool CImage::RotateCW()
{
    if (!FlipDiagonal())
        return false;
    FlipH(false);
    return true;
}

// Here the transpose is followed by a top-bottom mirror, so (x, y) ends at (y, W - 1 - x), W being
// the old width, and the top left corner goes to the bottom left.
bool CImage::RotateCCW()
{
    if (!FlipDiagonal())
        return false;
    FlipV(false);
    return true;
}

// ---- Mirrors ---------------------------------------------------------------------------------------

namespace {

// The values are bits: both together select the half turn, and Mirror tests them one by one when
// it moves the active area.
enum EMirror : uint32_t { kMirrorH = 1, kMirrorV = 2 };

// Mirrors the pixels of the area (grid coordinates) left to right, top to bottom, or both.
bool MirrorArea(CImage* image, const CiRect& area, uint32_t how)
{
    if (area.Empty())
        return true;
    CImNavigator nav(image, &area, true);
    if (!nav.IsValid())
        return false;
    const int32_t width = nav.TotalX(), height = nav.TotalY();
    if (how == kMirrorH) {
        for (int32_t y = 0; y < height; ++y)
            std::reverse(nav.AtAbs(0, y), nav.AtAbs(0, y) + width);
        return true;
    }
    // Rows are handled in pairs from the outside in, so the loop must stop at the middle or it
    // would undo its own swaps. With height 5 it visits y = 0, 1 and 2; the middle row is included
    // because a half turn has to reverse it.
    for (int32_t y = 0; 2 * y < height; ++y) {
        CImVector* upper = nav.AtAbs(0, y);
        CImVector* lower = nav.AtAbs(0, height - 1 - y);
        if (how == kMirrorV) {
            std::swap_ranges(upper, upper + width, lower);
            continue;
        }
        // The half turn: (x, y) with (W - 1 - x, H - 1 - y); a middle row turns on itself.
        if (upper == lower) {
            std::reverse(upper, upper + width);
            continue;
        }
        for (int32_t x = 0; x < width; ++x)
            std::swap(upper[x], lower[width - 1 - x]);
    }
    return true;
}

// With activeOnly the pixels change places inside the active area and the area itself stays.
// Otherwise the whole image is mirrored and the area moves with it, so that it still encloses the
// same pixels.
bool Mirror(CImage* image, bool activeOnly, uint32_t how)
{
    if (activeOnly)
        return MirrorArea(image, image->ActiveArea(), how);
    const CiRect remembered = image->ActiveArea();
    const int32_t width = int32_t(image->UnitsPerRow()), height = int32_t(image->TotalRows());
    if (!MirrorArea(image, image->TotalArea(), how)) {
        image->SetActiveArea(remembered);
        return false;
    }
    CiRect mirrored = remembered;
    // The right edge is exclusive, so the two edges trade roles without a correction of one. With
    // width 10, the area from 2 to 5 holds columns 2, 3 and 4, which land on 7, 6 and 5: the new
    // edges are 10 - 5 = 5 and 10 - 2 = 8.
    if (how & kMirrorH) {
        mirrored.left = width - remembered.right;
        mirrored.right = width - remembered.left;
    }
    if (how & kMirrorV) {
        mirrored.top = height - remembered.bottom;
        mirrored.bottom = height - remembered.top;
    }
    image->SetActiveArea(mirrored);
    return true;
}

} // namespace

bool CImage::FlipH(bool activeOnly)
{
    return Mirror(this, activeOnly, kMirrorH);
}

bool CImage::FlipV(bool activeOnly)
{
    return Mirror(this, activeOnly, kMirrorV);
}

bool CImage::Rotate180(bool activeOnly)
{
    return Mirror(this, activeOnly, kMirrorH | kMirrorV);
}

// ---- Scrolling -------------------------------------------------------------------------------------

bool CImage::ScrollIVs(const C2iVector& offset, const CImVector* fill)
{
    // Pixels move by the offset within the active area, and what leaves it is lost. The strips
    // left behind take the fill colour, or keep their old pixels if fill is null.
    if (offset.x == 0 && offset.y == 0)
        return true;
    const CiRect area = ActiveArea();
    if (area.Empty())
        return true;
    // Working in 64 bits lets any 32-bit offset be negated, including the smallest one.
    const int64_t w = area.Width(), h = area.Height(), dx = offset.x, dy = offset.y;
    // A shift by the full width or height leaves no pixel inside the area, so nothing is moved.
    // Past this test, the width and row range computed below cannot be empty.
    if (std::llabs(dx) >= w || std::llabs(dy) >= h)
        return fill ? SetIVs(fill) : true;

    CImNavigator nav(this, &area, true);
    if (!nav.IsValid())
        return false;
    const int64_t width = w - std::llabs(dx);
    // One of the two starting columns is always 0. With w = 10 and dx = -3, seven pixels go from
    // column 3 to column 0; with dx = 3, from column 0 to column 3.
    const int64_t toX = std::max<int64_t>(dx, 0), fromX = std::max<int64_t>(-dx, 0);
    const size_t bytes = size_t(width) * sizeof(CImVector);
    // Bottom to top when moving down, so that no source row is overwritten before it is read.
    const int64_t first = dy > 0 ? h - 1 : 0, last = dy > 0 ? dy - 1 : h + dy, step = dy > 0 ? -1 : 1;
    // With h = 10 and dy = 3, y runs from 9 down to 3 and reads rows 6 to 0; with dy = -3 it runs
    // from 0 to 6 and reads rows 3 to 9. When dy is 0 a row moves onto itself, and memmove copes
    // with that overlap.
    for (int64_t y = first; y != last; y += step)
        std::memmove(RowOf(nav, y) + toX, RowOf(nav, y - dy) + fromX, bytes);
    if (!fill)
        return true;

    const CImVector colour = *fill;
    // These bound the rows that received moved pixels: 3 to 9 for h = 10 and dy = 3. Rows outside
    // are filled whole; rows inside need only the strip of |dx| columns on the side the pixels
    // moved away from.
    const int64_t coveredTop = std::max<int64_t>(dy, 0), coveredBottom = std::min<int64_t>(h, h + dy);
    for (int64_t y = 0; y < h; ++y) {
        CImVector* row = RowOf(nav, y);
        if (y < coveredTop || y >= coveredBottom)
            std::fill(row, row + w, colour);
        else if (dx > 0)
            std::fill(row, row + dx, colour);
        else if (dx < 0)
            std::fill(row + w + dx, row + w, colour);
    }
    return true;
}

// ---- Scaling kernels -------------------------------------------------------------------------------
// Every kernel reads the whole source rectangle and writes the whole destination rectangle of
// its navigators; empty rectangles have nothing to scale.

namespace {

// The sizes are held in 64 bits because the kernels multiply them by 65536 or by one another
// before dividing.
struct SSizes {
    int64_t sw, sh, dw, dh;
    explicit SSizes(const CImNavigator& src, const CImNavigator& dst)
        : sw(src.TotalX()), sh(src.TotalY()), dw(dst.TotalX()), dh(dst.TotalY())
    {
    }
    bool Empty() const { return sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0; }
};

// Each source pixel fills an n x n block.
bool ReplicateBlocks(CImNavigator& src, CImNavigator& dst, int64_t n)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    // Both limits are needed: the first stops reads past the source, the second stops a block from
    // crossing the destination's edge.
    const int64_t width = std::min(s.sw, s.dw / n), height = std::min(s.sh, s.dh / n);
    for (int64_t y = 0; y < height; ++y) {
        const CImVector* from = RowOf(src, y);
        for (int64_t k = 0; k < n; ++k) {
            CImVector* to = RowOf(dst, y * n + k);
            for (int64_t x = 0; x < width; ++x)
                std::fill(to + x * n, to + x * n + n, from[x]);
        }
    }
    return true;
}

// d(x, y) = s(n x, n y).
bool Subsample(CImNavigator& src, CImNavigator& dst, int64_t n)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    // Rounding up counts the positions 0, n, 2n, ... below the source size. With sw = 5 and n = 2
    // there are three, columns 0, 2 and 4.
    const int64_t width = std::min(s.dw, (s.sw + n - 1) / n), height = std::min(s.dh, (s.sh + n - 1) / n);
    for (int64_t y = 0; y < height; ++y) {
        const CImVector* from = RowOf(src, y * n);
        CImVector* to = RowOf(dst, y);
        for (int64_t x = 0; x < width; ++x)
            to[x] = from[x * n];
    }
    return true;
}

// 5-6-5 word of a pixel, and back with each field's top bits repeated (alpha 0).
inline uint32_t Pack565(uint32_t p)
{
    return (CImVector::R_(p) >> 3) << 11 | (CImVector::G_(p) >> 2) << 5 | CImVector::B_(p) >> 3;
}

// Repeating the top bits stretches each field over the full range, so 31 becomes 248 | 7 = 255 and
// 0 stays 0. A red of 200 packs to 25 and comes back as 200 | 6 = 206.
inline uint32_t Widen565(uint32_t q)
{
    const uint32_t r = (q >> 11) & 0x1Fu, g = (q >> 5) & 0x3Fu, b = q & 0x1Fu;
    return imchan::Pack(0, r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2);
}

// The box kernel's blocks: f x e source pixels whose corners step in 16.16 fixed point so that
// the last block ends at the source's edge. The reduce function turns each block into a pixel.
template <class Reduce>
void BoxBlocks(CImNavigator& src, CImNavigator& dst, int64_t f, int64_t e, Reduce reduce)
{
    // Callers must ensure a destination of at least 2 x 2, since the steps divide by dw - 1 and dh
    // - 1, and blocks no larger than the source. With sw = 12, dw = 5 and f = 2 the step is 2.5
    // and the left corners are 0, 2, 5, 7 and 10. The division rounds down, so no block can run
    // past the edge.
    const SSizes s(src, dst);
    const int64_t stepX = (s.sw - f) * 65536 / (s.dw - 1), stepY = (s.sh - e) * 65536 / (s.dh - 1);
    for (int64_t y = 0; y < s.dh; ++y) {
        const int64_t top = (y * stepY) >> 16;
        CImVector* to = RowOf(dst, y);
        for (int64_t x = 0; x < s.dw; ++x)
            to[x] = CImVector(reduce(src, (x * stepX) >> 16, top));
    }
}

// Bilinear reading at 16.16 steps that keep the right and lower neighbours inside the source; a
// source one pixel wide or high is read along its one column or row.
template <class Blend>
void Interpolate(CImNavigator& src, CImNavigator& dst, Blend blend)
{
    // The destination must be at least 2 x 2 here too. The numerator is (sw - 1) * 65536 - 1,
    // which keeps the last position just short of the last source column. With sw = 2 and dw = 3
    // the step is 32767: x = 2 reads at 65534, column 0 with weight 255, and its right neighbour
    // is column 1.
    const SSizes s(src, dst);
    const int64_t stepX = s.sw > 1 ? (s.sw * 65536 - 65537) / (s.dw - 1) : 0;
    const int64_t stepY = s.sh > 1 ? (s.sh * 65536 - 65537) / (s.dh - 1) : 0;
    for (int64_t y = 0; y < s.dh; ++y) {
        const int64_t fy = y * stepY, iy = fy >> 16;
        const uint32_t wy = uint32_t(fy >> 8) & 255u;
        const CImVector* upper = RowOf(src, iy);
        // The minimum matters only for a source one row high, where both rows are the same; the
        // step already keeps iy + 1 inside any taller source.
        const CImVector* lower = RowOf(src, std::min(iy + 1, s.sh - 1));
        CImVector* to = RowOf(dst, y);
        for (int64_t x = 0; x < s.dw; ++x) {
            const int64_t fx = x * stepX, ix = fx >> 16, ix1 = std::min(ix + 1, s.sw - 1);
            const uint32_t wx = uint32_t(fx >> 8) & 255u;
            // These are copies because blend writes its result into its first argument. The upper
            // and lower rows are each blended across by wx, and then the two results by wy.
            CImVector top = upper[ix], bottom = lower[ix];
            blend(top, wx, upper[ix1]);
            blend(bottom, wx, lower[ix1]);
            blend(top, wy, bottom);
            to[x] = top;
        }
    }
}

} // namespace

bool CImage::ResampleCopy(CImNavigator& src, CImNavigator& dst)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    // Nothing is scaled: only the top left part common to both rectangles is copied.
    const size_t bytes = size_t(std::min(s.sw, s.dw)) * sizeof(CImVector);
    for (int64_t y = 0; y < std::min(s.sh, s.dh); ++y)
        std::memmove(RowOf(dst, y), RowOf(src, y), bytes);
    return true;
}

bool CImage::NearestScDown_2x(CImNavigator& src, CImNavigator& dst)
{
    return Subsample(src, dst, 2);
}

bool CImage::NearestScDown_4x(CImNavigator& src, CImNavigator& dst)
{
    return Subsample(src, dst, 4);
}

bool CImage::NearestScUp_2x(CImNavigator& src, CImNavigator& dst)
{
    return ReplicateBlocks(src, dst, 2);
}

bool CImage::NearestScUp_4x(CImNavigator& src, CImNavigator& dst)
{
    return ReplicateBlocks(src, dst, 4);
}

bool CImage::NearestScDown(CImNavigator& src, CImNavigator& dst)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    if (s.sw == 2 * s.dw && s.sh == 2 * s.dh)
        return NearestScDown_2x(src, dst);
    if (s.sw == 4 * s.dw && s.sh == 4 * s.dh)
        return NearestScDown_4x(src, dst);
    // Columns floor(x sw / dw), stepped with an error term.
    const int64_t whole = s.sw / s.dw, remainder = s.sw % s.dw;
    for (int64_t y = 0; y < s.dh; ++y) {
        const CImVector* from = RowOf(src, y * s.sh / s.dh);
        CImVector* to = RowOf(dst, y);
        // The error term stands in for a division per pixel. With sw = 8 and dw = 3, whole and
        // remainder are both 2, and the columns read are 0, 2 and 5. One subtraction per step is
        // enough because the remainder is below dw.
        int64_t sx = 0, error = 0;
        for (int64_t x = 0; x < s.dw; ++x) {
            to[x] = from[sx];
            sx += whole;
            error += remainder;
            if (error >= s.dw) {
                error -= s.dw;
                ++sx;
            }
        }
    }
    return true;
}

bool CImage::NearestScUp(CImNavigator& src, CImNavigator& dst)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    if (s.dw == 2 * s.sw && s.dh == 2 * s.sh)
        return NearestScUp_2x(src, dst);
    if (s.dw == 4 * s.sw && s.dh == 4 * s.sh)
        return NearestScUp_4x(src, dst);
    // Rows are spread so that the first and last of the destination read the first and last of the
    // source: sh = 3 and dh = 5 give 0, 0, 1, 1, 2. A single destination row would make the
    // divisor 0, so it becomes 1 and row 0 is read.
    const int64_t rowSpan = s.dh > 1 ? s.dh - 1 : 1;
    for (int64_t y = 0; y < s.dh; ++y) {
        const CImVector* from = RowOf(src, y * (s.sh - 1) / rowSpan);
        CImVector* to = RowOf(dst, y);
        // The spans adjoin and together cover 0 to dw. With sw = 2 and dw = 5 they are columns 0
        // to 1 and 2 to 4. If the destination is narrower than the source, some spans are empty;
        // with dw = 1 only the last source column is written.
        for (int64_t k = 0; k < s.sw; ++k)
            std::fill(to + k * s.dw / s.sw, to + (k + 1) * s.dw / s.sw, from[k]);
    }
    return true;
}

bool CImage::BilinearScDown(CImNavigator& src, CImNavigator& dst)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    // These whole-number ratios are the block size. Below 2 in either direction, as in 30 to 20
    // pixels, a block would be a single pixel wide or high, so the interpolating kernel takes
    // over.
    const int64_t e = s.sh / s.dh, f = s.sw / s.dw;
    if (std::min(e, f) < 2)
        return BilinearScUp(src, dst);
    // BoxBlocks divides by dw - 1 and dh - 1, so a single column or row must not reach it.
    if (s.dw == 1 || s.dh == 1)
        return NearestScUp(src, dst);
    // Each channel's sum scaled by 0x01010101 / (f e) in 2^24 units.
    const uint64_t k = 16843009u / uint64_t(f * e);
    BoxBlocks(src, dst, f, e, [f, e, k](CImNavigator& from, int64_t left, int64_t top) {
        // The four channels are averaged independently; colour is not weighted by alpha.
        uint64_t a = 0, r = 0, g = 0, b = 0;
        for (int64_t y = top; y < top + e; ++y) {
            const CImVector* row = RowOf(from, y);
            for (int64_t x = left; x < left + f; ++x) {
                const uint32_t p = row[x];
                a += p >> 24, r += CImVector::R_(p), g += CImVector::G_(p), b += CImVector::B_(p);
            }
        }
        // For a 2 x 2 block k is 4210752. Four samples of 255 sum to 1020, and the scaled value is
        // just under 256, so the shift gives 255. The result cannot reach 256, as k * f * e is at
        // most 0x01010101.
        auto scaled = [k](uint64_t sum) { return uint32_t((k * sum) >> 24) & 0xFFu; };
        return imchan::Pack(scaled(a), scaled(r), scaled(g), scaled(b));
    });
    return true;
}

bool CImage::BilinearScUp(CImNavigator& src, CImNavigator& dst)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    // Interpolate needs at least two destination columns and rows; this test keeps smaller sizes
    // away from its divisions.
    if (s.dw < 3 || s.dh < 3)
        return NearestScUp(src, dst);
    Interpolate(src, dst, [](CImVector& p, uint32_t w, const CImVector& v) { p.BlendARGB(w, v); });
    return true;
}

bool CImage::BicubicScDown(CImNavigator&, CImNavigator&)
{
    return false;
}

bool CImage::BicubicScUp(CImNavigator&, CImNavigator&)
{
    return false;
}

// ---- 16-bit-colour forms ---------------------------------------------------------------------------

bool CImage::ResampleCopy_16(CImNavigator& src, CImNavigator& dst)
{
    // The copying and nearest forms for 16-bit colour forward to the plain kernels: they move
    // whole pixels and do no arithmetic on channels. The bilinear forms below have arithmetic of
    // their own.
    return ResampleCopy(src, dst);
}

bool CImage::NearestScDown_16(CImNavigator& src, CImNavigator& dst)
{
    return NearestScDown(src, dst);
}

bool CImage::NearestScUp_16(CImNavigator& src, CImNavigator& dst)
{
    return NearestScUp(src, dst);
}

bool CImage::NearestScDown_2x_16(CImNavigator& src, CImNavigator& dst)
{
    return NearestScDown_2x(src, dst);
}

bool CImage::NearestScDown_4x_16(CImNavigator& src, CImNavigator& dst)
{
    return NearestScDown_4x(src, dst);
}

bool CImage::NearestScUp_2x_16(CImNavigator& src, CImNavigator& dst)
{
    return NearestScUp_2x(src, dst);
}

bool CImage::NearestScUp_4x_16(CImNavigator& src, CImNavigator& dst)
{
    return NearestScUp_4x(src, dst);
}

bool CImage::BilinearScDown_16(CImNavigator& src, CImNavigator& dst)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    const int64_t e = s.sh / s.dh, f = s.sw / s.dw;
    // Small ratios go to the 16-bit interpolation rather than the plain one, so that blending
    // still goes through Blend16bit.
    if (std::min(e, f) < 2)
        return BilinearScUp_16(src, dst);
    if (s.dw == 1 || s.dh == 1)
        return NearestScUp(src, dst);
    // The 5-6-5 words are averaged as whole integers: the mean is taken exactly, since a
    // 0x10101 / (f e) scale in 2^16 units overshoots every word above 255.
    const uint64_t count = uint64_t(f * e);
    BoxBlocks(src, dst, f, e, [f, e, count](CImNavigator& from, int64_t left, int64_t top) {
        uint64_t sum = 0;
        for (int64_t y = top; y < top + e; ++y) {
            const CImVector* row = RowOf(from, y);
            for (int64_t x = left; x < left + f; ++x)
                sum += Pack565(row[x]);
        }
        // A mean cannot exceed the largest word, so it fits in 16 bits again. Widen565 sets alpha
        // to 0, whereas BilinearScDown averages the source's alpha.
        return Widen565(uint32_t(sum / count));
    });
    return true;
}

bool CImage::BilinearScUp_16(CImNavigator& src, CImNavigator& dst)
{
    const SSizes s(src, dst);
    if (s.Empty())
        return true;
    if (s.dw < 3 || s.dh < 3)
        return NearestScUp(src, dst);
    // Positions and weights are those of BilinearScUp; only the blend differs.
    Interpolate(src, dst, [](CImVector& p, uint32_t w, const CImVector& v) { p.Blend16bit(w, v.Get()); });
    return true;
}
