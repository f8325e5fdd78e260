// The stored record of a triangle mesh: the object record, then the mesh part, in the writer's
// byte order (a reader that finds the object header's first word other than 1 swaps every field).
//
// Mesh part header (220 bytes):
//   0    int32      version: 3 when written; 1 and 2 are read
//   4    int32      vertex count V
//   8    int32      normal count N
//   12   int32      face count F
//   16   int32      texture-coordinate count T
//   20   double[9]  bounds: minimum x, y, z, maximum x, y, z, three reserved values
//   92   int32      identity of the "Tri_eVertMesh" animation resource, 0 without one
//   96   uint32     serial number of the source object, 0 without one (version 3)
//   100  int32      animation key format: 1
//   104  116 bytes  reserved: not written, ignored
// Then the tables: V vertices and N normals (three doubles each), T texture coordinates (two
// floats each), F faces. Versions 2 and 3 start the tables after the header; version 1 starts
// them at the header's own start.
//
// Face of versions 2 and 3 (76 bytes): vertex indices a, b, c; normal indices; texture-coordinate
// indices (int32 each); face normal (three doubles); corner flags a, b, c and the face flags, each
// a 32-bit word of which only the low byte counts.
// Face of version 1 (64 bytes): vertex indices, normal indices, face normal, then the four flag
// words; no texture-coordinate indices.

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/RecordBytes.h"

namespace {

constexpr uint32_t kMeshRecordVersion = 3;

// Reads fields one after the other from a position; ok turns false at the first field that does
// not fit, and every later read leaves its value alone.
struct SMeshRecordReader {
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
    bool foreign;
    bool ok = true;

    template <class T>
    T Next()
    {
        T v{};
        ok = ok && GetRecordField(data, size, at, foreign, v);
        at += sizeof(T);
        return v;
    }
    C3dVector NextVector()
    {
        const double x = Next<double>(), y = Next<double>(), z = Next<double>();
        return C3dVector(x, y, z);
    }
};

struct SMeshRecordWriter {
    uint8_t* data;
    uint32_t size;
    uint32_t at;

    template <class T>
    void Put(T v)
    {
        PutRecordField(data, size, at, v);
        at += sizeof(T);
    }
    void PutVector(const C3dVector& v)
    {
        Put(v.x);
        Put(v.y);
        Put(v.z);
    }
};

// True when the three indexes lie below count (a table of count entries).
bool MeshIndexesBelow(const int32_t (&index)[3], uint32_t count)
{
    return uint32_t(index[0]) < count && uint32_t(index[1]) < count && uint32_t(index[2]) < count;
}

} // namespace

uint32_t C3dTriangleMesh::PersistentSize() const
{
    return C3dObject::PersistentSize() + kMeshHeaderSize + 24 * (VertexCount() + NormalCount()) + 8 * UVCount() +
           kMeshFaceSize * FaceCount();
}

int32_t C3dTriangleMesh::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    const uint64_t part = uint64_t(PersistentSize()) - C3dObject::PersistentSize();
    if (offset > size || size - offset < part)
        return kErrBufferSize;
    SMeshRecordWriter w{data, size, offset};
    w.Put<int32_t>(int32_t(kMeshRecordVersion));
    w.Put<int32_t>(int32_t(VertexCount()));
    w.Put<int32_t>(int32_t(NormalCount()));
    w.Put<int32_t>(int32_t(FaceCount()));
    w.Put<int32_t>(int32_t(UVCount()));
    w.PutVector(bounds.min);
    w.PutVector(bounds.max);
    for (double r : reservedBounds)
        w.Put(r);
    w.Put<int32_t>(animResourceId);
    w.Put<uint32_t>(sourceObject ? sourceObject->Serial() : 0u);
    w.Put<int32_t>(1);
    w.at = offset + kMeshHeaderSize;  // the reserved bytes are left as they are
    for (const C3dVector& v : vertices)
        w.PutVector(v);
    for (const C3dVector& n : normals)
        w.PutVector(n);
    for (const C2Vector& uv : uvs) {
        w.Put(uv.x);
        w.Put(uv.y);
    }
    for (const SMeshFace& f : faces) {
        for (int32_t i : f.vertex)
            w.Put(i);
        for (int32_t i : f.normal)
            w.Put(i);
        for (int32_t i : f.uv)
            w.Put(i);
        w.PutVector(f.faceNormal);
        for (uint8_t c : f.cornerFlags)
            w.Put<uint32_t>(c);
        w.Put<uint32_t>(f.flags);
    }
    offset = w.at;
    return kNoErr;
}

