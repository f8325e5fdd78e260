/*
 * Holds a tree's elements, skeleton and counts, and sorts the elements into a uniform grid.
 * AddElement grows the list and the overall bounds; BuildGrid then lists, for each cell, the
 * elements whose boxes reach it. The grid stores positions in the list and measures its cells from
 * the bounds, so it has to be built again after an element is added. Saving and loading go through
 * functions supplied by SceneFloorServices.
 */
#include "quarn/scene/3dTreeData.h"

#include <limits>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dTinyObject.h"
#include "quarn/scene/FloorServices.h"
#include "quarn/scene/TreeDataTable.h"

C3dTreeData::C3dTreeData() { ClearBox(bounds); }

C3dTreeData::~C3dTreeData()
{
    Clear();
    if (table)
        table->Remove(this);
}

uint32_t C3dTreeData::PersistentSize() const
{
    const auto recordSize = SceneFloorServices().leafMeshSetRecordSize;
    const uint64_t shape = leafShape_ && recordSize ? recordSize(leafShape_) : kLeafShapeSize;
    // Summed in 64 bits and capped at the largest uint32_t, so that huge counts do not wrap to a
    // small size.
    const uint64_t n = kHeaderSize + kParametersSize + shape + uint64_t(kElementSize) * (uint64_t(segmentCount) + leafCount) +
                       uint64_t(kTwigSize) * uint64_t(twigCount);
    return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(n);
}

void C3dTreeData::FreeGrid_()
{
    cellStart_.clear();
    // clear() alone keeps the capacity; shrink_to_fit asks for the memory back.
    cellStart_.shrink_to_fit();
    cellIndices_.clear();
    cellIndices_.shrink_to_fit();
}

void C3dTreeData::Clear()
{
    FreeGrid_();
    gridSize[0] = gridSize[1] = gridSize[2] = 0;
    // The elements belong to the tree data once added, so they are deleted before the list is
    // emptied.
    for (SOptimizerTinyObject& e : elements)
        delete e.object;
    elements.clear();
    elements.shrink_to_fit();
    twigs.clear();
    segmentCount = leafCount = twigCount = branchSegmentCount = 0;
    firstSegment = nullptr;
    ClearBox(bounds);
    skeletonVertices.clear();
    skeletonSegments.clear();
    SetLeafShape(nullptr);
    primitiveCount = 0;
    // Tracers are only forgotten here, not deleted.
    for (C3dObject*& t : tracers)
        t = nullptr;
    lastTracer = nullptr;
}

void C3dTreeData::SetLeafShape(CLeafMeshSet* shape) { ReplaceLeafMeshSet(leafShape_, shape); }

bool C3dTreeData::AddSkeletonLine(const C3dVector& a, const C3dVector& b)
{
    try {
        const int32_t first = int32_t(skeletonVertices.size());
        skeletonVertices.push_back(a);
        skeletonVertices.push_back(b);
        // Segments refer to vertices by index: with 4 vertices already stored, the new line is {4,
        // 5}.
        skeletonSegments.push_back({first, first + 1});
    } catch (...) {
        return false;
    }
    return true;
}

// Takes the element over only on success; after false it is still the caller's. An index past the
// end appends.
bool C3dTreeData::AddElement(C3dTinyObject* element, uint32_t index)
{
    if (!element)
        return false;
    SOptimizerTinyObject entry;
    entry.object = element;
    entry.box = element->Bounds();
    InflateBox(entry.box, 0.01);
    const size_t at = index < elements.size() ? index : elements.size();
    try {
        elements.insert(elements.begin() + ptrdiff_t(at), entry);
    } catch (...) {
        return false;
    }
    // The first box replaces the bounds instead of extending whatever they held.
    if (elements.size() == 1)
        bounds = entry.box;
    else
        ExtendBoundsByBox(entry.box, bounds);
    ++elementCounter;
    // The elements (the tree floor's) learn their new indices.
    if (const auto indexed = SceneFloorServices().treeElementIndexed)
        for (size_t i = at; i < elements.size(); ++i)
            indexed(elements[i].object, int32_t(i));
    return true;
}

