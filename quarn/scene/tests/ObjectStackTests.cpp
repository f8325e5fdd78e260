/*
 * Drives the object stack through growth, removal, sorting, copying and downward walks, and checks
 * the array each step leaves behind. Index 0 is the bottom and the highest used index is the top,
 * so a push appends and a removal closes the gap by moving the higher entries down. Objects,
 * sub-object numbers and distances are chosen so that the final order shows which entry went
 * where.
 */
#include <gtest/gtest.h>

#include "quarn/scene/ObjectStack.h"

namespace {
// No C3dObject lives at these addresses, so the pointers may be compared but not dereferenced.
// Numbering starts at 1 because Obj(0) would be null and look like a cleared entry.
C3dObject* Obj(uintptr_t n) { return reinterpret_cast<C3dObject*>(n * 16); }
}

TEST(ObjectStack, StartsWithTenEntriesAndGrowsOnPush)
{
    C3dObjectStack s;
    EXPECT_EQ(s.Capacity(), 10);
    EXPECT_TRUE(s.OwnsItems());
    EXPECT_EQ(s.Top(), nullptr);
    for (uintptr_t i = 1; i <= 25; ++i)
        ASSERT_TRUE(s.Push(Obj(i), int32_t(i), double(i)));
    EXPECT_EQ(s.Count(), 25);
    EXPECT_GE(s.Capacity(), 25);
    for (int32_t i = 0; i < 25; ++i)
        EXPECT_EQ(s[i].object, Obj(uintptr_t(i) + 1)) << i;
}

TEST(ObjectStack, RemoveTakesTheTopmostMatchAndTopAndBelowWalkDown)
{
    C3dObjectStack s;
    EXPECT_FALSE(s.Remove(Obj(1), 0));
    s.Push(Obj(1), 0, 1.0);
    s.Push(Obj(2), 0, 2.0);
    s.Push(Obj(1), 0, 3.0);
    s.Push(Obj(1), 5, 4.0);
    EXPECT_FALSE(s.Remove(Obj(2), 5));  // object and sub-object must both match
    // Seen from the top, index 3 fails on its sub-object 5 and index 2 matches, so index 2 goes
    // although index 0 would match as well.
    ASSERT_TRUE(s.Remove(Obj(1), 0));
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s[0].distance, 1.0);  // the lower duplicate stays
    EXPECT_EQ(s[1].distance, 2.0);
    EXPECT_EQ(s[2].distance, 4.0);  // the entry above moved down

    int32_t pos = -1;
    S3dObjectStackEntry* e = s.Top(&pos);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(pos, 2);
    EXPECT_EQ(e->subObject, 5);
    EXPECT_EQ(s.Below(2)->distance, 2.0);
    EXPECT_EQ(s.Below(1)->distance, 1.0);
    EXPECT_EQ(s.Below(0), nullptr);
    s.Reset();
    EXPECT_EQ(s.Top(), nullptr);
}

TEST(ObjectStack, SortByDistanceIsAscendingAndStable)
{
    C3dObjectStack s;
    const double d[] = {5, 1, 3, 1, 0.5, 3};
    for (int i = 0; i < 6; ++i)
        s.Push(Obj(uintptr_t(i) + 1), i, d[i]);
    s.SortByDistance();
    // The sorted distances are 0.5, 1, 1, 3, 3, 5. Equal ones keep their push order, so entry 1
    // precedes 3 and entry 2 precedes 5.
    const int32_t order[] = {4, 1, 3, 2, 5, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(s[i].subObject, order[i]) << i;
}

TEST(ObjectStack, CopyTakesEntriesAndTheSourceCapacity)
{
    C3dObjectStack big, small;
    for (uintptr_t i = 1; i <= 15; ++i)
        big.Push(Obj(i), int32_t(i), double(i));
    small.Push(Obj(99), 0);
    ASSERT_TRUE(small.CopyFrom(big));
    EXPECT_EQ(small.Capacity(), big.Capacity());
    ASSERT_EQ(small.Count(), 15);
    EXPECT_EQ(small[14].object, Obj(15));

    C3dObjectStack other;
    other.Push(Obj(7), 3);
    ASSERT_TRUE(small.CopyFrom(other));  // back to ten entries, one in use
    EXPECT_EQ(small.Count(), 1);
    EXPECT_EQ(small.Capacity(), 10);
    EXPECT_EQ(small[0].subObject, 3);
}

TEST(ObjectStack, GrowsByTenResetsToTenAndWalksDownWithPrevious)
{
    C3dObjectStack s;
    for (uintptr_t i = 1; i <= 11; ++i)
        ASSERT_TRUE(s.Push(Obj(i), 0, double(i)));
    // The eleventh push finds all ten entries in use and adds ten more.
    EXPECT_EQ(s.Capacity(), 20);

    int32_t pos = 10;
    EXPECT_EQ(s.Previous(pos)->distance, 10.0);
    EXPECT_EQ(pos, 9);
    pos = 11;  // not below the count
    EXPECT_EQ(s.Previous(pos), nullptr);
    pos = 0;
    EXPECT_EQ(s.Previous(pos), nullptr);
    EXPECT_EQ(pos, 0);

    s.Reverse();
    EXPECT_EQ(s[0].distance, 11.0);
    EXPECT_EQ(s[10].distance, 1.0);
    ASSERT_TRUE(s.RemoveAt(0));
    // Ten entries remain, so index 10 lies past the count but within the capacity of 20 and can
    // still be read.
    EXPECT_EQ(s[10].object, nullptr) << "the freed last entry is cleared";
    EXPECT_FALSE(s.RemoveAt(10));

    ASSERT_TRUE(s.Reset());
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s.Capacity(), 10);
    s.Push(Obj(3), 1, 2.0);
    s.Clear();
    EXPECT_EQ(s.Count(), 0);
    EXPECT_EQ(s[0].object, nullptr);
}

TEST(ObjectStack, RemovingWhatIsNotThereKeepsEveryEntry)
{
    C3dObjectStack s;
    s.Push(Obj(1), 0);
    s.Push(Obj(2), 0);
    EXPECT_FALSE(s.Remove(Obj(9), 0));
    ASSERT_EQ(s.Count(), 2);
    EXPECT_EQ(s.Top()->object, Obj(2));
}
