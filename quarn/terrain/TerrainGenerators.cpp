/*
 * Reshapes a terrain's elevations in place with random noise, spikes, contours, plateaus and
 * mounds. A generator takes a CGeneratorHold first, checks its status, and then works on the raw
 * grid, often building a pattern in the hold's work grid before merging it back. SmoothBand
 * softens such patterns or the result, and PlateauStep is shared by the plateau and mound code.
 * Draws come from one sequential generator, so changing the number or order of draws changes every
 * later result for the same seed.
 */
#include "quarn/terrain/TerrainGenerators.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/terrain/GridResample.h"
#include "quarn/terrain/HeightField.h"

namespace {

// Takes 64 bits so that callers can add signed offsets first and saturate once, instead of
// wrapping at 16 bits.
inline uint16_t ClampGenerated(int64_t v)
{
    return uint16_t(std::clamp<int64_t>(v, 0, 65535));
}

// Both ends are reachable: draw 0 gives 0.0 and draw 32767 gives 1.0.
inline double GeneratorUnitDraw()
{
    return CrtRand() / 32767.0;
}

// Runs from -32767 to 32767, because truncation goes towards zero: draw 0 gives -32767.5, which
// becomes -32767.
inline int32_t GeneratorCentredDraw()
{
    return int32_t(std::trunc((GeneratorUnitDraw() - 0.5) * 65535.0));
}

// The terrain's grid under a hold for the generator's call and, when asked, an n x n work
// grid (zeroed or as it comes).
class CGeneratorHold {
public:
    enum EWork { kNoWork, kWork, kZeroedWork };

    // ready_ is set last, so each early return leaves the status at 9. Callers must test Status()
    // before they use Grid() or Work().
    CGeneratorHold(C3dHeightField* terrain, EWork work) : holder_(true, terrain), terrain_(terrain)
    {
        if (!holder_.IsHeld() || !terrain_->Grid() || terrain_->GridSide() <= 0)
            return;
        if (work != kNoWork) {
            const size_t count = size_t(Side()) * size_t(Side());
            // The trailing parentheses zero the array; without them its cells are indeterminate
            // and must be written before they are read.
            work_.reset(work == kZeroedWork ? new (std::nothrow) uint16_t[count]() : new (std::nothrow) uint16_t[count]);
            if (!work_)
                return;
        }
        ready_ = true;
    }
    // 0, or 9 when the grid cannot be held or the work grid cannot be had.
    int32_t Status() const { return ready_ ? kNoErr : kErrOutOfMemory; }
    uint16_t* Grid() const { return terrain_->Grid(); }
    int32_t Side() const { return terrain_->GridSide(); }
    uint16_t* Work() const { return work_.get(); }

private:
    // Held for the life of the object, so pointers from Grid() must not outlive the
    // CGeneratorHold.
    C3dHeightField::CMemHolder holder_;
    C3dHeightField* terrain_;
    std::unique_ptr<uint16_t[]> work_;
    bool ready_ = false;
};

} // namespace

// Works in place with a single line of scratch. Cells outside the band are left alone but still
// weigh in on their neighbours, and both band limits are inclusive.
bool SmoothBand(uint16_t* grid, int32_t n, uint16_t low, uint16_t high)
{
    std::unique_ptr<uint16_t[]> line(new (std::nothrow) uint16_t[size_t(std::max(n, 1))]);
    if (!line)
        return false;
    // A side below 3 has no inner cells, so there is nothing to smooth and that counts as success.
    if (n < 3)
        return true;
    // Rows: each from its own unchanged values.
    for (int32_t r = 0; r < n; ++r) {
        uint16_t* row = grid + size_t(r) * size_t(n);
        std::memcpy(line.get(), row, size_t(n) * sizeof(uint16_t));
        for (int32_t c = 1; c < n - 1; ++c) {
            const int32_t v = line[size_t(c)];
            if (v < low || v > high)
                continue;
            const int32_t left = line[size_t(c - 1)];
            // With left 100, value 200 and right 300 the result is 800 >> 2 = 200. In column n - 2
            // the right edge is not read, and the same cell gives (100 + 600) >> 2 = 175.
            row[c] = uint16_t(c == n - 2 ? (left + 3 * v) >> 2 : (left + 2 * v + line[size_t(c + 1)]) >> 2);
        }
    }
    // Columns, walked a row at a time: the line keeps the unchanged row above.
    std::memcpy(line.get(), grid, size_t(n) * sizeof(uint16_t));
    for (int32_t r = 1; r < n - 1; ++r) {
        uint16_t* row = grid + size_t(r) * size_t(n);
        const uint16_t* below = row + n;
        for (int32_t c = 0; c < n; ++c) {
            const int32_t v = row[c];
            const int32_t above = line[size_t(c)];
            // Saved before the band test, so the next row sees this cell's value from before the
            // column pass whether or not it gets smoothed. The row below needs no copy, being
            // still untouched.
            line[size_t(c)] = uint16_t(v);
            if (v < low || v > high)
                continue;
            row[c] = uint16_t(r == n - 2 ? (above + 3 * v) >> 2 : (above + 2 * v + below[c]) >> 2);
        }
    }
    return true;
}