// With 4 cells over 0 to 10, 7.5 gives cell 3, 10 gives 4 and is pulled back to 3, and -1 gives 0.
// An axis without extent gives 0.
void UniformGridCell(const int32_t counts[3], const SBoundingBox& box, const C3dVector& p, int32_t cell[3])
{
    const double v[3] = {p.x, p.y, p.z};
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        const double extent = hi[a] - lo[a];
        double c = extent > 0.0 ? (v[a] - lo[a]) / extent * counts[a] : 0.0;
        if (!(c >= 0.0))
            c = 0.0;  // NaN and below
        int32_t i = c >= double(counts[a]) ? counts[a] - 1 : int32_t(c);
        cell[a] = i < 0 ? 0 : i;
    }
}

void C3dTreeData::CellOf(const C3dVector& p, int32_t cell[3]) const { UniformGridCell(gridSize, bounds, p, cell); }

bool C3dTreeData::BuildGrid()
{
    // Freed before the checks, so that a refused or failed build leaves no grid rather than a
    // stale one.
    FreeGrid_();
    const int64_t n = int64_t(gridSize[0]) * gridSize[1] * gridSize[2];
    if (gridSize[0] <= 0 || gridSize[1] <= 0 || gridSize[2] <= 0 || n >= (int64_t(1) << 29))
        return false;
    try {
        cellStart_.assign(size_t(n) + 1, 0);
        // Two passes: the count of every cell, then the indices in element order.
        std::vector<std::array<int32_t, 6>> ranges(elements.size());
        for (size_t e = 0; e < elements.size(); ++e) {
            int32_t a[3], b[3];
            CellOf(elements[e].box.min, a);
            CellOf(elements[e].box.max, b);
            ranges[e] = {a[0], a[1], a[2], b[0], b[1], b[2]};
            for (int32_t i = a[0]; i <= b[0]; ++i)
                for (int32_t j = a[1]; j <= b[1]; ++j)
                    for (int32_t k = a[2]; k <= b[2]; ++k)
                        ++cellStart_[size_t((k * gridSize[1] + j) * gridSize[0] + i) + 1];
        }
        // Each count was stored one place past its cell, so the running sum yields starts: counts
        // 2, 0, 3 become 0, 2, 2, 5, and cell 2 owns entries 2 to 4.
        for (size_t c = 1; c < cellStart_.size(); ++c)
            cellStart_[c] += cellStart_[c - 1];
        cellIndices_.resize(cellStart_.back());
        // This copy advances as the cells fill; cellStart_ itself must keep the starts.
        std::vector<uint32_t> fill(cellStart_.begin(), cellStart_.end() - 1);
        for (size_t e = 0; e < elements.size(); ++e) {
            const auto& r = ranges[e];
            for (int32_t i = r[0]; i <= r[3]; ++i)
                for (int32_t j = r[1]; j <= r[4]; ++j)
                    for (int32_t k = r[2]; k <= r[5]; ++k)
                        cellIndices_[fill[size_t((k * gridSize[1] + j) * gridSize[0] + i)]++] = uint32_t(e);
        }
    } catch (...) {
        FreeGrid_();
        return false;
    }
    cellSize = C3dVector((bounds.max.x - bounds.min.x) / gridSize[0], (bounds.max.y - bounds.min.y) / gridSize[1],
                         (bounds.max.z - bounds.min.z) / gridSize[2]);
    return true;
}

// Gives up one use; the call that brings the count to zero deletes the data. Null is ignored.
void C3dTreeData::Release(C3dTreeData* data)
{
    if (data && --data->users <= 0)
        delete data;
}

bool C3dTreeData::WriteTreeData(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    const auto write = SceneFloorServices().writeTreeData;
    return write && write(*this, data, size, offset);
}

int32_t C3dTreeData::ReadTreeData(const uint8_t* data, uint32_t size, uint32_t& offset, bool swap)
{
    const auto read = SceneFloorServices().readTreeData;
    // Without a reader the answer is the damaged-data error, and offset stays where it was.
    return read ? read(*this, data, size, offset, swap) : int32_t(kErrDamagedData);
}
