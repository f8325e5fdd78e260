/*
 * Checks how CTerrainMesh turns a height grid into an adaptive triangulation: a coarse start
 * lattice is refined step by step, and the steps stay in a history that can be walked back. Each
 * test calls Init with a grid, then SwitchToAdaptive, and reads the mesh's public state, with
 * SetResolution(0) bringing back the start lattice. Progress goes through a host callback that
 * records into globals shared by the tests here, so constructing a TerrainAdaptiveHost also resets
 * that record. The cost tests use tiny grids whose errors can be worked out by hand.
 */
#include "plugins/terrainsaver/TerrainMesh.h"

#include "plugins/terrainsaver/mesh/DynaRes.h"
#include "quarn/files/PluginAbi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// The progress reports a test host has received, and the answer it gives at a given count.
struct TerrainAdaptiveCall {
    std::string text;
    int32_t done, total;
};
std::vector<TerrainAdaptiveCall> terrainAdaptiveCalls;
int32_t terrainAdaptiveCancelAt = -1;
int32_t terrainAdaptiveAnswer = 0;

// A null text is the mesh closing its progress window. It is logged as "(close)" and answered with
// 0 whatever its count, so a test's chosen answer can only come from a real progress report.
int32_t TerrainAdaptiveShowProgress(const char* text, int32_t done, int32_t total)
{
    terrainAdaptiveCalls.push_back({text ? text : "(close)", done, total});
    return text && done == terrainAdaptiveCancelAt ? terrainAdaptiveAnswer : 0;
}

// The callback has no context argument, hence the globals. Constructing a host clears the log and
// sets the answer, so only the latest host's settings count and two hosts must not be used side by
// side.
struct TerrainAdaptiveHost {
    TerrainAdaptiveHost(int32_t cancelAt = -1, int32_t answer = 0)
    {
        table.HostShowProgress = TerrainAdaptiveShowProgress;
        terrainAdaptiveCalls.clear();
        terrainAdaptiveCancelAt = cancelAt;
        terrainAdaptiveAnswer = answer;
    }
    PluginHostTable table{};
};

// Rolling hills on a side x side grid.
std::vector<uint16_t> TerrainAdaptiveHills(int32_t side)
{
    std::vector<uint16_t> values;
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            values.push_back(uint16_t(30000 + 12000 * std::sin(x * 0.11) * std::cos(z * 0.07) + 53 * ((x * 7 + z * 13) % 11)));
    return values;
}

