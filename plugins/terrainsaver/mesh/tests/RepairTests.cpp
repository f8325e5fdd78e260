/*
 * Tests the repairs that close holes, split vertices shared by separate fans and drop faces with
 * negative ids, on small meshes built from corner lists. A fixture links the faces, a test cuts or
 * damages the mesh where needed, runs a repair and then counts faces and vertices or asks whether
 * the surface is closed. Faces and vertices made by closing carry a virtual flag, which separates
 * them from the originals in the counts. The test class captures stderr around each test so that
 * report lines can be compared as text.
 */
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshRepair.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace yqk;

// An edge-mode triangulation from corner lists, linked wherever two faces run an edge opposite
// ways, except the vertex pairs listed in `cut`.
struct RepairFixture {
    RepairFixture(const std::vector<std::array<int, 3>>& corners, std::vector<std::pair<int, int>> cut = {})
        : triang(0, 0, 16)
    {
        int top = 0;
        for (const auto& f : corners)
            for (int c : f)
                top = c + 1 > top ? c + 1 : top;
        vertices.resize(size_t(top));
        for (int i = top; i-- > 0;)
            vertices[size_t(i)] = triang.AddVertex(0, i);
        // Holds the edges still waiting for a partner, keyed by start and end vertex in the
        // direction their own face runs them.
        std::map<std::pair<int, int>, DuRef> open;
        for (const auto& c : corners) {
            DuFace* f = triang.AddFace(0, int32_t(faces.size()));
            for (int k = 0; k < 3; ++k)
                f->v[k] = vertices[size_t(c[size_t(k)])];
            faces.push_back(f);
            for (int k = 0; k < 3; ++k) {
                // Edge k is the one opposite corner k. In (0, 1, 2) edge 1 runs from 2 to 0, and
                // in (0, 2, 3) edge 2 runs from 0 to 2, so the second face finds the first under
                // the reversed key.
                const int s = c[size_t(NextCorner(k))], e = c[size_t(PrevCorner(k))];
                bool isCut = false;
                for (auto [a, b] : cut)
                    isCut = isCut || (a == s && b == e) || (a == e && b == s);
                const auto reverse = open.find({e, s});
                if (!isCut && reverse != open.end()) {
                    triang.LinkEdges(reverse->second, MakeRef(f, k));
                    // A linked edge leaves the map, so a third face on the same vertex pair cannot
                    // take over the link.
                    open.erase(reverse);
                } else {
                    // A cut edge lands here from both of its faces and stays unlinked, since the
                    // cut test ignores direction.
                    open[{s, e}] = MakeRef(f, k);
                }
            }
        }
    }
    int VirtualFaces() const
    {
        int n = 0;
        for (DuFace* f = triang.Faces(); f; f = f->next)
            n += (f->flags & kFaceVirtual) ? 1 : 0;
        return n;
    }
    int VirtualVertices() const
    {
        int n = 0;
        for (DuVertex* v = triang.Vertices(); v; v = v->next)
            n += (v->flags & kVertexVirtual) ? 1 : 0;
        return n;
    }
    // Every edge has a mutual twin whose edge runs the other way.
    bool Closed() const
    {
        for (DuFace* f = triang.Faces(); f; f = f->next)
            for (int k = 0; k < 3; ++k) {
                const DuRef e = MakeRef(f, k);
                const DuRef t = f->n[k];
                // The link must come back to this very edge, not merely to the same face. The
                // swapped ends also rule out a neighbour of opposite orientation.
                if (!t || RefSlot(t) != e || RefStart(t) != RefEnd(e) || RefEnd(t) != RefStart(e))
                    return false;
            }
        return true;
    }
    DuTriang triang;
    std::vector<DuVertex*> vertices;
    std::vector<DuFace*> faces;
};

class RepairTest : public testing::Test {
protected:
    void SetUp() override { testing::internal::CaptureStderr(); }
    void TearDown() override { log_ = testing::internal::GetCapturedStderr(); }
    std::string TakeLog()
    {
        // Google Test allows one stderr capture at a time, so the running one ends before the next
        // begins. TearDown relies on one being active.
        std::string log = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        return log;
    }
    std::string log_;
};

// A square of four faces around the centre vertex 0 (corners 1..4).
const std::vector<std::array<int, 3>> kSquareFan = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}};
// A closed surface of ten faces on seven vertices.
const std::vector<std::array<int, 3>> kClosed = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1}, {1, 4, 5},
                                                 {1, 5, 6}, {1, 6, 2}, {2, 6, 3}, {3, 6, 5}, {3, 5, 4}};

