/*
 * Draws terrain previews straight into a pixel buffer by stepping through an elevation grid, with
 * one global raster state carrying the grid, clip, shading and column tables between calls.
 * DrawProjectedTerrain resets the column tables, cuts the projected square into screen rows and
 * hands each to ColumnSpan for relief or RowSpan for a flat view, or darkens it directly.
 * ColumnSpan relies on rows arriving nearest first: every column remembers the topmost row filled
 * so far, and farther samples paint only above it. Grid, levels and destination must be set before
 * drawing.
 */
#include "quarn/render/HeightMapSpans.h"

#include <algorithm>
#include <cmath>

namespace {

SPreviewRaster gHeightMapRaster;

constexpr uint32_t kHeightMapBackground = 0x00CCCCCCu;
// Light factors (x / 256) of a sample shadowed by a column 1..8 elevation steps above the
// light's line from it; farther ones take the last.
constexpr int32_t kHeightMapShadowFactors[9] = {180, 165, 160, 155, 150, 145, 140, 135, 125};

// Drops the low byte, so 0xFFFF gives 0, 0x8000 gives 127 and 0 gives 255.
inline int32_t InvertedElevation(uint16_t e)
{
    return (0xFFFF - int32_t(e)) >> 8;
}

// Index of a grid position along an axis of max + 1 cells, wrapped around it. The sides of
// edited terrains need not be powers of two, so the wrap is a true remainder.
inline int32_t WrapCell(int32_t position, int32_t max)
{
    const int32_t n = max + 1;
    // The shift rounds downwards but the remainder keeps the sign, so negatives need n added: with
    // 5 cells, position -0x8000 is cell -1 and becomes index 4. max must be at least 0, or n would
    // be 0.
    const int32_t i = (position >> 16) % n;
    return i < 0 ? i + n : i;
}

// The interpolated inverted elevation at (u, v), positions past the grid reading its edge.
int32_t SampleInverted(const SPreviewRaster& r, int32_t u, int32_t v)
{
    const int32_t iu = std::clamp(u >> 16, 0, r.maxColumn), iv = std::clamp(v >> 16, 0, r.maxRow);
    const int32_t iu1 = std::min(iu + 1, r.maxColumn), iv1 = std::min(iv + 1, r.maxRow);
    // Before the grid's first cell the fraction is dropped; past the last one both neighbours are
    // the same cell, so the fraction has no effect.
    const int32_t fu = u < 0 ? 0 : (u & 0xFFFF), fv = v < 0 ? 0 : (v & 0xFFFF);
    const uint16_t* row0 = r.grid + size_t(iv) * size_t(r.rowLength);
    const uint16_t* row1 = r.grid + size_t(iv1) * size_t(r.rowLength);
    const int32_t h00 = InvertedElevation(row0[iu]), h10 = InvertedElevation(row0[iu1]);
    const int32_t h01 = InvertedElevation(row1[iu]), h11 = InvertedElevation(row1[iu1]);
    // Linear along both rows, then between them: 10 and 20 with fu = 0x8000 give 10 + (10 x 0x8000
    // >> 16) = 15.
    const int32_t a = h00 + (((h10 - h00) * fu) >> 16);
    const int32_t b = h01 + (((h11 - h01) * fu) >> 16);
    return a + (((b - a) * fv) >> 16);
}

// The factor counts in 1/256 and may exceed 256, hence the cap: 250 at factor 319 is 311 and is
// stored as 255. The top byte comes out 0.
inline uint32_t ScaleColour(uint32_t colour, int32_t factor, bool coloured)
{
    uint32_t out = 0;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        int32_t c = (int32_t((colour >> shift) & 0xFF) * factor) >> 8;
        if (coloured)
            c = (c * 255) >> 8;
        out |= uint32_t(std::min(c, 255)) << shift;
    }
    return out;
}

enum class EColumnSpanKind { kFlat, kLit, kShadowed };

