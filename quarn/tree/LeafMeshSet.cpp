#include "quarn/tree/LeafMeshSet.h"

#include <cstring>
#include <new>
#include <string>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/XPException.h"
#include "quarn/scene/RecordBytes.h"

#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/math/34Matrix.h"

void CLeafMeshSet::SetName(const char* text)
{
    std::strncpy(name, text ? text : "", kNameSize - 1);
    name[kNameSize - 1] = 0;
}

void CLeafMeshSet::Release(CLeafMeshSet* set)
{
    if (set && --set->references <= 0)
        delete set;
}

void CLeafMeshSet::DeleteEntries()
{
    for (SEntry& e : entries)
        delete e.mesh;
    entries.clear();
}

namespace {

constexpr double kLeafMeshSetVertices[20][3] = {
    {0, 0.2, 0},          {0.12, 0.18, 0.015},   {0.3, 0.3, 0.015},     {0.35, 0.5, 0.045},  {0.3, 0.7, 0.1},
    {0.15, 0.9, 0.26},    {0, 1, 0.37},          {-0.15, 0.9, 0.26},    {-0.3, 0.7, 0.1},    {-0.35, 0.5, 0.045},
    {-0.3, 0.3, 0.015},   {-0.12, 0.18, 0.015},  {0, 0.3, 0.03},        {0, 0.5, 0.075},     {0, 0.7, 0.15},
    {0, 0.9, 0.3},        {0.01, 0.2, 0},        {0.01, 0, 0},          {-0.01, 0, 0},       {-0.01, 0.2, 0},
};

constexpr int32_t kLeafMeshSetTriangles[20][3] = {
    {0, 1, 2},    {0, 10, 11},  {0, 2, 12},   {0, 12, 10},  {12, 2, 3},  {12, 9, 10},  {12, 3, 13},
    {12, 13, 9},  {13, 3, 4},   {13, 8, 9},   {13, 4, 14},  {13, 14, 8}, {14, 4, 5},   {14, 7, 8},
    {14, 5, 15},  {14, 15, 7},  {15, 5, 6},   {15, 6, 7},   {16, 17, 19}, {17, 18, 19},
};

// The object flag every leaf mesh carries.
constexpr uint32_t kLeafMeshSetObjectFlag = 0x2000000;

} // namespace

void CheckLeafStep(bool done, const SLeafBuildSite& site, int32_t line, const char* check)
{
    if (!done)
        throw Fulcrum::Exception(kErrOutOfMemory, std::string(site.source) + "(" + std::to_string(line) + "): " + check);
}

void AddLeafVertex(C3dTriangleMesh& leaf, uint32_t at, const C3dVector& v, const C2Vector& uv, const SLeafBuildSite& site)
{
    CheckLeafStep(leaf.InsertVertex(at, v), site, site.vertexLine, "leaf->InsertVertex(at, &v) ? success : eMemoryErr");
    CheckLeafStep(leaf.InsertUV(at, uv), site, site.uvLine, "leaf->InsertUV(at, &uv) ? success : eMemoryErr");
}

void AddLeafTriangle(C3dTriangleMesh& leaf, const SMeshFace& tri, const SLeafBuildSite& site)
{
    CheckLeafStep(leaf.AddFace(&tri), site, site.triangleLine, "leaf->AddTriangle(&tri) ? success : eMemoryErr");
}

