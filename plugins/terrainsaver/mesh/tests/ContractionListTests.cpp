/*
 * Replays contraction records over a mesh, renumbers texture coordinates and normals by first use,
 * and looks up the nearest normal through direction buckets. Replay and renumbering share a small
 * square whose four records say what each vertex brings and which corners change with it. Lowering
 * the level undoes records from the last one back, and raising it applies them again in order, so
 * the record counts must add up to the mesh's totals. The lookup is checked first with directions
 * placed by hand, then against plain scans that follow the same bucket rules.
 */
#include "plugins/terrainsaver/mesh/ContractionList.h"
#include "plugins/terrainsaver/mesh/NormalDirectionIndex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstdint>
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
        // A record gives the removed and kept vertex, then how many faces, normals and texture
        // coordinates come with it. The counts add up to the totals above: faces 0 + 0 + 1 + 2 =
        // 3, normals 1 + 0 + 0 + 1 = 2, texture coordinates 4 * 1 = 4.
        list.records[0] = {0, 0, 0, 1, 1, {}};
        list.records[1] = {1, 0, 0, 0, 1, {}};
        list.records[2] = {2, 1, 1, 0, 1, {}};
        // Each change gives a face, a type, the coarse value and the fine value. Types 3, 9 and 6
        // are corner 2's vertex, texture and normal here: collapsing sets them to 2, 2 and 0, and
        // splitting restores 3, 3 and 1.
        list.records[3] = {3, 2, 2, 1, 1,
            {{0, 3, 2, 3}, {0, 9, 2, 3}, {0, 6, 0, 1}}};
    }
};

TEST(ContractionListTests, CollapsesAndSplitsRestoreEveryLevelExactly)
{
    ContractionListFixture f;
    // Kept by value, since replay changes the mesh in place.
    const IMESH full = f.mesh;

    // The target is a number of vertices. Going from 4 to 3 undoes record 3 alone: 3 - 2 = 1 face,
    // 2 - 1 = 1 normal and 4 - 1 = 3 texture coordinates stay live.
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
    // The whole arrays are compared: collapsing lowers the counts but must leave the entries
    // beyond them ready for the way back up.
    EXPECT_EQ(f.mesh.faces, full.faces);
    EXPECT_EQ(f.mesh.faceAttributes[0].texIndex, full.faceAttributes[0].texIndex);
    EXPECT_EQ(f.mesh.faceAttributes[0].normalIndex, full.faceAttributes[0].normalIndex);
}

TEST(ContractionListTests, ChangesNamingMissingFacesFieldsOrTypesArePassedOver)
{
    ContractionListFixture f;
    // These name face 99 of three, face -1 and type 12. None may write anything or keep the
    // record's valid changes from being applied.
    f.list.records[3].changes.push_back({99, 1, 7, 7});
    f.list.records[3].changes.push_back({-1, 8, 7, 7});
    f.list.records[3].changes.push_back({0, 12, 7, 7});
    // Without face attributes the record's own texture and normal changes have nowhere to go
    // either, so only the vertex corner moves.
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

    // Corners 1, 0, 0 are met first, so old coordinate 1 becomes 0 and old 0 becomes 1. The change
    // in record 3 then brings in old 3 as 2, and its coarse value 0 turns into 1.
    EXPECT_EQ(f.mesh.faceAttributes[0].texIndex, (std::array<int32_t, 3>{0, 1, 1}));
    EXPECT_EQ(f.list.records[3].changes[0].coarseValue, 1);
    EXPECT_EQ(f.list.records[3].changes[0].fineValue, 2);
    EXPECT_EQ(f.mesh.texCoords, (std::vector<std::array<float, 2>>{{1, 0}, {0, 0}, {0, 1}}));
    EXPECT_EQ(f.mesh.numTexCoords, 3);
    // Record 2 brings face 0, which uses two coordinates, and record 3 adds the one in its change:
    // 2 + 1 = 3, the new total.
    EXPECT_EQ(f.list.records[2].texCoordCount, 2);
    EXPECT_EQ(f.list.records[3].texCoordCount, 1);

    // Old normal 2 is met first and becomes 0, old 0 becomes 1 through face 1, and old 1 is
    // dropped.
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
    // The hook holds a reference to the local shown, so it has to be taken off before the test
    // returns.
    SetRecorderMessageHook([&](const char* title, const char*) { shown.emplace_back(title); });
    ReorderTexCoords(f.list, f.mesh);
    SetRecorderMessageHook(nullptr);

    // Only index 40 is reported, once; kNoTexture is a legal value and passes silently.
    EXPECT_EQ(shown, (std::vector<std::string>{"ContractionRecorder::reOrderTexCoords() Error"}));
    EXPECT_EQ(f.mesh.faceAttributes[0].texIndex,
        (std::array<int32_t, 3>{0, 40, IMeshFaceAttributes::kNoTexture}));
}

