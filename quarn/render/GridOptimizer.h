#pragma once
// CGridOptimizer: a uniform grid over the box of all bounded objects. Each cell lists the
// bounded objects whose boxes touch it; unbounded objects sit in a table of their own and are
// tried first. A query walks the cells the ray crosses, front to back, and stops at the first
// cell that yields a hit (the cell's exit bounds the hits it accepts).
//
// SGridWalk is the walk itself: a plain record on the caller's stack that steps from cell to
// neighbouring cell with additions only. The triangle caches and meshes walk their own grids
// with it.

#include <cstdint>

#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/Optimizer.h"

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

class CGridOptimizer : public CAbstractOptimizer {
public:
    // The cell of a built grid: the bounded-table indices of the objects touching it, ascending.
    struct SCell {
        const uint32_t* indices = nullptr;
        uint32_t count = 0;
    };

    static constexpr int32_t kMaxCellsPerAxis = 64;

    CGridOptimizer();
    ~CGridOptimizer() override;
    CGridOptimizer(const CGridOptimizer&) = delete;
    CGridOptimizer& operator=(const CGridOptimizer&) = delete;

    bool AddObject(C3dObject* object) override;
    bool Reset() override;
    bool Build() override;
    bool Reserve(uint32_t count) override;
    bool NearestHitST(SRay& ray) override;
    bool NearestHitMT(SRay& ray) override;

    // The cells per axis for objectCount objects in box: about three per cube root of the count
    // along the largest axis, roughly cubic cells, 1 to 64 per axis. Unchanged for a box without
    // extent.
    static void CellCounts(uint32_t objectCount, const SBoundingBox& box, int32_t counts[3]);
    const SBoundingBox& Box() const { return box_; }
    // Cells per axis that the next Build uses when the box has no extent.
    void SetCounts(int32_t nx, int32_t ny, int32_t nz);
    const int32_t* Counts() const { return counts_; }
    const int32_t* Dimensions() const { return dims_; }
    const C3dVector& CellSize() const { return cellSize_; }
    // Cell (i, j, k) of the built grid; null when there are no cells.
    const SCell* Cell(int32_t i, int32_t j, int32_t k) const;
    const COptimizerTable& Bounded() const { return bounded_; }
    const COptimizerTable& Unbounded() const { return unbounded_; }

private:
    template <bool PerThread>
    bool NearestHit_(SRay& ray);
    template <bool PerThread>
    bool SoleObjectHit_(SRay& ray);
    // The walk of the cells a ray crosses (two or more bounded objects), apart so that the
    // single object's path keeps a small frame; found: an unbounded object was hit.
    template <bool PerThread>
    __attribute__((noinline)) bool WalkCells_(SRay& ray, bool found);
    void FreeCells();

    SBoundingBox box_{};
    int32_t counts_[3] = {10, 10, 10};
    int32_t dims_[3] = {0, 0, 0};
    SCell* cells_ = nullptr;
    uint32_t* cellIndices_ = nullptr;  // every cell's list, one after the other
    C3dVector cellSize_;
    SBoundingBox wholeGridBox_{};  // the grid's box widened as each cell's is
    // A grid of one bounded object: the low and high sides of the widened grid box and of the
    // object's box as the packed floats of the vector slab test (fourth lane 0).
    alignas(16) float soleBoxes_[4][4] = {};
    COptimizerTable unbounded_;
    COptimizerTable bounded_;
};
