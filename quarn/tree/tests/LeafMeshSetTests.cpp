#include <gtest/gtest.h>

#include <algorithm>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/tree/LeafMeshSet.h"

namespace {

class LeafMeshSetTest : public PooledTest {};

TEST_F(LeafMeshSetTest, DefaultLeafIsBladeAndStalk)
{
    CLeafMeshSet* set = nullptr;
    ASSERT_TRUE(MakeDefaultLeafShape(set));
    ASSERT_NE(set, nullptr);
    EXPECT_STREQ(set->name, "Default");
    EXPECT_EQ(set->references, 1);
    ASSERT_EQ(set->EntryCount(), 1u);
    C3dTriangleMesh* mesh = set->entries[0].mesh;
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->VertexCount(), 20u);
    ASSERT_EQ(mesh->FaceCount(), 20u);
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

    set->AddReference();
    CLeafMeshSet::Release(set);
    EXPECT_EQ(set->references, 1) << "still held";
    CLeafMeshSet::Release(set);  // deleted with its mesh: the leak check sees the rest
}

} // namespace
