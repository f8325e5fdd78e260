/*
 * Tests the building blocks of the triangle mesh on hand-made data small enough to work out on
 * paper. The topology tests share one face with three neighbours, apply an insertion or a flip,
 * check corners, links and the vertex table, and then undo the step. In a face, n[k] leads across
 * the edge opposite corner k and names both the neighbour and its corner facing that edge. The
 * remaining tests cover the slot table, bit set, array, fast arithmetic and normals, each on
 * objects of its own.
 */
#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/MeshContainers.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"
#include "plugins/terrainsaver/mesh/TriangPrimitives.h"
#include "plugins/terrainsaver/mesh/TxtInfo.h"
#include "plugins/terrainsaver/mesh/VertexNormals.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// Face f = (0, 1, 2) with an outer face across each edge: n0 = (2, 1, 3), n1 = (0, 2, 4),
// n2 = (1, 0, 5), each linked to f at its corner 2.
struct PrimitiveFan {
    PrimitiveFan() : triang(0, 0, 16)
    {
        // Ids equal indices here, so the table and the results of Ids can be read as positions in
        // v. Vertices 6 and 7 lie on no face and are spare.
        for (int i = 0; i < 8; ++i)
            v[i] = triang.AddVertex(0, i);
        f = Face_({0, 1, 2}, 0);
        const std::array<std::array<int, 3>, 3> outer = {{{2, 1, 3}, {0, 2, 4}, {1, 0, 5}}};
        for (int k = 0; k < 3; ++k) {
            n[k] = Face_(outer[size_t(k)], 10 + k);
            // An outer face keeps its extra vertex at corner 2. For k = 0 the shared edge is 1-2
            // and the vertex beyond it is 3.
            f->n[k] = MakeRef(n[k], 2);
            n[k]->n[2] = MakeRef(f, k);
        }
        table.Resize(8);
    }
    DuFace* Face_(std::array<int, 3> corners, int id)
    {
        DuFace* face = triang.AddFace(0, id);
        for (int k = 0; k < 3; ++k)
            face->v[k] = v[corners[size_t(k)]];
        return face;
    }
    std::array<int, 3> Ids(const DuFace* face) const { return {face->v[0]->id, face->v[1]->id, face->v[2]->id}; }

    DuTriang triang;
    DuVertex* v[8];
    DuFace* f;
    DuFace* n[3];
    VertexCorners table;
};

// Every link of the faces is mutual.
void ExpectMutual(std::initializer_list<DuFace*> faces)
{
    // Open edges hold 0 and are passed over; only links that exist are followed back.
    for (DuFace* face : faces)
        for (int k = 0; k < 3; ++k)
            if (face->n[k]) {
                EXPECT_EQ(RefLink(face->n[k]), MakeRef(face, k)) << "face " << face->id << " edge " << k;
            }
}

