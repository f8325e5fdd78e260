/*
 * Copies mesh objects, whole through CopyMesh or with options through DuClusBase, and compares
 * each copy with its source. The sources are built by hand: a refined grid with a history, a lone
 * triangle in ring mode, and squares with face materials or a texture coordinate set. The squares
 * attach their attribute objects to the triangulation before adding vertices and faces.
 * Coordinates and texture pairs are chosen so that a value tells which source vertex it came from,
 * because the tests do not rely on a copy keeping the source's vertex ids.
 */
#include "plugins/terrainsaver/mesh/DuClusBase.h"
#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "plugins/terrainsaver/mesh/HeapTriang.h"
#include "plugins/terrainsaver/mesh/MeshAttributes.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "plugins/terrainsaver/mesh/tests/MeshLogTest.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

using namespace yqk;

// Refines by the doubled area of faces, inserting each face's rounded centroid.
float ClusterAreaCost(DuFace* f, void* data)
{
    auto* t = static_cast<HeapTriang*>(data);
    const int32_t* a = t->Coordinates(f->v[0]);
    const int32_t* b = t->Coordinates(f->v[1]);
    const int32_t* c = t->Coordinates(f->v[2]);
    const int32_t area = (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
    t->Candidate(f)[0] = (a[0] + b[0] + c[0]) / 3;
    t->Candidate(f)[1] = (a[1] + b[1] + c[1]) / 3;
    // The area is signed, so a face wound the other way costs 0, as a small one does. Corners (0,
    // 0), (6, 0), (0, 6) give 6 * 6 - 0 * 0 = 36, so the cost is 36 and the candidate (2, 2); with
    // legs of 3 the area is 9 and the cost 0.
    return area > 20 ? float(area) : 0.0f;
}

// A mesh object on a refined grid with a ten-split history and coordinates for every vertex.
std::unique_ptr<DuTrans> RefinedMesh()
{
    auto mesh = std::make_unique<DuTrans>();
    auto* t = new HeapTriang;
    mesh->SetTriang(t);
    // The triangulation is passed as its own callback data, since ClusterAreaCost casts data back
    // to a HeapTriang.
    t->SetCost(ClusterAreaCost, t);
    t->InitGrid(33, 33, 3, 3);
    t->CostAll();
    // The history is made before the first split so that it takes in all ten; the level checks
    // count on a maximum of 10.
    new DuHistory(t, true, true);
    for (int i = 0; i < 10; ++i)
        t->RefineStep(true);
    // Runs after the splits, when the inserted vertices have ids too. x equals the id, so
    // comparing x alone identifies a vertex.
    for (int32_t id = 0; id < t->VertexIds(); ++id)
        mesh->coords.Append({float(id), float(2 * id), 0.0f});
    mesh->SetName("terrain");
    mesh->SetProperty("kind", "ground");
    return mesh;
}

TEST(MeshClusters, ACopyKeepsTheWholeHistoryAtTheSourcesLevel)
{
    auto source = RefinedMesh();
    ASSERT_EQ(source->GetMaxLevel(), 10);
    // The copy is taken at level 3 of 10, so the later splits can reach it only through the
    // history, not through the faces present now.
    source->SetLevel(3);
    std::unique_ptr<DuTrans> copy(CopyMesh(source.get()));
    ASSERT_NE(copy, nullptr);
    // Copying must leave the source at the level where it stood.
    EXPECT_EQ(source->GetLevel(), 3);
    EXPECT_EQ(copy->GetLevel(), 3);
    EXPECT_EQ(copy->GetMaxLevel(), 10);
    EXPECT_EQ(copy->GetFaceCount(), source->GetFaceCount());
    EXPECT_EQ(copy->Name(), "terrain");
    EXPECT_STREQ(copy->Properties()->GetString("kind"), "ground");
    // Both move alike through all levels.
    for (int level : {0, 10, 5}) {
        // From level 3 the order 0, 10, 5 goes down, up and down again, so both collapsing and
        // splitting are compared.
        source->SetLevel(level);
        copy->SetLevel(level);
        ASSERT_EQ(copy->GetFaceCount(), source->GetFaceCount()) << level;
        ASSERT_EQ(copy->GetVertexCount(), source->GetVertexCount()) << level;
    }
    // Per-vertex data follows the vertices: at the finest level, vertex ids line up with the source.
    source->SetLevel(10);
    copy->SetLevel(10);
    // The two vertex lists are walked in step, matching by position and not by id. The level loop
    // has already asserted equal vertex counts at level 10, which keeps position inside sourceIds.
    std::vector<int32_t> sourceIds, copyIds;
    for (DuVertex* v = source->Triang()->Vertices(); v; v = v->next)
        sourceIds.push_back(v->id);
    int32_t position = 0;
    for (DuVertex* v = copy->Triang()->Vertices(); v; v = v->next, ++position) {
        const int32_t old = sourceIds[size_t(position)];
        ASSERT_GE(v->id, 0);
        EXPECT_EQ(copy->coords[v->id].x, source->coords[old].x);
    }
    // A null source gives a null result, not an empty object.
    EXPECT_EQ(CopyMesh(nullptr), nullptr);
}

TEST(MeshClusters, AWholeCopyTakesTheBoxButMarksItForRecomputing)
{
    auto source = RefinedMesh();
    source->ComputeBounds(true);
    // The flag is set by hand so that its absence from the copy shows that copying dropped it, not
    // that the source never had it.
    source->SetFlags(source->Flags() | DuTrans::kBoundsValid);
    std::unique_ptr<DuTrans> copy(CopyMesh(source.get()));
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->Flags() & DuTrans::kBoundsValid);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy->BoundsMin()[i], source->BoundsMin()[i]);
        EXPECT_EQ(copy->BoundsMax()[i], source->BoundsMax()[i]);
    }
    // Moving the copy's points and asking again gives the new box, not the source's.
    for (Float3& p : copy->coords)
        p.z = 5.0f;
    // With the flag clear this call has to recompute. Every source z is 0, so a box merely carried
    // over would give 0 below instead of 5.
    copy->ComputeBounds(false);
    EXPECT_EQ(copy->BoundsMin()[2], 5.0f);
}

