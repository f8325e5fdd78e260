// A mesh's normals lent to another thread's look-ups: what may be lent, and every change of the
// locators or the normals ends the loan first.

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"

namespace {

using MeshNormalsLoanTest = PooledTest;

// Counts the loans ended.
class CCountingLender final : public CMeshNormalsLender {
public:
    // The mesh calls this when a loan ends, also from its own destruction, so a lender has to
    // outlive any mesh it lends for.
    void ReturnNormals(C3dTriangleMesh&) override { ++returned; }
    int returned = 0;
};

// A mesh being filled: one triangle with a normal, its locators active.
void FillOne(C3dTriangleMesh& mesh)
{
    ASSERT_EQ(mesh.BuildLocators(true), 0);
    ASSERT_EQ(mesh.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 1, 0)), 0);
    int32_t index = -1;
    // Index 0 also shows that AddTriangle put no entry into the normal table: this normal is its
    // first.
    ASSERT_TRUE(mesh.FindOrAddNormal(C3dVector(0, 0, 1), index));
    ASSERT_EQ(index, 0);
}

} // namespace

TEST_F(MeshNormalsLoanTest, OnlyLocatedNormalsThatAreNotEmptyAreLent)
{
    CCountingLender lender;
    C3dTriangleMesh unlocated;
    const C3dVector zero(0, 0, 0);
    // One normal keeps the table from being empty, so the missing locators are what refuses this
    // loan.
    unlocated.AddNormal(&zero);
    EXPECT_FALSE(unlocated.LendNormals(lender, 16));
    C3dTriangleMesh empty;
    ASSERT_EQ(empty.BuildLocators(true), 0);
    EXPECT_FALSE(empty.LendNormals(lender, 16));
    C3dTriangleMesh filled;
    FillOne(filled);
    // Located and not empty, but the room asked for, 2^30 more normals, is too much.
    EXPECT_FALSE(filled.LendNormals(lender, size_t(1) << 30));
    ASSERT_TRUE(filled.LendNormals(lender, 16));
    EXPECT_TRUE(filled.NormalsLent());
    // Room for the 16 promised normals is there from the start: with the one from FillOne, a
    // capacity of at least 17.
    EXPECT_GE(filled.normals.capacity(), filled.NormalCount() + 16);
    filled.EndNormalsLoan();
    // A count of 1 also shows that the three refused loans never reached the lender.
    EXPECT_EQ(lender.returned, 1);
    EXPECT_FALSE(filled.NormalsLent());
}

TEST_F(MeshNormalsLoanTest, EveryChangeOfTheLocatorsOrTheNormalsEndsTheLoanAndTheOtherTablesDoNot)
{
    // The very normal FillOne added, so the look-ups below end the loan even though they find it
    // and add nothing.
    const C3dVector up(0, 0, 1);
    const float uv[2] = {0.5f, 0.5f};
    struct SCase {
        const char* name;
        std::function<void(C3dTriangleMesh&)> call;
        bool ends;
    };
    const SCase cases[] = {
        {"refresh", [](C3dTriangleMesh& m) { m.RefreshLocators(); }, true},
        {"drop", [](C3dTriangleMesh& m) { m.DropLocators(); }, true},
        {"build", [](C3dTriangleMesh& m) { m.BuildLocators(); }, true},
        {"find normal", [&](C3dTriangleMesh& m) { m.FindNormal(up); }, true},
        {"find or add normal",
         [&](C3dTriangleMesh& m) {
             int32_t i = 0;
             m.FindOrAddNormal(up, i);
         },
         true},
        {"add normal", [&](C3dTriangleMesh& m) { m.AddNormal(&up); }, true},
        {"insert normal", [&](C3dTriangleMesh& m) { m.InsertNormal(0, up); }, true},
        {"append normals", [&](C3dTriangleMesh& m) { m.AppendNormals(&up, 1); }, true},
        {"resize", [](C3dTriangleMesh& m) { m.ResizeArrays(3, 2, 0, 1); }, true},
        {"clear", [](C3dTriangleMesh& m) { m.ClearArrays(); }, true},
        {"compact", [](C3dTriangleMesh& m) { m.CompactArrays(); }, true},
        {"copy from", [](C3dTriangleMesh& m) {
             C3dTriangleMesh copy;
             // The mesh is only the source here, yet copying out of it ends its loan too.
             m.CopyValuesTo(&copy);
         },
         true},
        {"vertex", [](C3dTriangleMesh& m) { m.AddTriangle(C3dVector(5, 0, 0), C3dVector(6, 0, 0), C3dVector(5, 1, 0)); },
         false},
        {"texture coordinate",
         [&](C3dTriangleMesh& m) {
             int32_t i = 0;
             m.FindOrAddUV(uv, i);
         },
         false},
    };
    for (const SCase& c : cases) {
        // Declared outside the inner block because the mesh's destructor still calls it when the
        // case left the loan running.
        CCountingLender lender;
        {
            C3dTriangleMesh mesh;
            FillOne(mesh);
            ASSERT_TRUE(mesh.LendNormals(lender, 16)) << c.name;
            c.call(mesh);
            EXPECT_EQ(lender.returned, c.ends ? 1 : 0) << c.name;
            EXPECT_EQ(mesh.NormalsLent(), !c.ends) << c.name;
        }
        // The mesh's end ends any loan.
        EXPECT_EQ(lender.returned, 1) << c.name;
    }
}

// The lent look-ups on another thread answer as the mesh's own, while this thread adds corners.
TEST_F(MeshNormalsLoanTest, LentLookUpsOnAnotherThreadAnswerAsTheMeshsOwn)
{
    CCountingLender lender;
    C3dTriangleMesh lent, own;
    FillOne(lent);
    FillOne(own);
    std::vector<C3dVector> queries;
    // 37 and 11 share no factor, so the queries repeat after 407: number 407 equals number 0. That
    // mixes adding with finding, and the y steps of 1e-11 make neighbours that are almost equal.
    for (int i = 0; i < 3000; ++i)
        queries.push_back(C3dVector(double(i % 37) / 37.0, double(i % 11) * 1e-11, 1.0));
    // At worst each query adds a normal, so the loan asks for room for them all.
    ASSERT_TRUE(lent.LendNormals(lender, queries.size()));
    std::vector<int32_t> answers(queries.size(), -1);
    std::thread worker([&] {
        for (size_t i = 0; i < queries.size(); ++i) {
            SLocatorQuery q;
            lent.PrefetchLentNormal(queries[i], q);
            EXPECT_TRUE(lent.FindOrAddLentNormal(queries[i], answers[i], q));
        }
    });
    // Corners go to the vertex table, which leaves the loan standing while the worker uses the
    // normals.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(lent.AddTriangle(C3dVector(i, 0, 0), C3dVector(i + 1, 0, 0), C3dVector(i, 1, 0)), 0);
    // The worker has to be done before the loan ends and before its answers are read.
    worker.join();
    lent.EndNormalsLoan();
    for (size_t i = 0; i < queries.size(); ++i) {
        int32_t index = -1;
        // Both meshes began with the same single normal and take the queries in the same order, so
        // equal indices mean the same choice between finding and adding each time.
        ASSERT_TRUE(own.FindOrAddNormal(queries[i], index));
        ASSERT_EQ(answers[i], index) << i;
    }
    EXPECT_EQ(lent.NormalCount(), own.NormalCount());
    // After the loan the mesh's own look-up must find what the worker added.
    EXPECT_EQ(lent.FindNormal(queries[5]), own.FindNormal(queries[5]));
}
