/*
 * Resizes elevation grids and builds random relief by repeatedly doubling a grid and disturbing it
 * with ever smaller amplitudes, alongside small numeric helpers. GenerateFractalHeights drives the
 * grid helpers, which work on a bare pointer to n x n values that the caller must be holding.
 * Random01 feeds both RandomDisplace and RandomChance from one shared sequence, so the order of
 * calls affects the results.
 */
#include "quarn/terrain/TerrainSynthesis.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Math.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"

int32_t ResizeHeightGrid(C3dHeightField* terrain, int32_t side, int32_t& newSide)
{
    if (!terrain)
        return kErrInvalidParameter;
    const int32_t old = terrain->GridSide();
    std::vector<uint16_t> before;
    // The old elevations are copied out and this holder is released before the side changes, since
    // the resampling below needs them afterwards.
    if (old > 0) {
        C3dHeightField::CMemHolder holder(false, terrain);
        if (!holder.IsHeld())
            return holder.Error();
        before.assign(terrain->Grid(), terrain->Grid() + size_t(old) * size_t(old));
    }
    if (const int32_t err = terrain->SetGridSide(side))
        return err;
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld())
        return holder.Error();
    uint16_t* grid = terrain->Grid();
    // Resampling needs at least two samples a side; a single value is spread over the whole grid,
    // and an empty terrain starts at 0.
    if (old > 1)
        ResampleGrid(grid, before.data(), old, side);
    else
        std::fill(grid, grid + size_t(side) * size_t(side), uint16_t(old == 1 ? before[0] : 0));
    newSide = side;
    return kNoErr;
}

// Six passes run at sides 16 to 512 with amplitudes 32767, 16383, 8191, 4095, 2047 and 1023. The
// first pass resamples whatever the terrain already holds, so existing relief shapes the result.
int32_t GenerateFractalHeights(C3dHeightField* terrain, int32_t& side)
{
    int32_t s = 16, amplitude = 32767, n = 0;
    do {
        if (const int32_t err = ResizeHeightGrid(terrain, s, n))
            return err;
        C3dHeightField::CMemHolder holder(true, terrain);
        if (!holder.IsHeld())
            return holder.Error();
        uint16_t* grid = terrain->Grid();
        if (n == 32)
            GaussianFalloff(grid, n);
        RandomDisplace(grid, n, amplitude);
        ZeroBorder(grid, n);
        s *= 2;
        amplitude /= 2;
    } while (n < 512);
    C3dHeightField::CMemHolder holder(true, terrain);
    if (!holder.IsHeld())
        return holder.Error();
    // The falloff lowers the heights, so normalising has to follow it to regain the range.
    GaussianFalloff(terrain->Grid(), n);
    NormaliseHeights(terrain->Grid(), n);
    side = n;
    return kNoErr;
}

void NormaliseHeights(uint16_t* grid, int32_t n)
{
    const size_t count = size_t(n) * size_t(n);
    int64_t low = 65535, high = 0;
    for (size_t k = 0; k < count; ++k) {
        low = std::min<int64_t>(low, grid[k]);
        high = std::max<int64_t>(high, grid[k]);
    }
    // A flat grid has no range to spread over: it becomes the floor, 0.
    const int64_t range = high - low;
    for (size_t k = 0; k < count; ++k) {
        // The lowest value turns negative and is clamped to 0. With heights from 100 to 300, 300
        // becomes 199 * 65535 / 200 = 65207.
        const int64_t v = range > 0 ? (int64_t(grid[k]) - low - 1) * 65535 / range : 0;
        grid[k] = uint16_t(std::clamp<int64_t>(v, 0, 65535));
    }
}

void ZeroBorder(uint16_t* grid, int32_t n)
{
    if (n <= 0)
        return;
    for (int32_t k = 0; k < n; ++k) {
        grid[k] = grid[size_t(n - 1) * n + k] = 0;
        grid[size_t(k) * n] = grid[size_t(k) * n + n - 1] = 0;
    }
}

void GaussianFalloff(uint16_t* grid, int32_t n)
{
    const int32_t half = n / 2;
    // Dividing by n squared gives the same shape at every size: factor 1 at the centre, about 0.20
    // at the middle of the first row and 0.04 at its corner.
    const double k = 6.4 / (double(n) * double(n));
    for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
            const double di = i - half, dj = j - half;
            uint16_t& v = grid[size_t(i) * n + j];
            v = uint16_t(std::trunc(v * std::exp(-k * (dj * dj + di * di))));
        }
    }
}

void RandomDisplace(uint16_t* grid, int32_t n, int32_t amplitude)
{
    const int64_t a = amplitude;
    for (size_t k = 0, count = size_t(n) * size_t(n); k < count; ++k) {
        const int64_t d = grid[k];
        const int64_t t = d * a / 65535;
        // The reach e grows with the height: at amplitude 32767 it is 8192 for height 0 and 24575
        // for 65535. The minimum of 1 keeps some movement at tiny amplitudes.
        const int64_t e = std::max<int64_t>(1, int64_t(std::floor(double(t + a - a / 2) / 2.0)));
        // r is rounded into 0 to 2e, so r - e shifts the height by at most e either way.
        const int64_t r = int64_t(std::trunc(Random01() * 2.0 * double(e) + 0.5));
        grid[k] = uint16_t(std::clamp<int64_t>(d + r - e, 0, 65535));
    }
}

void Normalize2(double v[2])
{
    // v must not be the zero vector, as its components are divided by this length; the same holds
    // for Normalize3.
    const double length = CMath::sqrt_(v[0] * v[0] + v[1] * v[1]);
    v[0] /= length;
    v[1] /= length;
}

void Normalize3(double v[3])
{
    const double length = CMath::sqrt_(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    v[0] /= length;
    v[1] /= length;
    v[2] /= length;
}

double PowInt(double x, int32_t n)
{
    // Widened before negating, because the lowest int32_t has no positive counterpart. The loop
    // squares base once per bit of e: for n = 5 it multiplies in x and x^4.
    uint64_t e = n < 0 ? uint64_t(-int64_t(n)) : uint64_t(n);
    double result = 1.0, base = x;
    while (e) {
        if (e & 1)
            result *= base;
        base *= base;
        e >>= 1;
    }
    return n < 0 ? 1.0 / result : result;
}

// The program's one 15-bit sequence: the C library's rand has another range on other systems.
double Random01()
{
    return double(CrtRand()) / double(kCrtRandMax);
}

bool RandomChance(int32_t threshold)
{
    // The 0.5 rounds to the nearest whole number, so a threshold of 0 never succeeds and 32768
    // always does.
    return int32_t(std::trunc(Random01() * 32767.0 + 0.5)) < threshold;
}

int32_t FindUVIndex(const C3dTriangleMesh* mesh, const float uv[2])
{
    return mesh ? mesh->FindUV(uv) : -1;
}
