/*
 * Keeps the shared data of a tree: one element list with wood segments first and leaves after
 * them, the bounds around them, and a uniform grid that lists element indices per cell. Elements
 * enter one at a time, each widening the bounds, and the grid is cut from those bounds, so it has
 * to be built after the last element. A flat record is written from the lists and read back in the
 * same field order. Reading goes into empty data only, recreates elements and links, then builds
 * the grid; a failure partway empties the data again.
 */
#include "quarn/scene/3dTreeData.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TreeDataTable.h"
#include "quarn/tree/3dLeaf.h"
#include "quarn/tree/3dTinyBlob.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

// Reads fields of one record in order; any read past the end makes it fail for good.
class CTreeRecordCursor {
public:
    CTreeRecordCursor(const uint8_t* data, uint32_t size, uint32_t offset, bool swap)
        : data_(data), size_(size), at_(offset), swap_(swap)
    {
    }
    template <class T>
    T Get()
    {
        // Once a read has failed, zeros come back without touching the data, so callers can read a
        // whole group of fields and test Ok() once before using them.
        T v{};
        if (ok_ && GetRecordField(data_, size_, at_, swap_, v))
            at_ += sizeof(T);
        else
            ok_ = false;
        return v;
    }
    C34Matrix Matrix()
    {
        C34Matrix m;
        for (auto& row : m.m)
            for (double& e : row)
                e = Get<double>();
        // The twelve or more values come from outside, so the matrix passes through SanitizeMatrix
        // before an element is built from it.
        C34Matrix clean;
        SanitizeMatrix(m, clean);
        return clean;
    }
    C3dVector Vector()
    {
        // Named locals fix the order x, y, z; C++ leaves the evaluation order of constructor
        // arguments open, so three Get calls inside the call could swap coordinates.
        const double x = Get<double>(), y = Get<double>(), z = Get<double>();
        return C3dVector(x, y, z);
    }
    uint32_t Left() const { return ok_ && at_ <= size_ ? size_ - at_ : 0; }
    bool Ok() const { return ok_; }
    // Handed out by reference so that the leaf shape and parameter readers advance this cursor
    // themselves. Their errors do not reach ok_; the caller has to check their results.
    uint32_t& At() { return at_; }
    void Fail() { ok_ = false; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_;
    bool swap_;
    bool ok_ = true;
};

// Copies bytes because the target may be unaligned, and checks no bounds: WriteTreeData has
// verified room for the entire record beforehand.
template <class T>
void PutTreeField(uint8_t*& at, T v)
{
    std::memcpy(at, &v, sizeof v);
    at += sizeof v;
}

void PutTreeMatrix(uint8_t*& at, const C34Matrix& m)
{
    for (const auto& row : m.m)
        for (double e : row)
            PutTreeField(at, e);
}

// The index of the earliest segment an element blends with, when earlier than its own; -1.
int32_t ParentIndexOf(const C3dTinyObject* object, int32_t own)
{
    const auto* blob = dynamic_cast<const C3dTinyBlob*>(object);
    int32_t parent = -1;
    if (!blob)
        return parent;
    for (uint32_t i = 0; i < blob->NeighbourCount(); ++i) {
        const int32_t index = blob->Neighbour(i)->elementIndex;
        // The strict comparison skips the segment's link to itself and all later ones. Segment 5
        // linked with 5, 3, 2 and 7 gives 2; segment 0 gives -1. One link per segment goes into
        // the record, and the reader accepts earlier indices only.
        if (index < own && (parent < 0 || index < parent))
            parent = index;
    }
    return parent;
}

} // namespace

C3dTreeData::C3dTreeData() { ClearBox(bounds); }

C3dTreeData::~C3dTreeData()
{
    Clear();
    if (table)
        table->Remove(this);
}

uint32_t C3dTreeData::PersistentSize() const
{
    const uint64_t shape = leafShape_ ? leafShape_->RecordSize() : kLeafShapeSize;
    // Summed in 64 bits, since the counts could overflow 32. A total that does not fit becomes the
    // largest uint32_t, which WriteTreeData refuses.
    const uint64_t n = kHeaderSize + kParametersSize + shape + uint64_t(kElementSize) * (uint64_t(segmentCount) + leafCount) +
                       uint64_t(kTwigSize) * uint64_t(twigCount);
    return n > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max() : uint32_t(n);
}

void C3dTreeData::FreeGrid_()
{
    cellStart_.clear();
    cellStart_.shrink_to_fit();
    cellIndices_.clear();
    cellIndices_.shrink_to_fit();
}

// Deletes the elements, which this object owns, and gives up its leaf shape reference. The
// parameters, the user count and the table entry stay, so the object itself lives on.
void C3dTreeData::Clear()
{
    FreeGrid_();
    gridSize[0] = gridSize[1] = gridSize[2] = 0;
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
    for (C3dObject*& t : tracers)
        t = nullptr;
    lastTracer = nullptr;
}

void C3dTreeData::SetLeafShape(CLeafMeshSet* shape)
{
    // The new reference is taken before the old one is released; setting the same shape again
    // would otherwise drop the last reference and delete it.
    if (shape)
        shape->AddReference();
    CLeafMeshSet::Release(leafShape_);
    leafShape_ = shape;
}

