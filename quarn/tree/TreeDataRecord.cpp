// The stored record of a tree's data: its counts and bounds, the leaf shape, the parameters, then
// per element its parent segment or leaf mesh and its matrix, then the twigs. The tree data's
// ReadTreeData and WriteTreeData reach these through the scene floor's services.

#include "quarn/tree/TreeDataRecord.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/RecordBytes.h"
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
    // A failed read answers a zero value and leaves the position alone, so a caller can read
    // several fields in a row and test Ok() once before using them.
    template <class T>
    T Get()
    {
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
        // Entries that are not finite become the identity's here, so one bad number in a matrix
        // does not reject the whole record.
        C34Matrix clean;
        SanitizeMatrix(m, clean);
        return clean;
    }
    C3dVector Vector()
    {
        // Declarators are evaluated from left to right. Three Get calls written as constructor
        // arguments could run in any order and mix up the coordinates.
        const double x = Get<double>(), y = Get<double>(), z = Get<double>();
        return C3dVector(x, y, z);
    }
    uint32_t Left() const { return ok_ && at_ <= size_ ? size_ - at_ : 0; }
    bool Ok() const { return ok_; }
    // Handed out by reference so that the nested ReadRecord calls move this cursor past the bytes
    // they take.
    uint32_t& At() { return at_; }
    void Fail() { ok_ = false; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_;
    bool swap_;
    bool ok_ = true;
};

// Writes in the machine's own byte order and checks no bounds, because WriteTreeDataRecord has
// compared the whole size beforehand. The memcpy allows for an unaligned position.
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
        // Strictly earlier, which also leaves out the link a segment has to itself. Own index 5
        // with neighbours 5, 3, 7 and 4 gives 3.
        if (index < own && (parent < 0 || index < parent))
            parent = index;
    }
    return parent;
}

} // namespace


bool WriteTreeDataRecord(const C3dTreeData& tree, uint8_t* data, uint32_t size, uint32_t& offset)
{
    const uint32_t need = tree.PersistentSize();
    // The offset is compared with the size first, since size - offset is unsigned and would wrap
    // round otherwise.
    if (!data || offset > size || size - offset < need || need == std::numeric_limits<uint32_t>::max())
        return false;
    uint8_t* at = data + offset;
    PutTreeField(at, tree.segmentCount);
    PutTreeField(at, tree.leafCount);
    PutTreeField(at, tree.twigCount);
    PutTreeField(at, tree.branchSegmentCount);
    for (double v : {tree.bounds.min.x, tree.bounds.min.y, tree.bounds.min.z, tree.bounds.max.x, tree.bounds.max.y, tree.bounds.max.z})
        PutTreeField(at, v);
    uint32_t o = uint32_t(at - data);
    if (tree.LeafShape()) {
        if (!tree.LeafShape()->WriteRecord(data, size, o))
            return false;
    } else {
        // Zeros take the place of the leaf shape, so the parameters still start kLeafShapeSize
        // bytes further on.
        std::memset(data + o, 0, C3dTreeData::kLeafShapeSize);
        o += C3dTreeData::kLeafShapeSize;
    }
    if (!tree.parms.WriteRecord(data, size, o))
        return false;
    at = data + o;
    for (int32_t i = 0; i < tree.segmentCount + tree.leafCount; ++i) {
        const C3dTinyObject* e = tree.elements[size_t(i)].object;
        // The static_cast depends on all segments standing before the leaves in elements. With 3
        // segments and 2 leaves, words 0 to 2 are parent indices and words 3 and 4 are mesh
        // indices.
        const int32_t word = i < tree.segmentCount ? ParentIndexOf(e, i) : static_cast<const C3dLeaf*>(e)->MeshIndex();
        PutTreeField(at, word);
        PutTreeMatrix(at, e->Matrix());
    }
    for (int32_t i = 0; i < tree.twigCount; ++i) {
        const C3dTwigPosition& t = tree.twigs[size_t(i)];
        for (double v : {t.direction.x, t.direction.y, t.direction.z, t.point.x, t.point.y, t.point.z})
            PutTreeField(at, v);
        PutTreeField(at, t.segmentIndex);
    }
    // PersistentSize has to agree with the bytes put above, as offset moves by it and not by the
    // write position. A failed write leaves offset as it was.
    offset += need;
    return true;
}