TEST(MeshPrimitives, InsertingAndRemovingAVertexGivesTheFaceBackWithItsNeighbours)
{
    PrimitiveFan fan;
    // These corners are placeholders, which InsertVertex overwrites in both new faces.
    DuFace* a = fan.Face_({0, 0, 0}, 1);
    DuFace* b = fan.Face_({0, 0, 0}, 2);
    InsertVertex(fan.f, a, b, fan.v[7], &fan.table);
    // All three faces take the new vertex at corner 0, so n[0] is the outer edge that each
    // inherits from the old face: 1-2, 2-0 and 0-1.
    EXPECT_EQ(fan.Ids(fan.f), (std::array<int, 3>{7, 1, 2}));
    EXPECT_EQ(fan.Ids(a), (std::array<int, 3>{7, 2, 0}));
    EXPECT_EQ(fan.Ids(b), (std::array<int, 3>{7, 0, 1}));
    ExpectMutual({fan.f, a, b, fan.n[0], fan.n[1], fan.n[2]});
    EXPECT_EQ(fan.f->n[0], MakeRef(fan.n[0], 2));
    EXPECT_EQ(a->n[0], MakeRef(fan.n[1], 2));
    EXPECT_EQ(b->n[0], MakeRef(fan.n[2], 2));
    // Face f no longer contains vertex 0, so its table entry has to move to a face that does.
    EXPECT_EQ(fan.table[0], MakeRef(b, 1));
    EXPECT_EQ(fan.table[7], MakeRef(b, 0));

    // The removal keeps a, not f. Its corners 1, 2, 0 have the same orientation as 0, 1, 2 but are
    // rotated by one, and the neighbours rotate with them.
    DuFace* restored = RemoveInsertedVertex(MakeRef(fan.f, 0), &fan.table);
    ASSERT_EQ(restored, a);
    EXPECT_EQ(fan.Ids(a), (std::array<int, 3>{1, 2, 0}));
    // The old face's outer neighbours, each opposite the same vertex as before.
    EXPECT_EQ(a->n[0], MakeRef(fan.n[1], 2));
    EXPECT_EQ(a->n[1], MakeRef(fan.n[2], 2));
    EXPECT_EQ(a->n[2], MakeRef(fan.n[0], 2));
    ExpectMutual({a, fan.n[0], fan.n[1], fan.n[2]});
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(fan.table[a->v[k]->id], MakeRef(a, k));
}

TEST(MeshPrimitives, FlipsWithATableMapTheirCornersAndAnOpenEdgeIsLeftAlone)
{
    PrimitiveFan fan;
    const std::array<int, 3> before = fan.Ids(fan.f);
    const std::array<int, 3> beforeN = fan.Ids(fan.n[0]);
    FlipEdge(MakeRef(fan.f, 0), &fan.table);
    // The diagonal 1-2 became 0-3.
    EXPECT_EQ(fan.Ids(fan.f), (std::array<int, 3>{0, 1, 3}));
    EXPECT_EQ(fan.Ids(fan.n[0]), (std::array<int, 3>{2, 0, 3}));
    // Vertex 1 has left n[0] and vertex 2 has left f, so their entries must name the face that
    // still holds them.
    EXPECT_EQ(fan.table[1], MakeRef(fan.f, 1));
    EXPECT_EQ(fan.table[2], MakeRef(fan.n[0], 0));
    ExpectMutual({fan.f, fan.n[0], fan.n[1], fan.n[2]});
    // In f = (0, 1, 3) the new diagonal 3-0 is opposite corner 1, so the way back starts from
    // corner 1 and not from corner 0. It restores the corner order too, not just the set of
    // corners.
    FlipEdgeBack(MakeRef(fan.f, 1), &fan.table);
    EXPECT_EQ(fan.Ids(fan.f), before);
    EXPECT_EQ(fan.Ids(fan.n[0]), beforeN);
    EXPECT_EQ(fan.f->n[0], MakeRef(fan.n[0], 2));
    EXPECT_EQ(fan.f->n[1], MakeRef(fan.n[1], 2));
    EXPECT_EQ(fan.f->n[2], MakeRef(fan.n[2], 2));
    ExpectMutual({fan.f, fan.n[0], fan.n[1], fan.n[2]});

    // An outer face's open edges: no neighbour, nothing written.
    const std::array<int, 3> open = fan.Ids(fan.n[1]);
    FlipEdge(MakeRef(fan.n[1], 0), &fan.table);
    FlipEdgeBack(MakeRef(fan.n[1], 1), &fan.table);
    EXPECT_EQ(fan.Ids(fan.n[1]), open);
}

