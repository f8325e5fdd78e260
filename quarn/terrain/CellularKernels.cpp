/*
 * Builds hashed tables of random feature points and finds up to four points nearest to a position,
 * in 2D or 3D. Each lattice cell is hashed to a record whose points are placed inside that cell.
 * The public functions are thin wrappers choosing the dimension, the table and the optional
 * outputs of one search template. BuildCellularTables must have run before any search.
 */
#include "quarn/terrain/CellularKernels.h"

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Random.h"
#include "quarn/terrain/NoiseCoordinate.h"

#include <utility>

// The second 1024 entries repeat the first, so a hash value of up to 1023 plus a masked coordinate
// of up to 1023 (2046 at most) can index without another mask.
int32_t CellHash[kCellTableSize];
SCellRecord CellPoints1[kCellTableSize];
SCellRecord CellPoints2[kCellTableSize];
SCellRecord CellPoints3[kCellTableSize];

void BuildCellularTables()
{
    // The fixed seed gives the same tables on each build. Every draw below advances one stream, so
    // adding, removing or reordering a draw changes the noise.
    CRndSeed seed(1u);
    CrtSRand(1);
    auto fill = [&seed](SCellRecord& record, uint32_t floats) {
        for (uint32_t f = 0; f < floats; ++f)
            record.points[f] = UnitFromDraw(CRandom::uint32_(seed));
    };
    for (uint32_t i = 0; i < 1024; ++i) {
        CellPoints1[i] = SCellRecord{};
        CellPoints2[i] = SCellRecord{};
        CellPoints3[i] = SCellRecord{};
        CellHash[i] = int32_t(i);
        CellPoints1[i].count = 1;
        const uint32_t a = CRandom::uint32_(seed);
        // One bit of the draw selects 1 or 2 points.
        CellPoints2[i].count = uint8_t(((a >> 17) & 1) + 1);
        const uint32_t b = CRandom::uint32_(seed);
        // Gives 1..3 points: a shifted draw of 5 leaves remainder 2 and so 3 points.
        CellPoints3[i].count = uint8_t(((b >> 17) % 3) + 1);
        fill(CellPoints1[i], 3);
        fill(CellPoints2[i], 3u * CellPoints2[i].count);
        fill(CellPoints3[i], 3u * CellPoints3[i].count);
    }
    // Entries are only swapped, so the hash stays a permutation of 0..1023.
    for (uint32_t q = 0; q < 1024; ++q) {
        const uint32_t j = (CRandom::uint32_(seed) >> 17) & 1023;
        std::swap(CellHash[q], CellHash[j]);
    }
    // Has to follow the shuffle, or the upper half would hold the unshuffled order.
    for (uint32_t i = 0; i < 1024; ++i) {
        CellPoints1[i + 1024] = CellPoints1[i];
        CellPoints2[i + 1024] = CellPoints2[i];
        CellPoints3[i + 1024] = CellPoints3[i];
        CellHash[i + 1024] = CellHash[i];
    }
}