// Azimuth is measured from the y axis towards x: polar and azimuth both at a quarter turn give (1,
// 0, 0).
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
    // The expected values fit a quarter and a half of the count's square root, with minimums of 3
    // and 5: 400 gives 20 / 4 = 5 and 20 / 2 = 10, while 4 gives the minimums.
    for (const Case c : {Case{4, 3, 5}, Case{100, 3, 5}, Case{144, 3, 6}, Case{400, 5, 10}}) {
        const NormalDirectionIndex index(c.count);
        EXPECT_EQ(index.PolarCount(), c.polar) << c.count;
        EXPECT_EQ(index.AzimuthCount(), c.azimuth) << c.count;
    }
    // A z beyond 1 in size lies outside the domain of acos; the angle is then 0 for either sign,
    // not NaN.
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
    // Normal 0 is only 1.35 away in azimuth and normal 1 is 1.95, but bucket 1 is not searched
    // once buckets 2 to 4 hold a match.
    EXPECT_EQ(inRing.index, 1);
    EXPECT_NEAR(inRing.distance2, 1.95f * 1.95f, 1e-4f);

    // Polar bucket 0 scans every normal, finding one outside the buckets around the query.
    NormalDirectionIndex polar(2);
    polar.Fill({ContractionListDirection_(equator, -0.5f), ContractionListDirection_(0.3f, 2.2f)});
    // Squared distances are 1.1 * 1.1 + 1.37 * 1.37, about 3.09, for normal 0 and 1.6 * 1.6 + 0.1
    // * 0.1 = 2.57 for normal 1.
    EXPECT_EQ(polar.Nearest(ContractionListDirection_(0.2f, 0.6f)).index, 1);
    // The seam bucket scans too, and of two equal normals the first is met first.
    EXPECT_EQ(index.Nearest(ContractionListDirection_(equator, 3.1f)).index, 1);

    const NormalDirectionIndex empty(0);
    EXPECT_EQ(empty.Nearest({0, 0, 1}).index, -1);
}

// The search written out as plain scans: the nine buckets around the query's in order, each in
// index order, the first of the nearest kept; without a match there, every normal in order.
int32_t ContractionListNearestByScans_(const std::vector<std::array<float, 3>>& normals, const NormalDirectionIndex& index,
    const std::array<float, 3>& v)
{
    std::vector<NormalDirectionIndex::Angles2> angles;
    std::vector<std::vector<int32_t>> buckets(size_t(index.PolarCount() * index.AzimuthCount()));
    for (const auto& n : normals) {
        angles.push_back(NormalDirectionIndex::Angles(n));
        // Buckets and angles come from the index itself, so this reference checks the search and
        // not the bucket layout.
        buckets[size_t(index.Bucket(angles.back().polar, angles.back().azimuth))].push_back(int32_t(angles.size() - 1));
    }
    const NormalDirectionIndex::Angles2 q = NormalDirectionIndex::Angles(v);
    const int32_t bucket = index.Bucket(q.polar, q.azimuth);
    const int32_t P = index.PolarCount(), A = index.AzimuthCount(), pb = bucket / A, ab = bucket % A;
    int32_t best = -1;
    // Starts at the largest finite float. A NaN distance never compares less, so a NaN normal is
    // never chosen and a NaN query ends with -1.
    float bestD = 3.4028235e38f;
    const auto consider = [&](int32_t i) {
        // Angle differences are taken plainly, without wrapping: azimuths 3.1 and -3.1 count as
        // 6.2 apart.
        const float da = q.azimuth - angles[size_t(i)].azimuth, dp = q.polar - angles[size_t(i)].polar;
        const float d = da * da + dp * dp;
        // Strictly less, so of equal distances the first one met stays.
        if (d < bestD) {
            best = i;
            bestD = d;
        }
    };
    const int32_t p0 = pb - 1 < 0 ? pb - 1 + P : pb - 1, p1 = (pb + 1) % P;
    const int32_t a0 = ab - 1 < 0 ? ab - 1 + A : ab - 1, a1 = (ab + 1) % A;
    // A query in the first or last bucket of either direction wraps and skips this block: pb = 0
    // with P = 3 gives p0 = 2 and p1 = 1. Such queries are left to the full scan.
    if (p0 <= p1 && a0 <= a1)
        for (int32_t p = p0; p <= p1; ++p)
            for (int32_t a = a0; a <= a1; ++a)
                for (const int32_t i : buckets[size_t(p * A + a)])
                    consider(i);
    // A match near the query ends the search even if a nearer normal lies in a bucket farther off.
    if (best >= 0)
        return best;
    for (int32_t i = 0; i < int32_t(angles.size()); ++i)
        consider(i);
    return best;
}

