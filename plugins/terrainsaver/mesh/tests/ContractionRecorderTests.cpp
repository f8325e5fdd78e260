#include "plugins/terrainsaver/mesh/ContractionRecorder.h"
#include "plugins/terrainsaver/mesh/Errors.h"
#include "plugins/terrainsaver/mesh/MRMGen.h"
#include "plugins/terrainsaver/mesh/VertexPairContractor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <tuple>
#include <vector>

namespace {

using namespace yqk;

using RecorderCorner_ = std::tuple<std::array<float, 3>, std::array<float, 2>, std::array<float, 3>>;
using RecorderFace_ = std::array<RecorderCorner_, 3>;

// Every face as its corners' position, texture coordinate and normal, turned so that its smallest
// corner comes first, sorted: equal for two meshes that differ only in numbering.
std::vector<RecorderFace_> RecorderFaces_(const IMESH& m)
{
    std::vector<RecorderFace_> out;
    for (uint32_t i = 0; i < m.numFaces; ++i) {
        RecorderFace_ f;
        for (size_t k = 0; k < 3; ++k) {
            std::array<float, 2> uv = {-1, -1};
            std::array<float, 3> n = {0, 0, 0};
            if (m.HasFaceAttributes()) {
                const auto& a = m.faceAttributes[i];
                if (a.texIndex[k] >= 0 && size_t(a.texIndex[k]) < m.texCoords.size())
                    uv = m.texCoords[size_t(a.texIndex[k])];
                if (a.normalIndex[k] >= 0 && size_t(a.normalIndex[k]) < m.normals.size())
                    n = m.normals[size_t(a.normalIndex[k])];
            }
            f[k] = {m.vertices[m.faces[i][k]], uv, n};
        }
        std::rotate(f.begin(), std::min_element(f.begin(), f.end()), f.end());
        out.push_back(f);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A bumpy grid of side x side vertices of one material with per-vertex normals and a texture seam
// down its middle column (the right half's coordinates lie 100 further in u); an unused normal and
// texture coordinate come last.
IMESH RecorderGrid_(int side, uint32_t seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> bump(0.0f, 0.3f);
    IMESH m;
    m.meshName = "YQK Mesh";
    m.flags = IMESH::kFaceAttributes;
    const auto at = [side](int x, int y) { return uint32_t(y * side + x); };
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            m.vertices.push_back({float(x), float(y), bump(random)});
            m.normals.push_back({0, bump(random), 1});
            m.texCoords.push_back({float(x), float(y)});
        }
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            m.texCoords.push_back({float(x) + 100, float(y)});  // the right half's copies
    m.normals.push_back({0, 0, -1});
    m.texCoords.push_back({-5, -5});
    for (int y = 0; y + 1 < side; ++y)
        for (int x = 0; x + 1 < side; ++x) {
            const std::array<uint32_t, 3> quads[2] = {{at(x, y), at(x + 1, y), at(x + 1, y + 1)},
                {at(x, y), at(x + 1, y + 1), at(x, y + 1)}};
            for (const auto& q : quads) {
                m.faces.push_back(q);
                IMeshFaceAttributes a;
                a.smoothingGroup = y < side / 2 ? 1 : 2;
                const int32_t offset = x < side / 2 ? 0 : side * side;
                for (size_t k = 0; k < 3; ++k) {
                    a.texIndex[k] = int32_t(q[k]) + offset;
                    a.normalIndex[k] = int32_t(q[k]);
                }
                m.faceAttributes.push_back(a);
            }
        }
    m.numVertices = uint32_t(m.vertices.size());
    m.numFaces = uint32_t(m.faces.size());
    m.numNormals = uint32_t(m.normals.size());
    m.numTexCoords = int32_t(m.texCoords.size());
    m.numMaterials = 1;
    m.materials.resize(1);
    // Each vertex carries its own position as data, which must travel with it.
    m.flags |= IMESH::kVertexData;
    m.vertexData = {m.numVertices, 12, std::vector<uint8_t>(size_t(m.numVertices) * 12)};
    std::memcpy(m.vertexData.data.data(), m.vertices.data(), m.vertexData.data.size());
    return m;
}

struct RecorderRun_ {
    explicit RecorderRun_(const IMESH& mesh) : contractor(mesh)
    {
        contractor.Init(nullptr);
        contractor.Run();
        contractor.Recorder().GetResult(result, list);
    }
    QEVertexPairContractor contractor;
    IMESH* result = nullptr;
    ContractionList* list = nullptr;
};

TEST(ContractionRecorderTests, OneTriangleGivesThreeRecordsThatRebuildIt)
{
    IMESH m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2}};
    m.numVertices = 3;
    m.numFaces = 1;
    RecorderRun_ run(m);

