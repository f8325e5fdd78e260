#pragma once
// SGridWalk: the walk of a ray through a uniform grid, a plain record on the caller's stack
// that steps from cell to neighbouring cell with additions only. The grid optimizer, the
// triangle caches and the meshes walk their grids with it.

#include <cstdint>

#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"

struct SGridWalk {
    // One secondary axis: the cell index it moves, its step, and its progress measured along the
    // dominant axis.
    struct SSecondary {
        int32_t axis = 0;
        int32_t sign = 1;
        double cellSize = 0.0;
        double increment = 0.0;     // progress across one dominant cell
        double accumulator = 0.0;   // progress at the exit of the current dominant cell
        double toBoundary = 0.0;    // dominant distance to the next boundary on this axis
        double perCell = 0.0;       // dominant distance between two boundaries on this axis
    };

    int32_t counts[3] = {0, 0, 0};
    int32_t state = 0;  // 0 before the first cell, then the cells returned, -1 once outside
    double cellSize[3] = {0, 0, 0};
    int32_t sign[3] = {0, 0, 0};
    SBoundingBox box;
    int32_t cell[3] = {0, 0, 0};
    int32_t dominant = 0;
    SSecondary a, b;

    void Init(const SBoundingBox& gridBox, int32_t nx, int32_t ny, int32_t nz);
    // Prepares the walk of a ray entering at point (inside or on the box) along direction.
    void Start(const C3dVector& point, const C3dVector& direction);
    // The next cell in crossing order, the start cell first; false once the walk left the grid
    // and on every call after that.
    bool Next(int32_t out[3]);
    // Whether the current cell index lies in [0, count) on every axis.
    bool IsCellInGrid() const
    {
        return cell[0] >= 0 && cell[0] < counts[0] && cell[1] >= 0 && cell[1] < counts[1] && cell[2] >= 0 &&
               cell[2] < counts[2];
    }
};
