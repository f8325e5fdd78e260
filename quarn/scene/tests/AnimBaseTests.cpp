/*
 * Exercises keying, evaluation, copying, key queries and removal on small test entities whose
 * channels each drive one number in values. A key takes the number that stands there when
 * SetKeyAtTime runs, and evaluation writes it back, so the tests set values, key, evaluate and
 * compare. An entity placed in sub lets bounds, queries and recording be checked across nested
 * entities.
 */
#include "quarn/scene/3dAnimBase.h"

#include <gtest/gtest.h>

#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class AnimBaseTest : public PooledTest {
protected:
    // Keys channel c of e at t with value v.
    static void Key(CTestEntity& e, int32_t c, double t, double v)
    {
        // SetKeyAtTime takes no value, so the member has to hold it beforehand.
        e.values[c] = v;
        uint8_t changed = 0;
        ASSERT_EQ(e.SetKeyAtTime(&t, &changed, c), kNoErr);
    }
};

TEST_F(AnimBaseTest, KeyingOneChannelSizesTheListAndCreatesOnlyThatTimeline)
{
    CTestEntity e;
    uint8_t changed = 0;
    double t = 1.0;
    ASSERT_EQ(e.EvaluateAtTime(&t, &changed, -1), kNoErr);
    EXPECT_EQ(changed, 0);
    e.values[1] = 3.0;
    ASSERT_EQ(e.SetKeyAtTime(&t, &changed, 1), kNoErr);
    EXPECT_EQ(changed, 1);
    // The first key gives the list an entry for every channel, but entries 0 and 2 stay without a
    // timeline.
    EXPECT_EQ(e.Timelines().Count(), 3u);
    EXPECT_FALSE(e.Timelines().HasTimeline(0));
    EXPECT_TRUE(e.Timelines().HasTimeline(1));
    EXPECT_FALSE(e.Timelines().HasTimeline(2));
}

TEST_F(AnimBaseTest, KeyingAllChannelsAndEvaluatingBack)
{
    CTestEntity e;
    uint8_t changed = 0;
    double t0 = 0.0, t2 = 2.0;
    ASSERT_EQ(e.SetKeyAtTime(&t0, &changed, -1), kNoErr);
    e.values[0] = 1;
    e.values[2] = 5;
    ASSERT_EQ(e.SetKeyAtTime(&t2, &changed, -1), kNoErr);
    for (auto [c, keys] : {std::pair{0, 2u}, {1, 2u}, {2, 2u}})
        EXPECT_EQ(e.Timelines().Timeline(c)->KeyCount(), keys);
    changed = 0;
    double t = 0.5;
    ASSERT_EQ(e.EvaluateAtTime(&t, &changed, -1), kNoErr);
    EXPECT_EQ(changed, 1);
    // The earlier key's value still holds at 0.5: mixing evenly between 0 at time 0 and 1 at time
    // 2 would give 0.25.
    EXPECT_EQ(e.values[0], 0.0);
    EXPECT_EQ(e.values[2], 0.0);
    t = 3.0;
    ASSERT_EQ(e.EvaluateChannelRange(&t, &changed, 2, 2), kNoErr);
    // Channel 0 has a key with 1 at time 2, yet keeps 0 because the range covers channel 2 alone.
    EXPECT_EQ(e.values[0], 0.0);
    EXPECT_EQ(e.values[2], 5.0);
}

TEST_F(AnimBaseTest, CopiesNeedAListOfTheTargetsChannelCount)
{
    CTestEntity src, dst, plain;
    Key(src, 0, 1.0, 4.0);
    ASSERT_TRUE(dst.Timelines().GrowEmpty(5));  // not dst's ChannelCount
    EXPECT_EQ(src.CopyChannelTimelines(&dst, 0, 2), kErrInvalidSize);
    // The refused copy must leave the target's list as it was.
    EXPECT_EQ(dst.Timelines().Count(), 5u);
    EXPECT_FALSE(dst.Timelines().HasTimeline(0));

    CTestEntity fresh;
    ASSERT_EQ(src.CopyChannelTimelines(&fresh, 0, 0), kNoErr);
    ASSERT_TRUE(fresh.Timelines().HasTimeline(0));
    double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(fresh.EvaluateAtTime(&t, &changed, 0), kNoErr);
    EXPECT_EQ(fresh.values[0], 4.0);  // the copy drives the target's own member

    // An unanimated source leaves the target without entries.
    ASSERT_EQ(plain.CopyTimelinesTo(&fresh), kNoErr);
    EXPECT_EQ(fresh.Timelines().Count(), 0u);
}

