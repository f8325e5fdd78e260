/*
 * Checks the mesh object that CTerrainMesh builds from its adaptive triangulation, and the
 * clipping at the base. When nothing lies below the base, the object takes over the triangulation
 * with its levels. When the base cuts terrain away, the clipped mesh gets a new history, built
 * with progress reports of its own. ClipAtBase is first tried on a hand-made square whose results
 * can be counted, then whole terrains go through SwitchToAdaptive and GetMeshObject.
 */
#include "plugins/terrainsaver/TerrainMesh.h"

#include "plugins/terrainsaver/mesh/DuTrans.h"
#include "quarn/files/PluginAbi.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace {

// A unit square of two faces (0, 1, 2) and (0, 2, 3) with the given corner heights.
struct TerrainMeshObjectSquare {
    explicit TerrainMeshObjectSquare(std::array<float, 4> heights)
    {
        object.SetTriang(new yqk::DuTriang(0, 0, 16));
        yqk::DuTriang& t = *object.Triang();
        const float xz[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int i = 0; i < 4; ++i) {
            // Each vertex gets its index as its id, and that id is also its place in coords. The
            // clipping tests look points up through it, so both must be filled in the same order.
            v[i] = t.AddVertex(0, i);
            object.coords.Append({xz[i][0], heights[size_t(i)], xz[i][1]});
        }
        const int corners[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (int f = 0; f < 2; ++f) {
            yqk::DuFace* face = t.AddFace(0, f);
            for (int k = 0; k < 3; ++k)
                face->v[k] = v[corners[f][k]];
        }
        t.SetMode(true);
        // Connecting comes last, as it finds the neighbours from the corners set above.
        t.ConnectFaces(yqk::DuTriang::kConnectDirected);
    }
    yqk::DuTrans object;
    yqk::DuVertex* v[4];
};

TEST(TerrainMeshObject, ClippingKeepsWhatIsAboveTheBaseAndSharesEachCut)
{
    // Heights are relative to the base at 0. In the third case corners 0 and 3 stay: face (0, 1,
    // 2) keeps one triangle and face (0, 2, 3) a quad split in two, so 3 faces. The vertices are
    // the two corners and three cuts, 5; a cut on edge 0-2 made once per face would give 6.
    const struct {
        std::array<float, 4> heights;
        int32_t faces, vertices;
    } cases[] = {
        {{-1, -2, -3, 0}, 0, 0},  // nothing above: every face goes
        {{1, 2, 3, 4}, 2, 4},     // all above: unchanged
        {{1, -1, -1, 1}, 3, 5},   // cuts on 0-1, 0-2 (shared by both faces) and 3-2
        {{1, 0, 0, 1}, 3, 5},     // corners exactly at the base count as below; the cuts fall on them
    };
    CTerrainMesh builder;
    for (const auto& c : cases) {
        TerrainMeshObjectSquare square(c.heights);
        // Removing every face, as in the first case, is still a success and leaves an empty
        // triangulation.
        ASSERT_EQ(builder.ClipAtBase(square.object), 0);
        yqk::DuTriang& t = *square.object.Triang();
        EXPECT_EQ(t.FaceCount(), c.faces) << ::testing::PrintToString(c.heights);
        EXPECT_EQ(t.VertexCount(), c.vertices) << ::testing::PrintToString(c.heights);
        std::set<int32_t> used;
        for (yqk::DuFace* f = t.Faces(); f; f = f->next) {
            EXPECT_TRUE(f->v[0] != f->v[1] && f->v[1] != f->v[2] && f->v[2] != f->v[0]) << "no degenerate face";
            // Winding kept: every face turns the same way in plan as the square's faces.
            const yqk::Float3& a = square.object.coords[f->v[0]->id];
            const yqk::Float3& b = square.object.coords[f->v[1]->id];
            const yqk::Float3& p = square.object.coords[f->v[2]->id];
            // For the square's own face (0, 1, 2) this gives 0 * 1 - 1 * 1 = -1, so a positive
            // value would mean that a face was turned over.
            EXPECT_LT((b.z - a.z) * (p.x - a.x) - (b.x - a.x) * (p.z - a.z), 1e-6f);
            for (yqk::DuVertex* v : f->v)
                used.insert(v->id);
        }
        EXPECT_EQ(int32_t(used.size()), t.VertexCount()) << "no vertex is left unused";
        for (int32_t id : used) {
            ASSERT_LT(id, square.object.coords.count);
            // A cut point's height is interpolated and may come out slightly under 0, which the
            // tolerance allows.
            EXPECT_GT(square.object.coords[id].y, -1e-6f);
        }
    }
}

TEST(TerrainMeshObject, WithoutALowCutTheObjectTakesTheTriangulationAndItsLevels)
{
    const int32_t side = 65;
    std::vector<uint16_t> grid;
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            grid.push_back(uint16_t(20000 + 300 * ((x * x + 3 * z) % 37)));
    CTerrainMesh mesh;
    mesh.Init(nullptr, grid.data(), side, side);
    mesh.SetRange(0.0f, 1.0f);
    ASSERT_EQ(mesh.SwitchToAdaptive(5, 5), 0);
    // Levels and counts are read before GetMeshObject, because the triangulation then passes to
    // the object and the mesh has to report the same numbers through it.
    const int32_t levels = mesh.history->GetMaxLevel();
    const int32_t faces = mesh.FaceCount(), vertices = mesh.VertexCount();
    yqk::DuTrans* object = mesh.GetMeshObject();
    ASSERT_NE(object, nullptr);
    // The mesh and the object must share one history, otherwise a change of level through one
    // would not reach the other.
    EXPECT_EQ(mesh.history, static_cast<yqk::VirtDynaRes*>(object->Triang()->History()));
    EXPECT_EQ(object->Triang()->History()->HistoryType(), yqk::FourCharCode("umfh")) << "in the compressed model";
    EXPECT_TRUE(object->Triang()->RingMode());
    EXPECT_EQ(object->GetMaxLevel(), levels);
    EXPECT_EQ(mesh.FaceCount(), faces);
    EXPECT_EQ(mesh.VertexCount(), vertices);
    EXPECT_EQ(mesh.MaxFaceCount(), faces);
    // Points: grid position about the centre, height above the (zero) cut.
    for (const yqk::DuVertex* v = object->Triang()->Vertices(); v; v = v->next) {
        const yqk::Float3& p = object->coords[v->id];
        // The grid is centred, so half its width, (65 - 1) / 2 = 32, leads back to the column and
        // row: x = -32 is column 0. Vertices lie on grid points, so the conversion to int loses
        // nothing.
        const int32_t x = int32_t(p.x + 32.0f), z = int32_t(p.z + 32.0f);
        EXPECT_EQ(p.y, float(grid[size_t(z * side + x)]));
    }
    // The arrays come from the object: its points, and normals facing up.
    EXPECT_EQ(mesh.DisplayVertexCount(), object->Triang()->VertexCount());
    EXPECT_EQ(mesh.VertexAt(0)->y, object->coords[0].y);
    ASSERT_EQ(mesh.BuildArrays(), 0);
    EXPECT_EQ(mesh.FaceCount() * 3, int32_t(mesh.indices.size()));
    int up = 0;
    for (const CPB_Point3d& n : mesh.normals)
        up += n.y > 0.0f;
    // Counting the upward normals and comparing once gives a single failure instead of one per
    // vertex.
    EXPECT_EQ(up, int32_t(mesh.normals.size()));
    mesh.SetResolution(0);
    // Level 0 is the 5 x 5 lattice again, 4 x 4 cells of two faces.
    EXPECT_EQ(mesh.FaceCount(), 32) << "the object moves to the coarsest level";
    EXPECT_EQ(mesh.BaseFaceCount(), 32);
    EXPECT_EQ(mesh.GetMeshObject(), object) << "made once";
    ASSERT_EQ(mesh.ResetToGrid(), 0);
    // Going back to the grid drops the object, so the pointer taken above must not be used after
    // this.
    EXPECT_EQ(mesh.meshObject, nullptr);
}

// The progress reports the test host received.
struct TerrainMeshObjectCall {
    std::string text;
    int32_t done, total;
};
std::vector<TerrainMeshObjectCall> terrainMeshObjectCalls;

// A null text means that the window closes. Returning 0 each time lets both the refinement and the
// history building run to their end.
int32_t TerrainMeshObjectShowProgress(const char* text, int32_t done, int32_t total)
{
    terrainMeshObjectCalls.push_back({text ? text : "(close)", done, total});
    return 0;
}

TEST(TerrainMeshObject, ALowCutGivesTheClippedMeshAMultiResolutionHistoryWithItsProgress)
{
    const int32_t side = 33;
    std::vector<uint16_t> grid;
    for (int32_t z = 0; z < side; ++z)
        for (int32_t x = 0; x < side; ++x)
            grid.push_back(uint16_t(x < 10 ? 1000 : 20000 + 400 * ((x * 7 + z * z) % 23)));
    PluginHostTable host{};
    host.HostShowProgress = TerrainMeshObjectShowProgress;
    // The log is global, so it is emptied before the first call that can report.
    terrainMeshObjectCalls.clear();
    CTerrainMesh mesh;
    mesh.Init(&host, grid.data(), side, side);
    mesh.SetRange(0.1f, 1.0f);
    ASSERT_EQ(mesh.SwitchToAdaptive(4, 4), 0);
    yqk::DuTrans* object = mesh.GetMeshObject();
    ASSERT_NE(object, nullptr) << "a cut terrain has its levels now";
    yqk::VirtHistory* history = object->Triang()->History();
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->HistoryType(), yqk::FourCharCode("umfh"));
    EXPECT_EQ(mesh.history, static_cast<yqk::VirtDynaRes*>(history));
    const int32_t faces = object->GetFaceCount();
    EXPECT_GT(faces, 0);
    EXPECT_GT(object->GetMaxLevel(), 0);
    for (yqk::DuFace* f = object->Triang()->Faces(); f; f = f->next)
        for (yqk::DuVertex* v : f->v)
            EXPECT_GE(object->coords[v->id].y, -1e-3f) << "nothing below the cut";
    for (const yqk::DuFace* f = object->Triang()->Faces(); f; f = f->next) {
        const yqk::Float3& a = object->coords[f->v[0]->id];
        // Column 9, the last low one, sits at 9 - 16 = -7, which is the bound used here.
        ASSERT_GE(a.x, 10.0f - 16.0f - 1.0f) << "the low strip was cut away";
    }