    ASSERT_EQ(run.list->records.size(), 3u);
    EXPECT_EQ(run.list->numVertices, 3u);
    EXPECT_EQ(run.list->numFaces, 1u);
    const auto& r = run.list->records;
    EXPECT_EQ(std::tuple(r[0].removedVertex, r[0].keptVertex, r[0].faceCount), std::tuple(0, 0, 0));
    EXPECT_EQ(std::tuple(r[1].removedVertex, r[1].keptVertex, r[1].faceCount), std::tuple(1, 0, 0));
    EXPECT_EQ(r[2].removedVertex, 2);
    EXPECT_LT(r[2].keptVertex, 2);
    EXPECT_EQ(r[2].faceCount, 1);
    EXPECT_EQ(run.result->meshName, "IMESH No Name");

    ApplyContractionRecords(*run.list, *run.result, 0);
    EXPECT_EQ(run.result->numFaces, 0u);
    ApplyContractionRecords(*run.list, *run.result, 3);
    EXPECT_EQ(RecorderFaces_(*run.result), RecorderFaces_(m));
}

TEST(ContractionRecorderTests, PiecesEndAsFinalVerticesAndFlatFacesAreDropped)
{
    IMESH m;
    // Two triangles apart, and a face of three collinear vertices that nothing else uses.
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {5, 1, 0}, {9, 0, 0}, {10, 0, 0}, {11, 0, 0}};
    m.faces = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}};
    m.numVertices = 9;
    m.numFaces = 3;
    RecorderRun_ run(m);

    EXPECT_EQ(run.list->numVertices, 6u);
    EXPECT_EQ(run.list->numFaces, 2u);
    int finals = 0;
    for (const ContractionRecord& r : run.list->records)
        finals += r.keptVertex == r.removedVertex;
    EXPECT_EQ(finals, 2);
    EXPECT_EQ(RecorderFaces_(*run.result).size(), 2u);
}

TEST(ContractionRecorderTests, RandomGridsSurviveCollapseToNothingAndBack)
{
    for (uint32_t seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        const IMESH input = RecorderGrid_(6, seed);
        RecorderRun_ run(input);
        IMESH& out = *run.result;

        // The finest level is the input mesh; the unused normal and texture coordinate are gone.
        EXPECT_EQ(RecorderFaces_(out), RecorderFaces_(input));
        EXPECT_EQ(out.numNormals, input.numNormals - 1);
        // Corners of columns 0..3 use the left copies, of columns 3..5 the right ones.
        EXPECT_EQ(out.numTexCoords, 4 * 6 + 3 * 6);
        EXPECT_EQ(out.texCoords.size(), size_t(out.numTexCoords));
        ASSERT_EQ(out.vertexData.count, out.numVertices);
        EXPECT_EQ(std::memcmp(out.vertexData.data.data(), out.vertices.data(), out.vertexData.data.size()), 0);
        for (const auto& c : out.texCoords)
            EXPECT_NE(c, (std::array<float, 2>{-5, -5}));

        const IMESH full = out;
        uint32_t normals = 0, texCoords = 0, faces = 0;
        for (const ContractionRecord& r : run.list->records) {
            normals += r.normalCount;
            texCoords += r.texCoordCount;
            faces += r.faceCount;
        }
        EXPECT_EQ(normals, out.numNormals);
        EXPECT_EQ(texCoords, uint32_t(out.numTexCoords));
        EXPECT_EQ(faces, out.numFaces);
        // A texture change never carries a corner across the seam.
        for (const ContractionRecord& r : run.list->records)
            for (const CornerChange& c : r.changes)
                if (c.type >= CornerChange::kTexture0)
                    EXPECT_EQ(out.texCoords[size_t(c.coarseValue)][0] >= 100, out.texCoords[size_t(c.fineValue)][0] >= 100);

        for (uint32_t level : {20u, 0u, 36u, 7u, 36u}) {
            ApplyContractionRecords(*run.list, out, level);
            EXPECT_EQ(out.numVertices, level);
            // Every live face refers to live vertices, normals and texture coordinates only.
            for (uint32_t i = 0; i < out.numFaces; ++i)
                for (size_t k = 0; k < 3; ++k) {
                    EXPECT_LT(out.faces[i][k], out.numVertices);
                    EXPECT_LT(out.faceAttributes[i].normalIndex[k], int32_t(out.numNormals));
                    EXPECT_LT(out.faceAttributes[i].texIndex[k], out.numTexCoords);
                }
        }
        EXPECT_EQ(out.faces, full.faces);
        for (uint32_t i = 0; i < out.numFaces; ++i) {
            EXPECT_EQ(out.faceAttributes[i].texIndex, full.faceAttributes[i].texIndex);
            EXPECT_EQ(out.faceAttributes[i].normalIndex, full.faceAttributes[i].normalIndex);
        }
    }
}

}  // namespace