TEST(MeshPrimitives, CornersAroundAVertexWalkItsFanFromEitherEnd)
{
    PrimitiveFan fan;
    // Vertex 1 lies on n0, f and n2, open beyond both ends.
    DynArray<DuRef> corners;
    // With false the walk starts at the given corner and goes one way only, so it misses the face
    // on the other side.
    CornersAroundVertex(MakeRef(fan.f, 1), corners, false);
    ASSERT_EQ(corners.count, 2) << "from f to the open side";
    EXPECT_EQ(corners[0], MakeRef(fan.f, 1));
    for (DuRef c : corners)
        EXPECT_EQ(RefFace(c)->v[RefIndex(c)], fan.v[1]);
    // With true the walk first backs up to an open side and so covers the whole fan. The count is
    // 3 and not 5 because a call replaces the array's contents.
    CornersAroundVertex(MakeRef(fan.f, 1), corners, true);
    ASSERT_EQ(corners.count, 3);
    for (DuRef c : corners)
        EXPECT_EQ(RefFace(c)->v[RefIndex(c)], fan.v[1]);
    EXPECT_EQ(RefFace(corners[1]), fan.f) << "the fan runs from one open side through f to the other";

    // A closed fan: the vertex inserted into f has three faces and comes round to its start.
    DuFace* a = fan.Face_({0, 0, 0}, 1);
    DuFace* b = fan.Face_({0, 0, 0}, 2);
    InsertVertex(fan.f, a, b, fan.v[7], nullptr);
    for (bool fromBoundary : {false, true}) {
        // A closed fan has no open side to back up to, so the flag changes nothing and the given
        // corner stays first.
        CornersAroundVertex(MakeRef(b, 0), corners, fromBoundary);
        ASSERT_EQ(corners.count, 3);
        EXPECT_EQ(corners[0], MakeRef(b, 0));
    }
}

TEST(MeshPrimitives, PrintersWriteTheirFlagsPieces)
{
    PrimitiveFan fan;
    fan.f->id = 40;
    fan.f->v[0]->id = 17, fan.f->v[1]->id = 3, fan.f->v[2]->id = 9;
    fan.n[0]->id = 12, fan.n[1]->id = 51, fan.n[2]->id = 8;
    // Pointing these links at corners 0 and 1 makes the printed E0, E1 and E2 agree with both slot
    // and corner. The links are no longer mutual afterwards, which printing does not need.
    fan.f->n[0] = MakeRef(fan.n[0], 0), fan.f->n[1] = MakeRef(fan.n[1], 1);
    testing::internal::CaptureStderr();
    PrintVertexLine(nullptr, 2);
    PrintVertexLine(fan.v[6], 2);
    PrintEdgeLine(MakeRef(fan.f, 2), 14);
    fan.v[6]->flags |= kVertexVirtual;
    // Bit 0x10 adds the H for a virtual vertex; with 2 alone the same vertex prints as a plain V.
    PrintVertexLine(fan.v[6], 0x12);
    PrintVertexLine(fan.v[6], 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "V:NULL \nV:6 \nE2:F:40 v:(17 3 9 ) n:(E0:12 E1:51 E2:8 ) \nHV:6 \nV:6 \n");
}

TEST(MeshContainers, SlotTableHandsOutFreeIdsAndRefusesTakenSlots)
{
    SlotTable table(false, true);
    EXPECT_EQ(table.AllocSlot(), 0);
    EXPECT_EQ(table.Length(), 1);
    EXPECT_EQ(table.FreeCount(), 0) << "the new null slot is not on the free stack";
    table.EnsureSlot(4);  // 1, 2 and 3 become free
    EXPECT_EQ(table.Length(), 5);
    ASSERT_EQ(table.FreeCount(), 3);
    // Slot 2 is taken out of the middle of the free stack. That leaves 1 and 3 with 3 on top,
    // which the next allocation returns.
    table.EnsureSlot(2);
    EXPECT_EQ(table.FreeCount(), 2);
    EXPECT_EQ(table.AllocSlot(), 3);

    TxtInfo* own = new TxtInfo("own");
    // This is the test's own reference. Registering adds the table's, which makes 2, and the
    // DropRef at the end gives back only this one.
    own->TakeRef();
    own->index = 4;
    EXPECT_EQ(table.RegisterTexture(own), 4);
    EXPECT_EQ(own->RefCount(), 2);
    EXPECT_EQ(table.RegisterTexture(own), -1) << "bound already";
    TxtInfo* clash = new TxtInfo("clash");
    clash->TakeRef();
    clash->index = 4;
    EXPECT_EQ(table.RegisterTexture(clash), -1);
    EXPECT_EQ(table.Slot(4), own);
    EXPECT_EQ(clash->slotTable, nullptr);
    // An index of -1 accepts whichever slot is free, while 4 insisted on that slot and failed
    // because it was taken.
    clash->index = -1;
    EXPECT_EQ(table.RegisterTexture(clash), 1) << "the top of the free stack";
    EXPECT_EQ(table.RegisterTexture(nullptr), -1);

    // The offset is added to an id to find its slot: id 4 is slot 6, id 2 is slot 4, and id -3
    // would be slot -1, which gives null.
    table.SetIdOffset(2);
    TxtInfo* made = table.TextureById(4);  // slot 6, made with the table's defaults
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->index, 6);
    EXPECT_FALSE(made->powerOfTwo);
    EXPECT_TRUE(made->square);
    EXPECT_EQ(table.TextureById(4), made);
    EXPECT_EQ(table.TextureById(2), own);
    EXPECT_EQ(table.TextureById(-3), nullptr);
    own->DropRef();
    clash->DropRef();
}