TEST(TerrainAdaptive, TheStartLatticeIsRefinedWithinTheBudgetAndReportsEveryHundredSteps)
{
    const int32_t side = 257;
    std::vector<uint16_t> grid = TerrainAdaptiveHills(side);
    TerrainAdaptiveHost host;
    CTerrainMesh mesh;
    mesh.Init(&host.table, grid.data(), side, side);
    mesh.SetRange(0.0f, 1.0f);
    ASSERT_EQ(mesh.SwitchToAdaptive(5, 5), 0);
    EXPECT_FALSE(mesh.gridMode);
    ASSERT_NE(mesh.history, nullptr);
    EXPECT_EQ(mesh.history->GetMaxLevel(), 3000);
    // The 5 x 5 lattice starts with 25 vertices and 3000 steps may add at most one each, which
    // gives 3025.
    EXPECT_LE(mesh.VertexCount(), 3025);
    EXPECT_EQ(mesh.MaxLevel(false), 3000);
    // Reports at 0, 100, ..., 2900, then the window is closed.
    ASSERT_EQ(terrainAdaptiveCalls.size(), 31u);
    for (size_t i = 0; i < 30; ++i) {
        EXPECT_EQ(terrainAdaptiveCalls[i].text, "Tessellating");
        EXPECT_EQ(terrainAdaptiveCalls[i].done, int32_t(100 * i));
        EXPECT_EQ(terrainAdaptiveCalls[i].total, 3000);
    }
    EXPECT_EQ(terrainAdaptiveCalls.back().text, "(close)");

    ASSERT_EQ(mesh.BuildArrays(), 0);
    // Three indices per face; the loop after it makes sure that none of them points past the
    // vertex array.
    EXPECT_EQ(mesh.FaceCount() * 3, int32_t(mesh.indices.size()));
    for (uint32_t i : mesh.indices)
        ASSERT_LT(i, mesh.vertices.size());
    for (const CPB_Point3d& n : mesh.normals)
        EXPECT_GT(n.y, 0.0f) << "hills face up";

    // The coarsest level is the 5 x 5 lattice.
    mesh.SetResolution(0);
    // The arrays built above belong to the full level, so a change of level has to mark the mesh
    // dirty.
    EXPECT_TRUE(mesh.dirty);
    EXPECT_EQ(mesh.VertexCount(), 25);
    // A 5 x 5 lattice has 4 x 4 cells of two faces each, 32 in all. On a 257 grid its points lie
    // 256 / 4 = 64 apart, the set tested below.
    EXPECT_EQ(mesh.FaceCount(), 32);
    const std::set<int32_t> lattice = {0, 64, 128, 192, 256};
    for (const yqk::DuVertex* v = mesh.triangulation->Vertices(); v; v = v->next) {
        const int32_t* xz = mesh.triangulation->Coordinates(v);
        EXPECT_TRUE(lattice.count(xz[0]) && lattice.count(xz[1])) << xz[0] << " " << xz[1];
    }
    EXPECT_FLOAT_EQ(mesh.ResolutionFraction(), 0.0f);

    ASSERT_EQ(mesh.ResetToGrid(), 0);
    EXPECT_TRUE(mesh.gridMode);
    EXPECT_EQ(mesh.history, nullptr);
    EXPECT_EQ(mesh.SwitchToAdaptive(5, 5), 0) << "a second switch sets the callbacks up again";
    EXPECT_EQ(mesh.history->GetMaxLevel(), 3000);

    // A new grid drops the refinement of the old one.
    std::vector<uint16_t> small = TerrainAdaptiveHills(65);
    mesh.Init(&host.table, small.data(), 65, 65);
    EXPECT_TRUE(mesh.gridMode);
    EXPECT_EQ(mesh.history, nullptr);
    ASSERT_EQ(mesh.SwitchToAdaptive(5, 5), 0);
    for (const yqk::DuVertex* v = mesh.triangulation->Vertices(); v; v = v->next)
        ASSERT_LE(mesh.triangulation->Coordinates(v)[0], 64);
}

TEST(TerrainAdaptive, ACancelKeepsTheStepsDoneAndOtherAnswersFailTheSwitch)
{
    const int32_t side = 129;
    std::vector<uint16_t> grid = TerrainAdaptiveHills(side);
    // Both answers count as a cancel: the switch still succeeds and keeps what it has refined so
    // far. The report for step 200 comes before that step is finished, so 201 levels remain.
    for (int32_t answer : {24, 10022}) {
        TerrainAdaptiveHost host(200, answer);
        CTerrainMesh mesh;
        mesh.Init(&host.table, grid.data(), side, side);
        ASSERT_EQ(mesh.SwitchToAdaptive(5, 5), 0) << answer;
        EXPECT_FALSE(mesh.gridMode);
        EXPECT_EQ(mesh.history->GetMaxLevel(), 201) << "steps 0..200 were done";
        EXPECT_EQ(terrainAdaptiveCalls.back().text, "(close)");
    }
    // Any answer that is no cancel, 13 here, is returned as the switch's own result, and the mesh
    // is left in grid mode with no history.
    TerrainAdaptiveHost host(100, 13);
    CTerrainMesh mesh;
    mesh.Init(&host.table, grid.data(), side, side);
    EXPECT_EQ(mesh.SwitchToAdaptive(5, 5), 13);
    EXPECT_TRUE(mesh.gridMode);
    EXPECT_EQ(mesh.history, nullptr);
    EXPECT_EQ(CTerrainMesh().SwitchToAdaptive(5, 5), 6) << "no grid";
}