int32_t ReadTreeDataRecord(C3dTreeData& tree, const uint8_t* data, uint32_t size, uint32_t& offset, bool swap)
{
    if (!data || offset > size || !tree.elements.empty())
        return kErrDamagedData;
    CTreeRecordCursor c(data, size, offset, swap);
    const int32_t segments = c.Get<int32_t>(), leaves = c.Get<int32_t>(), twigCountRead = c.Get<int32_t>(),
                  branchSegments = c.Get<int32_t>();
    const C3dVector lo = c.Vector(), hi = c.Vector();
    if (!c.Ok() || segments < 0 || leaves < 0 || twigCountRead < 0 || branchSegments < 0 ||
        branchSegments > segments)
        return kErrDamagedData;

    CLeafMeshSet* shape = nullptr;
    // The tree is still untouched here, so a plain return is enough. Once the leaf shape is set,
    // failures go through the lambda below, which clears the tree.
    if (int32_t err = CLeafMeshSet::ReadRecord(data, size, c.At(), swap, shape))
        return err;
    tree.SetLeafShape(shape);
    CLeafMeshSet::Release(shape);  // the data's reference is the one kept
    const int32_t meshCount = int32_t(shape->EntryCount());

    const auto fail = [&](int32_t code) {
        tree.Clear();
        return code;
    };
    if (!tree.parms.ReadRecord(data, size, c.At(), swap))
        return fail(kErrDamagedData);
    tree.parms.SetLeafMeshSet(shape);
    // Summed in 64 bits because the counts can be large: 50,000,000 elements of 100 bytes make
    // 5,000,000,000, more than 32 bits hold. Testing the sum before the reserves keeps a short
    // record from asking for huge arrays.
    const uint64_t rest = uint64_t(C3dTreeData::kElementSize) * (uint64_t(segments) + uint64_t(leaves)) +
                          uint64_t(C3dTreeData::kTwigSize) * uint64_t(twigCountRead);
    if (rest > c.Left())
        return fail(kErrDamagedData);
    try {
        tree.elements.reserve(size_t(segments) + size_t(leaves));
        tree.twigs.reserve(size_t(twigCountRead));
        tree.skeletonVertices.reserve(2 * size_t(segments));
        tree.skeletonSegments.reserve(size_t(segments));
    } catch (...) {
        return fail(kErrOutOfMemory);
    }

    tree.gridSize[0] = tree.gridSize[1] = tree.gridSize[2] = C3dTreeData::kGridCells;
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
        // A refused blob still belongs to this function and is deleted here; an accepted one
        // belongs to the tree, so later failures do not delete it.
        if (!tree.AddElement(blob, uint32_t(i))) {
            delete blob;
            return fail(kErrOutOfMemory);
        }
        // These are the links the generator makes too: one to itself, then one each way with the
        // parent. The cast of the parent holds because only segments have been added so far.
        bool linked = blob->LinkOnce(blob);
        if (parent >= 0) {
            auto* other = static_cast<C3dTinyBlob*>(tree.elements[size_t(parent)].object);
            linked = linked && blob->LinkOnce(other) && other->LinkOnce(blob);
        }
        C3dVector top, bottom;
        // The record carries no skeleton, so the line is taken from the matrix: the ends of the
        // segment's own y axis, half a unit either way from its centre.
        m.TransformPoint(C3dVector(0, 0.5, 0), top);
        m.TransformPoint(C3dVector(0, -0.5, 0), bottom);
        if (!linked || !tree.AddSkeletonLine(top, bottom))
            return fail(kErrOutOfMemory);
        if (i == 0)
            tree.firstSegment = blob;
        ++tree.segmentCount;
    }
    for (int32_t i = 0; i < leaves; ++i) {
        const int32_t mesh = c.Get<int32_t>();
        const C34Matrix m = c.Matrix();
        if (!c.Ok() || mesh < 0 || mesh >= meshCount)
            return fail(kErrDamagedData);
        auto* leaf = new (std::nothrow) C3dLeaf(m, shape, mesh);
        if (!leaf)
            return fail(kErrOutOfMemory);
        if (!tree.AddElement(leaf, tree.elements.size())) {
            delete leaf;
            return fail(kErrOutOfMemory);
        }
        ++tree.leafCount;
    }
    for (int32_t i = 0; i < twigCountRead; ++i) {
        C3dTwigPosition t;
        t.direction = c.Vector();
        t.point = c.Vector();
        t.segmentIndex = c.Get<int32_t>();
        if (!c.Ok() || t.segmentIndex < 0 || t.segmentIndex >= segments)
            return fail(kErrDamagedData);
        tree.twigs.push_back(t);  // reserved above
    }
    tree.twigCount = twigCountRead;
    tree.branchSegmentCount = branchSegments;
    // The stored bounds are used only when there are no elements. One coordinate that is infinite
    // or not a number spoils the sum, so a single test covers all six.
    if (tree.elements.empty() && std::isfinite(lo.x + lo.y + lo.z + hi.x + hi.y + hi.z))
        tree.bounds = SBoundingBox{lo, hi};
    if (!tree.BuildGrid())
        return fail(kErrOutOfMemory);
    // The caller's offset moves only on success.
    offset = c.At();
    return kNoErr;
}