TEST(MeshClusters, RingModeAndVirtualRecordsAreKept)
{
    DuTrans source;
    source.SetTriang(new DuTriang(0, 0, 16));
    DuTriang& t = *source.Triang();
    DuVertex* v[3];
    for (int i = 2; i >= 0; --i)
        v[i] = t.AddVertex(0, i);
    DuFace* f = t.AddFace(0, 0);
    f->v[0] = v[0], f->v[1] = v[1], f->v[2] = v[2];
    // The triangle has three border edges. Closing them gives one virtual vertex and one virtual
    // face per edge, hence 1 + 3 faces and 3 + 1 vertices in the copy.
    CloseAllHoles(t);
    t.ConnectFaces(DuTriang::kConnectDirected);
    const Float3 p[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three coordinates serve four vertices: the virtual one has id -1 and no entry, so anything
    // indexing coords by id must pass it over.
    source.coords.Append(p, 3);
    std::unique_ptr<DuTrans> copy(CopyMesh(&source));
    DuTriang& c = *copy->Triang();
    EXPECT_TRUE(c.RingMode());
    EXPECT_EQ(c.FaceCount(), 4);
    EXPECT_EQ(c.VertexCount(), 4);
    int virtualFaces = 0;
    for (DuFace* g = c.Faces(); g; g = g->next) {
        if (g->flags & kFaceVirtual) {
            ++virtualFaces;
            EXPECT_EQ(g->id, -1);
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NE(g->n[k], 0u) << "every ring stays whole";
    }
    EXPECT_EQ(virtualFaces, 3);
    EXPECT_EQ(c.Vertices()->id, -1) << "the virtual vertex keeps id -1";
}

// A unit square of two faces a = (0, 1, 2) and b = (0, 2, 3) with per-corner face materials
// (and face colours when asked).
struct ClusterSquare {
    explicit ClusterSquare(bool faceColours = false)
    {
        source.SetTriang(new DuTriang(-1, -1, 16));
        if (faceColours)
            source.faceColorOffset = source.Triang()->ReserveFaceBytes(4);
        // mat, a and b are plain pointers to objects that also hang on source; the tests fill them
        // in after construction and may use them only while source lives.
        mat = new DuCreaseMat;
        mat->EnablePerCorner();
        mat->AttachCreaseMat(source.Triang());
        source.SetCreaseMat(mat);
        DuTriang& t = *source.Triang();
        DuVertex* v[4];
        for (int i = 3; i >= 0; --i)
            v[i] = t.AddVertex(0, i);
        a = t.AddFace(0, 0);
        a->v[0] = v[0], a->v[1] = v[1], a->v[2] = v[2];
        b = t.AddFace(0, 1);
        b->v[0] = v[0], b->v[1] = v[2], b->v[2] = v[3];
        const Float3 p[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        source.coords.Append(p, 4);
    }
    DuTrans source;
    DuCreaseMat* mat;
    DuFace* a;
    DuFace* b;
};

// Both faces on one textured slot, coordinates by vertex; face b's corner at vertex 2 optionally
// taking a different pair.
struct ClusterOneMaterial : ClusterSquare {
    explicit ClusterOneMaterial(bool consistent)
    {
        mat->ResizeSlots(1);
        // The base and the members are constructed before this body runs, so mat, a, b and texture
        // all exist here.
        mat->SetSlotTexture(0, texture.get());
        const Float2 uv[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
        mat->coords.Append(uv, 5);
        *mat->SlotIndex(a) = *mat->SlotIndex(b) = 0;
        // Face b has vertices 0, 2, 3. Consistent, its corners take pairs 0, 2, 3 and vertex 2 has
        // (1, 1) in both faces; otherwise its middle corner takes pair 4, and vertex 2 has (1, 1)
        // in a but (0.5, 0.5) in b.
        const int ca[3] = {0, 1, 2}, cb[3] = {0, consistent ? 2 : 4, 3};
        for (int k = 0; k < 3; ++k) {
            mat->CoordIndices(a)[k] = ca[k];
            mat->CoordIndices(b)[k] = cb[k];
        }
    }
    refptr<TxtInfo> texture{new TxtInfo("rock")};
};

TEST(MeshClusters, FacesOfOneMaterialBecomeAnObjectTextureWithVertexCoordinates)
{
    ClusterOneMaterial one(true);
    std::unique_ptr<DuTrans> copy(CopyMesh(&one.source));
    EXPECT_EQ(copy->CreaseMat(), nullptr) << "no face materials are needed";
    EXPECT_EQ(copy->GetTxtInfo(), one.texture.get()) << "the slot's texture, shared";
    // Five pairs went in and four come out, one per vertex: no corner uses (0.5, 0.5) here.
    ASSERT_EQ(copy->txtCoords.count, 4);
    for (DuVertex* v = copy->Triang()->Vertices(); v; v = v->next) {
        const Float3& p = copy->coords[v->id];
        // Pairs 0 to 3 equal the x and y of their vertices, so this holds however the copy numbers
        // them.
        EXPECT_EQ(copy->txtCoords[v->id].u, p.x);
        EXPECT_EQ(copy->txtCoords[v->id].v, p.y);
    }

    ClusterOneMaterial two(false);
    std::unique_ptr<DuTrans> kept(CopyMesh(&two.source));
    ASSERT_NE(kept->CreaseMat(), nullptr) << "vertex 2 has two coordinates: face materials stay";
    EXPECT_EQ(kept->CreaseMat()->coords.count, 5);

    DuClusBase always;
    // The option overrides the reduction: the same source that lost its face materials above keeps
    // them here.
    always.copyOptions = kCopyAlwaysFaceMaterials;
    std::unique_ptr<DuTrans> forced(always.Extract(&one.source));
    EXPECT_NE(forced->CreaseMat(), nullptr);
}

// A texture coordinate set over the square: two textures, every vertex with a first pair (i, 0) and
// those of texture 1 with a second pair (i, 1).
struct ClusterTextureSet {
    explicit ClusterTextureSet(int32_t textureOfB)
    {
        source.SetTriang(new DuTriang(-1, -1, 16));
        set = new DuTxtCoordSet;
        set->AttachTxtCoordSet(source.Triang());
        DuTriang& t = *source.Triang();
        DuVertex* v[4];
        for (int i = 3; i >= 0; --i)
            v[i] = t.AddVertex(0, i);
        DuFace* a = t.AddFace(0, 0);
        a->v[0] = v[0], a->v[1] = v[1], a->v[2] = v[2];
        DuFace* b = t.AddFace(0, 1);
        b->v[0] = v[0], b->v[1] = v[2], b->v[2] = v[3];
        // A vertex's texture is separate from that of its faces: vertex 1 has texture 0 though
        // face a has texture 1, and vertex 3 has none (-1).
        const int32_t vertexTexture[4] = {1, 0, 1, -1};
        for (int i = 0; i < 4; ++i) {
            *set->VertexTexture(v[i]) = vertexTexture[i];
            set->baseCoords.Append({float(i), 0.0f});
        }
        // The second pairs are indexed by vertex id like the first, so filling them by index makes
        // u name the vertex again.
        set->SizeSecondCoordinates();
        for (int32_t i = 0; i < set->secondCoords.count; ++i)
            set->secondCoords[i] = {float(i), 1.0f};
        *set->FaceTexture(a) = 1;
        *set->FaceTexture(b) = textureOfB;
        set->textures.emplace_back(new TxtInfo("sand"));
        set->textures.emplace_back(new TxtInfo("moss"));
        source.SetTxtCoordSet(set);
    }
    DuTrans source;
    DuTxtCoordSet* set;
};

TEST(MeshClusters, ATextureSetOfOneTextureOverTheCopiedFacesBecomesAnObjectTexture)
{
    ClusterTextureSet one(1);
    std::unique_ptr<DuTrans> copy(CopyMesh(&one.source));
    EXPECT_EQ(copy->TxtCoordSet(), nullptr) << "one texture needs no set";
    EXPECT_EQ(copy->GetTxtInfo(), one.set->textures[1].get()) << "that texture, shared";
    ASSERT_EQ(copy->txtCoords.count, 4);
    // Each pair's u is the source vertex's id. Source vertices 0 and 2 are of the faces'
    // texture: their second pair (v = 1); 1 and 3 their first (v = 0).
    std::vector<bool> seen(4, false);
    for (int32_t id = 0; id < 4; ++id) {
        const Float2 uv = copy->txtCoords[id];
        const int32_t old = int32_t(uv.u);
        // Asserted before seen is indexed. Four ids that are in range and never repeat mean that
        // each source vertex arrived exactly once.
        ASSERT_TRUE(old >= 0 && old < 4 && !seen[size_t(old)]) << id;
        seen[size_t(old)] = true;
        // Source vertex 2 has the faces' texture 1 and arrives as (2, 1); vertex 3 has no texture
        // and arrives as (3, 0).
        EXPECT_EQ(uv.v, old == 0 || old == 2 ? 1.0f : 0.0f) << "source vertex " << old;
    }
    DuClusBase cloning;
    cloning.cloneFlags = kCloneTextures;
    std::unique_ptr<DuTrans> cloned(cloning.Extract(&one.source));
    ASSERT_NE(cloned->GetTxtInfo(), nullptr);
    EXPECT_NE(cloned->GetTxtInfo(), one.set->textures[1].get()) << "cloned when asked";
    EXPECT_STREQ(cloned->GetTxtInfo()->Name(), "moss");

    // With b on texture 0 and a on texture 1, one object texture could not serve both faces.
    ClusterTextureSet two(0);
    std::unique_ptr<DuTrans> kept(CopyMesh(&two.source));
    ASSERT_NE(kept->TxtCoordSet(), nullptr) << "two textures keep their set";
    EXPECT_EQ(kept->TxtCoordSet()->textures.size(), 2u);
    EXPECT_EQ(kept->GetTxtInfo(), nullptr);
}

class MeshClustersLog : public MeshLogTest {};

// Line segments and crease coordinates cannot be copied: each is reported once and the rest is
// copied; a source array that is empty leaves the target's as it was.
TEST_F(MeshClustersLog, WhatCannotBeCopiedIsReportedAndEmptyArraysLeaveTheTargetAlone)
{
    ClusterSquare square;
    square.source.lineSegs.Append(1);
    square.source.creaseCoords.Append({0.5f, 0.5f});
    // The job is filled by hand instead of through CopyMesh because the target must already hold a
    // texture coordinate of its own.
    ClusterContext job;
    DuTrans target;
    target.SetTriang(new DuTriang(-1, -1, 16));
    target.txtCoords.Append({7.0f, 8.0f});
    job.source = &square.source;
    job.destination = &target;
    for (DuVertex* v = square.source.Triang()->Vertices(); v; v = v->next)
        job.vertices.Append(v);
    for (DuFace* f = square.source.Triang()->Faces(); f; f = f->next)
        job.faces.Append(f);
    DuClusBase copier;
    copier.copyOptions = kCopyNoCreaseMat;
    copier.BuildTriang(job, 0xFFFFFFFFu);
    // The whole log is compared, so a repeated or additional message fails as well.
    EXPECT_EQ(TakeLog(),
              "Illegal CopyPropsFrom(): source object has line segments\n"
              "Illegal CopyPropsFrom(): source object has crease coords\n");
    EXPECT_EQ(target.coords.count, 4) << "the coordinates are copied still";
    ASSERT_EQ(target.txtCoords.count, 1) << "no source texture coordinates: the target keeps its own";
    EXPECT_EQ(target.txtCoords[0].u, 7.0f);
}

TEST(MeshClusters, AttributeObjectsAreCopiedWithTheFaces)
{
    ClusterSquare square(true);
    DuTrans& source = square.source;
    DuCreaseMat* mat = square.mat;
    DuFace* a = square.a;
    DuFace* b = square.b;
    // The shared edge joins vertices 0 and 2. It lies opposite corner 1 of a (vertex 1) and corner
    // 2 of b (vertex 3), which gives the two edge numbers.
    source.Triang()->LinkEdges(MakeRef(a, 1), MakeRef(b, 2));
    *RecordArea<uint32_t>(a, source.faceColorOffset) = 0xFF8000u;
    refptr<TxtInfo> texture(new TxtInfo("grass"));
    // Slot 0 stays without a texture and slot 1 gets one; with a and b on different slots the copy
    // has to keep face materials.
    mat->ResizeSlots(2);
    mat->SetSlotTexture(1, texture.get());
    const Float2 uv[3] = {{0, 0}, {1, 0}, {0, 1}};
    mat->coords.Append(uv, 3);
    *mat->SlotIndex(a) = 1;
    *mat->SlotIndex(b) = 0;
    // Face b takes the pairs in reverse, 2, 1, 0, so a copy that mixed up the two faces would show
    // at its corner 0.
    for (int k = 0; k < 3; ++k) {
        mat->CoordIndices(a)[k] = k;
        mat->CoordIndices(b)[k] = 2 - k;
    }
    std::unique_ptr<DuTrans> copy(CopyMesh(&source));
    DuCreaseMat* copied = copy->CreaseMat();
    ASSERT_NE(copied, nullptr);
    ASSERT_NE(copied, mat);
    EXPECT_EQ(copied->Triang(), copy->Triang());
    ASSERT_EQ(copied->slots.size(), 2u);
    EXPECT_EQ(copied->slots[1].texture.get(), texture.get()) << "textures are shared";
    EXPECT_EQ(copied->coords.count, 3);
    // Face b was added after a and stands before it in the list; the copy keeps that order.
    DuFace* copyB = copy->Triang()->Faces();
    DuFace* copyA = copyB->next;
    EXPECT_EQ(*copied->SlotIndex(copyA), 1);
    EXPECT_EQ(*copied->SlotIndex(copyB), 0);
    EXPECT_EQ(copied->CoordIndices(copyB)[0], 2);
    // The link must name the copied neighbour; one taken over unchanged would still point into the
    // source.
    EXPECT_EQ(RefFace(copyA->n[1]), copyB) << "links are translated";
    ASSERT_NE(copy->faceColorOffset, 0);
    // The colour is read at the copy's own offset, which need not equal the source's.
    EXPECT_EQ(*RecordArea<uint32_t>(copyA, copy->faceColorOffset), 0xFF8000u) << "face colours come along";
}

}  // namespace