TEST_F(RepairTest, ASquareMissingATriangleGetsOneFanOfThree)
{
    // Each of the three faces has one outer edge, and the missing wedge opens 4-0 and 0-1, which
    // makes five open edges in one loop.
    RepairFixture fx({{0, 1, 2}, {0, 2, 3}, {0, 3, 4}});
    std::vector<BoundaryLoop> loops;
    EXPECT_EQ(CollectBoundaryLoops(fx.triang, loops), 5);
    ASSERT_EQ(loops.size(), 1u);
    for (size_t i = 0; i < loops[0].size(); ++i)
        EXPECT_EQ(RefEnd(loops[0][i]), RefStart(loops[0][(i + 1) % loops[0].size()])) << "the loop is walked in order";

    RepairFixture three(kClosed);
    ASSERT_TRUE(three.Closed());
    // Tags the one face that RemoveFaces is to take out, which leaves a hole of three edges.
    three.faces[0]->flags |= 0x1000;
    three.triang.RemoveFaces(0x1000, DuTriang::kRemoveFree | DuTriang::kRemoveDetach, nullptr, nullptr);
    ASSERT_FALSE(three.Closed());
    CloseAllHoles(three.triang);
    // The hole is fanned from one new vertex, with one face for each open edge.
    EXPECT_EQ(three.VirtualVertices(), 1);
    EXPECT_EQ(three.VirtualFaces(), 3);
    EXPECT_TRUE(three.Closed());
    EXPECT_TRUE(three.vertices[1]->flags & kVertexGrid) << "boundary vertices of a closed hole are marked";
    EXPECT_TRUE(LinkHoleBoundaries(three.triang));
}

TEST_F(RepairTest, ASlitIsClosedByTwinningAndBordersByAFan)
{
    // Both sides of edge 0-1 are open and form a loop of two edges. They can be linked directly to
    // each other, so no face is needed.
    RepairFixture slit(kClosed, {{0, 1}});
    HoleStatistics in, out;
    CloseHoles(slit.triang, nullptr, kHolesClose | kHolesReport, 0.02f, &in, &out);
    EXPECT_EQ(in.holes, 1);
    EXPECT_EQ(in.twoEdges, 1);
    EXPECT_EQ(out.facesAdded, 0);
    EXPECT_EQ(slit.VirtualFaces(), 0);
    EXPECT_TRUE(slit.Closed());
    EXPECT_EQ(TakeLog(),
              " In: 1 holes -> 2:1 3:0 N:0(Len:0)\nOut: 1 holes -> 2:1 3:0 N:0(Len:0)\n"
              "Faces: 0 add, 0 rem, 0 flips; Verts: 0 add, 0 rem.\n");

    // A cut from the centre of an open square joins its border: one loop of six edges.
    RepairFixture open(kSquareFan, {{0, 1}});
    CloseHoles(open.triang, nullptr, kHolesClose, 0.02f, &in, &out);
    EXPECT_EQ(in.holes, 1);
    // Four border edges and the two sides of the cut make 4 + 2 = 6, and each gets one fan face.
    EXPECT_EQ(in.longerLength, 6);
    EXPECT_EQ(open.VirtualFaces(), 6);
    EXPECT_TRUE(open.Closed());
    // Ring mode is refused.
    RepairFixture ringed(kSquareFan);
    // In edge mode the border of this square would gain a fan, so a count that stays at 4 shows
    // that nothing was added.
    ringed.triang.SetMode(false);
    CloseAllHoles(ringed.triang);
    EXPECT_EQ(ringed.triang.FaceCount(), 4);
}

