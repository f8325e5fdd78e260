/*
 * Exercises the converter that turns a generated multi-resolution mesh into linked face and vertex
 * records. Two small hand-built shapes, a closed double fan and a tetrahedron with an inner
 * vertex, fill the converter's tables directly so that single steps can be checked alone. A bumpy
 * grid instead goes through the real generator and then IMeshToTriang, OrientFaces and, for
 * attributes, TransferFaceAttributes, in that order, as the later steps work on records and
 * rotations the earlier ones leave in the converter. The last test reads picture files through
 * BuildMaterials. Edges are DuRef values that pair a face with an edge index; 0 means no edge.
 */
#include "plugins/terrainsaver/mesh/UMFConvertor.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/MeshContainers.h"
#include "plugins/terrainsaver/mesh/MultiResMesh.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// A triangulation of the given faces on vertices 0..n-1 (face ids = position), linked by
// direction, with a converter whose tables are sized for it and hold its records.
struct UMFConvertorFixture_ {
    // The order of the steps matters: ConnectFaces can pair edges only once the faces have their
    // corners, and RegisterFaceCorners fills vertexEdges and cornerEdges, which must have their
    // full size by then.
    UMFConvertorFixture_(int vertexCount, const std::vector<std::array<int, 3>>& corners, bool withCreases = false)
        : triang(-1, -1, 16)
    {
        // Attached while the triangulation is still empty, so that the faces added below come into
        // being with the crease set in place.
        if (withCreases)
            creases.AttachNormals(&triang);
        std::vector<DuVertex*> v(static_cast<size_t>(vertexCount), nullptr);
        // Vertices are added from the highest id down, but v stays indexed by id, so the corner
        // numbers can be used as subscripts.
        for (int i = vertexCount; i-- > 0;)
            v[size_t(i)] = triang.AddVertex(0, i);
        for (size_t i = 0; i < corners.size(); ++i) {
            DuFace* f = triang.AddFace(0, int32_t(i));
            for (int k = 0; k < 3; ++k)
                f->v[k] = v[size_t(corners[i][size_t(k)])];
            faces.push_back(f);
        }
        triang.ConnectFaces(DuTriang::kConnectDirected);
        c.vertexRecords = v;
        c.faceRecords = faces;
        c.vertexEdges.assign(v.size(), 0);
        // Edge k of face id has the slot id * 3 + k, so the twelve faces of the double fan need 36
        // entries; 0 marks a slot as not registered yet.
        c.cornerEdges.assign(faces.size() * 3, 0);
        // The identity map means that no vertex is mapped to another one.
        c.vertexMap.resize(v.size());
        for (size_t i = 0; i < v.size(); ++i)
            c.vertexMap[i] = int32_t(i);
        for (DuFace* f : faces)
            c.RegisterFaceCorners(f);
    }

    DuTriang triang;
    DuCreaseNorm creases;  // attached on request; bound to triang, so it goes first
    // Kept apart from c.faceRecords, so faces[i] still names face i after a test reorders the
    // converter's own table.
    std::vector<DuFace*> faces;
    UMFconvertor c;
};

// A fan of six faces around vertex 0 closed by a second fan around vertex 7 below.
std::vector<std::array<int, 3>> UMFConvertorHexagon_()
{
    std::vector<std::array<int, 3>> corners;
    // The remainder closes the ring: face 0 is (0, 1, 2) and face 5 is (0, 6, 1).
    for (int i = 0; i < 6; ++i)
        corners.push_back({0, 1 + i, 1 + (i + 1) % 6});
    // The rim corners are swapped against the upper fan, so a shared rim edge runs in opposite
    // directions in its two faces: 1 to 2 in face 0, 2 to 1 in face 6, which is (7, 2, 1). Linking
    // by direction depends on this.
    for (int i = 0; i < 6; ++i)
        corners.push_back({7, 1 + (i + 1) % 6, 1 + i});
    return corners;
}

