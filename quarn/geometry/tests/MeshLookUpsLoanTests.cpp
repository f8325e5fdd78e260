// A mesh's normals and texture coordinates lent to another thread's look-ups: what may be lent,
// and every change of the locators or of those tables ends the loan first.

#include <gtest/gtest.h>

#include <functional>
#include <thread>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"

namespace {

using MeshLookUpsLoanTest = PooledTest;

// Counts the loans ended.
class CCountingLender final : public CMeshLookUpsLender {
public:
    // The mesh calls this when a loan ends, so the count shows both that it ended and that it
    // ended just once.
    void ReturnLookUps(C3dTriangleMesh&) override { ++returned; }
    int returned = 0;
};

// A mesh being filled: one triangle with a normal and, with uv, a texture coordinate; its
// locators active.
void FillOne(C3dTriangleMesh& mesh, bool uv = true)
{
    // A failed ASSERT leaves only this helper; the calling test goes on with a partly filled mesh.
    ASSERT_EQ(mesh.BuildLocators(true), 0);
    ASSERT_EQ(mesh.AddTriangle(C3dVector(0, 0, 0), C3dVector(1, 0, 0), C3dVector(0, 1, 0)), 0);
    int32_t index = -1;
    ASSERT_TRUE(mesh.FindOrAddNormal(C3dVector(0, 0, 1), index));
    ASSERT_EQ(index, 0);
    const float t[2] = {0.25f, 0.5f};
    if (uv)
        ASSERT_TRUE(mesh.FindOrAddUV(t, index));
}

} // namespace

// LendLookUps returns the set of tables it lent, and 0 when it refuses; a refusal never reaches
// the lender's count.
TEST_F(MeshLookUpsLoanTest, OnlyLocatedTablesThatAreNotEmptyAreLent)
{
    CCountingLender lender;
    C3dTriangleMesh unlocated;
    const C3dVector zero(0, 0, 0);
    // This table has an entry but no locators were built; the next mesh has locators but no
    // entries. Either lack is enough for a refusal.
    unlocated.AddNormal(&zero);
    EXPECT_FALSE(unlocated.LendLookUps(lender, 16));
    C3dTriangleMesh empty;
    ASSERT_EQ(empty.BuildLocators(true), 0);
    EXPECT_FALSE(empty.LendLookUps(lender, 16));
    C3dTriangleMesh normalsOnly;
    FillOne(normalsOnly, false);
    EXPECT_EQ(normalsOnly.LendLookUps(lender, 16), C3dTriangleMesh::kLentNormals);
    normalsOnly.EndLookUpsLoan();
    C3dTriangleMesh filled;
    FillOne(filled);
    // Asking for room for 2^30 more entries is refused outright, and the mesh can still be lent
    // with a modest request afterwards.
    EXPECT_EQ(filled.LendLookUps(lender, size_t(1) << 30), 0);
    ASSERT_EQ(filled.LendLookUps(lender, 16), C3dTriangleMesh::kLentNormals | C3dTriangleMesh::kLentUVs);
    EXPECT_TRUE(filled.LookUpsLent());
    // The room asked for is reserved up front, so 16 additions during the loan cannot move the
    // table.
    EXPECT_GE(filled.normals.capacity(), filled.NormalCount() + 16);
    EXPECT_GE(filled.uvs.capacity(), filled.UVCount() + 16);
    filled.EndLookUpsLoan();
    // One return from normalsOnly and one from this mesh; the refused requests added none.
    EXPECT_EQ(lender.returned, 2);
    EXPECT_FALSE(filled.LookUpsLent());
    // Only what is asked for is lent, and only a look-up in a lent table ends the loan.
    ASSERT_EQ(filled.LendLookUps(lender, 16, C3dTriangleMesh::kLentUVs), C3dTriangleMesh::kLentUVs);
    int32_t index = -1;
    // This adds a normal while only the texture coordinates are lent, so the loan goes on. The
    // FindOrAddUV below touches the lent table and ends it.
    ASSERT_TRUE(filled.FindOrAddNormal(C3dVector(1, 0, 0), index));
    EXPECT_EQ(filled.LentTables(), C3dTriangleMesh::kLentUVs);
    const float t[2] = {0.5f, 0.5f};
    ASSERT_TRUE(filled.FindOrAddUV(t, index));
    EXPECT_EQ(filled.LentTables(), 0);
    EXPECT_EQ(lender.returned, 3);
}