TEST_F(RepairTest, SharpEarsAreCutOrMergedWhenFilling)
{
    // A fan around vertex 0 whose missing wedge between vertices 5 and 1 is very sharp.
    struct Case {
        Float3 last;  // vertex 5
        int facesAdded, verticesRemoved;
    } cases[] = {
        {{10.0f, -0.1f, 0.0f}, 0, 1},  // the far ends nearly coincide: merged
        {{5.0f, -0.05f, 0.0f}, 1, 0},  // far ends apart: an ear face
    };
    // In both cases the wedge at vertex 0 is about 0.02 radians wide, 0.01 on either side of the x
    // axis. What differs is the distance from vertex 5 to vertex 1: 0.2 leads to a merge, about 5
    // to an extra face.
    for (const Case& c : cases) {
        RepairFixture fx({{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 5}});
        DynArray<Float3> coords;
        const Float3 p[6] = {{0, 0, 0}, {10, 0.1f, 0}, {0, 10, 0}, {-10, 0, 0}, {0, -10, 0}, c.last};
        coords.Append(p, 6);
        HoleStatistics out;
        CloseHoles(fx.triang, &coords, kHolesFill | kHolesImprove, 0.05f, nullptr, &out);
        EXPECT_EQ(out.facesAdded, c.facesAdded);
        EXPECT_EQ(out.verticesRemoved, c.verticesRemoved);
        EXPECT_EQ(fx.triang.VertexCount(), 6 - c.verticesRemoved);
        // Merging two vertices could leave a face that names one vertex twice, so all remaining
        // faces are checked.
        for (DuFace* f = fx.triang.Faces(); f; f = f->next)
            EXPECT_TRUE(f->v[0] != f->v[1] && f->v[1] != f->v[2] && f->v[2] != f->v[0]) << "no degenerate face is left";
    }
}

TEST_F(RepairTest, ClosingKeepsAHistorysRecordsAtTheListHeads)
{
    RepairFixture fx({{0, 1, 2}});
    DuFace* head = fx.triang.Faces();
    DuVertex* headVertex = fx.triang.Vertices();
    // The border of the lone triangle is the hole, so three fan faces bring the count to 4. The
    // new records must go in behind the existing heads, which stay first in their lists.
    CloseHolesKeepHistory(fx.triang);
    EXPECT_EQ(fx.triang.Faces(), head);
    EXPECT_EQ(fx.triang.Vertices(), headVertex);
    EXPECT_EQ(fx.triang.FaceCount(), 4);
    EXPECT_TRUE(fx.Closed());
}

TEST_F(RepairTest, BowTiesSplitIntoOneVertexPerFan)
{
    // Two fans meeting only at vertex 0.
    RepairFixture fx({{0, 1, 2}, {0, 2, 3}, {0, 4, 5}, {0, 5, 6}});
    DynArray<int32_t> split;
    // Ids 0 to 6 are in use, so 7 is given as the id for the first new vertex. The first two faces
    // share edge 0-2 and the last two share 0-5, with no link between the pairs, so one split is
    // enough. The list receives the vertex that was split.
    EXPECT_EQ(BreakBowTies(fx.triang, 7, &split), 1);
    ASSERT_EQ(split.count, 1);
    EXPECT_EQ(split[0], 0);
    EXPECT_EQ(TakeLog(), "BreakBowTies: 1 vertex splits\n");
    EXPECT_EQ(fx.triang.VertexCount(), 8);
    EXPECT_EQ(fx.triang.Vertices()->id, 7);
    // Each fan now has one vertex of its own at its centre.
    EXPECT_EQ(fx.faces[0]->v[0], fx.faces[1]->v[0]);
    EXPECT_EQ(fx.faces[2]->v[0], fx.faces[3]->v[0]);
    EXPECT_NE(fx.faces[0]->v[0], fx.faces[2]->v[0]);
    // A closed fan is one fan.
    RepairFixture closed(kSquareFan);
    // All four faces link round vertex 0, so nothing is split and no report line is written. The
    // list argument may be null.
    EXPECT_EQ(BreakBowTies(closed.triang, 5, nullptr), 0);
    EXPECT_EQ(TakeLog(), "");
}

TEST_F(RepairTest, NegativeIdsGoWithTheirFaces)
{
    RepairFixture fx({{0, 1, 2}, {0, 2, 3}});
    // Vertex 3 belongs only to the second face, so that face goes with it and vertices 0, 1 and 2
    // remain.
    fx.vertices[3]->id = -1;
    RemoveNegativeIds(fx.triang);
    EXPECT_EQ(fx.triang.FaceCount(), 1);
    EXPECT_EQ(fx.triang.VertexCount(), 3);
    // The cursor has to end on a face that still exists, here the only one left.
    EXPECT_EQ(fx.triang.Cursor(), fx.triang.Faces());
    // Edge 2-0 was the shared one and the other two were open from the start, so all three links
    // are now 0.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(fx.faces[0]->n[k], 0u) << "the removed face is detached";
}

}  // namespace
