/*
 * Checks walks over a small object tree that set, clear, test and delete things either below a
 * start object or above it. The last argument picks the direction: true covers the start object
 * and its descendants, false the start object and its ancestors. Object flags and attribute flags
 * are walked by separate functions and are checked separately. Within a test the same four objects
 * are reused, so bits are cleared before a later check that needs them gone.
 */
#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ObjectTreeWalkTest : public PooledTest {
protected:
    // top - middle - (leaf, other)
    ObjectTreeWalkTest()
    {
        // EXPECT is used because a fatal ASSERT returns from its function and does not compile in
        // a constructor.
        EXPECT_EQ(top.AddChild(&middle), kNoErr);
        EXPECT_EQ(middle.AddChild(&leaf), kNoErr);
        EXPECT_EQ(middle.AddChild(&other), kNoErr);
    }
    // Members are destroyed in reverse order, so the children go before their parents.
    CTestObject top, middle, leaf, other;
};

constexpr uint32_t kWalkBit = 0x40000000;

} // namespace

TEST_F(ObjectTreeWalkTest, FlagsAreSetAndFoundDownwardsOrUpwards)
{
    C3dObject::SetObjectFlagsInTree(&middle, kWalkBit, true, true);
    EXPECT_EQ(top.Flags() & kWalkBit, 0u);
    for (const C3dObject* o : {&middle, &leaf, &other})
        EXPECT_NE(o->Flags() & kWalkBit, 0u);
    C3dObject::SetObjectFlagsInTree(&middle, kWalkBit, false, true);
    C3dObject::SetObjectFlagsInTree(&leaf, kWalkBit, true, false);
    for (const C3dObject* o : {&leaf, &middle, &top})
        EXPECT_NE(o->Flags() & kWalkBit, 0u);
    EXPECT_EQ(other.Flags() & kWalkBit, 0u);
    // Clears leaf, middle and top again, so that the bit set on other next is the single one in
    // the tree.
    C3dObject::SetObjectFlagsInTree(&leaf, kWalkBit, false, false);

    C3dObject::SetObjectFlags(kWalkBit, &other, true);
    EXPECT_TRUE(C3dObject::TestFlagsInTree(&top, kWalkBit, true));
    EXPECT_FALSE(C3dObject::TestFlagsInTree(&leaf, kWalkBit, true));
    // Upwards from middle lie middle and top; the bit sits on its child other and must not be
    // found.
    EXPECT_FALSE(C3dObject::TestFlagsInTree(&middle, kWalkBit, false));

    C3dObject::SetAttributeFlag(kWalkBit, &top, true);
    EXPECT_TRUE(C3dObject::TestAttributeFlagsInTree(&leaf, kWalkBit, false));
    EXPECT_TRUE(C3dObject::TestAttributeFlagsInTree(&top, kWalkBit, false)) << "a root tests itself";
    C3dObject::SetAttributeFlag(kWalkBit, &top, false);
    C3dObject::SetAttributeFlag(kWalkBit, &leaf, true);
    EXPECT_FALSE(C3dObject::TestAttributeFlagsInTree(&top, kWalkBit, false)) << "upwards from a root: only the root";
    EXPECT_TRUE(C3dObject::TestAttributeFlagsInTree(&top, kWalkBit, true));
}

TEST_F(ObjectTreeWalkTest, AttributeFlagsAreSetOnTheSubtreeOrTheChainOfAncestors)
{
    SetAttributeFlagTree(&middle, kWalkBit | 0x8, true, true);
    EXPECT_EQ(top.AttributeFlags() & kWalkBit, 0u);
    for (const C3dObject* o : {&middle, &leaf, &other})
        EXPECT_EQ(o->AttributeFlags() & (kWalkBit | 0x8), kWalkBit | 0x8);
    SetAttributeFlagTree(&middle, 0x8, false, true);
    for (const C3dObject* o : {&middle, &leaf, &other})
        EXPECT_EQ(o->AttributeFlags() & (kWalkBit | 0x8), kWalkBit) << "only the cleared bit goes";
    SetAttributeFlagTree(&middle, kWalkBit, false, true);
    SetAttributeFlagTree(&leaf, kWalkBit, true, false);
    for (const C3dObject* o : {&leaf, &middle, &top})
        EXPECT_NE(o->AttributeFlags() & kWalkBit, 0u);
    EXPECT_EQ(other.AttributeFlags() & kWalkBit, 0u) << "a sibling is no ancestor";
    // A null start object must be accepted; the check is that the call returns.
    SetAttributeFlagTree(nullptr, kWalkBit, true, true);
}

TEST_F(ObjectTreeWalkTest, TimelinesOfTheWholeSubtreeAreDeleted)
{
    const double t = 1.0;
    uint8_t changed = 0;
    for (C3dObject* o : {&top, &middle, &leaf, &other})
        ASSERT_EQ(o->SetKeyAtTime(&t, &changed, 2), kNoErr);
    EXPECT_EQ(C3dObject::DeleteTimelinesInTree(&middle), kNoErr);
    EXPECT_TRUE(top.Timelines().HasTimeline(2));
    for (const C3dObject* o : {&middle, &leaf, &other})
        EXPECT_FALSE(o->Timelines().HasTimeline(2));
    // NextSerial itself uses up a number: after n come n+1 to n+3 for middle, leaf and other, so
    // the next call gives at least n+4.
    const uint32_t before = C3dObject::NextSerial();
    C3dObject::NotifyTreeChanged(&middle);
    EXPECT_GE(C3dObject::NextSerial(), before + 4) << "one change number per notified object";
}