namespace {

using namespace yqk;

std::vector<int32_t> recorderReports_;

void RecorderProgress_(int32_t pairsLeft)
{
    recorderReports_.push_back(pairsLeft);
}

TEST(ContractionRecorderTests, GeneratorRunsAMeshAndRefusesWhatItCannotRun)
{
    const IMESH grid = RecorderGrid_(6, 7);
    MRMGen gen;
    gen.Init();
    MRMOptions wrongSize;
    wrongSize.size = 48;
    IMESH two;
    two.vertices = {{0, 0, 0}, {1, 0, 0}};
    two.numVertices = 2;
    EXPECT_EQ(gen.AddMesh(nullptr, nullptr), 0);
    EXPECT_EQ(gen.AddMesh(&two, nullptr), 0);
    EXPECT_EQ(gen.AddMesh(&grid, &wrongSize), 0);
    MRMOptions noList;
    noList.mask = MRMOptions::kProgress;
    noList.fixedCount = 3;  // and no list to hold them
    EXPECT_EQ(gen.AddMesh(&grid, &noList), 0);
    EXPECT_EQ(gen.Run(), 0);

    MRMOptions options;
    options.mask = MRMOptions::kProgress | MRMOptions::kProgressInterval;
    options.progress = RecorderProgress_;
    options.progressInterval = 10;
    recorderReports_.clear();
    ASSERT_EQ(gen.AddMesh(&grid, &options), 1);
    ASSERT_EQ(gen.Run(), 1);
    int32_t index = -1;
    IMESH* result = nullptr;
    ContractionList* list = nullptr;
    ASSERT_EQ(gen.GetResult(index, result, list), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list->numVertices, 36u);
    EXPECT_EQ(RecorderFaces_(*result), RecorderFaces_(grid));
    // 35 contractions report after the 1st, 11th, 21st and 31st.
    EXPECT_EQ(recorderReports_.size(), 4u);
    EXPECT_EQ(gen.ReleaseContractor(), 1);
    EXPECT_EQ(gen.ReleaseResult(index), 1);
    EXPECT_EQ(gen.ReleaseResult(index), 0);
}

TEST(ContractionRecorderTests, ProgressStartsAtAFullBaseAndReportsEveryHundredthVertex)
{
    ResetPairsRemaining();
    EXPECT_EQ(PairsRemainingText(80), "\rMRMGen: Pairs remaining: 80, 100%            ");
    EXPECT_EQ(PairsRemainingText(20), "\rMRMGen: Pairs remaining: 20, 25%            ");
    ResetPairsRemaining();
    EXPECT_EQ(PairsRemainingText(40), "\rMRMGen: Pairs remaining: 40, 100%            ");
    for (const auto& [vertices, interval] : {std::pair{1000u, 10}, std::pair{150u, 1}, std::pair{50u, 1}})
        EXPECT_EQ(MultiResProgressInterval(vertices), interval) << vertices;
}

}  // namespace

