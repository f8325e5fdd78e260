/*
 * Checks the triangulation's topology: how faces are linked into rings around vertices, oriented,
 * flipped, removed and copied, and how temporary face flags are lent out. A fixture turns corner
 * lists into faces, a test runs one operation on them, and shared checkers then walk the links
 * from outside. ConnectFaces leaves ring mode, in which border slots are filled too, whereas
 * StripFixture links by hand in edge mode, where a border slot is 0. Expected log texts are part
 * of the checks, so tests that read them depend on the order of their TakeLog calls.
 */
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// A triangulation built from face corner lists; vertex i has id i. Faces go on the list in the
// order given, so the head is the last one.
struct TriangulationFixture {
    // A vertexCount below the highest corner used is raised to fit, so -1 means as many as the
    // faces need. A larger one leaves vertices without a face: corners up to 5 with a count of 7
    // leave vertex 6 unused.
    explicit TriangulationFixture(const std::vector<std::array<int, 3>>& corners, int vertexCount = -1)
        : triang(0, 0, 16)
    {
        int top = vertexCount;
        for (const auto& f : corners)
            for (int c : f)
                top = c + 1 > top ? c + 1 : top;
        for (int i = 0; i < top; ++i)
            vertices.push_back(nullptr);
        for (int i = top; i-- > 0;)
            vertices[size_t(i)] = triang.AddVertex(0, i);
        for (const auto& c : corners) {
            DuFace* f = triang.AddFace(0, int32_t(faces.size()));
            // Only the corners are set here; the neighbour slots are left to ConnectFaces or to
            // LinkEdges.
            for (int k = 0; k < 3; ++k)
                f->v[k] = vertices[size_t(c[size_t(k)])];
            faces.push_back(f);
        }
    }
    DuTriang triang;
    std::vector<DuVertex*> vertices;
    std::vector<DuFace*> faces;
};

// Whether edge k of f and edge j of g are twins (in ring mode an interior edge's slots hold its
// twin; a border slot holds a corner of the ring, never the same-direction edge).
bool Twins(const DuFace* f, int k, const DuFace* g, int j)
{
    // Both directions are tested, since a link set on one side alone would still look right from
    // that side.
    return f->n[k] == MakeRef(const_cast<DuFace*>(g), j) && g->n[j] == MakeRef(const_cast<DuFace*>(f), k);
}

// Every pair of faces that share two vertices runs the shared edge in opposite directions.
void ExpectConsistentOrientation(const DuTriang& triang)
{
    // Two faces wound alike pass their common edge in opposite directions, so an edge with the
    // same start and the same end in both means that one of them is turned over.
    for (DuFace* a = triang.Faces(); a; a = a->next)
        for (DuFace* b = a->next; b; b = b->next)
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    EXPECT_FALSE(RefStart(MakeRef(a, i)) == RefStart(MakeRef(b, j)) &&
                                 RefEnd(MakeRef(a, i)) == RefEnd(MakeRef(b, j)))
                        << "faces " << a->id << " and " << b->id << " run an edge the same way";
}

// The edge of f that runs between vertices a and b (either way), or -1.
int EdgeBetween(const DuFace* f, const DuVertex* a, const DuVertex* b)
{
    // Edge k lies opposite corner k, running from the next corner to the previous one. In face
    // 0-1-2 the edge between vertices 0 and 2 is therefore edge 1, from 2 to 0.
    for (int k = 0; k < 3; ++k) {
        const DuVertex* s = f->v[NextCorner(k)];
        const DuVertex* e = f->v[PrevCorner(k)];
        if ((s == a && e == b) || (s == b && e == a))
            return k;
    }
    return -1;
}

// Checks the ring property: from every corner-edge, following the ring successors visits every
// corner of the edge's start vertex exactly once and returns.
void ExpectOneRingPerVertex(const DuTriang& triang)
{
    // Corners are grouped by the vertex their edge starts at, from the face list alone. A ring
    // that still passes through a removed face thus shows up as a difference.
    std::map<const DuVertex*, std::set<DuRef>> cornersOf;
    for (DuFace* f = triang.Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k)
            cornersOf[f->v[NextCorner(k)]].insert(MakeRef(f, k));
    for (const auto& [vertex, corners] : cornersOf) {
        const DuRef start = *corners.begin();
        std::set<DuRef> seen;
        DuRef walk = start;
        do {
            ASSERT_NE(walk, 0u) << "a ring of vertex " << vertex->id << " is open";
            ASSERT_EQ(RefStart(walk), vertex) << "a ring of vertex " << vertex->id << " leaves it";
            ASSERT_TRUE(seen.insert(walk).second) << "vertex " << vertex->id << ": a corner twice";
            // The edge before edge k ends where k starts, so its twin leaves the same vertex and
            // is the next corner of the ring. At a border the slot holds the corner where the ring
            // goes on, which keeps the walk closed.
            walk = RefFace(walk)->n[PrevCorner(RefIndex(walk))];
        } while (walk != start && seen.size() <= corners.size());
        // A ring that closes too early passes the checks inside the loop; comparing the sets
        // reveals the corners it missed.
        EXPECT_EQ(seen, corners) << "vertex " << vertex->id;
    }
}

