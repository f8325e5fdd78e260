/*
 * Paints on a square grid of 16-bit elevations. BuildMask turns size, hardness and flow into
 * weights; ApplySegment then picks the target, walks the segment and has Stamp_ blend the covered
 * cells at each stop. A change to those three settings has no effect on strokes until the mask is
 * built again, and without a mask ApplySegment does nothing. The snapshots follow the grid's side
 * by resampling, done before a stroke reads them.
 */
#include "quarn/terrainui/TerrainBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/terrain/GridResample.h"

namespace {

// Replaces the grid copy; false when memory fails (the old copy stays).
bool CopyBrushGrid(std::vector<uint16_t>& into, const uint16_t* grid, int32_t n)
{
    if (!grid || n < 1)
        return false;
    try {
        into.assign(grid, grid + size_t(n) * size_t(n));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The snapshot resampled to side n when its side differs; false when memory fails.
bool ResampleBrushSnapshot(std::vector<uint16_t>& snapshot, int32_t& side, int32_t n)
{
    // A snapshot that was never taken counts as success here; ApplySegment checks for an empty one
    // itself.
    if (snapshot.empty() || side == n)
        return true;
    try {
        std::vector<uint16_t> resized(size_t(n) * size_t(n));
        // The result goes to a separate buffer and side changes last, so a failed allocation
        // leaves the snapshot and its side matching.
        ResampleGrid(resized.data(), snapshot.data(), side, n);
        snapshot.swap(resized);
    } catch (const std::bad_alloc&) {
        return false;
    }
    side = n;
    return true;
}

// A cell index along one axis: wrapped around the grid, or -1 outside it without wrap.
int32_t BrushCellIndex(int32_t v, int32_t n, bool wrap)
{
    if (v >= 0 && v < n)
        return v;
    if (!wrap)
        return -1;
    // The remainder takes the sign of v, hence the correction: -3 on a grid of 512 gives -3, then
    // 509.
    const int32_t m = v % n;
    return m < 0 ? m + n : m;
}

} // namespace

double CTerrainBrush::Strength() const
{
    // The default settings give 0.5 x 0.25 x 0.5 = 0.0625; hardness 10 at full flow would give 2.5
    // and is held at 1.
    return std::clamp(hardness * 0.25 * flow, 0.01, 1.0);
}

int32_t CTerrainBrush::RadiusFor(int32_t n)
{
    size = std::min(size, 1.0f);
    // Side 512 and size 0.5 give radius 128, thus a mask 256 cells wide.
    const int32_t r = int32_t(double(n) * double(float(size * 0.5f)));
    return std::max(r, 1);
}

bool CTerrainBrush::BuildMask(int32_t n, CImage* picture, uint32_t shapeCode)
{
    const int32_t r = RadiusFor(n);
    const int32_t w = 2 * r;
    // The old mask goes first, so after any failure below there is none and strokes are ignored
    // until a build succeeds.
    mask_.clear();
    maskRadius = 0;
    const bool shaped = shapeCode != FourCC("circ");
    std::unique_ptr<CImNavigator> nav;
    if (shaped && picture) {
        nav = std::make_unique<CImNavigator>(picture);
        // The loop below reads w pixels from each of w picture rows, so a picture of another size
        // is refused.
        if (!nav->IsValid() || nav->TotalX() != w || nav->TotalY() != w)
            return false;
    }
    try {
        mask_.assign(size_t(w) * size_t(w), 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    maskRadius = r;
    const double s = Strength();
    const double r2 = double(r) * double(r);
    for (int32_t row = 0; row < w; ++row) {
        const int32_t dy = row - r;
        // Picture rows are taken in reverse: mask row 0 reads the picture's last row.
        const CImVector* pixels = nav ? nav->AtAbs(0, uint32_t(w - 1 - row)) : nullptr;
        for (int32_t k = 0; k < w; ++k) {
            const int32_t dx = k - r;
            double d = 0.0, p = 1.0;
            if (shaped) {
                // The larger of the two distances makes the lines of equal weight squares instead
                // of circles.
                const double m = std::max(std::abs(dx), std::abs(dy));
                d = m * m / r2;
                if (pixels) {
                    const CImVector px = pixels[k];
                    // The factors add up to 256, so white gives exactly 255 and leaves the weight
                    // unreduced.
                    const uint32_t y = (px.R_() * 77 + px.G_() * 151 + px.B_() * 28) / 256;
                    p = double(y) / 255.0;
                }
            } else {
                d = (double(dx) * dx + double(dy) * dy) / r2;
            }
            // d is the squared distance relative to the radius, and from the rim outwards the
            // weight is 0. With hardness 2 and flow 0.5 the strength is 0.25; halfway out d is
            // 0.25, q is 4095.9 and the weight 15359.
            const double q = std::clamp(std::pow(d, hardness) * 65535.0, 0.0, 65535.0);
            mask_[size_t(row) * size_t(w) + size_t(k)] = uint16_t((65535.0 - q) * s * p);
        }
    }
    return true;
}

int32_t CTerrainBrush::EffectiveMode(bool optionHeld) const
{
    // kToLevel has no partner mode; for it ApplySegment and RefreshIndicator mirror the level
    // instead.
    if (!optionHeld)
        return mode;
    switch (mode) {
    case kToResult: return kToBase;
    case kToBase: return kToResult;
    case kLowerToLevel: return kRaiseToLevel;
    case kRaiseToLevel: return kLowerToLevel;
    default: return mode;
    }
}

void CTerrainBrush::Stamp_(uint16_t* grid, int32_t n, bool wrap, int32_t cx, int32_t cy, int32_t effectiveMode,
                           const uint16_t* snapshot, bool& outside)
{
    const int32_t r = maskRadius;
    const int32_t w = 2 * r;
    // This holds with wrap too, and the flag ends the walk in ApplySegment. The mask covers cx - r
    // to cx + r - 1, so at radius 4 a centre at -3 still touches column 0 and one at -4 does not.
    if (cx + r <= 0 || cy + r <= 0 || cx - r >= n || cy - r >= n) {
        outside = true;
        return;
    }
    for (int32_t row = 0; row < w; ++row) {
        const int32_t gy = BrushCellIndex(cy - r + row, n, wrap);
        if (gy < 0)
            continue;
        const uint16_t* weights = mask_.data() + size_t(row) * size_t(w);
        uint16_t* line = grid + size_t(gy) * size_t(n);
        const uint16_t* reference = snapshot ? snapshot + size_t(gy) * size_t(n) : nullptr;
        for (int32_t k = 0; k < w; ++k) {
            const int32_t gx = BrushCellIndex(cx - r + k, n, wrap);
            if (gx < 0 || weights[k] == 0)
                continue;
            const uint16_t e = line[gx];
            const int32_t t = reference ? reference[gx] : level;
            if ((effectiveMode == kLowerToLevel && !(t < e)) || (effectiveMode == kRaiseToLevel && !(t > e)))
                continue;
            // Elevation 1000 with target 3000 and weight 16384 moves by 500 to 1500. Rounding down
            // means a small weight may not raise a cell, but lowers it by at least 1.
            line[gx] = BrushTowards(e, t, weights[k]);
        }
    }
}

void CTerrainBrush::ApplySegment(uint16_t* grid, int32_t n, bool invert, bool wrap, int32_t x, int32_t y,
                                 int32_t x0, int32_t y0)
{
    if (!grid || n < 1 || mask_.empty() || maskRadius < 1)
        return;
    const int32_t effective = EffectiveMode(invert);
    if (effective == kErode)
        return;
    // level is a lasting setting that is mirrored only for this segment, for example 50000 to
    // 15535, so each return after this point must restore it.
    const int32_t savedLevel = level;
    if (mode == kToLevel && invert)
        level = 65535 - level;
    const uint16_t* snapshot = nullptr;
    if (effective == kToResult || effective == kToBase) {
        // Resampling replaces the snapshot's storage, so this must come before its data pointer is
        // taken.
        if (MatchSnapshotsToSide(n) != kNoErr) {
            level = savedLevel;
            return;
        }
        const std::vector<uint16_t>& held = effective == kToResult ? resultSnapshot_ : baseSnapshot_;
        if (held.empty()) {
            level = savedLevel;
            return;
        }
        snapshot = held.data();
    }

    bool outside = false;
    const int64_t dx = int64_t(x) - x0, dy = int64_t(y) - y0;
    if (dx == 0 && dy == 0) {
        Stamp_(grid, n, wrap, x, y, effective, snapshot, outside);
    } else {
        // Stops lie about an eighth of the radius apart: 17 cells at radius 128, 1 cell below
        // radius 8. The added 1 keeps the loops moving.
        const int64_t advance = maskRadius / 8 + 1;
        if (std::llabs(dx) > std::llabs(dy)) {
            // Along x from the smaller x, y in 16.16 rounded up.
            const bool fromNew = x < x0;
            // Walking always starts at the smaller x, so the drawing direction decides which end
            // is left out. From (0, 0) to (10, 5) at radius 20 the stops are (0, 0), (3, 2), (6,
            // 3) and (9, 5).
            int64_t major = fromNew ? x : x0;
            const int64_t far = fromNew ? x0 : x;
            int64_t minor = int64_t(fromNew ? y : y0) * 65536;
            const int64_t slope = (dy * 65536) / dx;
            while (major < far && !outside) {
                Stamp_(grid, n, wrap, int32_t(major), int32_t((minor + 65535) >> 16), effective, snapshot, outside);
                major += advance;
                minor += slope * advance;
            }
        } else {
            // Along y downward from the larger y, x in 16.16 truncated.
            const bool fromNew = y > y0;
            int64_t major = fromNew ? y : y0;
            const int64_t far = fromNew ? y0 : y;
            int64_t minor = int64_t(fromNew ? x : x0) * 65536;
            // Negated because y falls along the walk. dy cannot be 0 here, as the equal points
            // were handled above and |dy| is at least |dx|.
            const int64_t slope = -(dx * 65536) / dy;
            while (major > far && !outside) {
                Stamp_(grid, n, wrap, int32_t(minor >> 16), int32_t(major), effective, snapshot, outside);
                major -= advance;
                minor += slope * advance;
            }
        }
    }
    level = savedLevel;
}

int32_t CTerrainBrush::TakeBaseSnapshot(const uint16_t* grid, int32_t n)
{
    if (!CopyBrushGrid(baseSnapshot_, grid, n))
        return kErrOutOfMemory;
    baseSide = n;
    return kNoErr;
}

int32_t CTerrainBrush::TakeResultSnapshot(const uint16_t* grid, int32_t n)
{
    if (!CopyBrushGrid(resultSnapshot_, grid, n))
        return kErrOutOfMemory;
    resultSide = n;
    return kNoErr;
}

int32_t CTerrainBrush::MatchSnapshotsToSide(int32_t n)
{
    // Each snapshot carries its own side, so if only the second one fails, the first is still
    // consistent at side n.
    if (!ResampleBrushSnapshot(baseSnapshot_, baseSide, n) || !ResampleBrushSnapshot(resultSnapshot_, resultSide, n))
        return kErrOutOfMemory;
    return kNoErr;
}

bool CTerrainBrush::RefreshIndicator(bool optionHeld)
{
    const int32_t index = EffectiveMode(optionHeld);
    shownLevel = (mode == kToLevel && optionHeld) ? 1.0 - levelFraction : levelFraction;
    bool changed = false;
    // The remembered values start at -1, which neither a mode nor a level fraction takes, so the
    // first call reports a change and updates both elements.
    if (index != lastShownIndex_) {
        lastShownIndex_ = index;
        changed = true;
        if (modeImage)
            modeImage->SetImage(uint32_t(index), false, false, false, true);
    }
    if (shownLevel != lastShownLevel_) {
        lastShownLevel_ = shownLevel;
        changed = true;
        if (levelElement)
            levelElement->Invalidated(false);
    }
    return changed;
}
