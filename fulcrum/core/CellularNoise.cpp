// Cellular noise: distances to random feature points, one per unit cell.
//
// Positions are split into a 32-bit cell index and a 15-bit fraction, so that every offset
// between the query and a feature point is an integer in 1/32768 of a cell and the search
// for the nearest point is exact.

#include "fulcrum/core/Random.h"

#include "fulcrum/core/Math.h"

#include <algorithm>
#include <bit>
#include <cstdint>

namespace {

constexpr int32_t kUnit = 32768;       // one cell in fixed point
constexpr double kSplit = 206158430208.0; // 3 x 2^36: its unit in the last place is 2^-15
constexpr float kFixedToCells = 1.0f / 32768.0f;

struct SFixed {
    int32_t cell[3];
    int32_t frac[3]; // 0 .. 32767
};

// Rounds each coordinate to the nearest 1/32768 and splits it; a fraction that rounds up to
// a whole cell lands in the next cell.
SFixed Split(double x, double y, double z)
{
    SFixed f;
    const double c[3] = {x, y, z};
    for (int i = 0; i < 3; ++i) {
        const uint64_t bits = std::bit_cast<uint64_t>(c[i] + kSplit);
        f.frac[i] = int32_t(bits & 0x7FFF);
        f.cell[i] = int32_t(uint32_t(bits >> 15));
    }
    return f;
}

// A cell's feature point inside the cell, in fixed point.
void FeatureOf(uint32_t h, int32_t p[3])
{
    p[0] = int32_t(h >> 17);
    p[1] = int32_t((h >> 9) & 0x7FFF);
    p[2] = int32_t(h & 0x7FFF);
}

uint32_t Square(int32_t v)
{
    const uint32_t a = uint32_t(v < 0 ? -v : v);
    return a * a;
}

// The nearest feature point among the query cell and its neighbours, neighbours on an axis
// being searched only when the cell's border on that side is nearer than the own point.
struct SNearest {
    uint32_t dist = 0;      // squared, in 2^-30 of a cell
    int32_t offset[3] = {}; // query minus feature point, fixed point
    int32_t point[3] = {};  // the feature point relative to the query cell's corner
};

template <class HashAt>
SNearest FindNearest(const int32_t frac[3], HashAt hashAt)
{
    SNearest best;
    int32_t p[3];
    FeatureOf(hashAt(0, 0, 0), p);
    for (int i = 0; i < 3; ++i) {
        best.point[i] = p[i];
        best.offset[i] = frac[i] - p[i];
    }
    best.dist = Square(best.offset[0]) + Square(best.offset[1]) + Square(best.offset[2]);

    int lo[3], hi[3];
    for (int i = 0; i < 3; ++i) {
        lo[i] = Square(frac[i]) < best.dist ? -1 : 0;
        hi[i] = Square(32767 - frac[i]) < best.dist ? 1 : 0;
    }
    for (int dz = lo[2]; dz <= hi[2]; ++dz)
        for (int dy = lo[1]; dy <= hi[1]; ++dy)
            for (int dx = lo[0]; dx <= hi[0]; ++dx) {
                FeatureOf(hashAt(dx, dy, dz), p);
                const int d[3] = {dx, dy, dz};
                int32_t o[3];
                uint32_t sq[3];
                for (int i = 0; i < 3; ++i) {
                    p[i] += d[i] * kUnit;
                    o[i] = frac[i] - p[i];
                    sq[i] = Square(o[i]);
                }
                // A component of a whole cell or more cannot be nearest.
                if ((sq[0] | sq[1] | sq[2]) & 0xC0000000u)
                    continue;
                const uint32_t dist = sq[0] + sq[1] + sq[2];
                if (dist < best.dist) {
                    best.dist = dist;
                    for (int i = 0; i < 3; ++i) {
                        best.offset[i] = o[i];
                        best.point[i] = p[i];
                    }
                }
            }
    return best;
}

int32_t CellularNoiseAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }

float VoronoiAt(double x, double y, double z, int32_t offset[3])
{
    const SFixed f = Split(x, y, z);
    const SNearest n = FindNearest(f.frac, [&f](int dx, int dy, int dz) {
        return CRandom::lattice_(CellularNoiseAdd(f.cell[0], dx), CellularNoiseAdd(f.cell[1], dy), CellularNoiseAdd(f.cell[2], dz));
    });
    for (int i = 0; i < 3; ++i)
        offset[i] = n.offset[i];
    if (n.dist == 0 || n.dist > (1u << 30))
        return 1.0f;
    return float(n.dist) * (1.0f / 1073741824.0f);
}

// The 27 hashes of the 3 x 3 x 3 cells round a query cell, x varying fastest.
struct SBlock {
    uint32_t h[27];
    uint32_t At(int dx, int dy, int dz) const { return h[(dx + 1) + 3 * (dy + 1) + 9 * (dz + 1)]; }
};