// Normals as a terrain gives them (crowded round one direction, many of them equal), spread over
// the sphere, and crowded round a pole; queries at stored normals (equal distances), near them,
// at means of them and anywhere, NaN among them.
TEST(ContractionListTests, NormalIndexFindsTheNormalThePlainScansFind)
{
    // A fixed seed makes every run use the same numbers. The multiplication wraps modulo 2^64, and
    // the top 53 bits are scaled to between 0 and 1.
    uint64_t seed = 99;
    const auto next = [&seed] {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return float(double(seed >> 11) / double(1ull << 53));
    };
    const auto unit = [](std::array<float, 3> v) {
        const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        return std::array<float, 3>{v[0] / l, v[1] / l, v[2] / l};
    };
    // Each slope is one of 41 steps from -0.5 to 0.5, so there are at most 41 * 41 = 1681
    // directions for 6000 normals and repeats are certain.
    const auto terrain = [&] {
        // Slopes on a coarse step, so that many normals are equal.
        const float sx = std::round((next() - 0.5f) * 40.0f) / 40.0f, sz = std::round((next() - 0.5f) * 40.0f) / 40.0f;
        return unit({sx, 1.0f, sz});
    };
    const auto anywhere = [&] { return unit({next() - 0.5f, next() - 0.5f, next() - 0.5f}); };
    // x and y stay within 0.1 before scaling, which keeps the normals within about 0.14 radians of
    // the pole.
    const auto polar = [&] { return unit({(next() - 0.5f) * 0.2f, (next() - 0.5f) * 0.2f, 1.0f}); };
    // The lambdas have different types; wrapping them in std::function lets one list hold all
    // three.
    for (const auto& make : {std::function<std::array<float, 3>()>(terrain), std::function<std::array<float, 3>()>(anywhere),
             std::function<std::array<float, 3>()>(polar)}) {
        std::vector<std::array<float, 3>> normals(6000);
        for (auto& n : normals)
            n = make();
        // Query 17 falls under case 2 and averages this normal in, so it is NaN as well.
        normals[17] = {std::nanf(""), 0.0f, 1.0f};
        NormalDirectionIndex index(uint32_t(normals.size()));
        index.Fill(normals);
        int32_t found = 0;
        for (int32_t k = 0; k < 3000; ++k) {
            std::array<float, 3> q;
            switch (k % 5) {
            case 0: q = normals[size_t(k) % normals.size()]; break;
            case 1: q = unit({normals[size_t(k)][0] + 0.01f * next(), normals[size_t(k)][1], normals[size_t(k)][2]}); break;
            case 2: {
                // k stays below 3000, so k + 2 is well inside the 6000 normals.
                const auto& a = normals[size_t(k)], &b = normals[size_t(k) + 1], &c = normals[size_t(k) + 2];
                q = {(a[0] + b[0] + c[0]) / 3.0f, (a[1] + b[1] + c[1]) / 3.0f, (a[2] + b[2] + c[2]) / 3.0f};
                break;
            }
            case 3: q = anywhere(); break;
            default: q = k == 4 ? std::array<float, 3>{std::nanf(""), 1.0f, 0.0f} : make(); break;
            }
            const int32_t expected = ContractionListNearestByScans_(normals, index, q);
            ASSERT_EQ(index.Nearest(q).index, expected) << "query " << k;
            found += expected >= 0;
        }
        // Agreement alone would also hold if both searches kept returning -1; this makes sure that
        // nearly all 3000 queries find a normal.
        EXPECT_GT(found, 2900);
    }
}

}  // namespace