TEST_F(AnimBaseTest, KeyQueriesOverRanges)
{
    CTestEntity e;
    Key(e, 0, 1.0, 1.0);
    Key(e, 2, 3.0, 1.0);
    double t = 2.0, result = 100000.0;
    ASSERT_EQ(e.NextKeyTime(&result, &t, 0, false), kNoErr);
    // Channel 0's key at 1.0 lies before t, so the answer has to come from channel 2.
    EXPECT_EQ(result, 3.0);
    result = 0.0;
    ASSERT_EQ(e.PreviousKeyTime(&result, &t, false), kNoErr);
    EXPECT_EQ(result, 1.0);
    // Empty ranges (first past last) answer the start value and 0.
    ASSERT_EQ(e.NextKeyTimeInRange(&result, &t, 77.0, 2, 1), kNoErr);
    EXPECT_EQ(result, 77.0);
    ASSERT_EQ(e.PreviousKeyTimeInRange(&result, &t, 2, 1), kNoErr);
    EXPECT_EQ(result, 0.0);
    ASSERT_EQ(e.NextKeyTimeInRange(&result, &t, 77.0, 0, 1), kNoErr);
    EXPECT_EQ(result, 77.0);  // channel 0's only key lies before t
}

TEST_F(AnimBaseTest, KeyTimeBoundsWidenOverSubEntities)
{
    CTestEntity e, material;
    e.sub = &material;
    // Both seeds lie outside what an entity without keys reports: 1e39 exceeds the largest float,
    // and -1 is below 0. The bounds therefore replace them even though nothing is keyed.
    double earliest = 1e39, latest = -1.0;
    ASSERT_EQ(e.KeyTimeBounds(&earliest, &latest), kNoErr);
    EXPECT_EQ(e.EarliestKeyTimeCache(), 3.4028234663852886e38);
    EXPECT_EQ(e.LatestKeyTimeCache(), 0.0);
    EXPECT_EQ(earliest, 3.4028234663852886e38);
    EXPECT_EQ(latest, 0.0);
    Key(e, 1, 2.0, 1.0);
    Key(material, 0, 0.5, 1.0);
    Key(material, 0, 6.0, 2.0);
    earliest = 10.0;
    latest = 0.0;
    ASSERT_EQ(e.KeyTimeBounds(&earliest, &latest), kNoErr);
    // The entity's own key at 2.0 lies inside 0.5 to 6.0, so both ends can only come from the
    // sub-entity.
    EXPECT_EQ(earliest, 0.5);
    EXPECT_EQ(latest, 6.0);
    double t = 4.0, next = 100000.0;
    ASSERT_EQ(e.NextKeyTime(&next, &t, 0, true), kNoErr);
    EXPECT_EQ(next, 6.0);
}

TEST_F(AnimBaseTest, RemovingTheOnlyKeyDeletesThatTimeline)
{
    CTestEntity e;
    Key(e, 0, 1.0, 1.0);
    Key(e, 1, 1.0, 1.0);
    Key(e, 1, 2.0, 2.0);
    double t = 1.0;
    // One call goes through all channels: channel 0 loses its last key and with it the timeline,
    // while channel 1 keeps its key at 2.0.
    ASSERT_EQ(e.RemoveKeysAt(&t), kNoErr);
    EXPECT_FALSE(e.Timelines().HasTimeline(0));
    ASSERT_TRUE(e.Timelines().HasTimeline(1));
    EXPECT_EQ(e.Timelines().Timeline(1)->KeyCount(), 1u);
    ASSERT_EQ(e.DeleteAllTimelines(true), kNoErr);
    // Deleting the timelines keeps the three empty entries; SetDefaults below drops the entries
    // too.
    EXPECT_EQ(e.Timelines().Count(), 3u);
    EXPECT_FALSE(e.Timelines().HasTimeline(1));
    e.SetDefaults();
    EXPECT_EQ(e.Timelines().Count(), 0u);
}

TEST_F(AnimBaseTest, RecordKeysWalksIntoSubEntities)
{
    CTestEntity e, material;
    e.sub = &material;
    uint8_t changed = 0;
    double t = 0.0;
    ASSERT_EQ(e.RecordKeys(&t, &changed, true), kNoErr);
    EXPECT_EQ(changed, 1);
    EXPECT_TRUE(material.Timelines().HasTimeline(2));
    EXPECT_TRUE(e.Timelines().HasTimeline(2));
}

} // namespace
