#pragma once
// The k-nearest search over the cellular tables, shared by the terrain bases and the texture
// noise types. The search visits the point's cell first and a neighbour only while the largest
// kept squared distance exceeds the neighbour's nearest possible one.
//
// Template choices: SinglePoint reads only a record's first point; Ids keeps the record's id
// beside each distance, Offsets the offset to the feature; RecordMask picks the record from the
// cell hash (255: its low byte; 1023: the whole hash); KMax caps k.

#include <cstdint>

#include "quarn/material/CellularKernels.h"
#include "quarn/material/NoiseCoordinate.h"

namespace cellular_search {

// Neighbour cells in visiting order: the point's own cell, the faces, the edges, the corners.
inline constexpr int8_t kCellOrder3D[27][3] = {
    {0, 0, 0},
    {-1, 0, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1},
    {-1, -1, 0}, {-1, 1, 0}, {1, -1, 0}, {1, 1, 0},
    {-1, 0, -1}, {-1, 0, 1}, {1, 0, -1}, {1, 0, 1},
    {0, -1, -1}, {0, -1, 1}, {0, 1, -1}, {0, 1, 1},
    {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
    {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1},
};
inline constexpr int8_t kCellOrder2D[9][2] = {
    {0, 0}, {-1, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, -1}, {-1, 1}, {1, -1}, {1, 1},
};

template <int Dim, bool SinglePoint, bool Ids, bool Offsets, uint32_t RecordMask, uint32_t KMax>
void SearchCellsForNearest(const float* point, uint32_t k, const SCellRecord* table, float* distances,
                           uint8_t* ids, float* const* offsets)
{
    if (k == 0)
        return;
    if (k > KMax)
        k = KMax;
    uint32_t cell[Dim];
    float fraction[Dim], lowFace[Dim], highFace[Dim];
    for (int a = 0; a < Dim; ++a) {
        const SLatticeAxis axis = LatticeAxis(point[a]);
        cell[a] = axis.cell;
        fraction[a] = axis.fraction;
        lowFace[a] = fraction[a] * fraction[a];
        highFace[a] = (1.0f - fraction[a]) * (1.0f - fraction[a]);
    }
    for (uint32_t t = 0; t < k; ++t)
        distances[t] = 100.0f;

    constexpr int kCells = Dim == 3 ? 27 : 9;
    for (int c = 0; c < kCells; ++c) {
        const int8_t* o = Dim == 3 ? kCellOrder3D[c] : kCellOrder2D[c];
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
        int32_t h = CellHash[(cell[0] + uint32_t(o[0])) & 1023];
        for (int a = 1; a < Dim; ++a)
            h = CellHash[h + int32_t((cell[a] + uint32_t(o[a])) & 1023)];
        const uint32_t r = uint32_t(h) & RecordMask;
        const SCellRecord record = table[r];
        const uint32_t count = SinglePoint ? 1u : record.count;
        for (uint32_t j = 0; j < count; ++j) {
            float d[Dim];
            // The squared length is summed at extended precision and rounded once to float.
            long double s = 0.0L;
            for (int a = 0; a < Dim; ++a) {
                d[a] = record.points[Dim * j + a] - fraction[a] + float(o[a]);
                s += (long double)d[a] * d[a];
            }
            const float sq = float(s);
            if (!(sq < distances[k - 1]))
                continue;
            uint32_t t = 0;
            while (!(distances[t] > sq))
                ++t;
            for (uint32_t m = k - 1; m > t; --m) {
                distances[m] = distances[m - 1];
                if constexpr (Ids)
                    ids[m] = ids[m - 1];
                if constexpr (Offsets)
                    for (int a = 0; a < Dim; ++a)
                        offsets[a][m] = offsets[a][m - 1];
            }
            distances[t] = sq;
            if constexpr (Ids)
                ids[t] = uint8_t(r + j);
            if constexpr (Offsets)
                for (int a = 0; a < Dim; ++a)
                    offsets[a][t] = d[a];
        }
    }
}

} // namespace cellular_search