    // The generator's reports, after the refinement's own.
    const auto opened = std::find_if(terrainMeshObjectCalls.begin(), terrainMeshObjectCalls.end(),
                                     [](const TerrainMeshObjectCall& c) { return c.text == "Building Multi-Res Information"; });
    // Everything before the generator's first report is dropped. If that report never came, this
    // empties the list and the size check below stops the test before front() is called.
    terrainMeshObjectCalls.erase(terrainMeshObjectCalls.begin(), opened);
    ASSERT_GE(terrainMeshObjectCalls.size(), 2u);
    const TerrainMeshObjectCall& first = terrainMeshObjectCalls.front();
    EXPECT_EQ(first.text, "Building Multi-Res Information");
    EXPECT_EQ(first.done, 0);
    EXPECT_GT(first.total, 0);
    EXPECT_EQ(terrainMeshObjectCalls.back().text, "(close)") << "the window closes at the end";
    // The last entry is the close, whose counts mean nothing here, so the loop ends before it. In
    // between, the total stays fixed and the count never goes back.
    for (size_t i = 1; i + 1 < terrainMeshObjectCalls.size(); ++i) {
        EXPECT_EQ(terrainMeshObjectCalls[i].total, first.total);
        EXPECT_GE(terrainMeshObjectCalls[i].done, terrainMeshObjectCalls[i - 1].done);
    }

    mesh.SetResolution(0);
    EXPECT_LT(object->GetFaceCount(), faces) << "the slider moves the object's level";
    // Returning to the highest level must bring back every face, which shows that the coarser
    // levels lose nothing.
    object->SetLevel(object->GetMaxLevel());
    EXPECT_EQ(object->GetFaceCount(), faces);
}

}  // namespace