TEST_F(MeshLookUpsLoanTest, EveryChangeOfTheLocatorsOrTheLentTablesEndsTheLoanAndTheVerticesDoNot)
{
    const C3dVector up(0, 0, 1);
    const float uv[2] = {0.5f, 0.5f};
    struct SCase {
        const char* name;
        std::function<void(C3dTriangleMesh&)> call;
        bool ends;
    };
    // The calls that only search are listed too: finding a normal that is already there changes
    // nothing, yet must end the loan. Only adding a triangle, which touches vertices and faces,
    // leaves it running.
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
             // The mesh is the source here; even being copied from ends its loan.
             C3dTriangleMesh copy;
             m.CopyValuesTo(&copy);
         },
         true},
        {"find or add texture coordinate",
         [&](C3dTriangleMesh& m) {
             // This pair differs from the one FillOne stored, so the call adds an entry.
             int32_t i = 0;
             m.FindOrAddUV(uv, i);
         },
         true},
        {"find texture coordinate", [&](C3dTriangleMesh& m) { m.FindUV(uv); }, true},
        {"add texture coordinate",
         [&](C3dTriangleMesh& m) {
             const C2Vector t(0.75f, 0.5f);
             m.AddUV(&t);
         },
         true},
        {"vertex", [](C3dTriangleMesh& m) { m.AddTriangle(C3dVector(5, 0, 0), C3dVector(6, 0, 0), C3dVector(5, 1, 0)); },
         false},
    };
    for (const SCase& c : cases) {
        // Declared outside the mesh's block because the mesh calls the lender when it is
        // destroyed; the lender must outlive it.
        CCountingLender lender;
        {
            C3dTriangleMesh mesh;
            FillOne(mesh);
            ASSERT_TRUE(mesh.LendLookUps(lender, 16)) << c.name;
            c.call(mesh);
            // Exactly one return is expected, even from calls such as ClearArrays that affect both
            // lent tables.
            EXPECT_EQ(lender.returned, c.ends ? 1 : 0) << c.name;
            EXPECT_EQ(mesh.LookUpsLent(), !c.ends) << c.name;
        }
        // The mesh's end ends any loan.
        EXPECT_EQ(lender.returned, 1) << c.name;
    }
}

namespace {
// Answers a held look-up when the loan ends: a normal added and set in the first face, as a
// lender that keeps its look-ups until then writes them.
class CAnsweringLender final : public CMeshLookUpsLender {
public:
    void ReturnLookUps(C3dTriangleMesh& mesh) override
    {
        // The y of 1 marks this normal: no other normal in the test that uses this lender has a y
        // other than 0, so a late answer can be recognised.
        const C3dVector n(0, 1, 0);
        // AddNormal is itself a call that ends a loan, so this relies on the mesh not calling the
        // lender again from inside the callback.
        ASSERT_TRUE(mesh.AddNormal(&n));
        // FillOne stored one normal, so the one just added is the second and the corner gets index
        // 1.
        mesh.GetFace(0)->normal[0] = int32_t(mesh.NormalCount() - 1);
        mesh.GetFace(0)->cornerFlags[0] &= uint8_t(~SMeshFace::kCornerNoNormal);
    }
};
} // namespace

