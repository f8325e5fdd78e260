#pragma once
// CGridOptimizer: a uniform grid over the box of all bounded objects. Each cell lists the
// bounded objects whose boxes touch it; unbounded objects sit in a table of their own and are
// tried first. A query walks the cells the ray crosses, front to back, and stops at the first
// cell that yields a hit (the cell's exit bounds the hits it accepts). A connected group of
// blobs that merge is one entry over the union of their boxes, answered by its first blob in
// sum order through the group's index (C3dBlob::IntersectGroupNearest); the cells per axis are
// counted from the objects admitted.
// The walk from cell to cell is SGridWalk (scene/GridWalk.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/GridWalk.h"
#include "quarn/scene/Optimizer.h"

struct SBlobGroupIndex;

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
    // With one bounded object the lanes that reach it go to its batched test together; any
    // other grid queries lane after lane.
    uint32_t NearestHitPacketMT(SRayPacket& packet) override;
    // A built grid of one bounded object, on the vector path: what NearestHitPacketMT batches.
    bool TracesPacketsTogether() const override;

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
    // The blob group a built grid's bounded entry stands for; null for any other entry.
    const SBlobGroupIndex* EntryGroup(uint32_t index) const
    {
        return index < entryGroups_.size() && entryGroups_[index] != kNoGroup ? groups_[entryGroups_[index]].get()
                                                                               : nullptr;
    }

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
    // The candidate test of the bounded entry: a blob group's through its index.
    template <bool PerThread, class BoxTest>
    bool TestEntry_(uint32_t index, SRay& ray, SCellWindow& window, BoxTest&& hitsBox);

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
    // The blob groups of the built grid with their members' entries as admitted, and per
    // bounded entry its group (kNoGroup for any other).
    static constexpr uint32_t kNoGroup = 0xFFFFFFFFu;
    std::vector<std::unique_ptr<SBlobGroupIndex>> groups_;
    std::vector<std::vector<SOptimizerObject>> groupMembers_;
    std::vector<uint32_t> entryGroups_;
};