int32_t BuildDefaultLeafShape(const SLeafBuildSite& site, CLeafMeshSet*& out)
{
    out = nullptr;
    auto* set = new (std::nothrow) CLeafMeshSet;
    if (!set)
        return kErrOutOfMemory;
    set->SetName("Default");
    set->references = 1;
    auto* mesh = dynamic_cast<C3dTriangleMesh*>(NewTriangleMesh());
    if (!mesh || !mesh->IsValid()) {
        delete mesh;
        delete set;
        return kErrOutOfMemory;
    }
    int32_t error = kNoErr;
    try {
        set->entries.push_back({mesh, 1, 0.0});
    } catch (const std::bad_alloc&) {
        delete mesh;
        delete set;
        return kErrOutOfMemory;
    }
    try {
        uint32_t at = 0;
        for (const auto& v : kLeafMeshSetVertices) {
            AddLeafVertex(*mesh, at++, C3dVector(v[0], v[1], v[2]), C2Vector{float(v[0] + 0.5), float(v[1])}, site);
        }
        for (const auto& t : kLeafMeshSetTriangles) {
            SMeshFace face;
            for (int k = 0; k < 3; ++k) {
                face.vertex[k] = face.uv[k] = t[k];
                face.cornerFlags[k] = SMeshFace::kCornerNoNormal;
            }
            face.flags = SMeshFace::kHasUVs;
            face.faceNormal = C3dTriangleMesh::FaceNormalOf(
                *mesh->GetVertex(uint32_t(t[0])), *mesh->GetVertex(uint32_t(t[1])), *mesh->GetVertex(uint32_t(t[2])));
            AddLeafTriangle(*mesh, face, site);
        }
        error = FinishLeafMesh(*mesh, true);
    } catch (const Fulcrum::Exception& e) {
        error = e.Code();
    } catch (const std::bad_alloc&) {
        error = kErrOutOfMemory;
    }
    if (error != kNoErr) {
        delete set;
        return error;
    }
    out = set;
    return kNoErr;
}

int32_t MakeDefaultLeafShape(CLeafMeshSet*& out) { return BuildDefaultLeafShape(kTreeLeafBuildSite, out); }

// ---- The flat record --------------------------------------------------------------------------

namespace {

template <class T>
void PutLeafField(uint8_t*& at, T v)
{
    std::memcpy(at, &v, sizeof v);
    at += sizeof v;
}

// Reads fields in order; a read past the end fails for good.
class CLeafRecordCursor {
public:
    CLeafRecordCursor(const uint8_t* data, uint32_t size, uint32_t at, bool foreign)
        : data_(data), size_(size), at_(at), foreign_(foreign)
    {
    }
    template <class T>
    T Get()
    {
        T v{};
        if (ok_ && GetRecordField(data_, size_, at_, foreign_, v))
            at_ += sizeof(T);
        else
            ok_ = false;
        return v;
    }
    const uint8_t* Take(uint32_t n)
    {
        if (!ok_ || at_ > size_ || size_ - at_ < n) {
            ok_ = false;
            return nullptr;
        }
        const uint8_t* p = data_ + at_;
        at_ += n;
        return p;
    }
    uint32_t Left() const { return ok_ && at_ <= size_ ? size_ - at_ : 0; }
    bool Ok() const { return ok_; }
    uint32_t At() const { return at_; }

private:
    const uint8_t* data_;
    uint32_t size_;
    uint32_t at_;
    bool foreign_;
    bool ok_ = true;
};

} // namespace

uint64_t CLeafMeshSet::RecordSize() const
{
    uint64_t n = kHeadSize;
    for (const SEntry& e : entries) {
        n += kEntryHeadSize;
        if (e.mesh)
            n += 24ull * e.mesh->VertexCount() + 24ull * e.mesh->NormalCount() + 8ull * e.mesh->UVCount() +
                 36ull * e.mesh->FaceCount();
    }
    return n;
}

namespace {
template <class T>
void FlipLeafField(uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    v = ByteFlip_(v);
    std::memcpy(at, &v, sizeof v);
}
} // namespace

void CLeafMeshSet::FlipHeader(uint8_t* record)
{
    for (uint32_t i = 0; i < 4; ++i)
        FlipLeafField<int32_t>(record + kNameSize + 4 * i);
}

void CLeafMeshSet::FlipEntryHeader(uint8_t* entry)
{
    for (uint32_t i = 0; i < 5; ++i)
        FlipLeafField<int32_t>(entry + 4 * i);
    FlipLeafField<double>(entry + 20);
}