TEST(MeshContainers, BitSetsUpToSixtyFourBitsStayInline)
{
    BitSet bits;
    const struct {
        int32_t n;
        bool inlineWords;
        int32_t words;
    } cases[] = {{64, true, 2}, {65, false, 3}, {-5, true, 0}, {1000, false, 32}, {0, true, 0}};
    // One set runs through the cases in this order, leaving inline storage and returning to it.
    // Its last bit is set at each non-zero size, so a resize from 64 to 65 that kept old words
    // would show bit 63.
    for (const auto& c : cases) {
        bits.Resize(c.n);
        EXPECT_EQ(bits.IsInline(), c.inlineWords) << c.n;
        EXPECT_EQ(bits.WordCount(), c.words) << c.n;
        for (int32_t i = 0; i < bits.Size(); ++i)
            ASSERT_FALSE(bits.Test(i)) << "resizing clears every bit";
        if (bits.Size() > 0) {
            bits.Set(bits.Size() - 1);
            EXPECT_TRUE(bits.Test(bits.Size() - 1));
        }
    }
}

TEST(MeshContainers, AssigningIntoABorrowedArrayLeavesTheBorrowedMemory)
{
    int32_t borrowed[2] = {7, 8};
    DynArray<int32_t> target;
    target.AdoptView(borrowed, 2);
    DynArray<int32_t> source;
    for (int32_t i = 0; i < 5; ++i)
        source.Append(i);
    // Five items do not fit into the two borrowed ones, so the target needs a buffer of its own.
    // The borrowed array is on the stack and must not be freed.
    target.Assign(source);
    EXPECT_NE(target.items, borrowed);
    EXPECT_EQ(target.capacity, 5);
    EXPECT_EQ(borrowed[0], 7);
    EXPECT_EQ(borrowed[1], 8);
    for (int32_t i = 0; i < 5; ++i)
        EXPECT_EQ(target[i], i);
    // A smaller owned buffer grows by the append rule.
    DynArray<int32_t> small;
    small.Append(1);
    small.Append(2);
    small.Append(3);  // capacity 4
    DynArray<int32_t> eleven;
    eleven.Resize(11);
    small.Assign(eleven);
    EXPECT_EQ(small.capacity, 11);
    // Source and target are the same buffer here, so emptying the target first would lose the 11
    // items.
    small.Assign(small);
    EXPECT_EQ(small.count, 11);
    DynArray<int32_t> empty;
    target.AdoptView(borrowed, 2);
    target.Assign(empty);
    EXPECT_EQ(target.count, 0);
    EXPECT_EQ(target.items, nullptr);
}

