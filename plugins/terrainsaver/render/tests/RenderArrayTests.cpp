/*
 * Checks how the growable array sizes, borrows and frees its storage, and how the cache buffer
 * manages a set of such arrays. Growth goes by a fixed step if one is given and by doubling
 * otherwise. RenderThreadFixture supplies the registered thread whose globals count the allocated
 * bytes.
 */
#include "plugins/terrainsaver/render/CacheBuffer.h"
#include "plugins/terrainsaver/render/RenderArray.h"

#include "plugins/terrainsaver/render/tests/RenderThreadFixture.h"

#include <gtest/gtest.h>

namespace {

using RenderArrayTest = RenderThreadFixture;

TEST_F(RenderArrayTest, CountsGrowByTheStepOrByDoubling)
{
    // With a step, the capacity is the next multiple: 33 becomes 64. Without one it doubles until
    // the count fits: from 2 through 4 and 8 to 16 for a count of 9.
    struct Case {
        uint32_t step, startCapacity, count, capacity;
    } cases[] = {
        {32, 0, 33, 64},  // stepped
        {32, 0, 32, 32},
        {0, 3, 5, 6},     // doubled from 3
        {0, 0, 5, 5},     // doubled from nothing: exactly n
        {0, 2, 9, 16},
    };
    for (const Case& c : cases) {
        CPB_Array<float> array;
        ASSERT_TRUE(array.Init(0, c.startCapacity, c.step, true));
        ASSERT_TRUE(array.SetCount(c.count));
        EXPECT_EQ(array.capacity, c.capacity) << "step " << c.step << " from " << c.startCapacity;
        EXPECT_EQ(array.count, c.count);
        for (uint32_t i = 0; i < c.count; ++i)
            EXPECT_EQ(array[i], 0.0f) << "zero-filled growth";
    }
}

TEST_F(RenderArrayTest, CapacityZeroFreesAndFixedStorageOnlyShrinks)
{
    CPB_Array<CPB_Point3d> array;
    ASSERT_TRUE(array.Init(10, 20, 0, false));
    EXPECT_GT(CPB_GetGlobals()->bytesInUse, 0);
    EXPECT_TRUE(array.SetCapacity(0));
    EXPECT_EQ(array.data, nullptr);
    EXPECT_EQ(array.count, 0u);

    float storage[8] = {};
    CPB_Array<float> fixed;
    fixed.Borrow(storage, 8);
    EXPECT_FALSE(fixed.SetCount(9));
    EXPECT_TRUE(fixed.SetCount(8));
    // Shrinking below the count cuts the count down with it, here from 8 to 4.
    EXPECT_TRUE(fixed.SetCapacity(4));
    EXPECT_EQ(fixed.data, storage) << "shrinking fixed storage does not reallocate";
    EXPECT_EQ(fixed.count, 4u);
    EXPECT_FALSE(fixed.Free()) << "borrowed storage is not the array's to free";

    CPB_Array<float> bad;
    EXPECT_FALSE(bad.Init(5, 4, 0, false)) << "a count above the capacity";
}

TEST_F(RenderArrayTest, ReserveSizesEachArrayAndCompactFitsThem)
{
    CPB_CacheBuffer cache;
    ASSERT_TRUE(cache.Reserve(10, 20, 4));
    EXPECT_EQ(cache.eyeVertices->count, 10u);
    EXPECT_EQ(cache.screenVertices->count, 10u);
    EXPECT_EQ(cache.litColors->count, 10u);
    EXPECT_EQ(cache.envCoords->count, 10u);
    EXPECT_EQ(cache.texCoordArray->count, 4u);
    EXPECT_EQ(cache.lightKeys->count, 20u);
    // Reserve rounds the capacity up to a step of 32, so ten vertices take 32 places until Compact
    // trims them to the count.
    EXPECT_EQ(cache.eyeVertices->capacity, 32u);
    EXPECT_EQ(cache.spare, nullptr);
    ASSERT_TRUE(cache.Compact());
    EXPECT_EQ(cache.eyeVertices->capacity, 10u);
    EXPECT_EQ(cache.lightKeys->capacity, 20u);

    CPB_CacheBuffer* snapshot = cache.Create();
    ASSERT_NE(snapshot, nullptr);
    // CopyFrom takes over the array pointers and not their contents, so for a moment both buffers
    // name the same arrays. Forget has to follow, or both would free them.
    snapshot->CopyFrom(cache);
    cache.Forget();
    EXPECT_EQ(cache.eyeVertices, nullptr);
    EXPECT_EQ(snapshot->lightKeys->count, 20u) << "the arrays moved to the snapshot";
    CPB_Delete(snapshot);
}

} // namespace