bool CLeafMeshSet::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    const uint64_t need = RecordSize();
    if (!data || offset > size || size - offset < need)
        return false;
    uint8_t* at = data + offset;
    std::memset(at, 0, kNameSize);
    std::memcpy(at, name, strnlen(name, kNameSize - 1));
    at += kNameSize;
    PutLeafField(at, presetFlags);
    PutLeafField(at, presetVersion);
    PutLeafField(at, presetIdentity);
    PutLeafField(at, int32_t(entries.size()));
    for (const SEntry& e : entries) {
        C3dTriangleMesh* m = e.mesh;
        const uint32_t v = m ? m->VertexCount() : 0, n = m ? m->NormalCount() : 0, u = m ? m->UVCount() : 0,
                       f = m ? m->FaceCount() : 0;
        for (uint32_t count : {v, n, u, f})
            PutLeafField(at, int32_t(count));
        PutLeafField(at, e.word);
        PutLeafField(at, e.value);
        for (uint32_t i = 0; i < v; ++i) {
            const C3dVector& p = *m->GetVertex(i);
            for (double c : {p.x, p.y, p.z})
                PutLeafField(at, c);
        }
        for (uint32_t i = 0; i < n; ++i) {
            const C3dVector& p = *m->GetNormal(i);
            for (double c : {p.x, p.y, p.z})
                PutLeafField(at, c);
        }
        for (uint32_t i = 0; i < u; ++i) {
            const C2Vector& p = *m->GetUV(i);
            PutLeafField(at, p.x);
            PutLeafField(at, p.y);
        }
        for (uint32_t i = 0; i < f; ++i) {
            const SMeshFace& face = *m->GetFace(i);
            for (const int32_t* list : {face.vertex, face.normal, face.uv})
                for (int k = 0; k < 3; ++k)
                    PutLeafField(at, list[k]);
        }
    }
    offset += uint32_t(need);
    return true;
}

namespace {

// One mesh of a leaf record, its counts read; false on damage, code 9 in err for memory.
bool ReadLeafMesh(CLeafRecordCursor& c, C3dTriangleMesh& mesh, int32_t v, int32_t n, int32_t u, int32_t f, int32_t& err)
{
    const uint64_t need = 24ull * uint64_t(v) + 24ull * uint64_t(n) + 8ull * uint64_t(u) + 36ull * uint64_t(f);
    if (v < 0 || n < 0 || u < 0 || f < 0 || need > c.Left())
        return false;
    if (mesh.ResizeArrays(0, 0, 0, 0) != 0) {
        err = kErrOutOfMemory;
        return false;
    }
    for (int32_t i = 0; i < v; ++i) {
        const double x = c.Get<double>(), y = c.Get<double>(), z = c.Get<double>();
        const C3dVector p(x, y, z);
        if (!mesh.AddVertex(&p)) {
            err = kErrOutOfMemory;
            return false;
        }
    }
    for (int32_t i = 0; i < n; ++i) {
        const double x = c.Get<double>(), y = c.Get<double>(), z = c.Get<double>();
        const C3dVector p(x, y, z);
        if (!mesh.AddNormal(&p)) {
            err = kErrOutOfMemory;
            return false;
        }
    }
    for (int32_t i = 0; i < u; ++i) {
        const float x = c.Get<float>(), y = c.Get<float>();
        const C2Vector p{x, y};
        if (!mesh.AddUV(&p)) {
            err = kErrOutOfMemory;
            return false;
        }
    }
    for (int32_t i = 0; i < f; ++i) {
        SMeshFace face;
        int32_t* lists[3] = {face.vertex, face.normal, face.uv};
        const int32_t limits[3] = {v, n, u};
        for (int l = 0; l < 3; ++l)
            for (int k = 0; k < 3; ++k) {
                const int32_t index = c.Get<int32_t>();
                // A mesh without normals or texture coordinates writes zeros there.
                if (index < 0 || (index >= limits[l] && !(limits[l] == 0 && index == 0)))
                    return false;
                lists[l][k] = index;
            }
        for (int k = 0; k < 3; ++k)
            face.cornerFlags[k] = uint8_t((n ? 0 : SMeshFace::kCornerNoNormal) | (u ? 0 : SMeshFace::kCornerNoUV));
        face.flags = uint8_t(SMeshFace::kSmooth | (u ? SMeshFace::kHasUVs : 0));
        // The normal of (first - third) x (second - first), zero when that is zero.
        const C3dVector& a = *mesh.GetVertex(uint32_t(face.vertex[0]));
        const C3dVector& b = *mesh.GetVertex(uint32_t(face.vertex[1]));
        const C3dVector& d = *mesh.GetVertex(uint32_t(face.vertex[2]));
        C3dVector e1(a.x - d.x, a.y - d.y, a.z - d.z), e2(b.x - a.x, b.y - a.y, b.z - a.z);
        C3dVector normal(e1.y * e2.z - e1.z * e2.y, e1.z * e2.x - e1.x * e2.z, e1.x * e2.y - e1.y * e2.x);
        if (normal.x != 0.0 || normal.y != 0.0 || normal.z != 0.0)
            normal.Normalize();
        face.faceNormal = normal;
        if (!mesh.AddFace(&face)) {
            err = kErrOutOfMemory;
            return false;
        }
    }
    return c.Ok();
}

} // namespace