bool C3dTreeData::AddSkeletonLine(const C3dVector& a, const C3dVector& b)
{
    try {
        // Lines share no vertices: the third line added uses vertices 4 and 5.
        const int32_t first = int32_t(skeletonVertices.size());
        skeletonVertices.push_back(a);
        skeletonVertices.push_back(b);
        skeletonSegments.push_back({first, first + 1});
    } catch (...) {
        return false;
    }
    return true;
}

// Ownership passes to the list only on true; on false the caller still has to delete the element.
// An index past the end appends. The caller keeps segmentCount and leafCount in step, and an
// existing grid no longer matches until BuildGrid runs again.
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
    if (elements.size() == 1)
        bounds = entry.box;
    else
        ExtendBoundsByBox(entry.box, bounds);
    ++elementCounter;
    // An insertion shifts everything behind it, so each blob from there on gets its new position;
    // ParentIndexOf depends on these numbers.
    for (size_t i = at; i < elements.size(); ++i)
        if (auto* blob = dynamic_cast<C3dTinyBlob*>(elements[i].object))
            blob->elementIndex = int32_t(i);
    return true;
}

void UniformGridCell(const int32_t counts[3], const SBoundingBox& box, const C3dVector& p, int32_t cell[3])
{
    const double v[3] = {p.x, p.y, p.z};
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    for (int a = 0; a < 3; ++a) {
        const double extent = hi[a] - lo[a];
        // With 10 cells over 0 to 5, 2.6 falls in cell 5, while 5.0 gives 10 and is clamped to
        // cell 9. A flat axis puts everything in cell 0.
        double c = extent > 0.0 ? (v[a] - lo[a]) / extent * counts[a] : 0.0;
        if (!(c >= 0.0))
            c = 0.0;  // NaN and below
        // The upper limit is compared as a double first, because converting an out-of-range double
        // to int32_t is undefined.
        int32_t i = c >= double(counts[a]) ? counts[a] - 1 : int32_t(c);
        cell[a] = i < 0 ? 0 : i;
    }
}

void C3dTreeData::CellOf(const C3dVector& p, int32_t cell[3]) const { UniformGridCell(gridSize, bounds, p, cell); }