TEST(MeshNumerics, SafeDivideNeverDividesByZero)
{
    // The expected value is 1 / FLT_MIN: a zero divisor acts as the smallest normal float and
    // keeps its own sign.
    EXPECT_NEAR(SafeDivide(1.0f, 0.0f), 8.50706e37f, 1e32f);
    EXPECT_TRUE(std::isfinite(SafeDivide(1.0f, -0.0f)));
    EXPECT_LT(SafeDivide(1.0f, -0.0f), 0.0f);
    for (float x : {0.0f, -0.0f, 1.0f, -3.0f, FLT_MIN, 1e30f})
        EXPECT_EQ(SafeDivide(0.0f, x), 0.0f) << x;
    EXPECT_FLOAT_EQ(SafeDivide(6.0f, 3.0f), 2.0f);
}

TEST(MeshNumerics, FastAtan2FollowsAtan2InEveryQuadrant)
{
    // The pairs include the origin and the negative x axis, where y = 0 must give +pi. A result of
    // -pi would be a full turn off.
    for (float y : {0.0f, 0.3f, 1.0f, 7.0f, -0.3f, -1.0f, -7.0f})
        for (float x : {0.0f, 0.5f, 1.0f, 9.0f, -0.5f, -1.0f, -9.0f})
            EXPECT_NEAR(FastAtan2(y, x), std::atan2(y, x), 0.0003f) << y << " " << x;
}

TEST(MeshNumerics, NormalDictionaryMergesDirectionsWithinACell)
{
    NormalDictionary dictionary;
    dictionary.scale = 100.0f;
    const int32_t up = dictionary.Index({0.0f, 1.0f, 0.0f});
    EXPECT_EQ(up, 0);
    // All offsets are below 0.005, half of 1 / scale.
    EXPECT_EQ(dictionary.Index({0.004f, 1.004f, 0.001f}), up) << "the same cells";
    EXPECT_EQ(dictionary.Index({0.0f, -1.0f, 0.0f}), 1);
    EXPECT_EQ(dictionary.Index({0.0f, -5.0f, 0.0f}), 1) << "below -1 is cell 0, as -1 is";
    // A NaN component is treated like -1. Both calls name the same new direction, the third one,
    // in whichever order the arguments are evaluated.
    EXPECT_EQ(dictionary.Index({NAN, -1.0f, 0.0f}), dictionary.Index({-1.0f, -1.0f, 0.0f}));
    EXPECT_EQ(dictionary.directions.count, 3);
    // The first direction seen is the one stored; the later 1.004 did not replace it.
    EXPECT_EQ(dictionary.directions[0].y, 1.0f);
}

TEST(MeshNumerics, AngleWeightedNormalsSkipSliversAndFlatFaces)
{
    DuTriang t(0, 0, 8);
    DuVertex* v[6];
    for (int i = 0; i < 6; ++i)
        v[i] = t.AddVertex(0, i);
    auto face = [&](int a, int b, int c) {
        DuFace* f = t.AddFace(0, 0);
        f->v[0] = v[a], f->v[1] = v[b], f->v[2] = v[c];
    };
    face(0, 1, 2);  // a sliver: the corner at 2 is about 1e-6 radians
    face(3, 4, 5);  // zero area
    DynArray<Float3> coords;
    // Vertex 2 is 1e6 away from an edge of length 1, so its angle is tiny while the area is about
    // 5e5. Angle weighting drops the sliver at its wide corners too. Vertices 3 to 5 lie on one
    // line.
    const Float3 p[6] = {{0, 0, 0}, {1, 0, 0}, {0, 1e-6f, 1e6f}, {0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    coords.Append(p, 6);
    DynArray<Float3> normals;
    ComputeVertexNormals(t, coords, normals, nullptr, kNormalsAngleWeighted);
    for (const Float3& n : normals)
        EXPECT_EQ(Dot(n, n), 0.0f);
    ComputeVertexNormals(t, coords, normals, nullptr, 0);
    EXPECT_GT(Dot(normals[0], normals[0]), 0.99f) << "area weighting keeps the sliver";
    EXPECT_EQ(Dot(normals[3], normals[3]), 0.0f);
}

}  // namespace
