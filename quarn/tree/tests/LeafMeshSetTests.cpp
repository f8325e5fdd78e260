/*
 * Checks the default leaf shape and the error reporting used while building it. The first test
 * reads the finished mesh by vertex position, then exercises the set's reference count. The second
 * calls the step check directly with each builder's source and line values, then builds the leaf
 * for both sites and compares the two meshes. Both tests release the sets they were given.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/XPException.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

class LeafMeshSetTest : public PooledTest {};

TEST_F(LeafMeshSetTest, DefaultLeafIsBladeAndStalk)
{
    CLeafMeshSet* set = nullptr;
    ASSERT_EQ(MakeDefaultLeafShape(set), kNoErr);
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->name, "Default");
    EXPECT_EQ(set->references, 1);
    ASSERT_EQ(set->EntryCount(), 1u);
    C3dTriangleMesh* mesh = set->entries[0].mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->VertexCount(), 20u);
    ASSERT_EQ(mesh->FaceCount(), 20u);
    // Vertices 0 to 15 form the blade and 16 to 19 the stalk. The limits start inverted, so the
    // first blade vertex replaces them as long as its coordinates lie between -1 and 1.
    double minX = 1, maxX = -1, minY = 1, maxY = -1;
    for (uint32_t i = 0; i < 16; ++i) {
        const C3dVector& v = *mesh->GetVertex(i);
        minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
        minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
    }
    EXPECT_DOUBLE_EQ(maxX - minX, 0.7);
    EXPECT_DOUBLE_EQ(maxY, 1.0);
    for (uint32_t i = 16; i < 20; ++i) {
        const C3dVector& v = *mesh->GetVertex(i);
        EXPECT_DOUBLE_EQ(std::abs(v.x), 0.01) << "the stalk is 0.02 wide";
        EXPECT_TRUE(v.y == 0.0 || v.y == 0.2);
    }
    // The last triangle closes the stalk: (17, 18, 19).
    const SMeshFace* f = mesh->GetFace(19);
    EXPECT_EQ(f->vertex[0], 17);
    EXPECT_EQ(f->vertex[1], 18);
    EXPECT_EQ(f->vertex[2], 19);
    EXPECT_DOUBLE_EQ(mesh->SmoothingAngle(), 180.0);
    EXPECT_TRUE(mesh->Flags() & 0x2000000u);
    EXPECT_GT(mesh->NormalCount(), 0u);

    // The count goes from 1 to 2 and back to 1, so the set can still be read. After the second
    // release the pointer must not be used.
    set->AddReference();
    CLeafMeshSet::Release(set);
    EXPECT_EQ(set->references, 1) << "still held";
    CLeafMeshSet::Release(set);  // deleted with its mesh: the leak check sees the rest
}

// A failed check raises the out-of-memory code with the source, the line and the check's text;
// each builder reports from its own source and lines, and both build the same leaf.
TEST_F(LeafMeshSetTest, LeafChecksNameTheirBuilderAndLine)
{
    struct Case {
        const SLeafBuildSite& site;
        int32_t line;
        const char* check;
        // The expected message repeats the line as a literal, so changing a site's value without
        // this text fails the test: vertexLine must print as 4200.
        const char* text;
    } cases[] = {
        {kTreeLeafBuildSite, kTreeLeafBuildSite.vertexLine, "leaf->InsertVertex(at, &v) ? success : eMemoryErr",
         ".\\objects\\C3dTree(4200): leaf->InsertVertex(at, &v) ? success : eMemoryErr"},
        {kTreeLeafBuildSite, kTreeLeafBuildSite.triangleLine, "leaf->AddTriangle(&tri) ? success : eMemoryErr",
         ".\\objects\\C3dTree(4193): leaf->AddTriangle(&tri) ? success : eMemoryErr"},
        {kTreeLabLeafBuildSite, kTreeLabLeafBuildSite.uvLine, "leaf->InsertUV(at, &uv) ? success : eMemoryErr",
         ".\\UI\\CTreeLab(3792): leaf->InsertUV(at, &uv) ? success : eMemoryErr"},
    };
    for (const Case& c : cases) {
        EXPECT_NO_THROW(CheckLeafStep(true, c.site, c.line, c.check));
        try {
            CheckLeafStep(false, c.site, c.line, c.check);
            // Reached only when the failed check returns normally instead of throwing.
            ADD_FAILURE() << c.text << " not raised";
        } catch (const Fulcrum::Exception& e) {
            EXPECT_EQ(e.Code(), kErrOutOfMemory);
            EXPECT_STREQ(e.what(), c.text);
        }
    }
    // These values complete the table above, which raises only some of the steps for each site.
    EXPECT_EQ(kTreeLabLeafBuildSite.vertexLine, 3791);
    EXPECT_EQ(kTreeLabLeafBuildSite.triangleLine, 3784);
    EXPECT_EQ(kTreeLeafBuildSite.uvLine, 4201);

    CLeafMeshSet* tree = nullptr;
    CLeafMeshSet* lab = nullptr;
    ASSERT_EQ(MakeDefaultLeafShape(tree), kNoErr);
    ASSERT_EQ(BuildDefaultLeafShape(kTreeLabLeafBuildSite, lab), kNoErr);
    ASSERT_EQ(lab->EntryCount(), 1u);
    EXPECT_EQ(lab->entries[0].mesh->VertexCount(), tree->entries[0].mesh->VertexCount());
    EXPECT_EQ(lab->entries[0].mesh->FaceCount(), tree->entries[0].mesh->FaceCount());
    // The bound 20 is the vertex count the first test requires, with one texture coordinate
    // compared per index.
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(*lab->entries[0].mesh->GetUV(i), *tree->entries[0].mesh->GetUV(i)) << i;
    CLeafMeshSet::Release(tree);
    CLeafMeshSet::Release(lab);
}

} // namespace
