#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/UMFHistory.h"
#include "plugins/terrainsaver/mesh/UMFTriang.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// Plain faces over vertices 0..count-1 (ids as given), no links.
DuTriang* UMFTriangPlainFaces(const std::vector<std::array<int, 3>>& corners, const std::vector<int>& ids)
{
    auto* t = new DuTriang(0, 0, 16);
    std::vector<DuVertex*> v;
    for (int id : ids)
        v.push_back(t->AddVertex(0, id));
    int32_t faceId = 0;
    for (const auto& c : corners) {
        DuFace* f = t->AddFace(0, faceId++);
        for (int k = 0; k < 3; ++k)
            f->v[k] = v[size_t(c[size_t(k)])];
    }
    return t;
}

TEST(MeshUMFTriang, PlainFacesBecomeOneRingPerVertexWithoutBareOrNegativeRecords)
{
    // Two fans meet at vertex 0 only (a bow tie); vertex 5 is used by no face; vertex 6 has a
    // negative id and takes its face with it.
    const std::vector<std::array<int, 3>> corners = {{0, 1, 2}, {0, 2, 3}, {0, 4, 7}, {0, 7, 8}, {6, 1, 2}};
    UMFTriang umf;
    umf.Attach(UMFTriangPlainFaces(corners, {0, 1, 2, 3, 4, 5, -1, 7, 8}), true);
    testing::internal::CaptureStderr();
    umf.MakeTriangUMF();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("UMFTriang::MakeTriangUMF: 1 bare vertices removed\n"), std::string::npos) << log;
    EXPECT_NE(log.find("MakeTriangUMF: 1 vertex splits\n"), std::string::npos) << log;

    DuTriang& t = *umf.Triang();
    EXPECT_TRUE(t.RingMode());
    EXPECT_EQ(t.FaceCount(), 4);
    EXPECT_EQ(t.VertexCount(), 7);
    ASSERT_EQ(umf.VertexTable().count, 9);
    EXPECT_EQ(umf.VertexTable()[5], nullptr);
    EXPECT_EQ(umf.FaceTable().count, 4);
    // Every vertex's ring, from its first reference, holds exactly the edges that leave it.
    std::map<const DuVertex*, int> corners_;
    for (DuFace* f = t.Faces(); f; f = f->next)
        for (DuVertex* v : f->v)
            ++corners_[v];
    for (DuVertex* v = t.Vertices(); v; v = v->next) {
        ASSERT_EQ(umf.VertexTable()[v->id], v);
        const DuRef first = umf.GetFirst(v);
        ASSERT_NE(first, 0u) << v->id;
        int ring = 0;
        DuRef r = first;
        do {
            ASSERT_EQ(RefStart(r), v) << v->id;
            r = UMFHistory::NextInRing(r);
            ASSERT_LE(++ring, 12);
        } while (r != first);
        EXPECT_EQ(ring, corners_[v]) << v->id;
    }
}

TEST(MeshUMFTriang, AClosedMeshNeedsNoSplitsAndReportsNothing)
{
    // A tetrahedron.
    UMFTriang umf;
    umf.Attach(UMFTriangPlainFaces({{0, 1, 2}, {0, 3, 1}, {1, 3, 2}, {2, 3, 0}}, {0, 1, 2, 3}), true);
    testing::internal::CaptureStderr();
    umf.MakeTriangUMF();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    for (DuFace* f = umf.Triang()->Faces(); f; f = f->next)
        for (int k = 0; k < 3; ++k) {
            // Every edge has its twin running the other way.
            const DuRef twin = f->n[k];
            ASSERT_NE(twin, 0u);
            EXPECT_EQ(RefStart(twin), RefEnd(MakeRef(f, k)));
        }
}

TEST(MeshUMFTriang, OneRingWalkAnswersTheFirstReferenceRingSizeAndStepsOfSeparateWalks)
{
    // An octahedron: every ring holds four references. For each vertex, each stale reference it
    // may hold and each target in its ring, the single walk must agree with GetFirst, RingSize
    // and RingSteps taken one after the other on the same state.
    const std::vector<std::array<int, 3>> corners = {{0, 1, 2}, {0, 2, 3}, {0, 3, 4}, {0, 4, 1},
                                                     {5, 2, 1}, {5, 3, 2}, {5, 4, 3}, {5, 1, 4}};
    UMFTriang umf;
    umf.Attach(UMFTriangPlainFaces(corners, {0, 1, 2, 3, 4, 5}), true);
    umf.MakeTriangUMF();
    DuTriang& t = *umf.Triang();
    for (DuVertex* v = t.Vertices(); v; v = v->next) {
        std::vector<DuRef> ring;
        const DuRef canonical = umf.GetFirst(v);
        DuRef r = canonical;
        do {
            ring.push_back(r);
            r = UMFHistory::NextInRing(r);
        } while (r != canonical);
        ASSERT_EQ(ring.size(), 4u);
        for (const DuRef held : ring)
            for (const DuRef to : ring)
                for (const bool stale : {true, false}) {
                    const auto hold = [&] { stale ? umf.SetStaleFirst(v, held) : umf.SetFirst(v, held); };
                    hold();
                    const DuRef first = umf.GetFirst(v);
                    const int32_t size = UMFHistory::RingSize(first), steps = UMFHistory::RingSteps(first, to);
                    hold();
                    int32_t walkedSize = 0, walkedSteps = 0;
                    EXPECT_EQ(umf.GetFirst(v, to, walkedSize, walkedSteps), first);
                    EXPECT_EQ(walkedSize, size);
                    EXPECT_EQ(walkedSteps, steps);
                    // Settled: asking again answers the same without walking for it.
                    EXPECT_EQ(umf.GetFirst(v), first);
                }
        // A target outside the ring is the reader's error.
        int32_t size = 0, steps = 0;
        const DuRef elsewhere = v->next ? umf.GetFirst(v->next) : umf.GetFirst(t.Vertices());
        EXPECT_THROW(umf.GetFirst(v, elsewhere, size, steps), ErrorX);
    }
}

}  // namespace