// The wall between the nearest feature point and its nearest rival: returns the value in
// [0, 1] and the wall's unit normal, both turned by the side rule.
float HoneycombAt(const SFixed& f, const SBlock& block, C3Vector* normal)
{
    const SNearest p1 = FindNearest(f.frac, [&block](int dx, int dy, int dz) { return block.At(dx, dy, dz); });

    float bestNum = 1099511627776.0f; // 2^40
    float bestDen = 1.0f;
    float bestD[3] = {0, 0, 0};
    int32_t q[3];
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                FeatureOf(block.At(dx, dy, dz), q);
                q[0] += dx * kUnit, q[1] += dy * kUnit, q[2] += dz * kUnit;
                if (q[0] == p1.point[0] && q[1] == p1.point[1] && q[2] == p1.point[2])
                    continue;
                float d[3], m = 0.0f, n = 0.0f;
                for (int i = 0; i < 3; ++i)
                    d[i] = float(p1.point[i] - q[i]);
                m = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
                n = d[0] * float(f.frac[0] - q[0]) + d[1] * float(f.frac[1] - q[1]) + d[2] * float(f.frac[2] - q[2]);
                const float e = 2.0f * n - m;
                const float num = e * e;
                if (num * bestDen < bestNum * m) {
                    bestNum = num;
                    bestDen = m;
                    bestD[0] = d[0], bestD[1] = d[1], bestD[2] = d[2];
                }
            }

    // Twice the distance to the wall, in cells.
    float value = CMath::sqrt_(bestNum, bestDen) * kFixedToCells;
    float sign = 1.0f;
    if ((f.frac[0] - p1.point[0]) & 1) {
        value = -value;
        sign = -1.0f;
    }
    if (normal) {
        const float len = std::sqrt(bestD[0] * bestD[0] + bestD[1] * bestD[1] + bestD[2] * bestD[2]);
        if (len > 0.0f)
            *normal = C3Vector(sign * bestD[0] / len, sign * bestD[1] / len, sign * bestD[2] / len);
        else
            *normal = C3Vector(0.0f, 0.0f, 0.0f);
    }
    return std::clamp(value * 0.5f + 0.5f, 0.0f, 1.0f);
}

float HoneycombPlain(double x, double y, double z, C3Vector* normal)
{
    const SFixed f = Split(x, y, z);
    SBlock block;
    CRandom::lattice27_(block.h, f.cell[0], f.cell[1], f.cell[2]);
    return HoneycombAt(f, block, normal);
}

// The periodic form's last block. Kept per thread, so that threads need not take turns.
struct SPeriodicCache {
    bool valid = false;
    int32_t cell[3] = {};
    C3iVector period;
    SBlock block;
};
thread_local SPeriodicCache tPeriodic;

} // namespace

float CRandom::voronoi_(double x, double y, double z)
{
    int32_t offset[3];
    return VoronoiAt(x, y, z, offset);
}

float CRandom::voronoi_(double x, double y, double z, C3Vector& offset)
{
    int32_t o[3];
    const float v = VoronoiAt(x, y, z, o);
    offset = C3Vector(float(o[0]) * kFixedToCells, float(o[1]) * kFixedToCells, float(o[2]) * kFixedToCells);
    return v;
}

float CRandom::honeycomb_(double x, double y, double z) { return HoneycombPlain(x, y, z, nullptr); }

float CRandom::honeycomb_(double x, double y, double z, C3Vector& normal) { return HoneycombPlain(x, y, z, &normal); }

float CRandom::honeycomb_(double x, double y, double z, const C3iVector& period)
{
    SFixed f = Split(x, y, z);
    // The side rule then depends on the feature point alone, which repeats with the pattern.
    f.frac[0] &= ~1;

    SPeriodicCache& cache = tPeriodic;
    if (!cache.valid || cache.cell[0] != f.cell[0] || cache.cell[1] != f.cell[1] || cache.cell[2] != f.cell[2] ||
        !(cache.period == period)) {
        // Lattice points are moved back by whole periods, counted along z, so that points one
        // period apart hash alike. A z period below 1 would divide by zero: no repeat then.
        const uint32_t q = period.z >= 1 ? (uint32_t(f.cell[2]) + 0x80000000u) / uint32_t(period.z) : 0u;
        const uint32_t sx = q * uint32_t(period.x), sy = q * uint32_t(period.y), sz = q * uint32_t(period.z);
        uint32_t* out = cache.block.h;
        for (int dz = -1; dz <= 1; ++dz)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    *out++ = lattice_(int32_t(uint32_t(f.cell[0]) + uint32_t(dx) - sx),
                                      int32_t(uint32_t(f.cell[1]) + uint32_t(dy) - sy),
                                      int32_t(uint32_t(f.cell[2]) + uint32_t(dz) - sz));
        for (int i = 0; i < 3; ++i)
            cache.cell[i] = f.cell[i];
        cache.period = period;
        cache.valid = true;
    }
    return HoneycombAt(f, cache.block, nullptr);
}

C3iVector CRandom::honeycombperiod_(float size)
{
    // Beyond a few thousand cells the search would take too long to be of use.
    size = std::clamp(size, 0.0f, 4096.0f);
    if (size != size)
        size = 0.0f;
    const int64_t n = int64_t(size) + 1;
    const int64_t limit = int64_t(double(size) * double(size)) + 1;
    C3iVector best(1, 1, 1);
    int64_t bestLength = INT64_MAX;
    for (int64_t i = 1; i <= n; ++i)
        for (int64_t j = n; j >= i; --j) {
            const int64_t length = 1 + i * i + j * j;
            if (length >= limit && length <= bestLength) {
                bestLength = length;
                best = C3iVector(1, int32_t(i), int32_t(j));
            }
        }
    return best;
}
