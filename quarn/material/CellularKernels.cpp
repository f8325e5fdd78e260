/*
 * Fills the hash and feature-point tables from one seeded draw sequence, then answers
 * nearest-feature queries through thin wrappers that fix the shared search template's dimension,
 * table and outputs. The tables are plain globals with no lock, so BuildCellularTables must finish
 * before the first search. Until then the CellPoints3 records have count 0 and a search over them
 * leaves its starting value of 100 in the distances.
 */
#include "quarn/material/CellularKernels.h"

#include "fulcrum/core/CrtRandom.h"
#include "fulcrum/core/Random.h"
#include "quarn/material/CellularSearch.h"
#include "quarn/material/NoiseCoordinate.h"

#include <utility>

int32_t CellHash[kCellTableSize];
SCellRecord CellPoints1[kCellTableSize];
SCellRecord CellPoints2[kCellTableSize];
SCellRecord CellPoints3[kCellTableSize];

void BuildCellularTables()
{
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
        // All draws come from one seed, so adding, dropping or reordering one changes every later
        // record and the shuffle. The count must precede the fill, which draws three floats per
        // point.
        const uint32_t a = CRandom::uint32_(seed);
        CellPoints2[i].count = uint8_t(((a >> 17) & 1) + 1);
        const uint32_t b = CRandom::uint32_(seed);
        CellPoints3[i].count = uint8_t(((b >> 17) % 3) + 1);
        fill(CellPoints1[i], 3);
        fill(CellPoints2[i], 3u * CellPoints2[i].count);
        fill(CellPoints3[i], 3u * CellPoints3[i].count);
    }
    // Swapping keeps each value 0..1023 present exactly once, whatever is drawn.
    for (uint32_t q = 0; q < 1024; ++q) {
        const uint32_t j = (CRandom::uint32_(seed) >> 17) & 1023;
        std::swap(CellHash[q], CellHash[j]);
    }
    // The search adds a masked coordinate to a hash entry without masking the sum, so an index can
    // reach 1023 + 1023 = 2046.
    for (uint32_t i = 0; i < 1024; ++i) {
        CellPoints1[i + 1024] = CellPoints1[i];
        CellPoints2[i + 1024] = CellPoints2[i];
        CellPoints3[i + 1024] = CellPoints3[i];
        CellHash[i + 1024] = CellHash[i];
    }
}


void CellularSearch3D(const float* point, uint8_t k, float* distances, uint8_t* ids, float* dx,
                      float* dy, float* dz)
{
    float* const offsets[3] = {dx, dy, dz};
    cellular_search::SearchCellsForNearest<3, false, true, true, 255, 4>(point, k, CellPoints3, distances, ids, offsets);
}

void CellularSearch2D(const float* point, uint8_t k, float* distances, uint8_t* ids, float* dx,
                      float* dy)
{
    float* const offsets[2] = {dx, dy};
    // Two floats are read per point, so a three-point record uses its first six.
    cellular_search::SearchCellsForNearest<2, false, true, true, 255, 4>(point, k, CellPoints3, distances, ids, offsets);
}

void CellularDistances3D(const float* point, uint8_t k, float* distances)
{
    // The null outputs are never touched because the Ids and Offsets choices are false.
    cellular_search::SearchCellsForNearest<3, false, false, false, 255, 4>(point, k, CellPoints3, distances, nullptr, nullptr);
}

void CellularDistances2D(const float* point, uint8_t k, float* distances)
{
    cellular_search::SearchCellsForNearest<2, false, false, false, 255, 4>(point, k, CellPoints3, distances, nullptr, nullptr);
}

void CellularPairSearch2D(const float* point, float* distances)
{
    cellular_search::SearchCellsForNearest<2, true, false, false, 255, 4>(point, 2, CellPoints1, distances, nullptr, nullptr);
}
