/*
 * Erodes a square 16-bit height grid by tracing single drops downhill and carving their paths.
 * Erode runs TraceDropPath and CarveDropPath for each drop on the same grid, so later drops follow
 * channels cut by earlier ones. ErodedTerrain repeats this from coarse to fine, on sides and
 * strengths taken from ErosionSchedule.
 */
#include "quarn/terrain/Erosion.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/Clock.h"
#include "quarn/terrain/GridFilters.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/TerrainGenerators.h"

namespace {

// Neighbour offsets by direction: 0 east, then turning through the diagonals.
constexpr int32_t kDropStepX[8] = {1, 1, 0, -1, -1, -1, 0, 1};
// Even directions are the four axis neighbours and odd ones the diagonals; the parity tests in the
// trace and the bank loop depend on this order.
constexpr int32_t kDropStepY[8] = {0, 1, 1, 1, 0, -1, -1, -1};

// Corrects by one grid side only, which is enough for single steps.
inline int32_t WrapDropIndex(int32_t v, int32_t n)
{
    return v < 0 ? v + n : (v >= n ? v - n : v);
}

} // namespace

void TraceDropPath(const uint16_t* grid, int32_t n, int32_t x0, int32_t y0, uint16_t low, uint16_t high,
                   SDropPath& path)
{
    path.k = 0;
    path.x[0] = x0;
    path.y[0] = y0;
    path.z[0] = grid[size_t(y0) * size_t(n) + size_t(x0)];
    // The direction carries over between steps. Since only a strictly lower neighbour replaces it,
    // a drop on flat ground tends to keep going straight.
    int32_t d = 2;
    int32_t e = 0;
    for (;;) {
        const int32_t cx = path.x[path.k], cy = path.y[path.k], cz = path.z[path.k];
        int32_t nx[8], ny[8], nz[8];
        for (int32_t i = 0; i < 8; ++i) {
            nx[i] = WrapDropIndex(cx + kDropStepX[i], n);
            ny[i] = WrapDropIndex(cy + kDropStepY[i], n);
            nz[i] = grid[size_t(ny[i]) * size_t(n) + size_t(nx[i])];
        }
        int32_t best = nz[d];
        for (int32_t i = 0; i < 8; ++i) {
            // A diagonal is considered in about one case of five (6540 of 32768). Axis directions
            // make no draw, so the short circuit affects the random sequence.
            const bool candidate = (i & 1) == 0 || CrtRand() < 6540;
            if (candidate && nz[i] < best) {
                best = nz[i];
                d = i;
            }
        }
        // Turns one direction up or down, each in roughly a tenth of the steps. The turn may lead
        // uphill, so the height is read afterwards.
        if (CrtRand() < 3270)
            d = (d + 1) & 7;
        else if (CrtRand() < 3270)
            d = (d + 7) & 7;
        const int32_t z = nz[d];
        // Descending earns credit for flat ground: after three descents the balance is -3, and the
        // ninth flat step in a row brings it to 6 and ends the walk.
        e += z == cz ? 1 : -1;
        if (path.k >= SDropPath::kMaxIndex || z > cz || e > 5 || z > high || z <= low)
            return;
        ++path.k;
        path.x[path.k] = nx[d];
        path.y[path.k] = ny[d];
        path.z[path.k] = z;
    }
}

bool CarveDropPath(uint16_t* grid, int32_t n, SDropPath& path, int32_t depth)
{
    const int32_t k = path.k;
    if (k <= 8)
        return false;
    int32_t* z = path.z;
    // The walk never rises, so its last height is the lowest. Using it as the limit keeps the cut
    // from going below the outlet.
    const int32_t floor = z[k];
    // The cut is counted in 64ths of a unit of 32. With depth 200 the first entries drop by 32,
    // 128 and 224; the cap is 256 * 32 = 8192.
    int32_t c = 64;
    for (int32_t j = 0; j < k / 2; ++j, c += depth)
        z[j] = std::max(z[j] - std::min(c >> 6, 256) * 32, floor);
    // Runs the same profile back down, so the cut is strongest at the middle. Entry k is left
    // alone and stays at the limit.
    for (int32_t j = k / 2; j < k; ++j, c -= depth)
        z[j] = std::max(z[j] - std::min(c >> 6, 256) * 32, floor);
    // Each entry is averaged with the two downstream ones, read from a copy so that new values do
    // not feed in: 100, 60, 20 gives 70 for the first.
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t copy[SDropPath::kMaxIndex + 1];
        std::copy(z, z + k + 1, copy);
        for (int32_t j = 0; j <= k; ++j)
            z[j] = (2 * copy[j] + copy[std::min(j + 1, k)] + copy[std::min(j + 2, k)]) >> 2;
    }
    // Coordinates are clamped here, not wrapped, so banks beyond the border fall on the edge
    // cells.
    const auto cell = [&](int32_t x, int32_t y) -> uint16_t& {
        return grid[size_t(std::clamp(y, 0, n - 1)) * size_t(n) + size_t(std::clamp(x, 0, n - 1))];
    };
    for (int32_t j = 0; j <= k; ++j)
        cell(path.x[j], path.y[j]) = uint16_t(std::clamp(z[j], 0, 65535));
    if (k >= 21) {
        for (int32_t j = 10; j <= k; ++j) {
            // The pull on the banks grows along the path from 0 at entry 10 to 0.75 from entry 51
            // on. At entry 37 it is 0.5, so a bank of 1000 beside a channel of 600 becomes 800.
            const double a = std::min((j - 10) / 54.0, 0.75);
            for (int32_t i = 0; i < 8; i += 2) {
                uint16_t& v = cell(path.x[j] + kDropStepX[i], path.y[j] + kDropStepY[i]);
                v = uint16_t(std::clamp(std::trunc(v + a * (z[j] - v)), 0.0, 65535.0));
            }
        }
    }
    return true;
}