namespace {

using namespace yqk;

// A flat hexagon fan around vertex 0; its pairs from the centre run centre (A) to rim (B).
IMESH RecorderFan_()
{
    IMESH fan;
    fan.vertices.push_back({0, 0, 0});
    for (int i = 0; i < 6; ++i)
        fan.vertices.push_back({std::cos(float(i) * 1.0471976f), std::sin(float(i) * 1.0471976f), 0});
    for (uint32_t i = 0; i < 6; ++i)
        fan.faces.push_back({0, 1 + i, 1 + (i + 1) % 6});
    fan.numVertices = 7;
    fan.numFaces = 6;
    return fan;
}

TEST(ContractionRecorderTests, FixedEndsAndBoundaryEndsDecideWhichVertexStays)
{
    // A closed tetrahedron has no boundary vertex: a fixed end stays, both fixed keeps B at the
    // largest cost. On the fan the rim (boundary) end stays even when the centre is fixed.
    IMESH tetra;
    tetra.vertices = {{1, 1, 1}, {1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    tetra.faces = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    tetra.numVertices = 4;
    tetra.numFaces = 4;
    const IMESH fan = RecorderFan_();
    struct Case {
        const IMESH* mesh;
        std::vector<int32_t> fixed;
        uint32_t a, b;
        float t;
        bool dearest;
    };
    const Case cases[] = {
        {&tetra, {0}, 0, 1, 0, false},
        {&tetra, {1}, 0, 1, 1, false},
        {&tetra, {0, 1}, 0, 1, 1, true},
        {&fan, {0}, 0, 1, 1, true},
        {&fan, {}, 0, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.mesh == &fan ? "fan" : "tetra") << " fixed " << c.fixed.size());
        MRMOptions options;
        options.mask = c.fixed.empty() ? 0 : MRMOptions::kFixed;
        options.fixedCount = int32_t(c.fixed.size());
        options.fixedVertices = c.fixed.data();
        QEVertexPairContractor contractor(*c.mesh);
        contractor.Init(&options);
        const Vertex& a = *contractor.Vertices()[c.a];
        const Vertex& b = *contractor.Vertices()[c.b];
        const Pair* pair = nullptr;
        for (const Pair* p : a.pairs)
            if (&p->Other(a) == &b)
                pair = p;
        ASSERT_NE(pair, nullptr);
        ASSERT_EQ(pair->a, &a);
        EXPECT_EQ(pair->t, c.t);
        EXPECT_EQ(pair->cost >= 1.7014117e38f, c.dearest) << pair->cost;
        EXPECT_GE(pair->cost, 0.0f);
    }
}

TEST(ContractionRecorderTests, TheAreaModeKeepsFixedVerticesAndStillRebuildsTheMesh)
{
    // Without boundary preference the fixed centre is never removed: it is the last vertex left.
    // Under the quadric rule the rim end of every centre pair stays, so the centre goes.
    const IMESH fan = RecorderFan_();
    const int32_t centre = 0;
    for (const int32_t areaModeAt : {-1, 0, 2}) {
        SCOPED_TRACE(areaModeAt);
        MRMOptions options;
        options.mask = MRMOptions::kFixed | MRMOptions::kAreaModeAt;
        options.fixedCount = 1;
        options.fixedVertices = &centre;
        options.areaModeAt = areaModeAt;
        QEVertexPairContractor contractor(fan);
        contractor.Init(&options);
        EXPECT_EQ(contractor.AreaMode(), areaModeAt == 0);
        contractor.Run();
        EXPECT_EQ(contractor.AreaMode(), areaModeAt >= 0);
        IMESH* result = nullptr;
        ContractionList* list = nullptr;
        contractor.Recorder().GetResult(result, list);
        EXPECT_EQ(result->vertices[0] == fan.vertices[0], areaModeAt >= 0);
        EXPECT_EQ(RecorderFaces_(*result), RecorderFaces_(fan));
    }
    // Two materials, the area mode from the start or after some contractions: every level stays
    // consistent and the finest is the input.
    for (const int32_t areaModeAt : {0, 12}) {
        SCOPED_TRACE(areaModeAt);
        IMESH grid = RecorderGrid_(6, 4);
        grid.numMaterials = 2;
        grid.materials.resize(2);
        for (uint32_t i = 0; i < grid.numFaces; ++i)
            grid.faceAttributes[i].material = grid.vertices[grid.faces[i][0]][0] < 2.5f ? 0 : 1;
        MRMOptions options;
        options.mask = MRMOptions::kAreaModeAt;
        options.areaModeAt = areaModeAt;
        QEVertexPairContractor contractor(grid);
        contractor.Init(&options);
        contractor.Run();
        IMESH* result = nullptr;
        ContractionList* list = nullptr;
        contractor.Recorder().GetResult(result, list);
        EXPECT_EQ(RecorderFaces_(*result), RecorderFaces_(grid));
        ApplyContractionRecords(*list, *result, 5);
        for (uint32_t i = 0; i < result->numFaces; ++i)
            for (size_t k = 0; k < 3; ++k)
                EXPECT_LT(result->faces[i][k], 5u);
    }
}

TEST(ContractionRecorderTests, TheCheapestPairGoesFirstAndFixedVerticesStay)
{
    // A flat hexagon fan: every pair from the centre costs nothing and keeps its rim end; rim
    // pairs cost their turn at the corner. A fixed centre makes its pairs the dearest.
    const IMESH fan = RecorderFan_();
    const int32_t centre = 0;
    for (const bool fixedCentre : {false, true}) {
        MRMOptions options;
        options.mask = fixedCentre ? MRMOptions::kFixed : 0;
        options.fixedCount = 1;
        options.fixedVertices = &centre;
        QEVertexPairContractor contractor(fan);
        contractor.Init(&options);
        contractor.Run();
        IMESH* result = nullptr;
        ContractionList* list = nullptr;
        contractor.Recorder().GetResult(result, list);
        const auto& first = list->records.back();  // the first contraction is the last split
        EXPECT_EQ(result->vertices[size_t(first.removedVertex)] == fan.vertices[0], !fixedCentre) << fixedCentre;
        EXPECT_EQ(first.faceCount, fixedCentre ? 1 : 2) << fixedCentre;
        EXPECT_EQ(RecorderFaces_(*result), RecorderFaces_(fan));
    }
}

}  // namespace

namespace {

using namespace yqk;

TEST(ContractionRecorderTests, DamagedMeshesRunToTheEndAndReplayExactly)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        std::vector<std::array<float, 3>> vertices;
        std::vector<std::array<uint32_t, 3>> faces;
    };
    const std::vector<std::array<float, 3>> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0.5f, 0.5f, 1}};
    const std::vector<Case> cases = {
        {"nan corner", {{0, 0, 0}, {1, 0, 0}, {nan, 1, 0}, {0, 1, 0}}, {{0, 1, 2}, {0, 1, 3}}},
        {"duplicate face", square, {{0, 1, 2}, {0, 1, 2}, {0, 2, 3}}},
        {"three faces on one edge", square, {{0, 1, 2}, {0, 2, 3}, {0, 2, 4}}},
        {"index outside", square, {{0, 1, 2}, {0, 2, 77}}},
        {"repeated corner", square, {{0, 1, 2}, {3, 3, 2}}},
        {"opposite twins", square, {{0, 1, 2}, {2, 1, 0}, {0, 2, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IMESH m;
        m.vertices = c.vertices;
        m.faces = c.faces;
        m.numVertices = uint32_t(m.vertices.size());
        m.numFaces = uint32_t(m.faces.size());
        RecorderRun_ run(m);
        IMESH& out = *run.result;
        const auto full = out.faces;
        ApplyContractionRecords(*run.list, out, 0);
        ApplyContractionRecords(*run.list, out, run.list->numVertices);
        EXPECT_EQ(out.faces, full);
        for (uint32_t i = 0; i < out.numFaces; ++i)
            for (const uint32_t v : out.faces[i])
                EXPECT_LT(v, out.numVertices);
    }
}

}  // namespace

namespace {

struct RecorderLoneVertex_ : Vertex {
    void Prepare() override {}
    void Absorb(Vertex&) override {}
};

}  // namespace

// A contraction that names a vertex beyond the recorder's mesh is refused when it is recorded
// (the orders are kept by index, and the renumbering would write beyond them).
TEST(ContractionRecorderTests, AContractionOfAVertexBeyondTheMeshIsRefused)
{
    IMESH m;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2}};
    m.numVertices = 3;
    m.numFaces = 1;
    ContractionRecorder recorder(m);
    RecorderLoneVertex_ kept, removed;
    kept.index = 0;
    removed.index = 7;
    EXPECT_THROW(recorder.Record(kept, removed, {}, {}), ErrorX);
    removed.index = 2;
    EXPECT_NO_THROW(recorder.Record(kept, removed, {}, {}));
}