class TriangulationTest : public testing::Test {
protected:
    // Google Test permits one stderr capture at a time, so each capture has to be ended before
    // another starts, and TearDown ends the last one.
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { log_ = testing::internal::GetCapturedStderr(); }
    // Returns what was logged since the previous call and starts a new capture at once, so that
    // TearDown finds one to end.
    std::string TakeLog()
    {
        std::string log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return log;
    }
    std::string log_;
};

// Face 0-1-2 runs its edge from 2 to 0. Face 0-2-3 runs it from 0 to 2 and can be linked as it
// stands; 0-3-2 also runs it from 2 to 0, so the directed mode leaves the two apart and the
// undirected mode must first turn one over.
TEST_F(TriangulationTest, OppositeEdgesLinkInBothModesAndSameDirectionOnlyUndirected)
{
    struct Case {
        std::array<int, 3> second;
        int options;
        bool linked;
        const char* log;
    } cases[] = {
        {{0, 2, 3}, DuTriang::kConnectDirected, true, ""},
        {{0, 2, 3}, 0, true, ""},
        {{0, 3, 2}, DuTriang::kConnectDirected, false, ""},
        {{0, 3, 2}, 0, true, "FixOrientation: 1 rotations, 0 disconnects.\n"},
    };
    for (const Case& c : cases) {
        TriangulationFixture fx({{0, 1, 2}, c.second});
        fx.triang.ConnectFaces(c.options);
        const int k0 = EdgeBetween(fx.faces[0], fx.vertices[0], fx.vertices[2]);
        const int k1 = EdgeBetween(fx.faces[1], fx.vertices[0], fx.vertices[2]);
        ASSERT_GE(k0, 0);
        ASSERT_GE(k1, 0);
        EXPECT_EQ(Twins(fx.faces[0], k0, fx.faces[1], k1), c.linked) << c.options;
        // Ring mode is reached even when the two faces stay unlinked, as their borders still have
        // rings.
        EXPECT_TRUE(fx.triang.RingMode());
        EXPECT_EQ(TakeLog(), c.log);
        if (c.linked)
            ExpectConsistentOrientation(fx.triang);
        ExpectOneRingPerVertex(fx.triang);
    }
}

TEST_F(TriangulationTest, ALoneTriangleHasRingsOfLengthOne)
{
    TriangulationFixture fx({{0, 1, 2}});
    fx.triang.ConnectFaces(DuTriang::kConnectDirected);
    DuFace* f = fx.faces[0];
    // With a single corner at each vertex, the ring successor of a corner is that corner itself.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(f->n[PrevCorner(k)], MakeRef(f, k));
}

TEST_F(TriangulationTest, AnEdgeOfThreeFacesLinksTwoAndRingsStillClose)
{
    // The first face runs the edge from 0 to 1 and the other two run it from 1 to 0. An edge slot
    // has room for one twin, so one of these two is left over.
    TriangulationFixture fx({{0, 1, 2}, {1, 0, 3}, {1, 0, 4}});
    fx.triang.ConnectFaces(DuTriang::kConnectDirected);
    // The vertices of the edge have two fans each (the third face is a fan of its own); the ring
    // splicing joins them.
    ExpectOneRingPerVertex(fx.triang);
}