int32_t SlopeNoise(C3dHeightField* terrain, uint16_t low, uint16_t high)
{
    CGeneratorHold hold(terrain, CGeneratorHold::kWork);
    if (hold.Status() != kNoErr)
        return hold.Status();
    const int32_t n = hold.Side();
    uint16_t* e = hold.Grid();
    for (int32_t r = 0; r < n; ++r) {
        // Neighbours are clamped at the borders, so an edge cell stands in for its own missing
        // neighbour.
        const uint16_t* up = e + size_t(std::max(r - 1, 0)) * size_t(n);
        const uint16_t* row = e + size_t(r) * size_t(n);
        const uint16_t* down = e + size_t(std::min(r + 1, n - 1)) * size_t(n);
        uint16_t* out = hold.Work() + size_t(r) * size_t(n);
        for (int32_t c = 0; c < n; ++c) {
            const int32_t cl = std::max(c - 1, 0), cr = std::min(c + 1, n - 1);
            // Four absolute differences add up to at most 262140, which fits an int; the store
            // below saturates it.
            const int32_t s = std::abs(row[cl] - row[cr]) + std::abs(up[c] - down[c]) + std::abs(up[cl] - down[cr]) +
                              std::abs(down[cl] - up[cr]);
            out[c] = uint16_t(std::min(s, 65535));
        }
    }
    // Runs before the terrain is written, so a failure here leaves the elevations as they were.
    if (!SmoothBand(hold.Work(), n, low, high))
        return kErrOutOfMemory;
    for (size_t k = 0, count = size_t(n) * size_t(n); k < count; ++k) {
        const double s = hold.Work()[k];
        const double w = GeneratorUnitDraw();
        // The offset lies between about -s/16 and s/16. For s = 16384, w = 1 adds 1024 and w = 0
        // takes off 1023; a slope of 0 changes nothing.
        e[k] = ClampGenerated(int64_t(e[k]) + int64_t(std::trunc((w * 2.0 * s + 0.5 - s) * 128.0 * 32.0 / 65535.0)));
    }
    return kNoErr;
}

int32_t HeightNoise(C3dHeightField* terrain)
{
    CGeneratorHold hold(terrain, CGeneratorHold::kNoWork);
    if (hold.Status() != kNoErr)
        return hold.Status();
    const int32_t n = hold.Side();
    uint16_t* e = hold.Grid();
    for (size_t k = 0, count = size_t(n) * size_t(n); k < count; ++k) {
        const double a = e[k] >> 1;
        const double w = GeneratorUnitDraw();
        // The term is never negative, so cells only rise. A cell of 40000 has a = 20000 and gains
        // at most 390; cells below 102 always truncate to no change.
        e[k] = ClampGenerated(int64_t(e[k]) + int64_t(std::trunc((w * a + 0.5) * 80.0 * 16.0 / 65535.0)));
    }
    return kNoErr;
}

int32_t Sawtooth(C3dHeightField* terrain)
{
    CGeneratorHold hold(terrain, CGeneratorHold::kNoWork);
    if (hold.Status() != kNoErr)
        return hold.Status();
    const int32_t n = hold.Side();
    uint16_t* e = hold.Grid();
    for (int32_t layer = 0; layer < 16; ++layer) {
        // a is the layer's slope along columns and b along rows. They are drawn in separate
        // statements, which fixes the order of the draws.
        const int32_t a = CrtRand();
        const int32_t b = CrtRand();
        // Two 15-bit draws multiply to at most 1073676289, so this product fits 32 bits; the sums
        // below may not.
        const int32_t p0 = a * CrtRand();
        for (int32_t r = 0; r < n; ++r) {
            uint16_t* row = e + size_t(r) * size_t(n);
            for (int32_t c = 0; c < n; ++c) {
                // Wraps as 32-bit arithmetic does.
                const int32_t phase = int32_t(uint32_t(p0) + uint32_t(c) * uint32_t(a) + uint32_t(r) * uint32_t(b));
                // For a phase that is not negative, the offset climbs from -8192 to 8191 and drops
                // back. Each layer is clamped as it is added, so height lost at a limit is not
                // restored by later layers.
                row[c] = ClampGenerated(row[c] + ((((phase / n) % 32767) - 16383) >> 1));
            }
        }
    }
    return kNoErr;
}