// Paints one terrain row from left to right. Each sample rises from base row y to row t, and only
// rows t to top - 1 are written, so what nearer spans drew stays.
template <EColumnSpanKind Kind>
void ColumnSpan(int32_t x0, int32_t x1, int32_t base, int32_t u, int32_t v, int32_t du, int32_t dv)
{
    SPreviewRaster& r = gHeightMapRaster;
    const int32_t y = int32_t((int64_t(base) + 0x8000) >> 16);
    if (!r.grid || !r.pixels || y < r.clipTop || y >= r.clipBottom)
        return;
    int32_t xs = x0 >> 16;
    int32_t xe = int32_t((int64_t(x1) + 0xFFFF) >> 16);
    if (xs < r.clipLeft) {
        // Columns cut off on the left still advance the grid position, or the terrain would slide
        // with the clip edge.
        const int64_t skip = int64_t(r.clipLeft) - xs;
        u = int32_t(u + skip * du);
        v = int32_t(v + skip * dv);
        xs = r.clipLeft;
    }
    // The table size is a limit too, because both column tables are indexed by x below.
    xe = std::min({xe, r.width - 1, int32_t(r.columnTops.size()) - 1});
    // The shadow search stops here, as columns farther left hold heights of other runs.
    const int32_t runFirst = xs;
    for (int32_t x = xs; x <= xe; ++x, u += du, v += dv) {
        int32_t& top = r.columnTops[size_t(x)];
        if (top <= r.clipTop)
            continue;  // filled up to the top already
        // A floor level of 256 (an upper clip below 256) would leave no elevation byte.
        const int32_t h = std::min(std::max(SampleInverted(r, u, v), r.floorLevel), 255);
        const int32_t s = 255 - h;
        // At heightScale 65536 an elevation byte of 200 rises 200 x 65536 >> 17 = 100 rows.
        const int32_t t = std::max(int32_t(y - ((int64_t(s) * r.heightScale) >> 17)), r.clipTop);
        if (h > r.cutLevel) {
            // A cut sample paints nothing, but in a column already begun it pulls the top up to
            // its own base row, so farther terrain does not fill the rows below the hole.
            if (top != SPreviewRaster::kUntouched) {
                const int32_t cutTop = std::clamp(y - r.baseOffset, r.clipTop, r.lowestRow - 1);
                top = std::min(top, cutTop);
            }
        } else {
            // The first sample of a column has nothing in front of it and fills down to its base
            // row, or to the picture's last row if the base lies lower.
            if (top == SPreviewRaster::kUntouched)
                top = std::min(y - r.baseOffset, r.lowestRow - 1);
            if (t < top) {
                uint32_t colour;
                const bool coloured = r.usePalette && (r.colourMap || r.palette);
                // Grey repeats the byte s in all three channels. A colour map goes before a
                // palette, and its rows run opposite to the grid's, hence maxRow minus the row.
                if (!coloured)
                    colour = uint32_t(s) * 0x010101u;
                else if (r.colourMap)
                    colour = r.colourMap[size_t(r.maxRow - std::clamp(v >> 16, 0, r.maxRow)) * size_t(r.mapRowLength) +
                                         size_t(std::clamp(u >> 16, 0, r.maxColumn))];
                else
                    colour = r.palette[s];
                if constexpr (Kind != EColumnSpanKind::kFlat) {
                    // The first image column has no left neighbour and counts as level.
                    const int32_t previous = x > 0 ? 255 - r.columnHeights[size_t(x - 1)] : h;
                    // With slopeShift 2, h = 100 beside 110 is ground rising 10 steps to the
                    // right: l = 400 - 440 = -40 and the factor is 295, brighter. The clamp keeps
                    // the factor within 63..319.
                    const int32_t l = std::clamp((h << r.slopeShift) - (previous << r.slopeShift), -64, 192);
                    int32_t factor = 255 - l;
                    if constexpr (Kind == EColumnSpanKind::kShadowed) {
                        // With shadowShift 0 the search covers h columns: no column stands more
                        // than h steps above this one, as h = 255 - s is all that is left to the
                        // top.
                        const int32_t last = std::max(x - (h << r.shadowShift), runFirst);
                        // The four nearest columns cast no shadow, and the nearest caster found
                        // decides. A column 10 to the left and 15 steps higher has k = 5, so a
                        // factor of 255 becomes 255 x 155 / 256 = 154.
                        for (int32_t i = x - 5; i >= last; --i) {
                            const int32_t k = (i + r.columnHeights[size_t(i)]) - (x + s);
                            if (k >= 1) {
                                factor = factor * kHeightMapShadowFactors[std::min(k, 9) - 1] / 256;
                                break;
                            }
                        }
                    }
                    colour = ScaleColour(colour, factor, coloured);
                }
                colour &= 0x00FFFFFFu;
                uint32_t* pixel = r.pixels + size_t(t) * size_t(r.stride) + size_t(x);
                for (int32_t row = t; row < top; ++row, pixel += r.stride)
                    *pixel = colour;
                top = t;
            }
        }
        // Stored for cut and hidden samples too, so that slope and shadow in the columns to the
        // right still see the terrain there.
        r.columnHeights[size_t(x)] = s;
    }
}

