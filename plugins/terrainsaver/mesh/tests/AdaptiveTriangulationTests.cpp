#include "plugins/terrainsaver/mesh/DuHistory.h"
#include "plugins/terrainsaver/mesh/HeapTriang.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace yqk;

int32_t TwiceAreaOf(const HeapTriang& t, const DuFace* f)
{
    const int32_t* a = t.Coordinates(f->v[0]);
    const int32_t* b = t.Coordinates(f->v[1]);
    const int32_t* c = t.Coordinates(f->v[2]);
    return (b[0] - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (b[1] - a[1]);
}

// Costs a face by its doubled area, with the rounded centroid as candidate, while the area is
// above the threshold; a larger face goes first.
struct AreaCost {
    HeapTriang* triang;
    int32_t threshold;
    static float Cost(DuFace* f, void* data)
    {
        auto* self = static_cast<AreaCost*>(data);
        const int32_t area = TwiceAreaOf(*self->triang, f);
        if (area <= self->threshold)
            return 0.0f;
        int32_t* candidate = self->triang->Candidate(f);
        candidate[0] = (self->triang->Coordinates(f->v[0])[0] + self->triang->Coordinates(f->v[1])[0] +
                        self->triang->Coordinates(f->v[2])[0]) / 3;
        candidate[1] = (self->triang->Coordinates(f->v[0])[1] + self->triang->Coordinates(f->v[1])[1] +
                        self->triang->Coordinates(f->v[2])[1]) / 3;
        return float(area);
    }
};

// The topology of the listed faces, in list order; the change bits of the low flag byte are left
// out, since costing clears them and every history step sets them.
struct FaceState {
    int32_t id;
    DuRef n[3];
    DuVertex* v[3];
    uint32_t flags;
    bool operator==(const FaceState& o) const
    {
        return id == o.id && flags == o.flags && memcmp(n, o.n, sizeof n) == 0 && memcmp(v, o.v, sizeof v) == 0;
    }
};

std::vector<FaceState> FaceBytes(const DuTriang& t)
{
    std::vector<FaceState> faces;
    for (DuFace* f = t.Faces(); f; f = f->next)
        faces.push_back({f->id, {f->n[0], f->n[1], f->n[2]}, {f->v[0], f->v[1], f->v[2]}, f->flags & ~0xFFu});
    return faces;
}

TEST(MeshAdaptiveTriangulation, GridsHaveAtLeastTwoVerticesEachWay)
{
    HeapTriang t;
    t.InitGrid(10, 7, 1, 0);
    ASSERT_EQ(t.VertexCount(), 4);
    ASSERT_EQ(t.FaceCount(), 2);
    EXPECT_EQ(t.VertexIds(), 4);
    const int32_t expected[4][2] = {{0, 0}, {9, 0}, {0, 6}, {9, 6}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(t.Coordinates(t.GridVertices()[i])[0], expected[i][0]);
        EXPECT_EQ(t.Coordinates(t.GridVertices()[i])[1], expected[i][1]);
        EXPECT_EQ(t.GridVertices()[i]->flags, kVertexGrid);
    }
    // Faces are listed in id order (the last id at the head), counter-clockwise, linked.
    EXPECT_EQ(t.Faces()->id, 1);
    for (DuFace* f = t.Faces(); f; f = f->next)
        EXPECT_GT(TwiceAreaOf(t, f), 0) << "face " << f->id;
    DuFace* b = t.Faces();
    DuFace* a = b->next;
    EXPECT_EQ(RefFace(b->n[0]), a) << "the cells' diagonal links its two faces";

    HeapTriang big;
    testing::internal::CaptureStderr();
    EXPECT_THROW(big.InitGrid(40000, 10, 3, 3), ErrorX);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DynamicTriang: grid too large\n");
}

TEST(MeshAdaptiveTriangulation, PointsOnTheCircleDoNotFlip)
{
    HeapTriang t;
    t.InitGrid(9, 9, 2, 2);  // a square: its four corners lie on one circle
    DuFace* b = t.Faces();    // (c01, c00, c11)
    EXPECT_FALSE(t.WantsFlip(MakeRef(b, 0)));
    // A point strictly inside the circle of the face across the diagonal takes the diagonal over.
    const int32_t inside[2] = {2, 6};
    DuVertex* p = t.InsertPoint(b, inside);
    DuVertex* c10 = t.GridVertices()[1];
    bool joined = false;
    for (DuFace* f = t.Faces(); f; f = f->next)
        joined = joined || ((f->v[0] == p || f->v[1] == p || f->v[2] == p) &&
                            (f->v[0] == c10 || f->v[1] == c10 || f->v[2] == c10));
    EXPECT_TRUE(joined) << "the diagonal is flipped onto the new vertex";
    EXPECT_EQ(t.FaceCount(), 4);
    // A point inside the face's far circle flips; inserted at the middle of a thin face, the
    // new edges are legal.
    HeapTriang thin;
    thin.InitGrid(101, 3, 2, 2);
    const int32_t point[2] = {50, 1};
    thin.InsertPoint(thin.Faces()->next, point);
    for (DuFace* f = thin.Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(thin.WantsFlip(MakeRef(f, k)))
                << "face " << f->id << " corner " << k;
}

TEST(MeshAdaptiveTriangulation, RefinementIsRecordedAndStaysDelaunay)
{
    HeapTriang t;
    AreaCost cost{&t, 40};
    t.SetCost(AreaCost::Cost, &cost);
    t.InitGrid(65, 65, 3, 3);
    t.CostAll();
    const auto grid = FaceBytes(t);
    auto* history = new DuHistory(&t, true, true);
    int steps = 0;
    int32_t expectedBits = 1;
    while (DuVertex* p = t.RefineStep(true)) {
        ++steps;
        // One 0 bit per face around the new vertex and one 1 bit per flip; each flip adds a face
        // to the fan of three.
        int degree = 0;
        for (DuFace* f = t.Faces(); f; f = f->next)
            for (DuVertex* v : f->v)
                degree += v == p ? 1 : 0;
        expectedBits += degree + (degree - 3);
        ASSERT_EQ(history->FlipBits().end, expectedBits) << "step " << steps;
        ASSERT_LT(steps, 2000);
    }
    EXPECT_GT(steps, 20);
    EXPECT_EQ(history->GetLevel(), steps);
    EXPECT_EQ(history->GetMaxLevel(), steps);
    EXPECT_EQ(t.VertexIds(), 9 + steps);
    EXPECT_EQ(t.HeapSize(), 0);
    for (DuFace* f = t.Faces(); f; f = f->next) {
        EXPECT_GT(TwiceAreaOf(t, f), 0) << "face " << f->id << " is folded";
        for (int k = 0; k < 3; ++k)
            EXPECT_FALSE(t.WantsFlip(MakeRef(f, k)))
                << "face " << f->id << " corner " << k;
    }
    std::set<int32_t> ids;
    for (DuFace* f = t.Faces(); f; f = f->next)
        EXPECT_TRUE(ids.insert(f->id).second) << "face id " << f->id << " twice";
    const auto finest = FaceBytes(t);
    history->SetLevel(0);
    EXPECT_TRUE(FaceBytes(t) == grid) << "the grid returns bit for bit";
    history->SetLevel(steps);
    EXPECT_TRUE(FaceBytes(t) == finest);
    EXPECT_EQ(t.RefineStep(true), nullptr) << "an empty heap changes nothing";
}

TEST(MeshAdaptiveTriangulation, TheHeapKeepsTheCostliestFaceOnTop)
{
    HeapTriang t;
    t.InitGrid(3, 3, 2, 2);
    DuFace* f = t.Faces();
    const float keys[] = {5, 3, 8, 1, 9, 7, 2, 6, 4, 0};
    for (int i = 0; i < 10; ++i)
        t.HeapInsert(keys[i], i, f);
    auto heapOrdered = [&] {
        for (int32_t i = 1; i < t.HeapSize(); ++i)
            if (t.HeapKey((i - 1) / 2) > t.HeapKey(i))
                return false;
        return true;
    };
    EXPECT_TRUE(heapOrdered());
    t.HeapInsert(-1.0f, 4, f);  // a smaller key moves up to the top
    EXPECT_EQ(t.HeapKey(0), -1.0f);
    EXPECT_EQ(t.HeapRemove(2), f);  // from the middle
    EXPECT_EQ(t.HeapRemove(2), nullptr);
    EXPECT_FALSE(t.InHeap(2));
    EXPECT_TRUE(heapOrdered());
    t.HeapInsert(3.0f, 2000, f);  // the index grows to hold the id
    EXPECT_TRUE(t.InHeap(2000));
    std::vector<float> popped;
    while (t.HeapSize() > 0) {
        popped.push_back(t.HeapKey(0));
        t.HeapPop();
    }
    EXPECT_TRUE(std::is_sorted(popped.begin(), popped.end()));
    EXPECT_EQ(popped.size(), 10u);
    EXPECT_EQ(t.HeapPop(), nullptr);

    // A face whose cost drops to 0 leaves the heap.
    AreaCost cost{&t, 0};
    t.SetCost(AreaCost::Cost, &cost);
    t.CostAll();
    EXPECT_EQ(t.HeapSize(), 2);
    cost.threshold = 1000;
    t.CostFace(f);
    EXPECT_FALSE(t.InHeap(f->id));
    t.ClearHeap();
    EXPECT_EQ(t.HeapSize(), 0);
}

}  // namespace