TEST_F(TriangulationTest, RingsJoinEveryFanOfAVertex)
{
    // A fan of four faces around vertex 0 with one face missing (an open fan), and a bow tie at
    // vertex 5 (two fans sharing only the vertex).
    TriangulationFixture fx({{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {5, 6, 7}, {5, 8, 9}, {5, 7, 10}});
    // At vertex 5 the faces 5-6-7 and 5-7-10 share an edge while 5-8-9 touches them in the vertex
    // alone, so following twins would never reach it; the ring has to be spliced across.
    fx.triang.ConnectFaces(DuTriang::kConnectDirected);
    ExpectOneRingPerVertex(fx.triang);
    // A closed fan: a square of four triangles around vertex 0.
    TriangulationFixture closed({{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
    closed.triang.ConnectFaces(0);
    ExpectOneRingPerVertex(closed.triang);
    // All the faces were given in agreeing directions, so even the undirected run has nothing to
    // turn and logs nothing.
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(TriangulationTest, ClustersKeepTheMajorityOrientation)
{
    // A strip whose first face (the list head, added last) disagrees with the other three: all
    // three are reversed against it, then the whole cluster is inverted to their orientation.
    TriangulationFixture fx({{2, 3, 1}, {2, 4, 3}, {4, 5, 3}, {0, 1, 2}});
    fx.triang.ConnectFaces(0);
    EXPECT_EQ(TakeLog(), "FixOrientation: 1 cluster inversions\nFixOrientation: 3 rotations, 0 disconnects.\n");
    ExpectConsistentOrientation(fx.triang);
    // Agreement between neighbours would also hold if all four faces were turned over. The
    // direction of edge 2 to 3, as given in the first corner list, tells the two results apart.
    const int k = EdgeBetween(fx.faces[0], fx.vertices[2], fx.vertices[3]);
    EXPECT_EQ(RefStart(MakeRef(fx.faces[0], k)), fx.vertices[2]) << "the majority keeps its direction";
    ExpectOneRingPerVertex(fx.triang);

    // Without a majority against it, the first face's orientation holds.
    TriangulationFixture minority({{0, 1, 2}, {2, 3, 1}, {2, 4, 3}, {4, 5, 3}});
    // The list head is now 4-5-3, which agrees with its two neighbours in the strip. Only 0-1-2
    // runs 1 to 2 the same way as 2-3-1, so one rotation is enough and no inversion follows.
    minority.triang.ConnectFaces(0);
    EXPECT_EQ(TakeLog(), "FixOrientation: 1 rotations, 0 disconnects.\n");
    ExpectConsistentOrientation(minority.triang);
}

TEST_F(TriangulationTest, DegenerateFacesGoAndTheirNeighboursJoin)
{
    // Face 1-0-1 names vertex 1 twice and so has no area. The count of 7 adds vertex 6, which no
    // face uses.
    TriangulationFixture fx({{0, 1, 2}, {1, 0, 1}, {3, 4, 5}}, 7);
    fx.triang.ConnectFaces(DuTriang::kConnectDirected | DuTriang::kConnectRemoveDegenerate);
    EXPECT_EQ(TakeLog(), "RemoveDegenerateFaces: removed triangles: 1\n");
    EXPECT_EQ(fx.triang.FaceCount(), 2);
    EXPECT_EQ(fx.triang.VertexCount(), 6) << "the unused vertex 6 is removed";
    ExpectOneRingPerVertex(fx.triang);
}

// A strip of three faces in edge mode: 0-1-2, 2-1-3, 2-3-4.
struct StripFixture : TriangulationFixture {
    // Linking only edges that run in opposite directions joins the strip at 1-2 and 2-3. The other
    // five edges keep an empty slot, which the flip and removal tests rely on.
    StripFixture() : TriangulationFixture({{0, 1, 2}, {2, 1, 3}, {2, 3, 4}})
    {
        // Link by hand in edge mode.
        for (size_t a = 0; a < faces.size(); ++a)
            for (size_t b = a + 1; b < faces.size(); ++b)
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j)
                        if (RefStart(MakeRef(faces[a], i)) == RefEnd(MakeRef(faces[b], j)) &&
                            RefEnd(MakeRef(faces[a], i)) == RefStart(MakeRef(faces[b], j)))
                            triang.LinkEdges(MakeRef(faces[a], i), MakeRef(faces[b], j));
    }
};

TEST_F(TriangulationTest, FlipThenUnflipOnTheNextIndexRestoresBothFaces)
{
    StripFixture fx;
    DuFace* p = fx.faces[1];
    // For the middle face 2-1-3 this is edge 1, opposite vertex 1. The vertex across it in the
    // last face is 4.
    const int b = EdgeBetween(p, fx.vertices[2], fx.vertices[3]);
    ASSERT_GE(b, 0);
    ASSERT_TRUE(fx.triang.FlipAllowed(MakeRef(p, b)));
    // The records are kept as raw bytes, so the comparison at the end covers corners, neighbours,
    // flags and list pointers alike.
    std::vector<std::vector<uint8_t>> before;
    for (DuFace* f : fx.faces)
        before.emplace_back(reinterpret_cast<uint8_t*>(f), reinterpret_cast<uint8_t*>(f) + sizeof(DuFace));
    fx.triang.Flip(MakeRef(p, b));
    // The diagonal now joins vertices 1 and 4.
    EXPECT_EQ(p->v[PrevCorner(b)], fx.vertices[4]);
    EXPECT_TRUE(fx.triang.TwinsConsistent(MakeRef(p, b)) || !p->n[b]);
    // The flip turns 2-1-3 into 4-1-3, and the edge shared with the last face moves from index 1
    // to index 2. This is why the unflip below must be given the next index and not b.
    EXPECT_EQ(RefFace(p->n[NextCorner(b)]), fx.faces[2]);
    fx.triang.Unflip(MakeRef(p, NextCorner(b)));
    for (size_t i = 0; i < fx.faces.size(); ++i)
        EXPECT_EQ(memcmp(before[i].data(), fx.faces[i], sizeof(DuFace)), 0) << "face " << i;
}

TEST_F(TriangulationTest, FlipsAreRefusedAtBordersAndFolds)
{
    StripFixture fx;
    DuFace* first = fx.faces[0];
    const int border = EdgeBetween(first, fx.vertices[0], fx.vertices[1]);
    EXPECT_FALSE(fx.triang.FlipAllowed(MakeRef(first, border)));
    // Two faces on the same three vertices: the opposite corners are one vertex.
    TriangulationFixture fold({{0, 1, 2}, {0, 2, 1}});
    // Edge 1 of 0-1-2 and edge 2 of 0-2-1 both lie opposite vertex 1. A flip would join that
    // vertex to itself.
    fold.triang.LinkEdges(MakeRef(fold.faces[0], 1), MakeRef(fold.faces[1], 2));
    EXPECT_FALSE(fold.triang.FlipAllowed(MakeRef(fold.faces[0], 1)));
    // Two edges of one face must not be linked to each other; the call reports this with 0.
    EXPECT_EQ(fold.triang.LinkEdges(MakeRef(fold.faces[0], 0), MakeRef(fold.faces[0], 1)), 0);
}

TEST_F(TriangulationTest, RemovingAMiddleFaceDetachesItsNeighbours)
{
    StripFixture fx;
    DuFace* middle = fx.faces[1];
    middle->flags |= 0x1000;
    DynArray<int32_t> ids;
    // With kRemoveFree there is no record left to hand back, so the result is null and the id list
    // is the way to learn which face went.
    DuFace* removed = fx.triang.RemoveFaces(0x1000, DuTriang::kRemoveFree | DuTriang::kRemoveDetach, nullptr, &ids);
    EXPECT_EQ(removed, nullptr);
    ASSERT_EQ(ids.count, 1);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(fx.triang.FaceCount(), 2);
    for (DuFace* f : {fx.faces[0], fx.faces[2]})
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(f->n[k], 0u) << "face " << f->id << " edge " << k;
}

TEST_F(TriangulationTest, RemovingFromRingsKeepsTheOtherCornersRinged)
{
    TriangulationFixture fx({{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}});
    fx.triang.ConnectFaces(DuTriang::kConnectDirected);
    fx.faces[2]->flags |= 0x1000;
    DynArray<DuFace*> records;
    // Without kRemoveFree the face is returned and its record can still be read. Taking it out
    // opens the closed fan around vertex 0, and the rings of the faces that stay must be closed
    // again without it.
    DuFace* removed = fx.triang.RemoveFaces(0x1000, DuTriang::kRemoveDetach | DuTriang::kRemoveClearMask, &records,
                                            nullptr);
    EXPECT_EQ(removed, fx.faces[2]);
    EXPECT_EQ(records.count, 1);
    EXPECT_EQ(removed->flags & 0x1000, 0u);
    ExpectOneRingPerVertex(fx.triang);
}

TEST_F(TriangulationTest, RotatingCornersKeepsNeighboursPointingBack)
{
    StripFixture fx;
    DuFace* f = fx.faces[1];
    DuVertex* newFirst = f->v[2];
    // Corner 2 becomes corner 0 and the edges move with their corners. The neighbours store the
    // edge index too, so their slots have to be rewritten.
    fx.triang.RotateCorners(MakeRef(f, 2));
    EXPECT_EQ(f->v[0], newFirst);
    for (int k = 0; k < 3; ++k)
        if (f->n[k]) {
            EXPECT_EQ(RefSlot(f->n[k]), MakeRef(f, k));
        }
}

TEST_F(TriangulationTest, CopiesKeepIdsOrderAndLinks)
{
    StripFixture fx;
    // The source face gets two temporary bits and a lasting one, to show which of them the copy
    // takes over.
    fx.faces[0]->flags |= 0x3000 | kFaceVirtual;
    DuTriang copy(0, 0, 4);
    DynArray<DuFace*> newFaces, oldFaces;
    DynArray<DuVertex*> newVertices, oldVertices;
    CopyTriang(&fx.triang, copy, &newFaces, &oldFaces, &newVertices, &oldVertices);
    ASSERT_EQ(copy.FaceCount(), 3);
    ASSERT_EQ(newFaces.count, 3);
    int i = 0;
    // Both lists are walked in step, so the copy must keep the list order and not merely the same
    // set of faces.
    for (DuFace *a = fx.triang.Faces(), *b = copy.Faces(); a; a = a->next, b = b->next, ++i) {
        EXPECT_EQ(oldFaces[i], a);
        EXPECT_EQ(newFaces[i], b);
        EXPECT_EQ(b->id, a->id);
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(b->v[k]->id, a->v[k]->id);
            EXPECT_EQ(bool(b->n[k]), bool(a->n[k]));
            if (b->n[k]) {
                EXPECT_EQ(RefFace(b->n[k])->id, RefFace(a->n[k])->id);
            }
        }
    }
    EXPECT_EQ(fx.faces[0]->flags & 0x3000, 0x3000u);
    // The list starts with the face added last, so the copy of faces[0] is entry 2.
    EXPECT_EQ(newFaces[2]->flags, (0xFFu | kFaceVirtual)) << "temporary bits are dropped";
    // A null source empties the output array passed in, and the other arrays may be left out.
    CopyTriang(nullptr, copy, &newFaces, nullptr, nullptr, nullptr);
    EXPECT_EQ(newFaces.count, 0);
}

TEST_F(TriangulationTest, IdsAndBitsReachOnlyTheRecordsAsked)
{
    TriangulationFixture fx({{0, 1, 2}, {0, 2, 3}});
    fx.faces[0]->flags |= kFaceVirtual;
    DynArray<int32_t> values;
    const int32_t v[] = {40, 41, 42};
    values.Append(v, 3);
    // Ids are handed out in list order from the head, which is faces[1]. Skipping virtual faces
    // uses up no value: once they are included, faces[0] receives 41, the second value.
    fx.triang.AssignFaceIds(values, false);
    EXPECT_EQ(fx.faces[1]->id, 40) << "the real face at the head";
    EXPECT_EQ(fx.faces[0]->id, 0) << "the virtual face keeps its id";
    fx.triang.AssignFaceIds(values, true);
    EXPECT_EQ(fx.faces[0]->id, 41);
    {
        // The flag lives as long as this block. At its end the bit must be cleared from the faces
        // and given back, as the two checks after the block show.
        ClrTempFaceFlag flag(fx.triang, 2);
        ASSERT_NE(flag.Mask(), 0u);
        fx.faces[1]->flags |= flag.Mask();
    }
    EXPECT_EQ(fx.faces[1]->flags & 0x0FFFF000u, 0u);
    EXPECT_EQ(*fx.triang.FaceTempMask(), 0xF0000FFFu);
}

TEST(TriangulationFlags, FlagGroupsGoBackClearedFromEveryFace)
{
    TriangulationFixture fx({{0, 1, 2}, {0, 2, 3}});
    const uint32_t before = *fx.triang.FaceTempMask();
    FaceFlagGroups groups(fx.triang, 1);
    ASSERT_NE(groups.GroupMask(), 0u);
    ASSERT_NE(groups.FurtherMask(), 0u);
    EXPECT_EQ(groups.GroupMask(), 0xFu << groups.Shift());
    EXPECT_EQ(groups.GroupMask() & groups.FurtherMask(), 0u);
    fx.faces[0]->flags |= groups.GroupMask();
    // A group is a four-bit number inside the flags: 5 is stored shifted and Group must return it
    // undisturbed by the further bits set beside it.
    fx.faces[1]->flags |= groups.FurtherMask() | (5u << groups.Shift());
    EXPECT_EQ(groups.Group(fx.faces[1]->flags), 5u);
    const uint32_t held = groups.GroupMask() | groups.FurtherMask();
    groups.ReleaseFaceFlagGroups();
    EXPECT_EQ(fx.faces[0]->flags & held, 0u);
    EXPECT_EQ(fx.faces[1]->flags & held, 0u);
    EXPECT_EQ(*fx.triang.FaceTempMask(), before);
    // Were the bits given back twice, a later owner of the same bits could lose them.
    groups.ReleaseFaceFlagGroups();  // a second release gives nothing back
    EXPECT_EQ(*fx.triang.FaceTempMask(), before);
}

}  // namespace