int32_t Spikes(C3dHeightField* terrain)
{
    CGeneratorHold hold(terrain, CGeneratorHold::kZeroedWork);
    if (hold.Status() != kNoErr)
        return hold.Status();
    const int32_t n = hold.Side();
    uint16_t* e = hold.Grid();
    uint16_t* work = hold.Work();
    // Rows advance by 3 and stop at n - 2, so the arms above and below a seed stay inside the
    // grid.
    for (int32_t r = 1; r <= n - 2; r += 3) {
        for (int32_t c = 1; c < n - 1; c += 3) {
            const int32_t t = GeneratorCentredDraw();
            const uint16_t value = t >= 28001 ? 65535 : (t >= 16001 ? 63487 : 0);
            // The same draw picks height and place: t = 28001 gives the tallest seed, shifted 2
            // columns. Negative draws are not shifted.
            const int32_t at = c + std::max(t, 0) % 3;
            // A seed in the last column would put its right arm on the next row.
            if (at >= n - 1)
                continue;
            const size_t k = size_t(r) * size_t(n) + size_t(at);
            work[k] = value;
            // Seeds can land in adjacent columns, and then the later one overwrites the earlier,
            // even when its own value is 0.
            work[k - 1] = work[k + 1] = work[k - size_t(n)] = work[k + size_t(n)] = uint16_t(value >> 1);
        }
    }
    // The last row is left out because the flatness test reads the row below.
    for (int32_t r = 0; r < n - 1; ++r) {
        for (int32_t c = 0; c < n; ++c) {
            const size_t k = size_t(r) * size_t(n) + size_t(c);
            const int32_t d = e[k + 1] + e[k + size_t(n)] - 2 * e[k];
            // A full seed adds 16384 and its arms 8191. The seed in work is consumed as the result
            // replaces it, while e stays unchanged until the copy below, so flatness is always
            // judged on the original terrain.
            work[k] = std::abs(d) < 1024 ? ClampGenerated(e[k] + (int32_t(work[k]) * 16384) / 65535) : e[k];
        }
    }
    std::memcpy(e, work, size_t(n - 1) * size_t(n) * sizeof(uint16_t));
    return kNoErr;
}

int32_t Subcontours(C3dHeightField* terrain, uint16_t low, uint16_t high)
{
    CGeneratorHold hold(terrain, CGeneratorHold::kWork);
    if (hold.Status() != kNoErr)
        return hold.Status();
    const int32_t n = hold.Side();
    uint16_t* e = hold.Grid();
    uint16_t* work = hold.Work();
    const size_t count = size_t(n) * size_t(n);
    std::memcpy(work, e, count * sizeof(uint16_t));
    // The limit grows with the side: 352 for n = 64.
    const uint32_t t = uint32_t(std::trunc(float(n * 5.5)));
    for (int32_t r = 0; r < n; ++r) {
        const size_t base = size_t(r) * size_t(n);
        for (int32_t c = 1; c < n - 1; ++c)
            if (uint32_t(e[base + c + 1] - e[base + c - 1]) > t)
                work[base + c] = 0;
    }
    for (int32_t r = 1; r < n - 1; ++r) {
        const size_t base = size_t(r) * size_t(n);
        for (int32_t c = 0; c < n; ++c)
            if (uint32_t(e[base + size_t(n) + c] - e[base - size_t(n) + c]) > t)
                work[base + c] = 0;
    }
    if (!SmoothBand(work, n, low, high))
        return kErrOutOfMemory;
    // Over a cleared cell an elevation of 1000 drops to 400; over a pattern value of 500 it
    // becomes 700.
    for (size_t k = 0; k < count; ++k)
        e[k] = ClampGenerated(work[k] + (int32_t(e[k]) - int32_t(work[k])) * 40 / 100);
    return kNoErr;
}

int32_t SubplateauPasses(int32_t n)
{
    // bit_width less 1 is the whole part of log2: 128 gives 7 - 6 = 1, 255 still 1, and 1024 gives
    // 4.
    return std::max(1, int32_t(std::bit_width(uint32_t(std::max(n, 1)))) - 1 - 6);
}

// a and b must be different grids, since cells read neighbours that an in-place step would already
// have changed.
void PlateauStep(const uint16_t* a, uint16_t* b, int32_t n)
{
    for (int32_t r = 1; r < n - 1; ++r) {
        for (int32_t c = 1; c < n - 1; ++c) {
            const int32_t t = GeneratorCentredDraw();
            const int32_t top = t < 0 ? r - 1 : r;
            // Together with top this picks one of four blocks: t below -16000 is up-left, then
            // up-right, down-left up to 16000, and down-right above. Each block contains the cell
            // itself, so one step lowers a cell by 12 at most.
            const int32_t left = (t < -16000 || (t >= 0 && t <= 16000)) ? c - 1 : c;
            const uint16_t* row0 = a + size_t(top) * size_t(n);
            const uint16_t* row1 = row0 + n;
            const int32_t m = std::max({row0[left], row0[left + 1], row1[left], row1[left + 1]});
            b[size_t(r) * size_t(n) + size_t(c)] = uint16_t(m < 12 ? 0 : m - 12);
        }
    }
}