// Fills one row of a flat view. Each grid position is worked out from the run's ends, so no
// rounding error builds up and the left clip needs no correction. Without a palette the palette
// version draws grey as well.
template <bool Palette>
void RowSpan(int32_t x0, int32_t x1, int32_t y, int32_t divisor, int32_t u0, int32_t u1, int32_t v0, int32_t v1)
{
    SPreviewRaster& r = gHeightMapRaster;
    if (!r.grid || !r.pixels || y < r.clipTop || y >= r.height || x1 < x0)
        return;
    if (divisor == 0)
        divisor = 1;
    const int64_t ua = int64_t(u0) / divisor, ub = int64_t(u1) / divisor;
    const int64_t va = int64_t(v0) / divisor, vb = int64_t(v1) / divisor;
    // At least 1, since a run of one column would divide by zero.
    const int64_t span = std::max(1, x1 - x0);
    const int32_t first = std::max(x0, r.clipLeft), last = std::min(x1, r.width - 1);
    uint32_t* row = r.pixels + size_t(y) * size_t(r.stride);
    // No wrapped index is -1, so the first pixel always reads the grid.
    int32_t cachedColumn = -1, cachedRow = -1;
    bool cut = false;
    uint32_t colour = 0;
    for (int32_t x = first; x <= last; ++x) {
        const int64_t step = x - x0;
        const int32_t u = int32_t(ua + (ub - ua) * step / span);
        const int32_t v = int32_t(va + (vb - va) * step / span);
        const int32_t column = WrapCell(u, r.maxColumn), gridRow = WrapCell(v, r.maxRow);
        // Pixels in a row that fall in the same cell reuse its colour and its cut decision.
        if (!Palette || column != cachedColumn || gridRow != cachedRow) {
            cachedColumn = column, cachedRow = gridRow;
            const int32_t h = InvertedElevation(r.grid[size_t(gridRow) * size_t(r.rowLength) + size_t(column)]);
            cut = h > r.cutLevel;
            const int32_t g = 255 - std::min(std::max(h, r.floorLevel), 255);
            colour = Palette && r.palette ? r.palette[g] : uint32_t(g) * 0x010101u;
        }
        if (cut)
            continue;
        row[x] = Palette ? colour : (row[x] & 0xFF000000u) | colour;
    }
}

// (a, b) in [0, 1]^2 of the square P(a, b) = c0 + a ab + b ad that projects to the screen
// point, for q = (screen - centre) / (5 halfSide).
bool UnprojectToSquare(const C3dVector& c0, const C3dVector& ab, const C3dVector& ad, double qx, double qy, double& a,
                       double& b)
{
    // The point lies on the sight line when P.x = qx P.z and P.y = qy P.z: two linear equations in
    // a and b, solved by Cramer's rule.
    const double m00 = ab.x - qx * ab.z, m01 = ad.x - qx * ad.z, r0 = -(c0.x - qx * c0.z);
    const double m10 = ab.y - qy * ab.z, m11 = ad.y - qy * ad.z, r1 = -(c0.y - qy * c0.z);
    const double det = m00 * m11 - m01 * m10;
    // A square seen edge-on has no single answer; a and b are then left unset.
    if (std::fabs(det) < 1e-12)
        return false;
    a = std::clamp((r0 * m11 - m01 * r1) / det, 0.0, 1.0);
    b = std::clamp((m00 * r1 - r0 * m10) / det, 0.0, 1.0);
    return true;
}

} // namespace

SPreviewRaster& PreviewRaster()
{
    return gHeightMapRaster;
}

