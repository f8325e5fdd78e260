/*
 * Exercises how a triangle mesh is stored and read back: its record, written to a byte block, and
 * its vertex animation, kept as a separate entry in a resource store. The record tests build a
 * small mesh, write it, patch or cut the bytes at fixed offsets, and read the result into a fresh
 * mesh. The animation tests record keys through channel 7, save and load them, then evaluate the
 * timeline and apply the state to the tables. The offsets in the helpers, the cases and the
 * expected sizes describe one layout, so a layout change must be carried through them all.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/MeshTimeline.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dCube.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

// The mesh's own part follows the base header and the object record. Within it the tests use these
// offsets: 0 version, 4 vertex count, 12 face count, 96 serial of the source object, 100 key
// format.
constexpr size_t kMeshPartAt = C3dBase::kHeaderSize + C3dObject::kRecordSize;
constexpr size_t kMeshTablesAt = kMeshPartAt + C3dTriangleMesh::kMeshHeaderSize;

// T decides how many bytes are overwritten, so callers name the type or pass a value of the exact
// width: -3.0 replaces eight bytes, an int32_t four. There is no bounds check; the block must
// already reach at + sizeof v.
template <class T>
void MeshPoke(std::vector<uint8_t>& b, size_t at, T v)
{
    std::memcpy(b.data() + at, &v, sizeof v);
}
template <class T>
T MeshPeek(const std::vector<uint8_t>& b, size_t at)
{
    // Copied out rather than read through a cast pointer, because fields may be unaligned. The
    // header's doubles start at 20 in the mesh part and the tables at 104, so the two cannot both
    // lie on an 8-byte boundary.
    T v;
    std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}
template <class T>
void MeshFlip(std::vector<uint8_t>& b, size_t at)
{
    MeshPoke(b, at, ByteFlip_(MeshPeek<T>(b, at)));
}

// Four vertices, two faces, normals and texture coordinates of its own.
void FillRecordMesh(C3dTriangleMesh& m)
{
    for (const C3dVector& v : {C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 0, 1), C3dVector(1, 0.5, 1)})
        ASSERT_TRUE(m.AddVertex(&v));
    for (const C3dVector& n : {C3dVector(0, 1, 0), C3dVector(0, 0.8, 0.6)})
        ASSERT_TRUE(m.AddNormal(&n));
    for (const C2Vector& uv : {C2Vector(0.f, 0.f), C2Vector(1.f, 0.f), C2Vector(0.f, 1.f)})
        ASSERT_TRUE(m.AddUV(&uv));
    // One face variable serves both AddFace calls. The second face therefore keeps the first one's
    // normal indexes 0, 1, 0, its texture indexes 0, 2, 1 and its corner flag; just the vertices
    // and flags differ.
    SMeshFace f;
    f.vertex[0] = 0, f.vertex[1] = 2, f.vertex[2] = 1;
    f.normal[0] = 0, f.normal[1] = 1, f.normal[2] = 0;
    f.uv[0] = 0, f.uv[1] = 2, f.uv[2] = 1;
    f.cornerFlags[1] = 0x2;
    f.flags = SMeshFace::kSmooth | SMeshFace::kHideEdgeBC;
    ASSERT_TRUE(m.AddFace(&f));
    f.vertex[0] = 1, f.vertex[1] = 2, f.vertex[2] = 3;
    f.flags = SMeshFace::kHasUVs;
    ASSERT_TRUE(m.AddFace(&f));
    // Bounds and face normals are derived from the tables, so they are computed after the last
    // face is in. The comparisons after a round trip rely on both.
    m.ComputeBounds();
    ASSERT_EQ(m.RecomputeFlatNormals(false), 0);
}

// Returns a value, so it checks with EXPECT: gtest's ASSERT macros need a function returning void.
// The block has exactly PersistentSize() bytes, and the offset check ties that size to what
// WriteRecord really consumed. The 0xCD fill makes a byte the writer skipped differ from a zero.
std::vector<uint8_t> WrittenMesh(const C3dTriangleMesh& m)
{
    std::vector<uint8_t> b(m.PersistentSize(), 0xCD);
    uint32_t offset = 0;
    EXPECT_EQ(m.WriteRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    EXPECT_EQ(offset, b.size());
    return b;
}

// The block as a writer of the other byte order would have stored it.
std::vector<uint8_t> ForeignMesh(std::vector<uint8_t> b, uint32_t nv, uint32_t nn, uint32_t nt, uint32_t nf)
{
    // Every field must be flipped exactly once and at its own width. A field missed, or flipped
    // twice, stays in native order inside a foreign block.
    for (size_t at : {size_t(0), size_t(4)})
        MeshFlip<uint32_t>(b, at);
    ByteSwapObjectRecord2(b.data() + C3dBase::kHeaderSize);
    for (size_t at : {0, 4, 8, 12, 16, 92, 96, 100})
        MeshFlip<uint32_t>(b, kMeshPartAt + at);
    for (size_t i = 0; i < 9; ++i)
        MeshFlip<double>(b, kMeshPartAt + 20 + 8 * i);
    // From here one running offset walks the tables in stored order: vertices, normals, texture
    // coordinates, faces. The counts come in as arguments because those in the block have already
    // been flipped.
    size_t at = kMeshTablesAt;
    for (uint32_t i = 0; i < 3 * (nv + nn); ++i, at += 8)
        MeshFlip<double>(b, at);
    for (uint32_t i = 0; i < 2 * nt; ++i, at += 4)
        MeshFlip<float>(b, at);
    // A face takes 76 bytes: nine index words (vertex, normal, texture, three each), the face
    // normal as three doubles, then four flag words, 36 + 24 + 16.
    for (uint32_t f = 0; f < nf; ++f) {
        for (int i = 0; i < 9; ++i, at += 4)
            MeshFlip<uint32_t>(b, at);
        for (int i = 0; i < 3; ++i, at += 8)
            MeshFlip<double>(b, at);
        for (int i = 0; i < 4; ++i, at += 4)
            MeshFlip<uint32_t>(b, at);
    }
    return b;
}

// Compares one coordinate per entry, chosen where the mesh of FillRecordMesh has a nonzero value:
// y = 0.5 in the last vertex, z = 0.6 in the second normal. An error confined to another
// coordinate is not noticed here.
void ExpectSameTables(const C3dTriangleMesh& a, const C3dTriangleMesh& b)
{
    // The counts stop the helper on a mismatch, since the loops below index both meshes by the
    // counts of a. A failed ASSERT leaves just this helper, not the calling test.
    ASSERT_EQ(a.VertexCount(), b.VertexCount());
    ASSERT_EQ(a.NormalCount(), b.NormalCount());
    ASSERT_EQ(a.UVCount(), b.UVCount());
    ASSERT_EQ(a.FaceCount(), b.FaceCount());
    for (uint32_t i = 0; i < a.VertexCount(); ++i)
        EXPECT_EQ(a.vertices[i].y, b.vertices[i].y);
    for (uint32_t i = 0; i < a.NormalCount(); ++i)
        EXPECT_EQ(a.normals[i].z, b.normals[i].z);
    for (uint32_t i = 0; i < a.UVCount(); ++i)
        EXPECT_EQ(a.uvs[i].y, b.uvs[i].y);
    for (uint32_t f = 0; f < a.FaceCount(); ++f) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(a.faces[f].vertex[k], b.faces[f].vertex[k]);
            EXPECT_EQ(a.faces[f].normal[k], b.faces[f].normal[k]);
            EXPECT_EQ(a.faces[f].uv[k], b.faces[f].uv[k]);
            EXPECT_EQ(a.faces[f].cornerFlags[k], b.faces[f].cornerFlags[k]);
        }
        EXPECT_EQ(a.faces[f].flags, b.faces[f].flags);
        EXPECT_EQ(a.faces[f].faceNormal.y, b.faces[f].faceNormal.y);
    }
    EXPECT_EQ(a.bounds.max.y, b.bounds.max.y);
}

class MeshRecord : public PooledTest {};

TEST_F(MeshRecord, TablesComeBackInEitherByteOrder)
{
    EXPECT_EQ(C3dTriangleMesh().PersistentSize(), 1508u);
    C3dTriangleMesh m;
    FillRecordMesh(m);
    C3dCube source;
    source.SetSerial(77);
    m.sourceObject = &source;
    // Six vectors of 24 bytes (four vertices, two normals), three texture pairs of 8 and two faces
    // of 76 add 320 bytes to the empty record: 1828.
    EXPECT_EQ(m.PersistentSize(), 1508u + 24 * 6 + 8 * 3 + 76 * 2);
    const std::vector<uint8_t> native = WrittenMesh(m);
    // The cube is declared after the mesh and so destroyed before it; clearing the pointer keeps
    // the mesh from outliving what it points at. The serial 77 is already in the block by now.
    m.sourceObject = nullptr;
    EXPECT_EQ(MeshPeek<int32_t>(native, kMeshPartAt), 3);
    EXPECT_EQ(MeshPeek<uint32_t>(native, kMeshPartAt + 96), 77u);
    EXPECT_EQ(MeshPeek<int32_t>(native, kMeshPartAt + 100), 1);
    // Flag bytes are widened to words.
    EXPECT_EQ(MeshPeek<uint32_t>(native, kMeshTablesAt + 24 * 6 + 8 * 3 + 72), uint32_t(m.faces[0].flags));
    for (bool foreign : {false, true}) {
        // The counts passed here must match what FillRecordMesh adds: 4 vertices, 2 normals, 3
        // texture pairs, 2 faces.
        const std::vector<uint8_t> b = foreign ? ForeignMesh(native, 4, 2, 3, 2) : native;
        C3dTriangleMesh r;
        uint32_t offset = 0;
        ASSERT_EQ(r.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr) << foreign;
        EXPECT_EQ(offset, b.size());
        ExpectSameTables(m, r);
        EXPECT_EQ(r.sourceObjectId, 77u);
        // ReadRecord leaves a link with the loading details attached to the mesh, and it stays
        // until DropLoadLink is called. After a full Load from a store it is already gone.
        ASSERT_NE(r.MeshLink(), nullptr);
        EXPECT_EQ(r.MeshLink()->animKeyFormat, 1);
        r.DropLoadLink();
        EXPECT_EQ(r.MeshLink(), nullptr);
    }
}

TEST_F(MeshRecord, IndexesOfMissingTablesReadAsZeroAndNotANumberNormalsAreRecomputed)
{
    C3dTriangleMesh m;
    FillRecordMesh(m);
    // Taken before the normal is spoiled, as the value the reader has to arrive at again from the
    // face's vertices.
    const C3dVector kept = m.faces[1].faceNormal;
    m.normals.clear();
    m.uvs.clear();
    m.faces[1].normal[1] = 1;  // stale indexes of the dropped tables
    m.faces[1].uv[2] = 2;
    m.faces[1].faceNormal = C3dVector(std::numeric_limits<double>::quiet_NaN(), 0, 0);
    const std::vector<uint8_t> b = WrittenMesh(m);
    C3dTriangleMesh r;
    uint32_t offset = 0;
    ASSERT_EQ(r.ReadRecord(b.data(), uint32_t(b.size()), offset), kNoErr);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(r.faces[1].normal[k], 0);
        EXPECT_EQ(r.faces[1].uv[k], 0);
    }
    EXPECT_EQ(r.faces[0].flags, m.faces[0].flags);
    EXPECT_EQ(r.faces[1].faceNormal.x, kept.x);
    EXPECT_EQ(r.faces[1].faceNormal.y, kept.y);
}

TEST_F(MeshRecord, OlderVersionsHaveNoSourceNorAnimation)
{
    C3dTriangleMesh m;
    FillRecordMesh(m);
    m.animResourceId = 55;
    std::vector<uint8_t> b = WrittenMesh(m);
    // A nonzero source word, like the animation id 55 above, makes the zeros expected below
    // meaningful: a reader that took these fields from a version 2 record would return 9 and 55.
    MeshPoke<uint32_t>(b, kMeshPartAt + 96, 9);
    {
        std::vector<uint8_t> v2 = b;
        // Only the version word changes, so the tables of version 2 are expected at the same
        // offsets as those of version 3.
        MeshPoke<int32_t>(v2, kMeshPartAt, 2);
        C3dTriangleMesh r;
        uint32_t offset = 0;
        ASSERT_EQ(r.ReadRecord(v2.data(), uint32_t(v2.size()), offset), kNoErr);
        EXPECT_EQ(r.sourceObjectId, 0u);
        EXPECT_EQ(r.animResourceId, 0);
        EXPECT_EQ(r.MeshLink()->animResourceId, 0);
        ExpectSameTables(m, r);
    }
    {
        // Version 1: the tables start with the header and faces have no texture indexes.
        C3dTriangleMesh one;
        const C3dVector v(2, 3, 4);
        ASSERT_TRUE(one.AddVertex(&v));
        std::vector<uint8_t> v1 = WrittenMesh(one);
        v1.resize(kMeshPartAt + 104 + 64);
        MeshPoke<int32_t>(v1, kMeshPartAt, 1);
        MeshPoke<int32_t>(v1, kMeshPartAt + 4, 0);
        MeshPoke<int32_t>(v1, kMeshPartAt + 12, 1);
        MeshPoke<int32_t>(v1, kMeshPartAt + 16, 0);
        // The header's first words are read as the face: vertex indexes 1, 0, 0 are out of a
        // table of no vertices, so such a record is refused.
        C3dTriangleMesh r;
        uint32_t offset = 0;
        EXPECT_EQ(r.ReadRecord(v1.data(), uint32_t(v1.size()), offset), kErrDamagedData);
        MeshPoke<int32_t>(v1, kMeshPartAt + 4, 2);  // two vertices: the face now fits
        // 48 bytes of vertices and the 64-byte face from the start of the part.
        v1.resize(kMeshPartAt + 48 + 64 + 8);
        // The face starts after two vertices, at 48, and its vertex indexes become 0, 1, 0. Its
        // normal follows six index words, at 48 + 24 = 72, and is set to (0, 1, 0).
        for (int32_t k = 0; k < 3; ++k)
            MeshPoke<int32_t>(v1, kMeshPartAt + 48 + 4 * size_t(k), k == 1 ? 1 : 0);
        for (size_t k = 0; k < 3; ++k)
            MeshPoke<double>(v1, kMeshPartAt + 72 + 8 * k, k == 1 ? 1.0 : 0.0);
        C3dTriangleMesh r2;
        offset = 0;
        ASSERT_EQ(r2.ReadRecord(v1.data(), uint32_t(v1.size()), offset), kNoErr);
        // The reader must stop after 112 bytes of the part although the block holds 120, so the
        // offset reports what was consumed and not the block's length.
        EXPECT_EQ(offset, kMeshPartAt + 48 + 64);
        EXPECT_EQ(r2.VertexCount(), 2u);
        EXPECT_EQ(r2.faces[0].uv[0], 0);
    }
}

TEST_F(MeshRecord, DamagedRecordsAreRefused)
{
    C3dTriangleMesh m;
    FillRecordMesh(m);
    const std::vector<uint8_t> good = WrittenMesh(m);
    // Faces are the last table, after 144 bytes of vectors and 24 of texture pairs. The index
    // cases use the first value past each table, such as vertex 4 of 4 or normal 2 of 2, to pin
    // the exact limit.
    const size_t facesAt = kMeshTablesAt + 24 * 6 + 8 * 3;
    struct SCase {
        const char* what;
        size_t at;        // 0: no change
        int32_t value;
        size_t keep;      // 0: the whole block
        int32_t code;
    } const cases[] = {
        {"header cut", 0, 0, kMeshPartAt + 100, kErrDamagedData},
        {"table cut", 0, 0, good.size() - 1, kErrDamagedData},
        {"unknown version", kMeshPartAt, 4, 0, kErrInvalidFormat},
        {"negative vertex count", kMeshPartAt + 4, -1, 0, kErrDamagedData},
        {"huge face count", kMeshPartAt + 12, 0x7FFFFFFF, 0, kErrDamagedData},
        {"vertex count past the block", kMeshPartAt + 4, 5, 0, kErrDamagedData},
        {"vertex index out of range", facesAt + 76 + 8, 4, 0, kErrDamagedData},
        {"negative vertex index", facesAt, -1, 0, kErrDamagedData},
        {"normal index out of range", facesAt + 12, 2, 0, kErrDamagedData},
        {"texture index out of range", facesAt + 24, 3, 0, kErrDamagedData},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> b = good;
        if (c.at)
            MeshPoke(b, c.at, c.value);
        if (c.keep)
            b.resize(c.keep);
        C3dTriangleMesh r;
        uint32_t offset = 0;
        EXPECT_EQ(r.ReadRecord(b.data(), uint32_t(b.size()), offset), c.code) << c.what;
        // A refused record must leave no faces behind, even where the first face was valid and the
        // second one holds the bad index.
        EXPECT_EQ(r.FaceCount(), 0u) << c.what;
    }
}

// ---- Vertex animation ----------------------------------------------------------------------------

class MeshAnimation : public PooledTest {
protected:
    // Vertex i lies at (i, y, 0), so y tells which state is showing and x reaches 3, beyond the
    // mesh's own extent of 1. The default of four vertices matches FillRecordMesh.
    static w3dMeshState State(double y, size_t n = 4)
    {
        w3dMeshState s;
        for (size_t i = 0; i < n; ++i) {
            s.vertices.emplace_back(double(i), y, 0.0);
            s.normals.emplace_back(0.0, 1.0, 0.0);
        }
        return s;
    }
    // An animated mesh with keys at 0 (y = 0) and 1 (y = 2).
    static void Animate(C3dTriangleMesh& m)
    {
        FillRecordMesh(m);
        // The bit has to be set before the first key: without it SetKeyAtTime returns kNoErr but
        // creates no timeline. Each key then records what animatedState holds at the time of the
        // call, so the state is assigned first.
        C3dObject::SetAttributeFlag(C3dTriangleMesh::kAnimatedMesh, &m, true);
        uint8_t changed = 0;
        const double t0 = 0.0, t1 = 1.0;
        m.animatedState = State(0.0);
        ASSERT_EQ(m.SetKeyAtTime(&t0, &changed, 7), kNoErr);
        m.animatedState = State(2.0);
        ASSERT_EQ(m.SetKeyAtTime(&t1, &changed, 7), kNoErr);
        ASSERT_NE(m.MeshTimeline(), nullptr);
        ASSERT_EQ(m.MeshTimeline()->KeyCount(), 2u);
    }
};

TEST_F(MeshAnimation, NothingIsStoredWithoutTheBitOrWithoutKeys)
{
    CFakeStore store;
    C3dTriangleMesh m;
    FillRecordMesh(m);
    m.SetResourceId(3);
    // A stale id, to show that AddResEntries resets it to 0 when there is nothing to store, rather
    // than writing a reference to an absent entry.
    m.animResourceId = 99;
    uint8_t changed = 0;
    const double t0 = 0.0;
    ASSERT_EQ(m.SetKeyAtTime(&t0, &changed, 7), kNoErr);  // without the bit: no timeline
    EXPECT_EQ(m.MeshTimeline(), nullptr);
    ASSERT_EQ(m.AddResEntries(store), kNoErr);
    EXPECT_EQ(m.animResourceId, 0);
    C3dObject::SetAttributeFlag(C3dTriangleMesh::kAnimatedMesh, &m, true);
    // A timeline without keys counts as nothing to store: the id stays 0 and no entry appears,
    // although the timeline itself exists.
    ASSERT_EQ(m.CreateChannelTimeline(7), kNoErr);
    ASSERT_NE(m.MeshTimeline(), nullptr);
    ASSERT_EQ(m.AddResEntries(store), kNoErr);
    EXPECT_EQ(m.animResourceId, 0);
    for (const auto& e : store.entries)
        EXPECT_NE(e.first.first, "Tri_eVertMesh");
    EXPECT_EQ(m.ChannelCount(), 8u);
    char name[32];
    ASSERT_EQ(m.GetChannelName(7, name, sizeof name), kNoErr);
    EXPECT_STREQ(name, "Tri_eVertMesh");
}

TEST_F(MeshAnimation, KeysAreSavedBesideTheRecordAndLoadedBack)
{
    CFakeStore store;
    C3dTriangleMesh m;
    Animate(m);
    m.SetResourceId(5);
    ASSERT_EQ(m.AddResEntries(store), kNoErr);
    const int32_t id = m.animResourceId;
    ASSERT_NE(id, 0);
    const auto entry = store.entries.find({"Tri_eVertMesh", id});
    ASSERT_NE(entry, store.entries.end());
    // A 148-byte header, then for each of the two keys 52 bytes of its own and eight vectors of 24
    // (four vertices, four normals): 148 + 2 * 244 = 636.
    EXPECT_EQ(entry->second.size(), 148u + 2 * (52 + 24 * 8));

    C3dTriangleMesh r;
    ASSERT_EQ(r.Load(store, 5), kNoErr);
    EXPECT_EQ(r.animResourceId, id);
    ASSERT_NE(r.MeshTimeline(), nullptr);
    ASSERT_EQ(r.MeshTimeline()->KeyCount(), 2u);
    EXPECT_EQ(r.MeshTimeline()->KeyAt(1)->time, 1.0);
    EXPECT_EQ(r.MeshTimeline()->KeyAt(1)->value->vertices[3].y, 2.0);
    EXPECT_EQ(r.MeshLink(), nullptr);

    // Halfway between the keys the tables show the blend, and the face normals follow.
    const double half = 0.5;
    int32_t evaluated = 0;
    ASSERT_EQ(r.MeshTimeline()->Evaluate(&half, &evaluated), kNoErr);
    r.ApplyAnimatedState();
    EXPECT_EQ(r.vertices[3].y, 1.0);
    // The blended vertices reach x = 3 while the original mesh ended at 1, so this holds only if
    // the bounds were recomputed from the new vertices.
    EXPECT_EQ(r.bounds.max.x > 2.9, true);

    ASSERT_EQ(r.RemoveResEntries(store, 5), kNoErr);
    EXPECT_EQ(store.entries.count({"Tri_eVertMesh", id}), 0u);
    // The entry is gone: removing it again fails with 1.
    EXPECT_EQ(r.RemoveResEntries(store, 5), kErrGeneric);
}

TEST_F(MeshAnimation, DamagedOrForeignResourcesAreRefusedAndNegativeTimesReadAsZero)
{
    CFakeStore store;
    C3dTriangleMesh m;
    Animate(m);
    m.SetResourceId(5);
    ASSERT_EQ(m.AddResEntries(store), kNoErr);
    const int32_t id = m.animResourceId;
    const std::vector<uint8_t> good = store.entries[{"Tri_eVertMesh", id}];
    struct SCase {
        const char* what;
        size_t at;
        int32_t value;
        size_t keep;
        int32_t code;
    } const cases[] = {
        {"other format", 0, 2, 0, kErrInvalidFormat},
        {"key count past the block", 8, 100, 0, kErrDamagedData},
        {"negative key count", 8, -1, 0, kErrDamagedData},
        {"vertex count past the block", 148 + 44, 1000, 0, kErrDamagedData},
        {"negative normal count", 148 + 48, -4, 0, kErrDamagedData},
        {"cut short", 0, 0, good.size() - 8, kErrDamagedData},
        {"header cut", 0, 0, 100, kErrDamagedData},
        {"ease size past the block", 16, 0x7FFFFFFF, 0, kErrDamagedData},
        {"empty resource", 24, 0, 0, kNoErr},
    };
    for (const SCase& c : cases) {
        std::vector<uint8_t> b = good;
        // Offset 0 is a real target here, the format word, so a case counts as unchanged only if
        // both offset and value are 0. The empty resource writes a 0 at offset 24 and must load
        // without an error.
        if (c.at || c.value)
            MeshPoke(b, c.at, c.value);
        if (c.keep)
            b.resize(c.keep);
        store.entries[{"Tri_eVertMesh", id}] = b;
        C3dTriangleMesh r;
        EXPECT_EQ(r.Load(store, 5), c.code) << c.what;
    }
    // A key before time 0 is read at 0; a writer of the other byte order is read alike.
    std::vector<uint8_t> b = good;
    // Poked in native order before the flips below, so that the time is turned around with the
    // rest. Only this entry becomes foreign; the mesh's record in the store keeps the native
    // order.
    MeshPoke(b, 148, -3.0);
    for (size_t at : {0, 4, 8, 12, 16, 20, 24})
        MeshFlip<uint32_t>(b, at);
    size_t at = 148;
    for (int k = 0; k < 2; ++k) {
        MeshFlip<double>(b, at);
        for (size_t w : {8, 44, 48})
            MeshFlip<uint32_t>(b, at + w);
        at += 52;
        for (int i = 0; i < 24; ++i, at += 8)
            MeshFlip<double>(b, at);
    }
    store.entries[{"Tri_eVertMesh", id}] = b;
    C3dTriangleMesh r;
    ASSERT_EQ(r.Load(store, 5), kNoErr);
    ASSERT_EQ(r.MeshTimeline()->KeyCount(), 2u);
    EXPECT_EQ(r.MeshTimeline()->KeyAt(0)->time, 0.0);
    EXPECT_EQ(r.MeshTimeline()->KeyAt(1)->value->vertices[2].y, 2.0);
}

TEST_F(MeshAnimation, RecordingAtAnImportedKeyTimeKeepsThatKeysStateAndEmptyStatesChangeNothing)
{
    C3dTriangleMesh m;
    FillRecordMesh(m);
    C3dObject::SetAttributeFlag(C3dTriangleMesh::kAnimatedMesh, &m, true);
    ASSERT_EQ(m.CreateChannelTimeline(7), kNoErr);
    const double imported2 = 2.0;
    w3dMeshKey* imported = m.MeshTimeline()->CreateKey(&imported2);
    ASSERT_NE(imported, nullptr);
    // AddFrame hands the state to the mesh and returns the pointer the key needs; CreateKey alone
    // does not supply the imported state.
    imported->value = m.AddFrame(State(7.0), 2.0);
    m.animatedState = State(-1.0);
    uint8_t changed = 0;
    const double t2 = 2.0, t3 = 3.0;
    // The time matches the imported key, so no second key is made and its y stays 7 instead of
    // becoming -1. At time 3 there is no key yet, and the new one takes the -1.
    ASSERT_EQ(m.SetKeyAtTime(&t2, &changed, 7), kNoErr);
    ASSERT_EQ(m.MeshTimeline()->KeyCount(), 1u);
    EXPECT_EQ(m.MeshTimeline()->KeyAt(0)->value->vertices[0].y, 7.0);
    EXPECT_EQ(m.currentState, &m.animatedState);
    ASSERT_EQ(m.SetKeyAtTime(&t3, &changed, 7), kNoErr);
    ASSERT_EQ(m.MeshTimeline()->KeyCount(), 2u);
    EXPECT_EQ(m.MeshTimeline()->KeyAt(1)->value->vertices[0].y, -1.0);

    // Without an animated state the tables stay as they are.
    const double y = m.vertices[3].y;
    m.animatedState = w3dMeshState();
    m.ApplyAnimatedState();
    EXPECT_EQ(m.vertices[3].y, y);
    EXPECT_EQ(m.VertexCount(), 4u);
}

// The keys point at frames the mesh keeps; a mesh given another mesh's timelines takes copies
// of the frames, so that its keys outlive the other mesh (the sanitizer sees a frame read after
// it was freed).
TEST_F(MeshAnimation, KeysPointAtTheMeshsOwnFramesAndCopiesTakeTheirOwn)
{
    auto source = std::make_unique<C3dTriangleMesh>();
    Animate(*source);
    w3dMeshTimeline& keys = *source->MeshTimeline();
    ASSERT_EQ(source->frames.size(), 2u);
    EXPECT_EQ(keys.KeyAt(0)->value, source->frames[0].get());
    EXPECT_EQ(keys.KeyAt(1)->value, source->frames[1].get());
    EXPECT_EQ(source->frameTimes[1], 1.0);

    C3dTriangleMesh copy;
    FillRecordMesh(copy);
    C3dObject::SetAttributeFlag(C3dTriangleMesh::kAnimatedMesh, &copy, true);
    ASSERT_EQ(source->CopyTimelinesTo(&copy), kNoErr);
    ASSERT_NE(copy.MeshTimeline(), nullptr);
    ASSERT_EQ(copy.frames.size(), 2u);
    EXPECT_EQ(copy.MeshTimeline()->KeyAt(1)->value, copy.frames[1].get());
    // Destroys the original mesh with its frames before the copy is evaluated. The blend of y = 0
    // and y = 2 must then come from the copy's own frames, giving 1.
    source.reset();
    const double half = 0.5;
    int32_t evaluated = 0;
    ASSERT_EQ(copy.MeshTimeline()->Evaluate(&half, &evaluated), kNoErr);
    copy.ApplyAnimatedState();
    EXPECT_EQ(copy.vertices[2].y, 1.0);
}

} // namespace