TEST(TerrainAdaptive, AFlatTerrainIsNeverRefined)
{
    std::vector<uint16_t> grid(65 * 65, 40000);
    CTerrainMesh mesh;
    // A null host table is allowed: the refinement then runs without progress reports.
    mesh.Init(nullptr, grid.data(), 65, 65);
    ASSERT_EQ(mesh.SwitchToAdaptive(5, 5), 0);
    EXPECT_EQ(mesh.VertexCount(), 25);
    EXPECT_EQ(mesh.history->GetMaxLevel(), 0);
    for (yqk::DuFace* f = mesh.triangulation->Faces(); f; f = f->next) {
        EXPECT_EQ(CTerrainMesh::FaceCost(f, &mesh), 0.0f);
        // A candidate of -1 means that the face has no point worth splitting at. With cost 0 on
        // all faces the refinement stops at once, so the history has no levels.
        EXPECT_EQ(mesh.triangulation->Candidate(f)[0], -1);
    }
}

// A 5 x 5 grid of zeros with one raised point, over the two faces of a 2 x 2 lattice.
TEST(TerrainAdaptive, FaceCostsAreTheErrorSumOverTheRootOfTheInteriorCount)
{
    const struct {
        int32_t x, z;
        float high;       // fraction of the range
        float error;      // at the raised point
    } cases[] = {{2, 1, 1.0f, 100.0f}, {1, 2, 1.0f, 100.0f}, {3, 1, 1.0f, 100.0f}, {2, 1, 50.0f / 4095.0f, 50.0f}};
    for (const auto& c : cases) {
        std::vector<uint16_t> grid(25, 0);
        grid[size_t(c.z * 5 + c.x)] = 1600;  // 100 in twelve bits
        CTerrainMesh mesh;
        mesh.Init(nullptr, grid.data(), 5, 5);
        mesh.SetRange(0.0f, c.high);
        ASSERT_EQ(mesh.SwitchToAdaptive(2, 2), 0);
        // The switch may already have split the faces. Going back to level 0 restores the two
        // start faces, whose costs are the ones worked out here.
        mesh.SetResolution(0);
        ASSERT_EQ(mesh.FaceCount(), 2);
        int raised = 0;
        for (yqk::DuFace* f = mesh.triangulation->Faces(); f; f = f->next) {
            const float cost = CTerrainMesh::FaceCost(f, &mesh);
            const int32_t* split = mesh.triangulation->Candidate(f);
            // The face without the raised point is flat and costs nothing; the other costs 100 /
            // sqrt(3), about 57.7, or 28.9 with the cut range.
            if (cost == 0.0f) {
                EXPECT_EQ(split[0], -1);
                continue;
            }
            ++raised;
            EXPECT_EQ(split[0], c.x);
            EXPECT_EQ(split[1], c.z);
            // Each half of the 4 x 4 square holds three grid points strictly inside it.
            EXPECT_FLOAT_EQ(cost, c.error / std::sqrt(3.0f)) << c.x << " " << c.z;
        }
        EXPECT_EQ(raised, 1) << c.x << " " << c.z;
    }
    // On a 3 x 3 grid the two faces hold no grid point strictly inside: a spike on their shared
    // edge costs nothing.
    std::vector<uint16_t> small(9, 0);
    small[4] = 60000;
    CTerrainMesh mesh;
    mesh.Init(nullptr, small.data(), 3, 3);
    ASSERT_EQ(mesh.SwitchToAdaptive(2, 2), 0);
    EXPECT_EQ(mesh.history->GetMaxLevel(), 0);
    for (yqk::DuFace* f = mesh.triangulation->Faces(); f; f = f->next)
        EXPECT_EQ(CTerrainMesh::FaceCost(f, &mesh), 0.0f);
}

}  // namespace
