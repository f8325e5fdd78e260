/*
 * Checks the storage helpers of the IMESH record. AllocIMeshArrays sizes the arrays from the
 * counts and flags already in the record, AllocIMeshBlockData then sizes block data from a block's
 * own header, FreeIMesh empties or gives up a record, and CopyIMesh duplicates one. Counts and
 * flags must therefore be set before the arrays are allocated, and block headers before their
 * data.
 */
#include "plugins/terrainsaver/mesh/IMesh.h"

#include <gtest/gtest.h>

namespace {

using namespace yqk;

TEST(IMeshRecord, ArraysFollowTheirCountsAndFlags)
{
    IMESH m;
    m.meshName = "YQK Mesh";
    m.numVertices = 4;
    m.numFaces = 2;
    m.numTriStrips = 1;
    m.numMaterials = 3;
    m.numTexCoords = 0;
    m.numNormals = 5;
    // Zero names no optional part, while the second value names two attribute arrays and two
    // blocks at once, so one test on flags gives the expected size of them all.
    for (const uint32_t flags : {0u, IMESH::kFaceAttributes | IMESH::kStripAttributes | IMESH::kVertexData | IMESH::kExtraData}) {
        SCOPED_TRACE(flags);
        m.flags = flags;
        m.vertexData = {7, 4, {1, 2, 3}};
        m.extraData = {0, 16, {}};
        for (const bool withMaterials : {false, true}) {
            // Each pass needs a fresh copy, because allocation overwrites the block header that
            // the next pass expects to hold 7.
            IMESH a = m;
            a.materials.clear();
            AllocIMeshArrays(a, withMaterials);
            EXPECT_EQ(a.vertices.size(), 4u);
            EXPECT_EQ(a.faces.size(), 2u);
            EXPECT_EQ(a.triStrips.size(), 1u);
            EXPECT_EQ(a.texCoords.size(), 0u);
            EXPECT_EQ(a.normals.size(), 5u);
            EXPECT_EQ(a.materials.size(), withMaterials ? 3u : 0u);
            EXPECT_EQ(a.faceAttributes.size(), flags ? 2u : 0u);
            EXPECT_EQ(a.stripAttributes.size(), flags ? 1u : 0u);
            // A block its flag names starts empty; one it does not name is left alone.
            EXPECT_EQ(a.vertexData.count, flags ? 0u : 7u);
        }
        IMESH b = m;
        b.vertexData.data.clear();
        AllocIMeshBlockData(b);
        // Count 7 times 4 per entry gives 28 elements. With the flag clear the vector stays empty
        // although the count is still 7.
        EXPECT_EQ(b.vertexData.data.size(), flags ? 28u : 0u);
        EXPECT_TRUE(b.extraData.data.empty());  // a block of count 0 gets no data
    }

    IMESH* heap = new IMESH(m);
    // With true the record is emptied but the pointer stays usable; with false, below, the
    // caller's pointer becomes null.
    FreeIMesh(heap, nullptr, true);
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap->meshName, "IMESH No Name");
    EXPECT_EQ(heap->numVertices, 0u);
    EXPECT_TRUE(heap->vertexData.data.empty());
    FreeIMesh(heap, &m.materials, false);
    EXPECT_EQ(heap, nullptr);
}

TEST(IMeshRecord, ACopyOwnsItsBlocksAndSharesItsStripLists)
{
    IMESH m;
    m.meshName = "YQK Mesh";
    m.numVertices = 3;
    m.numFaces = 1;
    m.numTriStrips = 1;
    m.flags = IMESH::kFaceAttributes | IMESH::kStripAttributes | IMESH::kVertexData | IMESH::kMeshData;
    m.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    m.faces = {{0, 1, 2}};
    m.faceAttributes = {IMeshFaceAttributes{2, 1, {0, 1, 2}, {0, 0, 0}}};
    m.triStrips = {{3, std::make_shared<std::vector<uint32_t>>(std::vector<uint32_t>{0, 1, 2})}};
    m.stripAttributes = {{1, {9}, {}}};
    m.vertexData = {3, 2, {1, 2, 3, 4, 5, 6}};
    m.meshData = {1, 3, {7, 8, 9}};
    m.faceData = {1, 1, {5}};  // its flag is clear: not copied

    IMESH copy = CopyIMesh(m);
    // The name is not carried over: the copy has the default one.
    EXPECT_EQ(copy.meshName, "IMESH No Name");
    EXPECT_EQ(copy.vertices, m.vertices);
    EXPECT_EQ(copy.faces, m.faces);
    EXPECT_EQ(copy.faceAttributes[0].material, 2);
    EXPECT_EQ(copy.vertexData.data, m.vertexData.data);
    EXPECT_EQ(copy.meshData.data, m.meshData.data);
    EXPECT_TRUE(copy.faceData.data.empty());
    ASSERT_EQ(copy.stripAttributes.size(), 1u);
    EXPECT_TRUE(copy.stripAttributes[0].first.empty());

    copy.vertexData.data[0] = 99;
    EXPECT_EQ(m.vertexData.data[0], 1);
    // Comparing the shared pointers compares addresses, so equality means both meshes refer to one
    // index list.
    EXPECT_EQ(copy.triStrips[0].indices, m.triStrips[0].indices);
}

}  // namespace