// Needed when the width grows, as columns past the end of the tables are not drawn. Both tables
// get the same length because ColumnSpan checks only columnTops.
void SPreviewRaster::ResetColumns()
{
    const size_t n = size_t(std::max(width, kMinColumns));
    columnTops.assign(n, kUntouched);
    columnHeights.assign(n, 0);
}

// Keeps the pointers without copying, so grid and palette must outlive the drawing. The colour map
// is not touched, and usePalette follows the palette alone: a caller with only a colour map has to
// set usePalette afterwards.
void SetPreviewRaster(int32_t rows, int32_t columns, const uint16_t* elevations, int32_t rowLength,
                      int32_t heightScale, int32_t cutLevel, int32_t floorLevel, const uint32_t* palette)
{
    SPreviewRaster& r = gHeightMapRaster;
    r.grid = elevations;
    r.rowLength = rowLength;
    r.maxColumn = columns - 1;
    r.maxRow = rows - 1;
    r.heightScale = heightScale < 0 ? -heightScale : heightScale;
    r.cutLevel = cutLevel;
    r.floorLevel = floorLevel;
    r.palette = palette;
    r.usePalette = palette != nullptr;
}

void ColumnSpanFlat(int32_t x0, int32_t x1, int32_t base, int32_t u, int32_t v, int32_t du, int32_t dv)
{
    ColumnSpan<EColumnSpanKind::kFlat>(x0, x1, base, u, v, du, dv);
}

void ColumnSpanLit(int32_t x0, int32_t x1, int32_t base, int32_t u, int32_t v, int32_t du, int32_t dv)
{
    ColumnSpan<EColumnSpanKind::kLit>(x0, x1, base, u, v, du, dv);
}

void ColumnSpanShadowed(int32_t x0, int32_t x1, int32_t base, int32_t u, int32_t v, int32_t du, int32_t dv)
{
    ColumnSpan<EColumnSpanKind::kShadowed>(x0, x1, base, u, v, du, dv);
}

void RowSpanPalette(int32_t x0, int32_t x1, int32_t y, int32_t divisor, int32_t u0, int32_t u1, int32_t v0,
                    int32_t v1)
{
    RowSpan<true>(x0, x1, y, divisor, u0, u1, v0, v1);
}

void RowSpanGrey(int32_t x0, int32_t x1, int32_t y, int32_t u0, int32_t u1, int32_t v0, int32_t v1)
{
    RowSpan<false>(x0, x1, y, 1, u0, u1, v0, v1);
}

void FillBackgroundSpan(int32_t x0, int32_t x1, int32_t y)
{
    const SPreviewRaster& r = gHeightMapRaster;
    if (!r.pixels || y < r.clipTop || y >= r.height)
        return;
    uint32_t* row = r.pixels + size_t(y) * size_t(r.stride);
    for (int32_t x = std::max(x0, r.clipLeft); x <= std::min(x1, r.width - 1); ++x)
        row[x] = kHeightMapBackground;
}

void BlendPreviewPixel(uint32_t& pixel, uint32_t colour)
{
    const int32_t amount = gHeightMapRaster.blendAmount;
    if (amount <= 0)
        return;
    if (amount >= 255) {
        pixel = colour;
        return;
    }
    // The top byte is kept here, while a full blend above replaces the whole pixel. At amount 64 a
    // channel of 200 going to 0 becomes 200 + (-12800 >> 8) = 150.
    uint32_t out = pixel & 0xFF000000u;
    for (int32_t shift = 0; shift <= 16; shift += 8) {
        const int32_t p = int32_t((pixel >> shift) & 0xFF), c = int32_t((colour >> shift) & 0xFF);
        out |= uint32_t(p + (((c - p) * amount) >> 8)) << shift;
    }
    pixel = out;
}

