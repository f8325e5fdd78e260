#include "quarn/render/TriangleCache.h"

#include <gtest/gtest.h>

TEST(TriangleCache, FreeOnAnEmptyCacheLeavesItEmptyAndNotBuilt)
{
    STriangleCache cache;
    cache.Free();
    EXPECT_FALSE(cache.IsBuilt());
    EXPECT_EQ(cache.faces.data, nullptr);
    EXPECT_EQ(cache.faces.count + cache.vertices.count + cache.normals.count + cache.texCoords.count, 0u);
}

TEST(TriangleCache, AllocatedArraysStartZeroAndFreeDropsEverything)
{
    STriangleCache cache;
    ASSERT_TRUE(cache.Allocate(2, 3, 3, 0));
    EXPECT_EQ(cache.faces.count, 2u);
    EXPECT_EQ(cache.vertices.capacity, 3u);
    EXPECT_EQ(cache.normals.baseCount, 3u);
    EXPECT_EQ(cache.texCoords.data, nullptr);  // an empty array is not allocated
    EXPECT_EQ(cache.VertexEntry(2)->displaced.z, 0.0);
    EXPECT_EQ(cache.Face(1)->faceNormal.x, 0.0);

    cache.VertexEntry(1)->position = C3dVector(1, 2, 3);
    EXPECT_EQ(cache.Vertex(1)->y, 2.0);
    cache.built = 1;
    cache.Free();
    EXPECT_FALSE(cache.IsBuilt());
    EXPECT_EQ(cache.vertices.data, nullptr);
    EXPECT_EQ(cache.faces.capacity, 0u);
    EXPECT_EQ(cache.normals.baseCount, 0u);
}

TEST(TriangleCache, FacesAreFilledSlotBySlotAndCopiedWhole)
{
    STriangleFace face;
    for (uint32_t slot = 0; slot < 3; ++slot)
        STriangleCache::SetFaceVertex(face, slot, int32_t(10 + slot), int32_t(20 + slot), int32_t(30 + slot));
    STriangleCache::SetFaceVertex(face, 3, 99, 99, 99);  // no fourth corner
    face.faceNormal = C3dVector(0, 0, 1);
    EXPECT_EQ(face.vertex[2], 12);
    EXPECT_EQ(face.normal[0], 20);
    EXPECT_EQ(face.texCoord[1], 31);

    STriangleFace copy;
    STriangleCache::CopyFace(copy, face);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(copy.vertex[i], face.vertex[i]);
        EXPECT_EQ(copy.normal[i], face.normal[i]);
        EXPECT_EQ(copy.texCoord[i], face.texCoord[i]);
    }
    EXPECT_EQ(copy.faceNormal.z, 1.0);
}

TEST(TriangleCache, AddedElementsFollowTheBaseAndSurviveGrowth)
{
    STriangleCache cache;
    ASSERT_TRUE(cache.Allocate(1, 1, 1, 1));
    cache.Vertex(0)->x = 5;
    EXPECT_EQ(cache.AddVertex({C3dVector(7, 0, 0), C3dVector()}), 1);
    EXPECT_EQ(cache.vertices.capacity, 1u + STriangleCache::kElementGrowth);
    EXPECT_EQ(cache.vertices.baseCount, 1u);
    EXPECT_EQ(cache.Vertex(0)->x, 5.0);
    EXPECT_EQ(cache.Vertex(1)->x, 7.0);
    EXPECT_EQ(cache.AddFace(STriangleFace()), 1);
    EXPECT_EQ(cache.faces.capacity, 1u + STriangleCache::kFaceGrowth);
    EXPECT_EQ(cache.AddNormal(C3dVector(0, 1, 0)), 1);
    EXPECT_EQ(cache.AddTextureCoordinate(C2Vector(0.5f, 0.25f)), 1);
    EXPECT_EQ(cache.TexCoord(1)->y, 0.25f);
}

TEST(TriangleCache, AllocationBuildsTheCacheWithALocatorOverItsVertexEntries)
{
    STriangleCache cache;
    EXPECT_EQ(cache.tolerance, 0.1f);
    EXPECT_EQ(cache.scale, 1.0f);
    ASSERT_TRUE(cache.Allocate(10, 12, 12, 14));
    EXPECT_EQ(cache.faces.count, 10u);
    EXPECT_EQ(cache.vertices.baseCount, 12u);
    EXPECT_EQ(cache.normals.capacity, 12u);
    EXPECT_EQ(cache.texCoords.count, 14u);
    EXPECT_TRUE(cache.IsBuilt());
    ASSERT_NE(cache.locator, nullptr);
    EXPECT_EQ(cache.locator->stride, 2u);

    // Entries are two vectors apart: the locator finds positions, never the displaced copies.
    cache.VertexEntry(3)->position = C3dVector(0.5, 0.25, 2);
    cache.VertexEntry(3)->displaced = C3dVector(7, 7, 7);
    ASSERT_GE(cache.locator->Add(3), 0);
    EXPECT_EQ(cache.locator->Find(0.5, 0.25, 2, 1e-9), 3);
    EXPECT_EQ(cache.locator->Find(7, 7, 7, 1e-9), -1);
}

TEST(TriangleCache, ToleranceIsClampedAndOnlyAChangeMakesTheCacheStale)
{
    struct SCase {
        float given;
        float stored;
    };
    for (const SCase& c : {SCase{0.001f, 0.005f}, SCase{0.5f, 0.1f}, SCase{0.01f, 0.01f}}) {
        STriangleCache cache;
        ASSERT_TRUE(cache.Allocate(1, 3, 1, 0));
        cache.derivedBuilt = 1;
        cache.SetTolerance(c.given);
        EXPECT_EQ(cache.tolerance, c.stored) << c.given;
        EXPECT_EQ(cache.IsBuilt(), c.stored == 0.1f) << c.given;  // 0.1 is the starting value
        EXPECT_EQ(cache.derivedBuilt, c.stored == 0.1f ? 1 : 0);
    }
    STriangleCache cache;
    ASSERT_TRUE(cache.Allocate(1, 3, 1, 0));
    cache.boxValid = 1;
    cache.SetScale(1.0f);
    EXPECT_TRUE(cache.IsBuilt());
    cache.SetScale(0.5f);
    EXPECT_FALSE(cache.IsBuilt());
    EXPECT_EQ(cache.boxValid, 0);
}