int32_t CLeafMeshSet::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset, bool foreign, CLeafMeshSet*& out)
{
    out = nullptr;
    if (!data || offset > size)
        return kErrDamagedData;
    CLeafRecordCursor c(data, size, offset, foreign);
    const uint8_t* nameBytes = c.Take(kNameSize);
    const int32_t flags = c.Get<int32_t>(), version = c.Get<int32_t>(), identity = c.Get<int32_t>();
    const int32_t count = c.Get<int32_t>();
    if (!c.Ok() || count < 0 || uint64_t(count) * kEntryHeadSize > c.Left())
        return kErrDamagedData;
    auto* set = new (std::nothrow) CLeafMeshSet;
    if (!set)
        return kErrOutOfMemory;
    set->references = 1;
    std::memcpy(set->name, nameBytes, kNameSize);
    set->name[kNameSize - 1] = 0;
    set->presetFlags = flags;
    set->presetVersion = version;
    set->presetIdentity = identity;
    int32_t err = kErrDamagedData;
    try {
        set->entries.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        delete set;
        return kErrOutOfMemory;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t v = c.Get<int32_t>(), n = c.Get<int32_t>(), u = c.Get<int32_t>(), f = c.Get<int32_t>();
        const int32_t word = c.Get<int32_t>();
        const double value = c.Get<double>();
        auto* mesh = c.Ok() ? dynamic_cast<C3dTriangleMesh*>(NewTriangleMesh()) : nullptr;
        if (!mesh) {
            delete set;
            return c.Ok() ? kErrOutOfMemory : kErrDamagedData;
        }
        set->entries.push_back({mesh, word, value});
        if (!ReadLeafMesh(c, *mesh, v, n, u, f, err)) {
            delete set;
            return err;
        }
        if (int32_t e = FinishLeafMesh(*mesh, false)) {
            delete set;
            return e;
        }
    }
    offset = c.At();
    out = set;
    return kNoErr;
}

int32_t FinishLeafMesh(C3dTriangleMesh& mesh, bool recomputeNormals)
{
    if (int32_t err = mesh.RebuildFaceTable())
        return err;
    if (recomputeNormals) {
        mesh.SetSmoothingAngle(180.0);
        if (int32_t err = mesh.RecomputeFlatNormals(false))
            return err;
        if (int32_t err = mesh.SmoothNormals(nullptr, false))
            return err;
    }
    if (int32_t err = mesh.SetSmoothingAll(true))
        return err;
    C3dObject::SetObjectFlags(kLeafMeshSetObjectFlag, &mesh, true);
    mesh.SetDefaults();
    mesh.SetFrameMatrix(C34Matrix());
    mesh.ComputeBounds();
    return kNoErr;
}