void Erode(int32_t drops, uint16_t* grid, int32_t n, const SErodePoint* point, int32_t depth, uint16_t low,
           uint16_t high)
{
    CRandom::gs.SetSeed(platform::MilliSecondClock());
    // Keeps the remainders by n - 4 below well defined; the global stream is reseeded even when
    // the grid is too small.
    if (n < 8)
        return;
    SDropPath path;
    for (int32_t drop = 0; drop < drops; ++drop) {
        const int32_t g = CrtRand();
        const int32_t g2 = CrtRand();
        int32_t x0, y0;
        if (point) {
            // Spreads the start over -4..3 cells around the brush, with y flipped to grid rows.
            x0 = std::clamp(point->x - 4 + g % 8, 0, n - 1);
            y0 = std::clamp((n - point->y) - 4 + g2 % 8, 0, n - 1);
        } else {
            x0 = 2 + g % (n - 4);
            y0 = 2 + g2 % (n - 4);
        }
        TraceDropPath(grid, n, x0, y0, low, high, path);
        CarveDropPath(grid, n, path, depth);
    }
}

// Doubles side and drops while dividing depth by 1.5: side 256 gives 64, 128, 256 with 200, 400,
// 800 drops and depths 200, 133, 88. Sides start at 16 or more.
int32_t ErosionSchedule(int32_t n, SErosionPass* passes, int32_t capacity)
{
    int32_t s = std::max(n / 4, 16);
    int32_t drops = 200, depth = 200, count = 0;
    for (;;) {
        if (count < capacity)
            passes[count] = SErosionPass{s, drops, depth};
        ++count;
        if (s >= n)
            return std::min(count, capacity);
        drops *= 2;
        s *= 2;
        depth = int32_t(depth / 1.5);
    }
}

int32_t ErodedTerrain(C3dHeightField* terrain, uint16_t low, uint16_t high)
{
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    int32_t side = terrain->GridSide();
    SErosionPass passes[16];
    const int32_t count = ErosionSchedule(side, passes, 16);
    int32_t err = ResampleTerrainToSide(terrain, side, passes[0].side);
    if (err != kNoErr)
        return err;
    {
        uint16_t* g = terrain->Grid();
        const int32_t s = side;
        // Sets all four borders to zero before the first smoothing.
        for (int32_t k = 0; k < s; ++k)
            g[k] = g[size_t(s - 1) * size_t(s) + size_t(k)] = g[size_t(k) * size_t(s)] =
                g[size_t(k) * size_t(s) + size_t(s - 1)] = 0;
        if (!SmoothBand(g, s, low, high) || !SmoothBand(g, s, low, high))
            return kErrOutOfMemory;
    }
    for (int32_t p = 0; p < count; ++p) {
        if ((err = ResampleTerrainToSide(terrain, side, passes[p].side)) != kNoErr)
            return err;
        uint16_t* g = terrain->Grid();
        const int32_t s = side;
        EqualizeGrid(s, g);
        // Erodes, inverts, erodes and inverts again. The second erosion therefore works on the
        // inverted heights, and the second inversion restores the orientation.
        for (int32_t half = 0; half < 2; ++half) {
            if (!SmoothBand(g, s, low, high))
                return kErrOutOfMemory;
            Erode(passes[p].drops, g, s, nullptr, passes[p].depth, low, high);
            ToneGrid(g, s, nullptr, kToneInvert, 0, 65535);
        }
    }
    return SmoothBand(terrain->Grid(), side, low, high) ? kNoErr : kErrOutOfMemory;
}