bool C3dTreeData::BuildGrid()
{
    FreeGrid_();
    const int64_t n = int64_t(gridSize[0]) * gridSize[1] * gridSize[2];
    // Staying under 2^29 cells keeps the int32_t cell numbers below from overflowing. The former
    // grid is already gone when this fails.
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
        for (size_t c = 1; c < cellStart_.size(); ++c)
            cellStart_[c] += cellStart_[c - 1];
        cellIndices_.resize(cellStart_.back());
        // A separate write position per cell, so the starts stay intact. Elements are visited in
        // order, which leaves each cell's indices ascending.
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

// Drops one user; the last one deletes the data, whose destructor also takes it out of its table.
void C3dTreeData::Release(C3dTreeData* data)
{
    if (data && --data->users <= 0)
        delete data;
}

// ---- The flat record --------------------------------------------------------------------------

bool C3dTreeData::WriteTreeData(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    const uint32_t need = PersistentSize();
    // The offset is compared first, as size - offset would wrap around if it were larger. The
    // caller's offset moves only on success.
    if (!data || offset > size || size - offset < need || need == std::numeric_limits<uint32_t>::max())
        return false;
    uint8_t* at = data + offset;
    PutTreeField(at, segmentCount);
    PutTreeField(at, leafCount);
    PutTreeField(at, twigCount);
    PutTreeField(at, branchSegmentCount);
    for (double v : {bounds.min.x, bounds.min.y, bounds.min.z, bounds.max.x, bounds.max.y, bounds.max.z})
        PutTreeField(at, v);
    uint32_t o = uint32_t(at - data);
    if (leafShape_) {
        if (!leafShape_->WriteRecord(data, size, o))
            return false;
    } else {
        // A zeroed block of the size PersistentSize counted for a missing shape keeps the later
        // fields in place.
        std::memset(data + o, 0, kLeafShapeSize);
        o += kLeafShapeSize;
    }
    if (!parms.WriteRecord(data, size, o))
        return false;
    at = data + o;
    for (int32_t i = 0; i < segmentCount + leafCount; ++i) {
        const C3dTinyObject* e = elements[size_t(i)].object;
        // The word's meaning depends on position: a parent index for segments, a mesh index for
        // leaves. The cast relies on leaves following all segments.
        const int32_t word = i < segmentCount ? ParentIndexOf(e, i) : static_cast<const C3dLeaf*>(e)->MeshIndex();
        PutTreeField(at, word);
        PutTreeMatrix(at, e->Matrix());
    }
    for (int32_t i = 0; i < twigCount; ++i) {
        const C3dTwigPosition& t = twigs[size_t(i)];
        for (double v : {t.direction.x, t.direction.y, t.direction.z, t.point.x, t.point.y, t.point.z})
            PutTreeField(at, v);
        PutTreeField(at, t.segmentIndex);
    }
    offset += need;
    return true;
}

int32_t C3dTreeData::ReadTreeData(const uint8_t* data, uint32_t size, uint32_t& offset, bool swap)
{
    if (!data || offset > size || !elements.empty())
        return kErrDamagedData;
    CTreeRecordCursor c(data, size, offset, swap);
    const int32_t segments = c.Get<int32_t>(), leaves = c.Get<int32_t>(), twigCountRead = c.Get<int32_t>(),
                  branchSegments = c.Get<int32_t>();
    const C3dVector lo = c.Vector(), hi = c.Vector();
    if (!c.Ok() || segments < 0 || leaves < 0 || twigCountRead < 0 || branchSegments < 0 ||
        branchSegments > segments)
        return kErrDamagedData;

    CLeafMeshSet* shape = nullptr;
    if (int32_t err = CLeafMeshSet::ReadRecord(data, size, c.At(), swap, shape))
        return err;
    SetLeafShape(shape);
    CLeafMeshSet::Release(shape);  // the data's reference is the one kept
    // The plain pointer remains usable here because the data now holds a reference, until Clear
    // drops it.
    const int32_t meshCount = int32_t(shape->EntryCount());

    const auto fail = [&](int32_t code) {
        Clear();
        return code;
    };
    if (!parms.ReadRecord(data, size, c.At(), swap))
        return fail(kErrDamagedData);
    parms.SetLeafMeshSet(shape);
    // Compared with the bytes left before anything is reserved, so a damaged count cannot ask for
    // a huge allocation.
    const uint64_t rest = uint64_t(kElementSize) * (uint64_t(segments) + uint64_t(leaves)) +
                          uint64_t(kTwigSize) * uint64_t(twigCountRead);
    if (rest > c.Left())
        return fail(kErrDamagedData);
    try {
        elements.reserve(size_t(segments) + size_t(leaves));
        twigs.reserve(size_t(twigCountRead));
        skeletonVertices.reserve(2 * size_t(segments));
        skeletonSegments.reserve(size_t(segments));
    } catch (...) {
        return fail(kErrOutOfMemory);
    }

    gridSize[0] = gridSize[1] = gridSize[2] = kGridCells;
    for (int32_t i = 0; i < segments; ++i) {
        const int32_t parent = c.Get<int32_t>();
        const C34Matrix m = c.Matrix();
        // A parent must be an earlier segment: a later one or itself would make the links
        // point at elements not yet read.
        if (!c.Ok() || parent < -1 || parent >= i)
            return fail(kErrDamagedData);
        auto* blob = new (std::nothrow) C3dTinyBlob(m);
        if (!blob)
            return fail(kErrOutOfMemory);
        if (!AddElement(blob, uint32_t(i))) {
            delete blob;
            return fail(kErrOutOfMemory);
        }
        // Each segment is linked to itself as well as, in both directions, to its parent.
        bool linked = blob->LinkOnce(blob);
        if (parent >= 0) {
            auto* other = static_cast<C3dTinyBlob*>(elements[size_t(parent)].object);
            linked = linked && blob->LinkOnce(other) && other->LinkOnce(blob);
        }
        // A segment runs along its local y axis from -0.5 to 0.5; the transformed ends form its
        // skeleton line.
        C3dVector top, bottom;
        m.TransformPoint(C3dVector(0, 0.5, 0), top);
        m.TransformPoint(C3dVector(0, -0.5, 0), bottom);
        if (!linked || !AddSkeletonLine(top, bottom))
            return fail(kErrOutOfMemory);
        if (i == 0)
            firstSegment = blob;
        ++segmentCount;
    }
    for (int32_t i = 0; i < leaves; ++i) {
        const int32_t mesh = c.Get<int32_t>();
        const C34Matrix m = c.Matrix();
        if (!c.Ok() || mesh < 0 || mesh >= meshCount)
            return fail(kErrDamagedData);
        auto* leaf = new (std::nothrow) C3dLeaf(m, shape, mesh);
        if (!leaf)
            return fail(kErrOutOfMemory);
        if (!AddElement(leaf, elements.size())) {
            delete leaf;
            return fail(kErrOutOfMemory);
        }
        ++leafCount;
    }
    for (int32_t i = 0; i < twigCountRead; ++i) {
        C3dTwigPosition t;
        t.direction = c.Vector();
        t.point = c.Vector();
        t.segmentIndex = c.Get<int32_t>();
        if (!c.Ok() || t.segmentIndex < 0 || t.segmentIndex >= segments)
            return fail(kErrDamagedData);
        twigs.push_back(t);  // reserved above
    }
    twigCount = twigCountRead;
    branchSegmentCount = branchSegments;
    // With elements present, AddElement has already derived the bounds, so the stored ones serve
    // only an empty tree. A NaN or infinity in any of the six makes the sum non-finite.
    if (elements.empty() && std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z))
        bounds = SBoundingBox{lo, hi};
    if (!BuildGrid())
        return fail(kErrOutOfMemory);
    offset = c.At();
    return kNoErr;
}
