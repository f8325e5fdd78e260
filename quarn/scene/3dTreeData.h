#pragma once
// C3dTreeData: everything that describes one generated tree, shared by every tree object and
// tree instance that shows it; the document keeps all of them in its tree data table. It holds
// the parameters the tree was grown from, its elements (wood segments, which are metaball
// elements, then leaves), the twig positions at the branch ends, the leaf shape, the bounds,
// a uniform grid of the elements for the ray walk and the skeleton lines of the wireframe.
//
// The class lives beside the table that lists it; what it needs of the tree code (its leaf
// shape, its elements' kinds and its stored record, quarn/tree/TreeDataRecord.cpp) comes
// through the scene floor's services.

#include <array>
#include <cstdint>
#include <vector>

#include "quarn/math/3dVector.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dBase.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/TreeParms.h"

class C3dObject;
class C3dTinyObject;
// The cell of a point in a grid of counts cells per axis spread evenly over the box:
// truncate((p - min) / (max - min) x count), clamped to 0 .. count - 1 (a NaN coordinate, or an
// empty extent, gives 0).
void UniformGridCell(const int32_t counts[3], const SBoundingBox& box, const C3dVector& p, int32_t cell[3]);

class C3dTreeDataTable;
class CLeafMeshSet;

// One element of a tree and its box: the element's bounds widened by 1% of their extent on
// each side.
struct SOptimizerTinyObject {
    C3dTinyObject* object = nullptr;
    SBoundingBox box{};
};

// Where a twig grows: its unit direction, its point and the index of the segment it grows from.
struct C3dTwigPosition {
    C3dVector direction;
    C3dVector point;
    int32_t segmentIndex = 0;
};

class C3dTreeData : public C3dBase {
public:
    // The fixed parts of the stored record: header, leaf shape head, parameters; then per mesh
    // head, segment, leaf and twig.
    static constexpr uint32_t kHeaderSize = 64;
    static constexpr uint32_t kLeafShapeSize = 272;
    static constexpr uint32_t kParametersSize = 680;
    static constexpr uint32_t kMinimumRecordSize = kHeaderSize + kLeafShapeSize + kParametersSize;
    static constexpr uint32_t kMeshHeadSize = 28;
    static constexpr uint32_t kElementSize = 100;
    static constexpr uint32_t kTwigSize = 52;
    static constexpr int32_t kGridCells = 20;

    C3dTreeData();
    ~C3dTreeData() override;

    bool IsValid() const override { return C3dBase::IsValid(); }
    uint32_t FamilyCode() const override { return 0; }
    uint32_t TypeCode() const override { return 0; }
    const char* ResourceTypeName() const override { return "C3dTree"; }
    // 744 + the leaf shape's record + 100 per segment and leaf + 52 per twig (held at the
    // largest 32-bit value for data too large to store).
    uint32_t PersistentSize() const override;

    // Reads one stored tree data record at offset (swap: the record is in the other byte order)
    // and advances offset past it; the data must be empty. 0; 8 when the record is cut short, a
    // count is negative or beyond the bytes, a segment's parent is not an earlier segment, a
    // twig names no segment, or a leaf names a mesh its shape does not have (offset then stays,
    // the data empty); 9 out of memory.
    int32_t ReadTreeData(const uint8_t* data, uint32_t size, uint32_t& offset, bool swap);
    // Writes the record at offset in the machine's order; false when the bytes do not hold it.
    bool WriteTreeData(uint8_t* data, uint32_t size, uint32_t& offset) const;

    // Inserts the element at index (appends at or past the end), its box widened, the bounds
    // grown by it (the first element sets them); the elements after it and the element itself
    // learn their indices. False when the table cannot grow.
    bool AddElement(C3dTinyObject* element, uint32_t index);
    // Lists every element in every cell its box overlaps; the cell size follows the bounds.
    // False (every cell empty) when memory is short.
    bool BuildGrid();
    // Empties the description: elements deleted, twigs, grid, skeleton, leaf shape and counts
    // gone, bounds at the origin.
    void Clear();
    // Takes the leaf shape (one reference more) and lets the old one go.
    void SetLeafShape(CLeafMeshSet* shape);
    CLeafMeshSet* LeafShape() const { return leafShape_; }
    // Adds one skeleton line; false when it cannot grow.
    bool AddSkeletonLine(const C3dVector& a, const C3dVector& b);

    // The cell of a point, clamped to the grid (UniformGridCell over the bounds).
    void CellOf(const C3dVector& p, int32_t cell[3]) const;
    // The element indices listed in a cell.
    const uint32_t* CellIndices(int32_t i, int32_t j, int32_t k, uint32_t& count) const
    {
        const size_t c = size_t((k * gridSize[1] + j) * gridSize[0] + i);
        count = cellStart_[c + 1] - cellStart_[c];
        return cellIndices_.data() + cellStart_[c];
    }
    bool HasGrid() const { return cellStart_.size() == size_t(gridSize[0]) * gridSize[1] * gridSize[2] + 1; }

    // One user less; the last one removes the data from its table and deletes it.
    static void Release(C3dTreeData* data);

    int32_t users = 0;
    std::vector<SOptimizerTinyObject> elements;
    std::vector<C3dTwigPosition> twigs;
    int32_t segmentCount = 0;
    int32_t leafCount = 0;
    int32_t twigCount = 0;
    int32_t branchSegmentCount = 0;
    C3dTinyObject* firstSegment = nullptr;
    int32_t gridSize[3] = {0, 0, 0};
    SBoundingBox bounds{};
    C3dTreeParms parms;
    int32_t elementCounter = 0;
    int32_t primitiveCount = 0;
    C3dVector cellSize;
    // The tree or instance that last traced the data: per render thread, and single-thread.
    C3dObject* tracers[kRenderThreadSlots] = {};
    C3dObject* lastTracer = nullptr;
    C3dTreeDataTable* table = nullptr;  // the table that lists the data, if any
    // The skeleton the wireframe and the preview draw: points and the segments joining two.
    std::vector<C3dVector> skeletonVertices;
    std::vector<std::array<int32_t, 2>> skeletonSegments;

private:
    void FreeGrid_();

    CLeafMeshSet* leafShape_ = nullptr;
    std::vector<uint32_t> cellStart_;    // per cell its first entry in cellIndices_, then the end
    std::vector<uint32_t> cellIndices_;  // the element indices of every cell, cell after cell
};
