/*
 * Lays a regular grid of sample cells over a box for the polygonisers derived from this class.
 * SetupGrid derives cell size and count for each axis, replaces the cell array, stores each cell's
 * lowest corner and empties the vertex and normal tables. It may be called again for another box;
 * the destructor frees the last array.
 */
#include "quarn/material/Materializer.h"

#include <cmath>
#include <new>

C3dMaterializer::C3dMaterializer() = default;

C3dMaterializer::C3dMaterializer(const C3dVector& minimum, const C3dVector& maximum, int32_t resolution)
{
    SetupGrid(maximum, minimum, resolution);
}

C3dMaterializer::~C3dMaterializer()
{
    delete[] cells_;
}

void C3dMaterializer::SetupGrid(const C3dVector& maximum, const C3dVector& minimum, int32_t resolution)
{
    boxMin_ = minimum;
    boxMax_ = maximum;
    const double lo[3] = {minimum.x, minimum.y, minimum.z};
    const double hi[3] = {maximum.x, maximum.y, maximum.z};
    bool empty = false;
    for (int32_t a = 0; a < 3; ++a) {
        const float extent = float(hi[a] - lo[a]);
        cellSize_[a] = resolution > 0 ? extent / float(resolution) : 0.0f;
        // An axis without extent (or no resolution) would count 0 / 0 cells: it gets none.
        if (!(extent > 0.0f) || !(cellSize_[a] > 0.0f) || !std::isfinite(extent)) {
            counts_[a] = 0;
            empty = true;
            continue;
        }
        float count = extent / cellSize_[a];
        // The cast below truncates, so a quotient just under a whole number is rounded first.
        // Extent 2 at resolution 4 gives size 0.5 and count 4.
        RoundToStep(count, 1.0f);
        counts_[a] = int32_t(count);
    }
    delete[] cells_;
    cells_ = nullptr;
    // 64 bits are needed: 2048 cells per axis already make 2^33. Resolution 512 hits the limit and
    // gets no array, yet counts_ stay set.
    const uint64_t total = empty ? 0 : uint64_t(counts_[0]) * uint64_t(counts_[1]) * uint64_t(counts_[2]);
    if (total > 0 && total < kMaxCells)
        cells_ = new (std::nothrow) SMaterializerCell[total];
    if (cells_) {
        for (int32_t k = 0; k < counts_[2]; ++k)
            for (int32_t j = 0; j < counts_[1]; ++j)
                for (int32_t i = 0; i < counts_[0]; ++i) {
                    SMaterializerCell* c = Cell(i, j, k);
                    c->position[0] = float(i) * cellSize_[0] + float(lo[0]);
                    c->position[1] = float(j) * cellSize_[1] + float(lo[1]);
                    c->position[2] = float(k) * cellSize_[2] + float(lo[2]);
                }
    }
    vertices.RemoveAll();
    normals.RemoveAll();
    vertices.SetExpansion(kOutputStep);
    normals.SetExpansion(kOutputStep);
}