int32_t C3dTriangleMesh::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    const uint32_t start = offset;
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    SMeshRecordReader r{data, size, offset, RecordIsForeign(data + start)};
    const int32_t version = r.Next<int32_t>();
    const int32_t counts[4] = {r.Next<int32_t>(), r.Next<int32_t>(), r.Next<int32_t>(), r.Next<int32_t>()};
    SBoundingBox box{};
    box.min = r.NextVector();
    box.max = r.NextVector();
    double reserved[3];
    for (double& d : reserved)
        d = r.Next<double>();
    const int32_t animId = r.Next<int32_t>();
    const uint32_t sourceId = r.Next<uint32_t>();
    const int32_t keyFormat = r.Next<int32_t>();
    if (!r.ok)
        return kErrDamagedData;
    if (version < 1 || version > int32_t(kMeshRecordVersion))
        return kErrInvalidFormat;
    const int32_t nv = counts[0], nn = counts[1], nf = counts[2], nt = counts[3];
    if (nv < 0 || nn < 0 || nf < 0 || nt < 0)
        return kErrDamagedData;
    // The tables must fit the bytes that remain before anything is sized for them.
    const uint64_t tables = version >= 2 ? uint64_t(offset) + kMeshHeaderSize : offset;
    const uint64_t faceSize = version >= 2 ? kMeshFaceSize : kMeshFaceSizeV1;
    const uint64_t need = 24ull * (uint64_t(nv) + uint64_t(nn)) + 8ull * uint64_t(nt) + faceSize * uint64_t(nf);
    if (tables > size || need > size - tables)
        return kErrDamagedData;
    if (int32_t err = ResizeArrays(uint32_t(nv), uint32_t(nn), uint32_t(nt), uint32_t(nf)))
        return err;
    sourceObjectId = version == 3 ? sourceId : 0;
    bounds = box;
    for (int k = 0; k < 3; ++k)
        reservedBounds[k] = reserved[k];
    r.at = uint32_t(tables);
    for (C3dVector& v : vertices)
        v = r.NextVector();
    for (C3dVector& n : normals)
        n = r.NextVector();
    for (C2Vector& uv : uvs) {
        uv.x = r.Next<float>();
        uv.y = r.Next<float>();
    }
    bool notANumber = false;
    bool inRange = true;
    for (SMeshFace& f : faces) {
        int32_t vi[3], ni[3], ti[3] = {0, 0, 0};
        for (int32_t& i : vi)
            i = r.Next<int32_t>();
        for (int32_t& i : ni)
            i = r.Next<int32_t>();
        if (version >= 2)
            for (int32_t& i : ti)
                i = r.Next<int32_t>();
        const C3dVector normal = r.NextVector();
        uint32_t flagWords[4];
        for (uint32_t& w : flagWords)
            w = r.Next<uint32_t>();
        for (int k = 0; k < 3; ++k) {
            f.vertex[k] = vi[k];
            f.normal[k] = nn > 0 ? ni[k] : 0;
            f.uv[k] = nt > 0 ? ti[k] : 0;
            f.cornerFlags[k] = uint8_t(flagWords[k]);
        }
        f.flags = uint8_t(flagWords[3]);
        f.faceNormal = normal;
        notANumber = notANumber || std::isnan(normal.x) || std::isnan(normal.y) || std::isnan(normal.z);
        inRange = inRange && MeshIndexesBelow(f.vertex, uint32_t(nv)) &&
                  (nn == 0 || MeshIndexesBelow(f.normal, uint32_t(nn))) &&
                  (nt == 0 || MeshIndexesBelow(f.uv, uint32_t(nt)));
    }
    if (!r.ok || !inRange) {
        ClearArrays();
        return kErrDamagedData;
    }
    offset = r.at;
    if (notANumber)
        RecomputeFlatNormals(false);
    delete meshLink_;
    meshLink_ = NewOrNull_<C3dTriangleMeshLink>();
    if (!meshLink_)
        return kErrOutOfMemory;
    if (version >= 3) {
        meshLink_->animKeyFormat = keyFormat;
        meshLink_->animResourceId = animId;
    }
    animKeyFormat_ = meshLink_->animKeyFormat;
    animResourceId = meshLink_->animResourceId;
    return kNoErr;
}

int32_t C3dTriangleMesh::AddResEntries(C3dEntityStore& store)
{
    if (int32_t err = WriteMeshAnimation(store))
        return err;
    return C3dObject::AddResEntries(store);
}

int32_t C3dTriangleMesh::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    if (animResourceId && store.RemoveResEntry(CResRef(kMeshAnimationResType, animResourceId)) != kNoErr)
        return kErrGeneric;
    return C3dObject::RemoveResEntries(store, id);
}

int32_t C3dTriangleMesh::Load(C3dEntityStore& store, int32_t id)
{
    // The base load drops the link records when done with its own; the words the mesh needs
    // were kept when the record was read.
    if (int32_t err = C3dObject::Load(store, id))
        return err;
    if (!(AttributeFlags() & kAnimatedMesh))
        return kNoErr;
    int32_t err = kNoErr;
    if (animResourceId) {
        err = CreateChannelTimeline(kMeshChannel);
        if (!err && MeshTimeline())
            err = animKeyFormat_ ? ReadMeshAnimation(store) : ReadMeshAnimationByField(store);
    }
    DropLoadLink();
    return err;
}

void C3dTriangleMesh::DropLoadLink()
{
    delete meshLink_;
    meshLink_ = nullptr;
    C3dObject::DropLoadLink();
}