TEST(UMFConvertor, RegisteredCornersNameTheirVertexAndTheFaceAcross)
{
    UMFConvertorFixture_ x(8, UMFConvertorHexagon_());
    for (DuFace* f : x.faces)
        for (int k = 0; k < 3; ++k) {
            const DuRef across = f->n[k];
            ASSERT_NE(across, 0u);
            // The table is read from the neighbour's side: if the face across is 2 and its edge is
            // 1, slot 2 * 3 + 1 = 7 must hold the reference to edge k of f.
            EXPECT_EQ(x.c.cornerEdges[size_t(RefFace(across)->id) * 3 + size_t(RefIndex(across))], MakeRef(f, k));
        }
    // Every vertex's registered edge starts at it.
    for (DuVertex* v : x.c.vertexRecords) {
        const DuRef e = x.c.vertexEdges[size_t(v->id)];
        ASSERT_NE(e, 0u);
        EXPECT_EQ(RefStart(e), v);
    }
}

TEST(UMFConvertor, TheSplitEdgeIsTheLastPresentEdgeBeforeAnAbsentFace)
{
    UMFConvertorFixture_ x(8, UMFConvertorHexagon_());
    DuVertex* centre = x.c.vertexRecords[0];
    // Both outputs start with values that are wrong for this ring, so a call that left them
    // untouched would fail the checks.
    DuRef edge = 1;
    int32_t count = -1;
    x.c.FindSplitEdge(edge, centre, count);
    EXPECT_EQ(count, 6);
    EXPECT_NE(edge, 0u) << "a closed ring answers an edge of its own";
    EXPECT_EQ(RefFace(edge)->v[0], centre);

    for (int absent : {2, 5}) {
        SCOPED_TRACE(absent);
        // Clears the mark of the previous round, so exactly one of the six fan faces is absent and
        // five are counted.
        for (DuFace* f : x.faces)
            f->flags &= ~UMFconvertor::kFaceAbsent;
        x.faces[size_t(absent)]->flags |= UMFconvertor::kFaceAbsent;
        x.c.FindSplitEdge(edge, centre, count);
        EXPECT_EQ(count, 5);
        ASSERT_NE(edge, 0u);
        EXPECT_FALSE(RefFace(edge)->flags & UMFconvertor::kFaceAbsent);
        // Crossing the answered edge must lead straight into the absent face, which makes it the
        // last edge before the gap.
        EXPECT_EQ(RefFace(RefFace(edge)->n[RefIndex(edge)]), x.faces[size_t(absent)]);
    }

    // With no registered edge the walk has no place to start, so the vertex is reported with no
    // edge and a count of zero.
    x.c.vertexEdges[3] = 0;
    x.c.FindSplitEdge(edge, x.c.vertexRecords[3], count);
    EXPECT_EQ(edge, 0u);
    EXPECT_EQ(count, 0);
}