// A change that replaces the normals takes the held look-ups back first, so that their answers
// come before it, as the calls came: none of them outlives the change.
TEST_F(MeshLookUpsLoanTest, AChangeThatReplacesTheNormalsEndsTheLoanBeforeIt)
{
    const struct {
        const char* name;
        std::function<void(C3dTriangleMesh&)> call;
        uint32_t normalsAfter;
    } cases[] = {
        {"clear normals", [](C3dTriangleMesh& m) { m.ClearNormals(); }, 0},
        {"animated state",
         [](C3dTriangleMesh& m) {
             // The vertices are copied unchanged so that the state differs from the mesh only in
             // its normals.
             m.animatedState.vertices.assign(m.vertices.begin(), m.vertices.end());
             m.animatedState.normals.assign(2, C3dVector(1, 0, 0));
             m.ApplyAnimatedState();
         },
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CAnsweringLender lender;
        C3dTriangleMesh mesh;
        FillOne(mesh, false);
        // The loan is set up with HoldLookUps, which is told which tables are held and takes no
        // room to reserve.
        mesh.HoldLookUps(lender, C3dTriangleMesh::kLentNormals);
        c.call(mesh);
        EXPECT_FALSE(mesh.LookUpsLent());
        // If the held answer were written after the change, the counts would be 1 instead of 0 and
        // 3 instead of 2.
        EXPECT_EQ(mesh.NormalCount(), c.normalsAfter);
        for (uint32_t i = 0; i < mesh.NormalCount(); ++i)
            EXPECT_EQ(mesh.GetNormal(i)->y, 0.0) << i;
    }
}

// The lent look-ups on another thread answer as the mesh's own, while this thread adds corners.
TEST_F(MeshLookUpsLoanTest, LentLookUpsOnAnotherThreadAnswerAsTheMeshsOwn)
{
    CCountingLender lender;
    C3dTriangleMesh lent, own;
    FillOne(lent);
    FillOne(own);
    // The 3000 queries run through 37 x 11 = 407 different vectors, so most are repeats, and many
    // differ only by tiny steps in y. This exercises finding and near matches as well as adding.
    std::vector<C3dVector> queries;
    for (int i = 0; i < 3000; ++i)
        queries.push_back(C3dVector(double(i % 37) / 37.0, double(i % 11) * 1e-11, 1.0));
    // A query adds at most one entry, so room for as many entries as there are queries is enough.
    ASSERT_TRUE(lent.LendLookUps(lender, queries.size()));
    std::vector<int32_t> answers(queries.size(), -1), uvAnswers(queries.size(), -1);
    const auto uvOf = [&](size_t i, float (&t)[2]) {
        t[0] = float(queries[i].x);
        t[1] = float(i % 7) / 8;
    };
    std::thread worker([&] {
        // Each look-up is prefetched into its own query object, q for normals and r for texture
        // coordinates, which is then passed to the matching find.
        for (size_t i = 0; i < queries.size(); ++i) {
            SLocatorQuery q, r;
            float t[2];
            uvOf(i, t);
            lent.PrefetchLentNormal(queries[i], q);
            lent.PrefetchLentUV(t, r);
            EXPECT_TRUE(lent.FindOrAddLentNormal(queries[i], answers[i], q));
            EXPECT_TRUE(lent.FindOrAddLentUV(t, uvAnswers[i], r));
        }
    });
    // Adding triangles does not end the loan, so this thread can grow the vertices and faces while
    // the worker uses the lent tables.
    for (int i = 0; i < 2000; ++i)
        ASSERT_EQ(lent.AddTriangle(C3dVector(i, 0, 0), C3dVector(i + 1, 0, 0), C3dVector(i, 1, 0)), 0);
    // The worker must be finished before the loan ends and before its answers are read here.
    worker.join();
    lent.EndLookUpsLoan();
    // New entries are numbered as they are added, so the second mesh gets the same queries in the
    // same order for the indexes to match.
    for (size_t i = 0; i < queries.size(); ++i) {
        int32_t index = -1;
        ASSERT_TRUE(own.FindOrAddNormal(queries[i], index));
        ASSERT_EQ(answers[i], index) << i;
        float t[2];
        uvOf(i, t);
        ASSERT_TRUE(own.FindOrAddUV(t, index));
        ASSERT_EQ(uvAnswers[i], index) << i;
    }
    EXPECT_EQ(lent.NormalCount(), own.NormalCount());
    EXPECT_EQ(lent.UVCount(), own.UVCount());
    // With the loan over, the mesh's own look-up must find what the worker added.
    EXPECT_EQ(lent.FindNormal(queries[5]), own.FindNormal(queries[5]));
}
