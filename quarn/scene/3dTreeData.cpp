#include "quarn/scene/3dTreeData.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TreeDataTable.h"

namespace {

// Reads fields of one record in order; any read past the end makes it fail for good.
class CRecordCursor {
public:
    CRecordCursor(const uint8_t* data, uint32_t size, uint32_t offset, bool swap)
        : data_(data), size_(size), at_(offset), swap_(swap)
    {
    }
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
    // Skips count items of itemSize bytes; a negative count fails.
    void Skip(int64_t count, uint32_t itemSize)
    {
        if (count < 0 || uint64_t(count) * itemSize > uint64_t(size_ - at_))
            ok_ = false;
        if (ok_)
            at_ += uint32_t(uint64_t(count) * itemSize);
    }
    bool Ok() const { return ok_; }
    uint32_t At() const { return at_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_;
    bool swap_;
    bool ok_ = true;
};

} // namespace

C3dTreeData::~C3dTreeData()
{
    if (table)
        table->Remove(this);
}

int32_t C3dTreeData::ReadTreeData(const uint8_t* data, uint32_t size, uint32_t& offset, bool swap)
{
    if (!data || offset > size)
        return kErrDamagedData;
    CRecordCursor c(data, size, offset, swap);
    const int32_t segments = c.Get<int32_t>();
    const int32_t leaves = c.Get<int32_t>();
    const int32_t twigs = c.Get<int32_t>();
    const int32_t branchSegments = c.Get<int32_t>();
    double box[6];
    for (double& b : box)
        b = c.Get<double>();

    // Leaf shape: name and three kept values, then the meshes with their arrays.
    c.Skip(1, 256 + 12);
    const int32_t meshes = c.Get<int32_t>();
    c.Skip(meshes < 0 ? -1 : 0, 1);
    for (int32_t m = 0; c.Ok() && m < meshes; ++m) {
        const int32_t vertices = c.Get<int32_t>();
        const int32_t normals = c.Get<int32_t>();
        const int32_t texCoords = c.Get<int32_t>();
        const int32_t faces = c.Get<int32_t>();
        c.Skip(1, kMeshHeadSize - 16);
        c.Skip(vertices, 24);
        c.Skip(normals, 24);
        c.Skip(texCoords, 8);
        c.Skip(faces, 36);
    }

    // Parameters: the seed at 116 is kept.
    c.Skip(1, 116);
    const int32_t seedRead = c.Get<int32_t>();
    c.Skip(1, kParametersSize - 120);

    c.Skip(segments, kElementSize);
    c.Skip(leaves, kElementSize);
    c.Skip(twigs, kTwigSize);
    if (!c.Ok() || branchSegments < 0)
        return kErrDamagedData;

    segmentCount = segments;
    leafCount = leaves;
    twigCount = twigs;
    branchSegmentCount = branchSegments;
    for (int i = 0; i < 6; ++i)
        bounds[i] = box[i];
    meshCount = meshes;
    seed = seedRead;
    offset = c.At();
    return kNoErr;
}

void C3dTreeData::Release(C3dTreeData* data)
{
    if (data && --data->users <= 0)
        delete data;
}