int32_t Subplateaus(C3dHeightField* terrain, uint16_t low, uint16_t high)
{
    CGeneratorHold hold(terrain, CGeneratorHold::kWork);
    if (hold.Status() != kNoErr)
        return hold.Status();
    const int32_t n = hold.Side();
    uint16_t* e = hold.Grid();
    // PlateauStep never writes the border of its target but reads it from its source, so the work
    // grid needs the terrain's border from the start.
    std::memcpy(hold.Work(), e, size_t(n) * size_t(n) * sizeof(uint16_t));
    // Each pass makes two steps, there and back, so the result always ends in e.
    for (int32_t pass = SubplateauPasses(n); pass > 0; --pass) {
        PlateauStep(e, hold.Work(), n);
        PlateauStep(hold.Work(), e, n);
    }
    return SmoothBand(e, n, low, high) ? kNoErr : kErrOutOfMemory;
}

int32_t MoundLayer(C3dHeightField* terrain, uint16_t low, uint16_t high, double strength)
{
    CGeneratorHold hold(terrain, CGeneratorHold::kZeroedWork);
    if (hold.Status() != kNoErr)
        return hold.Status();
    const int32_t n = hold.Side();
    uint16_t* e = hold.Grid();
    uint16_t* work = hold.Work();
    // Drops cells outside the grid, which lets the shapes below be stamped without edge checks.
    const auto put = [&](int32_t r, int32_t c, uint16_t v) {
        if (r >= 0 && r < n && c >= 0 && c < n)
            work[size_t(r) * size_t(n) + size_t(c)] = v;
    };
    for (int32_t r = 1; r <= n - 4; r += 3) {
        for (int32_t c = 5; c < n - 1; c += 3) {
            const int32_t t = GeneratorCentredDraw();
            // Only about a quarter of the draws plant a mound.
            if (t < 16001)
                continue;
            const int32_t f = t % 512;
            // f varies the height within each kind: t = 28001 has f = 353 and gives 65182, while t
            // = 16001 has f = 129 and gives 383.
            const uint16_t value = uint16_t(t >= 28001 ? 65535 - f : 512 - f);
            const int32_t o = t % 3;
            if (c + o >= n - 1)
                continue;
            const int32_t sr = o == 1 ? r + 1 : r;
            const int32_t sc = c + o;
            put(sr, sc, value);
            put(sr, sc - 1, value);
            put(sr, sc + 1, value);
            put(sr + 1, sc, value);
            put(sr + 1, sc + 1, value);
            put(sr - 1, sc, value);
            if (o == 1) {
                put(sr, sc + 2, value);
                put(sr - 1, sc + 1, value);
            } else if (o == 2) {
                put(sr + 1, sc - 1, value);
            } else {
                put(sr - 1, sc - 1, value);
            }
        }
    }
    if (!SmoothBand(work, n, low, high))
        return kErrOutOfMemory;
    // The maximum means a mound only raises the terrain. strength should stay within 0 to 1, or
    // the scaled value may not fit 16 bits.
    for (size_t k = 0, count = size_t(n) * size_t(n); k < count; ++k)
        work[k] = std::max(e[k], uint16_t(std::trunc(strength * work[k])));
    // The border of e is not written, so the terrain keeps its edge elevations.
    PlateauStep(work, e, n);
    return kNoErr;
}

int32_t Mounds(C3dHeightField* terrain, uint16_t low, uint16_t high)
{
    int32_t side = terrain->GridSide();
    if (side < 65)
        return MoundLayer(terrain, low, high, 0.5);
    // Keeps the starting side as the loop's limit while the terrain itself is resampled.
    const int32_t n = side;
    double strength = 0.5;
    // A side of 1024 gets five layers, at 64, 128, 256, 512 and 1024, with strengths from 0.5 down
    // to 0.03125: broad mounds are high, fine ones low.
    for (int32_t s = 64; s <= n; s *= 2) {
        const int32_t err = ResampleTerrainToSide(terrain, side, s);
        if (err != kNoErr)
            return err;
        if (const int32_t layerErr = MoundLayer(terrain, low, high, strength); layerErr != kNoErr)
            return layerErr;
        strength /= 2;
    }
    return kNoErr;
}
