/*
 * Edits a 128-point tone curve and turns it to and from pictures. A pointer stroke goes through
 * DrawCurveStroke, which gets each column's value from CurveValueAtRow; DrawCurveGraph shows the
 * curve as bars, and CurveFromPicture loads one from a picture's first row. Apply hands the points
 * to ToneGrid to change elevations. ResampleImage8 does not use the curve.
 */
#include "quarn/terrainui/TerrainLUT.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector8.h"
#include "quarn/terrain/GridFilters.h"

void CTerrainLUT::Reset()
{
    // Point 64 becomes 64 x 65535 / 127 = 33025, and point 127 exactly 65535.
    for (int32_t i = 0; i < kPoints; ++i)
        points[i] = uint16_t(int64_t(i) * 65535 / 127);
}

void CTerrainLUT::Smooth()
{
    // The copy keeps an already smoothed left neighbour out of the sum. A lone 400 among zeros
    // becomes 200 and its neighbours 100; points 0 and 127 stay.
    uint16_t before[kPoints];
    std::copy(points, points + kPoints, before);
    for (int32_t i = 1; i < kPoints - 1; ++i)
        points[i] = uint16_t((uint32_t(before[i - 1]) + 2u * before[i] + before[i + 1]) / 4u);
}

void CTerrainLUT::Apply(uint16_t* elevations, int32_t n, uint16_t low, uint16_t high) const
{
    ToneGrid(elevations, n, points, kToneCurve, low, high);
}

uint16_t CurveValueAtRow(int32_t y, int32_t h)
{
    if (h <= 0)
        return 0;
    const int32_t row = std::clamp(y, 0, h - 1);
    // With h = 128 the top row gives 127 x 512 = 65024; with h = 200 it would give 101888 and is
    // held at 65535.
    return uint16_t(std::min<int64_t>(int64_t(h - 1 - row) << 9, 65535));
}

void DrawCurveStroke(uint16_t* curve, const C2iVector& from, const C2iVector& to, int32_t w, int32_t h,
                     int32_t& firstColumn, int32_t& lastColumn)
{
    const int32_t width = std::max(1, w);
    auto columnOf = [width](int32_t x) {
        return std::clamp(int32_t(int64_t(x) * CTerrainLUT::kPoints / width), 0, CTerrainLUT::kPoints - 1);
    };
    const int32_t c0 = columnOf(from.x), c1 = columnOf(to.x);
    firstColumn = std::min(c0, c1);
    lastColumn = std::max(c0, c1);
    // c runs left to right whichever way the stroke went, while t is measured from c0: from column
    // 50 to 40, column 45 has t = 0.5. A stroke within one column takes the row of its end point.
    for (int32_t c = firstColumn; c <= lastColumn; ++c) {
        // The row where the path from one point to the other crosses column c.
        const double t = c1 == c0 ? 1.0 : double(c - c0) / double(c1 - c0);
        const int32_t y = int32_t(std::lround(from.y + (to.y - from.y) * t));
        curve[c] = CurveValueAtRow(y, h);
    }
}

bool DrawCurveGraph(CImage* graph, const uint16_t* curve, const uint32_t* palette, int32_t colourMapChoice)
{
    if (!graph)
        return false;
    CiRect whole = graph->TotalArea();
    CImNavigator to(graph, &whole, true, true);
    if (!to.IsValid())
        return false;
    const int32_t w = to.TotalX(), h = to.TotalY();
    for (int32_t i = 0; i < w; ++i) {
        const int32_t d = std::clamp(int32_t(float(i) / float(w) * 127.0f), 0, 127);
        // k counts the grey rows from the top: value 65535 gives 0, value 0 gives h.
        const int32_t k = std::min(h, int32_t(float(h) * (1.0f - float(curve[d]) / 65535.0f)));
        const uint32_t below = colourMapChoice == 14 ? 0u : palette[std::min(i, 255)] & 0x00FFFFFFu;
        for (int32_t y = 0; y < h; ++y)
            to.AtAbs(i, y)->Set(0xFF000000u | (y < k ? 0x007F7F7Fu : below));
    }
    return true;
}

bool CurveFromPicture(CImage* picture, uint16_t* curve)
{
    if (!picture)
        return false;
    CiRect whole = picture->TotalArea();
    CImNavigator from(picture, &whole);
    if (!from.IsValid())
        return false;
    if (from.TotalY() <= 0)
        return true;
    // Red 255 in pixel 0 sets entry 127 to 65280. A picture 100 pixels wide sets entries 127 to 28
    // and leaves the rest unchanged.
    for (int32_t i = 0; i < from.TotalX(); ++i) {
        const uint32_t red = (from.AtAbs(i, 0)->Get() >> 16) & 0xFFu;
        curve[i < CTerrainLUT::kPoints ? CTerrainLUT::kPoints - 1 - i : 0] = uint16_t(red * 256u);
    }
    return true;
}

namespace {

// The source index of destination index i of m when n source units span it: reductions and
// the exact ratios pick i x n / m; other enlargements spread runs of m / n or m / n + 1.
int32_t Resample8Index(int32_t i, int32_t n, int32_t m, bool rows)
{
    if (m <= n || m % n == 0 || !rows)
        return int32_t(int64_t(i) * n / m);
    // Maps the first and last rows to the source's first and last: 3 rows made 5 read 0, 0, 1, 1,
    // 2.
    return m > 1 ? int32_t(int64_t(i) * (n - 1) / (m - 1)) : 0;
}

} // namespace

bool ResampleImage8(CIm8Grid* destination, CIm8Grid* source)
{
    if (!destination || !source)
        return false;
    CIm8Navigator from(source);
    CIm8Navigator to(destination, nullptr, true, true);
    if (!from.IsValid() || !to.IsValid())
        return false;
    const int32_t sw = from.TotalX(), sh = from.TotalY(), dw = to.TotalX(), dh = to.TotalY();
    // Also keeps zero out of Resample8Index, which divides by both sizes.
    if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0)
        return true;
    for (int32_t y = 0; y < dh; ++y) {
        const int32_t sy = Resample8Index(y, sh, dh, true);
        for (int32_t x = 0; x < dw; ++x)
            *to.AtAbs(x, y) = *from.AtAbs(Resample8Index(x, sw, dw, false), sy);
    }
    return true;
}