namespace {

// Neighbour cells in visiting order: the point's own cell, the faces, the edges, the corners.
constexpr int8_t kCellOrder3D[27][3] = {
    {0, 0, 0},
    {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
    {-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0},
    {-1, 0, -1}, {-1, 0, 1}, {1, 0, -1}, {1, 0, 1},
    {0, -1, -1}, {0, -1, 1}, {0, 1, -1}, {0, 1, 1},
    {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
    {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1},
};
constexpr int8_t kCellOrder2D[9][2] = {
    {0, 0}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1},
};

// The search over the point's cell and its neighbours. SinglePoint reads only the record's
// first point; Extras also keeps ids and offsets.
template <int Dim, bool SinglePoint, bool Extras>
void SearchCellsForNearest(const float* point, uint32_t k, const SCellRecord* table, float* distances,
                           uint8_t* ids, float* const* offsets)
{
    if (k == 0)
        return;
    if (k > 4)
        k = 4;
    uint32_t cell[Dim];
    float fraction[Dim], lowFace[Dim], highFace[Dim];
    for (int a = 0; a < Dim; ++a) {
        const SLatticeAxis axis = LatticeAxis(point[a]);
        cell[a] = axis.cell;
        fraction[a] = axis.fraction;
        // Squared distances from the position to the two faces of its cell on this axis: a
        // fraction of 0.3 gives 0.09 and 0.49.
        lowFace[a] = fraction[a] * fraction[a];
        highFace[a] = (1.0f - fraction[a]) * (1.0f - fraction[a]);
    }
    // A filler larger than distances between adjacent cells. It lets the first points in, and it
    // remains in entries for which no point was found.
    for (uint32_t t = 0; t < k; ++t)
        distances[t] = 100.0f;

    constexpr int kCells = Dim == 3 ? 27 : 9;
    for (int c = 0; c < kCells; ++c) {
        const int8_t* o = Dim == 3 ? kCellOrder3D[c] : kCellOrder2D[c];
        // The bound is the least squared distance to the neighbour cell. With fractions 0.3 and
        // 0.6, cell (-1, 1) has 0.09 + 0.16 = 0.25 and is skipped once the k-th distance is 0.25
        // or less. The own cell is always searched.
        if (c != 0) {
            float bound = 0.0f;
            for (int a = 0; a < Dim; ++a) {
                if (o[a] < 0)
                    bound += lowFace[a];
                else if (o[a] > 0)
                    bound += highFace[a];
            }
            if (!(distances[k - 1] > bound))
                continue;
        }
        // Unsigned wrap makes a step below zero work: cell 0 with offset -1 masks to 1023. The
        // pattern repeats every 1024 cells per axis.
        int32_t h = CellHash[(cell[0] + uint32_t(o[0])) & 1023];
        for (int a = 1; a < Dim; ++a)
            h = CellHash[h + int32_t((cell[a] + uint32_t(o[a])) & 1023)];
        // Only the first 256 records are reachable, so many cells share a record.
        const uint32_t r = uint32_t(h) & 255;
        const SCellRecord record = table[r];
        const uint32_t count = SinglePoint ? 1u : record.count;
        for (uint32_t j = 0; j < count; ++j) {
            float d[Dim];
            // The squared length is summed at extended precision and rounded once to float.
            long double s = 0.0L;
            for (int a = 0; a < Dim; ++a) {
                // Coordinates are packed by dimension: the second point starts at float 2 in 2D
                // and at float 3 in 3D. The offset runs from the position to the feature point.
                d[a] = record.points[Dim * j + a] - fraction[a] + float(o[a]);
                s += (long double)d[a] * d[a];
            }
            const float sq = float(s);
            // The strict test keeps the earlier point on a tie and also guarantees that the loop
            // below stops at entry k - 1 or sooner.
            if (!(sq < distances[k - 1]))
                continue;
            uint32_t t = 0;
            while (!(distances[t] > sq))
                ++t;
            // Shifts the tail to keep the list ascending: putting 0.2 into 0.1, 0.4, 0.9 gives
            // 0.1, 0.2, 0.4.
            for (uint32_t m = k - 1; m > t; --m) {
                distances[m] = distances[m - 1];
                if constexpr (Extras) {
                    ids[m] = ids[m - 1];
                    for (int a = 0; a < Dim; ++a)
                        offsets[a][m] = offsets[a][m - 1];
                }
            }
            distances[t] = sq;
            if constexpr (Extras) {
                // The id is a byte and wraps: record 255 with point 1 gives 0. Different points
                // can share an id, as record 10 point 1 and record 11 point 0 do.
                ids[t] = uint8_t(r + j);
                for (int a = 0; a < Dim; ++a)
                    offsets[a][t] = d[a];
            }
        }
    }
}

} // namespace

void CellularSearch3D(const float* point, uint8_t k, float* distances, uint8_t* ids, float* dx,
                      float* dy, float* dz)
{
    float* const offsets[3] = {dx, dy, dz};
    SearchCellsForNearest<3, false, true>(point, k, CellPoints3, distances, ids, offsets);
}

void CellularSearch2D(const float* point, uint8_t k, float* distances, uint8_t* ids, float* dx,
                      float* dy)
{
    float* const offsets[2] = {dx, dy};
    SearchCellsForNearest<2, false, true>(point, k, CellPoints3, distances, ids, offsets);
}

void CellularDistances3D(const float* point, uint8_t k, float* distances)
{
    SearchCellsForNearest<3, false, false>(point, k, CellPoints3, distances, nullptr, nullptr);
}

// The null ids and offsets are never touched, because their code is compiled out when Extras is
// false.
void CellularDistances2D(const float* point, uint8_t k, float* distances)
{
    SearchCellsForNearest<2, false, false>(point, k, CellPoints3, distances, nullptr, nullptr);
}

// Writes exactly two distances, using the table that has one point per cell.
void CellularPairSearch2D(const float* point, float* distances)
{
    SearchCellsForNearest<2, true, false>(point, 2, CellPoints1, distances, nullptr, nullptr);
}
