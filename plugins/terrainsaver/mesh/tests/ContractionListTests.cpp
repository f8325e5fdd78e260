#include "plugins/terrainsaver/mesh/ContractionList.h"
#include "plugins/terrainsaver/mesh/NormalDirectionIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace yqk;

// A square in progressive order: vertex 3 splits from vertex 2, adding faces 1 and 2 and moving
// corner 2 of face 0 (with its texture and normal) from vertex 2 to vertex 3.
struct ContractionListFixture {
    IMESH mesh;
    ContractionList list;

    ContractionListFixture()
    {
        mesh.flags = IMESH::kFaceAttributes;
        mesh.vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh.faces = {{0, 1, 3}, {1, 2, 3}, {2, 0, 3}};
        mesh.faceAttributes.resize(3);
        mesh.faceAttributes[0].texIndex = {0, 1, 3};
        mesh.faceAttributes[0].normalIndex = {0, 0, 1};
        mesh.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        mesh.normals = {{0, 0, 1}, {0, 1, 0}};
        mesh.numVertices = 4;
        mesh.numFaces = 3;
        mesh.numTexCoords = 4;
        mesh.numNormals = 2;

        list.numVertices = 4;
        list.numFaces = 3;
        list.numNormals = 2;
        list.numTexCoords = 4;
        list.records.resize(4);
        list.records[0] = {0, 0, 0, 1, 1, {}};
        list.records[1] = {1, 0, 0, 0, 1, {}};
        list.records[2] = {2, 1, 1, 0, 1, {}};
        list.records[3] = {3, 2, 2, 1, 1,
            {{0, 3, 2, 3}, {0, 9, 2, 3}, {0, 6, 0, 1}}};
    }
};

TEST(ContractionListTests, CollapsesAndSplitsRestoreEveryLevelExactly)
{
    ContractionListFixture f;
    const IMESH full = f.mesh;

    ApplyContractionRecords(f.list, f.mesh, 3);
    EXPECT_EQ(f.mesh.numVertices, 3u);
    EXPECT_EQ(f.mesh.numFaces, 1u);
    EXPECT_EQ(f.mesh.numNormals, 1u);
    EXPECT_EQ(f.mesh.numTexCoords, 3);
    EXPECT_EQ(f.mesh.faces[0], (std::array<uint32_t, 3>{0, 1, 2}));
    EXPECT_EQ(f.mesh.faceAttributes[0].texIndex, (std::array<int32_t, 3>{0, 1, 2}));
    EXPECT_EQ(f.mesh.faceAttributes[0].normalIndex, (std::array<int32_t, 3>{0, 0, 0}));

    ApplyContractionRecords(f.list, f.mesh, 0);
    EXPECT_EQ(f.mesh.numVertices, 0u);
    EXPECT_EQ(f.mesh.numFaces, 0u);
    EXPECT_EQ(f.mesh.numNormals, 0u);
    EXPECT_EQ(f.mesh.numTexCoords, 0);

    // A target beyond the list stops at its total.
    ApplyContractionRecords(f.list, f.mesh, 99);
    EXPECT_EQ(f.mesh.numVertices, 4u);
    EXPECT_EQ(f.mesh.numFaces, 3u);
    EXPECT_EQ(f.mesh.faces, full.faces);
    EXPECT_EQ(f.mesh.faceAttributes[0].texIndex, full.faceAttributes[0].texIndex);
    EXPECT_EQ(f.mesh.faceAttributes[0].normalIndex, full.faceAttributes[0].normalIndex);
}

TEST(ContractionListTests, ChangesNamingMissingFacesFieldsOrTypesArePassedOver)
{
    ContractionListFixture f;
    f.list.records[3].changes.push_back({99, 1, 7, 7});
    f.list.records[3].changes.push_back({-1, 8, 7, 7});
    f.list.records[3].changes.push_back({0, 12, 7, 7});
    f.mesh.flags = 0;
    f.mesh.faceAttributes.clear();

    ApplyContractionRecords(f.list, f.mesh, 3);
    EXPECT_EQ(f.mesh.faces[0], (std::array<uint32_t, 3>{0, 1, 2}));
    ApplyContractionRecords(f.list, f.mesh, 4);
    EXPECT_EQ(f.mesh.faces[0], (std::array<uint32_t, 3>{0, 1, 3}));
}