// The output for one vertex has three shapes. No change appends nothing; a ring with one index on
// both levels appends that fine index and the starting edge; otherwise the negated number of runs
// comes first, followed by an edge and a fine index for each run. The call also sets the corners
// back to their coarse indices.
TEST(UMFConvertor, CreaseNormalUpdatesAreOneIndexForAUniformRingElseTheRunsRound)
{
    struct Case {
        const char* what;
        std::vector<int32_t> coarse;  // per fan face of the centre, -1 = unchanged
        std::vector<intptr_t> expected;  // fan positions as 100 + face, else values
    };
    const Case cases[] = {
        {"nothing changes", {-1, -1, -1, -1, -1, -1}, {}},
        {"uniform on both levels", {2, 2, 2, 2, 2, 2}, {5, 100}},
        // Fine indices 5 everywhere; coarse 2 on faces 1-3, 3 on the others: runs start at 1 and 4.
        {"two runs", {3, 2, 2, 2, 3, 3}, {-2, 101, 5, 104, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UMFConvertorFixture_ x(8, UMFConvertorHexagon_(), true);
        DuCreaseNorm& creases = x.creases;
        ContractionRecord record;
        for (size_t i = 0; i < 6; ++i) {
            // Corner 0 of each fan face is the centre, so this sets the fine normal index of the
            // whole ring before the step is undone.
            creases.NormalIndices(x.faces[i])[0] = 5;
            if (c.coarse[i] >= 0)
                record.changes.push_back({int32_t(i), CornerChange::kNormal0, c.coarse[i], 5});
        }
        // Face 7 belongs to the lower fan and its corner 0 is vertex 7, so this change is in the
        // same record but not in the ring of the centre.
        record.changes.push_back({7, CornerChange::kNormal0, 9, 5});  // another vertex's corner
        x.c.faceRotation.assign(x.faces.size(), 0);
        x.c.step = &record;
        // The ring starts at face 0.
        x.c.vertexEdges[0] = MakeRef(x.faces[0], 2);
        // The value already present shows that the call appends to the list and does not clear it.
        std::vector<uintptr_t> out = {77};
        x.c.RecordCreaseNormals(x.c.vertexRecords[0], creases, out);
        std::vector<uintptr_t> expected = {77};
        for (size_t i = 0; i < c.expected.size(); ++i) {
            const intptr_t e = c.expected[i];
            // Tells edges from plain values by position: in the two-entry form the edge is second,
            // in the run form edges sit at the odd positions. So 101 at position 1 becomes a
            // reference into face 1, while the 5 after it stays a number.
            const bool edge = (c.expected.size() == 2 && i == 1) || (c.expected.size() > 2 && i % 2 == 1);
            expected.push_back(edge ? MakeRef(x.faces[size_t(e - 100)], 2) : uintptr_t(e));
        }
        EXPECT_EQ(out, expected);
        for (size_t i = 0; i < 6; ++i)
            EXPECT_EQ(creases.NormalIndices(x.faces[i])[0], c.coarse[i] >= 0 ? c.coarse[i] : 5) << "undone to the coarse level";
        EXPECT_EQ(creases.NormalIndices(x.faces[7])[0], 0) << "another vertex's change is left to it";
    }
}

// Vertex 4 inside triangle (0, 1, 2) of a tetrahedron with apex 3: its faces R = (0, 4, 2) and
// S = (0, 1, 4) are one step that a flip undoes.
struct UMFConvertorFlip_ : UMFConvertorFixture_ {
    UMFConvertorFlip_() : UMFConvertorFixture_(5, {{4, 1, 2}, {1, 0, 3}, {2, 1, 3}, {0, 2, 3}, {0, 4, 2}, {0, 1, 4}})
    {
        // The step owns the two records from liveFaces on, that is faces 4 and 5 of the six; the
        // four before them are the faces that remain when it is undone.
        record.faceCount = 2;
        // The converter keeps a pointer into this same object, so a copy of the fixture would
        // still refer to the record of the original.
        c.step = &record;
        c.liveFaces = 4;
        c.m_child = c.vertexRecords[4];
        c.m_parent = c.vertexRecords[0];
    }
    ContractionRecord record;
};

TEST(UMFConvertor, TwoFacesInAQuadAroundTheChildAreAFlipStep)
{
    UMFConvertorFlip_ x;
    ASSERT_TRUE(x.c.IsFlipStep());
    EXPECT_EQ(RefFace(x.c.f1), x.faces[5]);
    EXPECT_EQ(RefFace(x.c.f2), x.faces[4]);

    // Swapping the table entries must not swap the answers: f1 stays on (0, 1, 4) and f2 on (0, 4,
    // 2), since the faces are told apart by their corners and not by their position.
    std::swap(x.c.faceRecords[4], x.c.faceRecords[5]);
    ASSERT_TRUE(x.c.IsFlipStep()) << "the faces may come in either order";
    EXPECT_EQ(RefFace(x.c.f1), x.faces[5]);

    x.record.faceCount = 3;
    EXPECT_FALSE(x.c.IsFlipStep());
    // A refused step also clears f1, so no reference from the earlier successful call is left
    // behind.
    EXPECT_EQ(x.c.f1, 0u);
    x.record.faceCount = 2;
    // Vertex 1 is a corner of face 5 but not of face 4, which is (0, 4, 2).
    x.c.m_child = x.c.vertexRecords[1];
    EXPECT_FALSE(x.c.IsFlipStep()) << "the child must sit in both faces";
    x.c.m_child = x.c.vertexRecords[4];
    // Two faces from position 5 would need entries 5 and 6, but the table ends at 5.
    x.c.liveFaces = 5;
    EXPECT_FALSE(x.c.IsFlipStep()) << "a range past the face table";
}

TEST(UMFConvertor, MarkingAMappedVertexDeadUndoesItsMap)
{
    UMFConvertorFlip_ x;
    x.c.mapFlag = 0x10000;
    DuVertex* a = x.c.vertexRecords[1];
    DuVertex* b = x.c.vertexRecords[3];
    a->flags |= x.c.mapFlag;
    b->flags |= x.c.mapFlag;
    // A map is recorded on both sides, and both vertices carry the flag, so undoing it has to
    // touch the partner as well.
    x.c.vertexMap[1] = 3;
    x.c.vertexMap[3] = 1;
    testing::internal::CaptureStderr();
    x.c.MarkDead(a);
    // Vertex 2 has no map flag; it is only marked dead and adds nothing to the captured output.
    x.c.MarkDead(x.c.vertexRecords[2]);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Remove map of 1 and 3\n");
    EXPECT_EQ(a->flags & (UMFconvertor::kVertexDead | x.c.mapFlag), UMFconvertor::kVertexDead);
    EXPECT_EQ(b->flags & x.c.mapFlag, 0u);
    // The partner loses its map but stays alive.
    EXPECT_EQ(b->flags & UMFconvertor::kVertexDead, 0u);
    EXPECT_EQ(x.c.vertexRecords[2]->flags & UMFconvertor::kVertexDead, UMFconvertor::kVertexDead);
    EXPECT_EQ(x.c.vertexMap, (std::vector<int32_t>{0, 1, 2, 3, 4}));
}

// A bumpy side x side grid as the terrain builds it (ids = index, edges linked by direction); a
// texture set, when given, is attached before the faces exist.
std::vector<DuFace*> UMFConvertorGrid_(DuTrans& grid, int side, DuTxtCoordSet* set)
{
    grid.SetTriang(new DuTriang(-1, -1, 64));
    DuTriang& g = *grid.Triang();
    if (set)
        set->AttachTxtCoordSet(&g);
    const int n = side * side;
    std::vector<DuVertex*> v(static_cast<size_t>(n), nullptr);
    // Same order as in the fixture: added from the highest id down, indexed by id.
    for (int i = n; i-- > 0;)
        v[size_t(i)] = g.AddVertex(0, i);
    std::vector<DuFace*> faces;
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            // Each cell is cut along the diagonal from a + 1 to b. With side 5, the first cell
            // gives (0, 5, 1) and (1, 5, 6), which run along the edge between 1 and 5 in opposite
            // directions, as directed linking needs. A grid has 2 * (side - 1) * (side - 1) faces,
            // 32 for side 5.
            const int a = y * side + x, b = a + side;
            for (const std::array<int, 3>& c : {std::array<int, 3>{a, b, a + 1}, std::array<int, 3>{a + 1, b, b + 1}}) {
                DuFace* f = g.AddFace(0, int32_t(faces.size()));
                for (int k = 0; k < 3; ++k)
                    f->v[k] = v[size_t(c[size_t(k)])];
                faces.push_back(f);
            }
        }
    g.ConnectFaces(DuTriang::kConnectDirected);
    // Positions are appended in id order, so entry i belongs to vertex i. The height takes the
    // values 0, 0.2 and 0.4 in turn, which keeps the surface from being flat.
    for (int i = 0; i < n; ++i)
        grid.coords.Append({float(i % side), 0.2f * float((i * 7) % 3), float(i / side)});
    return faces;
}

// The grid through the generator and rebuilt by the converter; answers the generator's result,
// with the diagnostic lines in log.
MultiResResult UMFConvertorRebuild_(DuTrans& grid, DuTrans& target, UMFconvertor& c, std::string& log)
{
    uint32_t flags = 0;
    // Google Test allows one stderr capture at a time, so it must be ended below before a caller
    // starts another.
    testing::internal::CaptureStderr();
    MultiResResult result = RunMultiResGenerator(MakeMultiResInput(grid, flags), [](int32_t) {});
    // The converter holds a plain pointer to the target and must have it before the mesh is
    // converted; the callers declare the target first so that it outlives the converter.
    c.target = &target;
    c.IMeshToTriang(result.mesh, &grid);
    log = testing::internal::GetCapturedStderr();
    return result;
}

TEST(UMFConvertor, ARecordedGridIsRebuiltWithEachFaceTurnedToItsKeptVertex)
{
    DuTrans grid;
    UMFConvertorGrid_(grid, 5, nullptr);
    DuTrans target;
    UMFconvertor c;
    std::string log;
    MultiResResult result = UMFConvertorRebuild_(grid, target, c, log);
    const IMESH& m = result.mesh;
    EXPECT_NE(log.find("UMFconvertor::IMeshToTriang: MeshInfo: \nmesh->meshName = "), std::string::npos) << log;
    EXPECT_NE(log.find("; \nmesh->numVertices = 25; \nmesh->numFaces = 32; \nmesh->numTriStrips = 0; \n"),
              std::string::npos)
        << log;
    ASSERT_NE(target.Triang(), nullptr);
    EXPECT_EQ(target.Triang()->FaceCount(), 32);
    EXPECT_EQ(target.Triang()->VertexCount(), 25);
    EXPECT_NE(target.CreaseNorms(), nullptr) << "the mesh has normals";
    EXPECT_EQ(target.CreaseMat(), nullptr) << "no materials";
    ASSERT_EQ(target.coords.count, 25);
    // Compared with the generator's mesh and not with the grid, because the records follow the
    // vertex numbering of the mesh.
    EXPECT_EQ(target.coords[3].x, m.vertices[3][0]);

    c.OrientFaces(result.list);
    ASSERT_EQ(c.faceRotation.size(), 32u);
    // Face i of record j, at the level where record j has just been applied, holds the kept
    // vertex at the corner its rotation names; its record now starts there.
    IMESH level = CopyIMesh(m);
    // Each record owns a block of faces at the end of the range still unread, so the records are
    // walked from last to first and end moves down by faceCount each time.
    size_t end = m.numFaces;
    int turned = 0;
    for (size_t j = result.list.records.size(); j-- > 0;) {
        const ContractionRecord& r = result.list.records[j];
        ApplyContractionRecords(result.list, level, uint32_t(j + 1));
        for (size_t i = end - r.faceCount; i < end; ++i) {
            const uint8_t rotation = c.faceRotation[i];
            EXPECT_EQ(int32_t(level.faces[i][rotation]), r.keptVertex) << "record " << j << " face " << i;
            // The record still has the corners of the full mesh, where this corner may name
            // another vertex than the kept one, so it is compared with m and not with level. A
            // rotation of 2 puts corner 2 first and corner (2 + 1) % 3 = 0 second.
            EXPECT_EQ(uint32_t(c.faceRecords[i]->v[0]->id), m.faces[i][rotation]);
            EXPECT_EQ(uint32_t(c.faceRecords[i]->v[1]->id), m.faces[i][(rotation + 1) % 3u]);
            turned += rotation ? 1 : 0;
        }
        end -= r.faceCount;
    }
    // The face counts of all records add up to the whole table, so no face was left out of the
    // check.
    EXPECT_EQ(end, 0u);
    // Without a turned face the rotation checks would also pass for a converter that never turns
    // anything.
    EXPECT_GT(turned, 0) << "the fixture turns some faces";
    EXPECT_EQ(c.VertexTable().count, 25) << "prepared for the compressed model";
}

TEST(UMFConvertor, FaceAttributesFollowEachFaceTurn)
{
    // A 4 x 4 grid whose faces alternate between two in-memory textures, with crease normals.
    DuTrans grid;
    auto* set = new DuTxtCoordSet;
    const std::vector<DuFace*> faces = UMFConvertorGrid_(grid, 4, set);
    // One coordinate pair per vertex, in id order, scaled so that the 4 x 4 grid covers 0 to 1 in
    // both directions.
    for (int i = 0; i < 16; ++i)
        set->baseCoords.Append({float(i % 4) / 3, float(i / 4) / 3});
    set->textures.emplace_back(new TxtInfo("a"));
    set->textures.emplace_back(new TxtInfo("b"));
    // The vertices get no texture index of their own, so just the faces choose between textures 0
    // and 1.
    for (DuVertex* p = grid.Triang()->Vertices(); p; p = p->next)
        *set->VertexTexture(p) = -1;
    for (size_t i = 0; i < faces.size(); ++i)
        *set->FaceTexture(faces[i]) = int32_t(i % 2);
    grid.SetTxtCoordSet(set);
    DuTrans target;
    UMFconvertor c;
    std::string log;
    MultiResResult result = UMFConvertorRebuild_(grid, target, c, log);
    const IMESH& m = result.mesh;
    c.OrientFaces(result.list);
    testing::internal::CaptureStderr();
    c.TransferFaceAttributes(m, result.list, &grid);
    testing::internal::GetCapturedStderr();
    DuCreaseMat* materials = target.CreaseMat();
    DuCreaseNorm* creases = target.CreaseNorms();
    ASSERT_NE(materials, nullptr);
    ASSERT_NE(creases, nullptr);
    ASSERT_TRUE(materials->PerCorner());
    ASSERT_EQ(materials->slots.size(), 3u) << "two textures and the untextured entry";
    EXPECT_EQ(materials->slots[0].texture.get(), set->textures[0].get());
    EXPECT_EQ(materials->slots[1].texture.get(), set->textures[1].get());
    EXPECT_EQ(materials->coords.count, m.numTexCoords);
    EXPECT_EQ(creases->normals.count, int32_t(m.numNormals));
    // The normals now live in the crease set, indexed per corner, and the target has no separate
    // normal array although its normals count as valid.
    EXPECT_EQ(target.norms.items, nullptr);
    EXPECT_TRUE(target.NormalsValid());
    int turned = 0;
    for (size_t i = 0; i < c.faceRecords.size(); ++i) {
        DuFace* f = c.faceRecords[i];
        const IMeshFaceAttributes& a = m.faceAttributes[i];
        const size_t r = c.faceRotation[i];
        turned += r ? 1 : 0;
        EXPECT_EQ(*materials->SlotIndex(f), a.material);
        // Turning a face renumbers its corners, so every per-corner table must turn by the same
        // amount. With a rotation of 1, corner 0 of the record takes vertex, texture and normal
        // index from corner 1 of the mesh.
        for (size_t k = 0; k < 3; ++k) {
            // The corner's vertex, texture and normal still belong together.
            EXPECT_EQ(uint32_t(f->v[k]->id), m.faces[i][(k + r) % 3]);
            EXPECT_EQ(materials->CoordIndices(f)[k], a.texIndex[(k + r) % 3]);
            EXPECT_EQ(creases->NormalIndices(f)[k], a.normalIndex[(k + r) % 3]);
        }
    }
    EXPECT_GT(turned, 0);
}

// A 2 x 1 uncompressed 24-bit picture file.
void UMFConvertorWriteBmp_(const std::string& path)
{
    // The two headers take 14 + 40 = 54 bytes. The single row has 2 * 3 = 6 bytes of pixels,
    // padded to 8 because BMP rows fill whole groups of four bytes.
    std::vector<uint8_t> b(54 + 8, 0);
    // BMP numbers are stored with the lowest byte first, whatever the byte order of the machine:
    // the size 62 becomes 3E 00 00 00.
    const auto put = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + size_t(i)] = uint8_t(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(2, uint32_t(b.size()));
    put(10, 54);
    put(14, 40);
    put(18, 2);
    put(22, 1);
    b[26] = 1, b[28] = 24;
    FILE* f = std::fopen(path.c_str(), "wb");
    // A failed assertion returns from this helper only; the calling test goes on and fails at its
    // own checks.
    ASSERT_NE(f, nullptr);
    std::fwrite(b.data(), 1, b.size(), f);
    std::fclose(f);
}

TEST(UMFConvertor, TexturesAreReadByTheirPathOrByBareNameInTheTextureFolderOnly)
{
    // Must be a writable array, because mkdtemp replaces the six X characters in place with the
    // name it created.
    char root[] = "/tmp/umfconvXXXXXX";
    ASSERT_NE(mkdtemp(root), nullptr);
    const std::string folder = std::string(root) + "/textures";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    UMFConvertorWriteBmp_(folder + "/rock.BMP");
    UMFConvertorWriteBmp_(folder + "/grass.bmp");
    UMFConvertorWriteBmp_(std::string(root) + "/outside.bmp");

    struct Case {
        const char* file;
        bool textured;
        bool loaded;
    };
    const Case cases[] = {
        {"", false, false},                    // no texture: colours only
        {"@/textures/rock.BMP", true, true},   // the named path; upper-case extension
        {"C:\\maps\\grass.bmp", true, true},  // retried by bare name in the folder
        {"/nowhere/grass.bmp", true, true},
        {"@/outside.bmp", true, true},         // a named path that exists is read as named
        {"..\\outside.bmp", true, false},      // the retry never leaves the folder
        {"..", true, false},
        {"missing.jpg", true, false},
    };
    IMESH mesh;
    for (const Case& c : cases) {
        IMeshMaterial m;
        // The current size is the index of the new material, so entry 2 is named m2, as the
        // expected log lines have it.
        m.name = "m" + std::to_string(mesh.materials.size());
        m.textured = c.textured ? 1 : 0;
        m.textureFile = c.file;
        // The leading @ is a shorthand of this table for the temporary root, whose name is not
        // known until the test runs.
        if (m.textureFile.rfind("@", 0) == 0)
            m.textureFile = root + m.textureFile.substr(1);
        m.diffuse = {1.0f, 0.5f, -0.2f, 0};
        mesh.materials.push_back(m);
    }
    // Declared before the converter and the list, so it is destroyed after them; the loaded
    // textures keep a pointer to this table.
    SlotTable table;
    UMFconvertor converter;
    converter.textureFolder = folder;
    converter.textureTable = &table;
    std::vector<MaterialSlot> list;
    testing::internal::CaptureStderr();
    converter.BuildMaterials(list, mesh, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(list.size(), std::size(cases));
    for (size_t i = 0; i < list.size(); ++i) {
        SCOPED_TRACE(cases[i].file);
        EXPECT_EQ(list[i].hasTexture, cases[i].loaded);
        EXPECT_EQ(list[i].texture.get() != nullptr, cases[i].loaded);
        if (cases[i].loaded) {
            EXPECT_STREQ(list[i].texture->Name(), mesh.materials[i].name.c_str());
            EXPECT_EQ(list[i].texture->slotTable, &table) << "registered in the texture table";
        }
        EXPECT_TRUE(list[i].hasMaterial) << "two or more materials carry their colours";
        // The colour is packed with red in the lowest byte: 1.0 gives FF, 0.5 gives 7F, and -0.2
        // is clamped to 0.
        EXPECT_EQ(list[i].material.colors[1], 0x7FFFu);
    }
    // Four rows load a picture. The grass picture is read for two materials and takes a slot each
    // time, so slots are not shared between equal files.
    EXPECT_EQ(table.Length() - table.FreeCount(), 4) << "one slot for each texture read";
    EXPECT_NE(log.find("Material #2 <m2>, texture <C:\\maps\\grass.bmp>, failed, trying <grass.bmp>, OK\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("Material #5 <m5>, texture <..\\outside.bmp>, failed, trying <outside.bmp>, Failed\n"),
              std::string::npos)
        << log;

    // One material without a texture gets no colours of its own; an object's overall texture
    // becomes the only entry.
    IMESH single;
    single.materials.resize(1);
    // The list still holds the eight entries of the first call; a size of one shows that the call
    // replaces them.
    converter.BuildMaterials(list, single, nullptr);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(list[0].hasMaterial);
    EXPECT_FALSE(list[0].hasTexture);
    DuTrans object;
    object.SetTxtInfo(new TxtInfo("overall"));
    // The mesh has eight materials, but the object's own texture takes precedence over all of
    // them.
    converter.BuildMaterials(list, mesh, &object);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].texture.get(), object.GetTxtInfo());

    // rmdir removes only empty directories, so the files go first, then the texture folder, then
    // the root.
    for (const char* name : {"/textures/rock.BMP", "/textures/grass.bmp", "/outside.bmp"})
        std::remove((std::string(root) + name).c_str());
    rmdir(folder.c_str());
    rmdir(root);
}

}  // namespace
