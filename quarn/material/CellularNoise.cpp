/*
 * Turns the shared nearest-feature search into scalar noise values for types 31 to 48.
 * CellularNoiseType maps a type number to a template instance, which builds the noise point,
 * searches in 2D or 3D by the selector, and reduces the N smallest squared distances or ids to one
 * number. The results depend on the cellular tables having been built first.
 */
#include "quarn/material/CellularNoise.h"

#include <algorithm>
#include <cmath>

#include "quarn/material/CellularSearch.h"

void CellularNearest2(const SNoisePoint& point, uint32_t n, float* distances, uint8_t* ids)
{
    // With one point per cell the id is the record index itself: a hash of 700 gives 700 & 255 =
    // 188. Nine cells are visited, so for n above 9 the later distances stay 100 and their ids
    // come from whatever the caller's array held.
    cellular_search::SearchCellsForNearest<2, true, true, false, 255, 255>(point.v, n, CellPoints1, distances, ids,
                                                                          nullptr);
}

void CellularNearest3(const SNoisePoint& point, uint32_t n, float* distances, uint8_t* ids)
{
    cellular_search::SearchCellsForNearest<3, true, true, false, 255, 255>(point.v, n, CellPoints1, distances, ids,
                                                                          nullptr);
}

void CellularMulti2(const SNoisePoint& point, uint32_t n, float* distances)
{
    // Mask 1023 keeps the whole hash, so 700 selects record 700 here.
    cellular_search::SearchCellsForNearest<2, false, false, false, 1023, 255>(point.v, n, CellPoints3, distances,
                                                                             nullptr, nullptr);
}

void CellularMulti3(const SNoisePoint& point, uint32_t n, float* distances)
{
    cellular_search::SearchCellsForNearest<3, false, false, false, 1023, 255>(point.v, n, CellPoints3, distances,
                                                                             nullptr, nullptr);
}

namespace {

template <uint32_t N>
void CellularTypeMulti(const double* p, int32_t selector, float* d)
{
    const SNoisePoint point = MakeNoisePoint(p, selector);
    // A selector of 2 or more searches in 3D, anything lower in 2D.
    if (selector >= 2)
        CellularMulti3(point, N, d);
    else
        CellularMulti2(point, N, d);
}

// Types 31-34: the distance to the N-th nearest feature, 1 beyond a squared distance of 1.
template <uint32_t N>
double CellularTypeDistance(const double* p, int32_t selector)
{
    float d[N];
    CellularTypeMulti<N>(p, selector, d);
    // Distances arrive squared, so 0.25 gives 0.5.
    return d[N - 1] > 1.0f ? 1.0 : double(std::sqrt(d[N - 1]));
}

// Types 35-38: the N-th squared distance, at most 1.
template <uint32_t N>
double CellularTypeSquared(const double* p, int32_t selector)
{
    float d[N];
    CellularTypeMulti<N>(p, selector, d);
    return double(std::min(d[N - 1], 1.0f));
}

// Types 39, 41, 43: the gap between the (N-1)-th and N-th distances; 40, 42, 44 the squared gap.
template <uint32_t N, bool Root>
double CellularTypeGap(const double* p, int32_t selector)
{
    float d[N];
    CellularTypeMulti<N>(p, selector, d);
    // N must be at least 2. The distances ascend, so the gap is never negative. Squared distances
    // 0.09 and 0.25 give 0.5 - 0.3 = 0.2 with Root and 0.25 - 0.09 = 0.16 without.
    const float gap = Root ? std::sqrt(d[N - 1]) - std::sqrt(d[N - 2]) : d[N - 1] - d[N - 2];
    return double(std::min(gap, 1.0f));
}

// Types 45-48: the id of the N-th nearest cell over 255.
template <uint32_t N>
double CellularTypeId(const double* p, int32_t selector)
{
    float d[N];
    // Zeroed because the search shifts ids upwards before every slot has been filled.
    uint8_t ids[N] = {};
    const SNoisePoint point = MakeNoisePoint(p, selector);
    if (selector >= 2)
        CellularNearest3(point, N, d, ids);
    else
        CellularNearest2(point, N, d, ids);
    return double(float(ids[N - 1]) / 255.0f);
}

} // namespace

NoiseFunction CellularNoiseType(int32_t type)
{
    static constexpr NoiseFunction kCellularTypes[18] = {
        CellularTypeDistance<1>, CellularTypeDistance<2>, CellularTypeDistance<3>, CellularTypeDistance<4>,
        CellularTypeSquared<1>,  CellularTypeSquared<2>,  CellularTypeSquared<3>,  CellularTypeSquared<4>,
        CellularTypeGap<2, true>, CellularTypeGap<2, false>, CellularTypeGap<3, true>, CellularTypeGap<3, false>,
        CellularTypeGap<4, true>, CellularTypeGap<4, false>,
        CellularTypeId<1>,       CellularTypeId<2>,       CellularTypeId<3>,       CellularTypeId<4>,
    };
    // The range test guards the index: type 40 picks entry 9, the gap of N = 2 without Root.
    // Callers must handle null for other types.
    return type >= 31 && type <= 48 ? kCellularTypes[type - 31] : nullptr;
}