TEST(ContractionListTests, ReorderNumbersIndicesByFirstUseAndDropsUnusedOnes)
{
    ContractionListFixture f;
    // Texture 2 is used by no corner and no change; texture 3 only by a change's fine value.
    f.mesh.faceAttributes[0].texIndex = {1, 0, 2};
    f.mesh.faceAttributes[0].texIndex = {1, 0, 0};
    f.list.records[2].faceCount = 1;
    f.list.records[3].changes = {{0, 9, 0, 3}};
    f.mesh.normals = {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
    f.mesh.faceAttributes[0].normalIndex = {2, 2, 2};
    f.mesh.faceAttributes[1].normalIndex = {0, 2, 0};

    ReorderTexCoords(f.list, f.mesh);
    ReorderNormals(f.list, f.mesh);

    EXPECT_EQ(f.mesh.faceAttributes[0].texIndex, (std::array<int32_t, 3>{0, 1, 1}));
    EXPECT_EQ(f.list.records[3].changes[0].coarseValue, 1);
    EXPECT_EQ(f.list.records[3].changes[0].fineValue, 2);
    EXPECT_EQ(f.mesh.texCoords, (std::vector<std::array<float, 2>>{{1, 0}, {0, 0}, {0, 1}}));
    EXPECT_EQ(f.mesh.numTexCoords, 3);
    EXPECT_EQ(f.list.records[2].texCoordCount, 2);
    EXPECT_EQ(f.list.records[3].texCoordCount, 1);

    EXPECT_EQ(f.mesh.faceAttributes[0].normalIndex, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(f.mesh.faceAttributes[1].normalIndex, (std::array<int32_t, 3>{1, 0, 1}));
    EXPECT_EQ(f.mesh.normals, (std::vector<std::array<float, 3>>{{0, 1, 0}, {1, 0, 0}}));
    EXPECT_EQ(f.mesh.numNormals, 2u);
    EXPECT_EQ(f.list.records[2].normalCount, 1);
    EXPECT_EQ(f.list.records[3].normalCount, 1);
}

TEST(ContractionListTests, ATextureIndexOutsideTheArrayIsReportedAndKept)
{
    ContractionListFixture f;
    f.mesh.faceAttributes[0].texIndex = {0, 40, IMeshFaceAttributes::kNoTexture};
    std::vector<std::string> shown;
    SetRecorderMessageHook([&](const char* title, const char*) { shown.emplace_back(title); });
    ReorderTexCoords(f.list, f.mesh);
    SetRecorderMessageHook(nullptr);

    EXPECT_EQ(shown, (std::vector<std::string>{"ContractionRecorder::reOrderTexCoords() Error"}));
    EXPECT_EQ(f.mesh.faceAttributes[0].texIndex,
        (std::array<int32_t, 3>{0, 40, IMeshFaceAttributes::kNoTexture}));
}

std::array<float, 3> ContractionListDirection_(float polar, float azimuth)
{
    return {std::sin(polar) * std::sin(azimuth), std::sin(polar) * std::cos(azimuth), std::cos(polar)};
}

TEST(ContractionListTests, NormalIndexSizesItsBucketsFromTheNormalCount)
{
    struct Case {
        uint32_t count;
        int32_t polar, azimuth;
    };
    for (const Case c : {Case{4, 3, 5}, Case{100, 3, 5}, Case{144, 3, 6}, Case{400, 5, 10}}) {
        const NormalDirectionIndex index(c.count);
        EXPECT_EQ(index.PolarCount(), c.polar) << c.count;
        EXPECT_EQ(index.AzimuthCount(), c.azimuth) << c.count;
    }
    EXPECT_EQ(NormalDirectionIndex::Angles({0, 0, 1.5f}).polar, 0.0f);
    EXPECT_EQ(NormalDirectionIndex::Angles({0, 0, -1.5f}).polar, 0.0f);
    EXPECT_NEAR(NormalDirectionIndex::Angles({1, 0, 0}).azimuth, 1.5707964f, 1e-6f);
}

TEST(ContractionListTests, NormalIndexSearchesNeighbourBucketsAndFallsBackToAFullScan)
{
    const float equator = 1.5707964f;
    std::vector<std::array<float, 3>> normals = {
        ContractionListDirection_(equator, -0.7f),  // azimuth bucket 1
        ContractionListDirection_(equator, 2.6f),   // azimuth bucket 4
        ContractionListDirection_(equator, 2.6f),   // a twin: never preferred
    };
    NormalDirectionIndex index(uint32_t(normals.size()));
    index.Fill(normals);

    // Azimuth bucket 3 searches buckets 2..4: the farther normal there wins over the nearer one
    // in bucket 1.
    const auto inRing = index.Nearest(ContractionListDirection_(equator, 0.65f));
    EXPECT_EQ(inRing.index, 1);
    EXPECT_NEAR(inRing.distance2, 1.95f * 1.95f, 1e-4f);

    // Polar bucket 0 scans every normal, finding one outside the buckets around the query.
    NormalDirectionIndex polar(2);
    polar.Fill({ContractionListDirection_(equator, -0.5f), ContractionListDirection_(0.3f, 2.2f)});
    EXPECT_EQ(polar.Nearest(ContractionListDirection_(0.2f, 0.6f)).index, 1);
    // The seam bucket scans too, and of two equal normals the first is met first.
    EXPECT_EQ(index.Nearest(ContractionListDirection_(equator, 3.1f)).index, 1);

    const NormalDirectionIndex empty(0);
    EXPECT_EQ(empty.Nearest({0, 0, 1}).index, -1);
}

}  // namespace