bool DrawProjectedTerrain(const C3dVector (&corners)[4], int32_t centreX, int32_t centreY, int32_t side, int32_t mode,
                          double halfSide)
{
    SPreviewRaster& r = gHeightMapRaster;
    r.blendAmount = 64;
    r.slopeShift = 2;
    r.shadowShift = 0;  // light at one elevation step per column: no taller column can shade farther
    r.baseOffset = -1;  // a sample covers at least its own base row
    r.lowestRow = r.height + 1;
    // Columns based below the picture may still rise into it.
    r.clipBottom = r.height + int32_t((int64_t(255) * r.heightScale) >> 17) + 1;
    // Tops left from the last frame would hide this one.
    r.ResetColumns();
    if (!r.pixels || !r.grid || side < 2 || halfSide <= 0.0)
        return true;
    double sx[4], sy[4];
    for (int32_t i = 0; i < 4; ++i) {
        if (corners[i].z <= 0.0)
            return true;  // the square reaches behind the eye: nothing sensible to project
        const double k = 5.0 * halfSide / corners[i].z;
        sx[i] = centreX + k * corners[i].x;
        sy[i] = centreY + k * corners[i].y;
    }
    const C3dVector ab = corners[1] - corners[0], ad = corners[3] - corners[0];
    // Grid positions run from 0 to side - 1 in 16.16, which fits int32 for sides up to 32768.
    const double focal = 5.0 * halfSide, cells = double(side - 1) * 65536.0;
    const double top = std::min({sy[0], sy[1], sy[2], sy[3]}), bottom = std::max({sy[0], sy[1], sy[2], sy[3]});
    const bool flat = r.heightScale == 0;
    // The drop shadow and the flat view write row y itself, so they must start inside the picture.
    const int32_t lastRow = mode == 2 || flat ? r.height - 1 : r.clipBottom - 1;
    const int32_t yFirst = std::min(int32_t(std::floor(bottom)), lastRow);
    const int32_t yLast = std::max(int32_t(std::ceil(top)), r.clipTop);
    // Nearest rows first: the square's near edge is lowest in the picture.
    for (int32_t y = yFirst; y >= yLast; --y) {
        // Starts empty: xmin stays above xmax when no edge crosses the row.
        double xmin = 1e300, xmax = -1e300;
        for (int32_t i = 0; i < 4; ++i) {
            const int32_t j = (i + 1) & 3;
            const double ya = sy[i], yb = sy[j];
            // A level edge would divide by zero; its ends belong to the neighbouring edges too.
            if (ya == yb || y < std::min(ya, yb) || y > std::max(ya, yb))
                continue;
            const double x = sx[i] + (sx[j] - sx[i]) * (y - ya) / (yb - ya);
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
        }
        if (xmin > xmax)
            continue;
        const int32_t xa = int32_t(std::max(std::ceil(xmin), double(r.clipLeft)));
        const int32_t xb = int32_t(std::min(std::floor(xmax), double(r.width - 1)));
        if (xa > xb)
            continue;
        const double qy = (y - centreY) / focal;
        double a0, b0, a1, b1;
        if (!UnprojectToSquare(corners[0], ab, ad, (xa - centreX) / focal, qy, a0, b0) ||
            !UnprojectToSquare(corners[0], ab, ad, (xb - centreX) / focal, qy, a1, b1))
            continue;
        const int32_t ua = int32_t(a0 * cells), va = int32_t(b0 * cells);
        const int32_t ub = int32_t(a1 * cells), vb = int32_t(b1 * cells);
        // Only the two ends are unprojected; between them the grid position moves in equal steps.
        const int32_t steps = std::max(1, xb - xa);
        const int32_t du = (ub - ua) / steps, dv = (vb - va) / steps;
        if (mode == 2) {
            uint32_t* row = r.pixels + size_t(y) * size_t(r.stride);
            int32_t u = ua, v = va;
            for (int32_t x = xa; x <= xb; ++x, u += du, v += dv) {
                const int32_t iu = std::clamp(u >> 16, 0, r.maxColumn), iv = std::clamp(v >> 16, 0, r.maxRow);
                if (InvertedElevation(r.grid[size_t(iv) * size_t(r.rowLength) + size_t(iu)]) <= r.cutLevel)
                    BlendPreviewPixel(row[x], 0);
            }
        } else if (flat) {
            RowSpanPalette(xa, xb, y, 1, ua, ub, va, vb);
        } else if (mode == 1) {
            // Whole pixels in 16.16, so the rounding in ColumnSpan gives back exactly xa, xb and
            // y.
            ColumnSpanShadowed(xa * 65536, xb * 65536, y * 65536, ua, va, du, dv);
        } else {
            ColumnSpanLit(xa * 65536, xb * 65536, y * 65536, ua, va, du, dv);
        }
    }
    return true;
}
