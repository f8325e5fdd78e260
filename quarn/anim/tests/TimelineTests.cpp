/*
 * Exercises keyframe timelines of doubles and the lists that hold them by channel: key search,
 * time folding, recording, evaluation, copying and ownership. A timeline is bound to a double by
 * address; recording reads that double into a key and evaluation writes the result back into it,
 * so the tests set the variable, record, change it and evaluate. List tests do the same through
 * channel numbers, which index the list's entries. Out-parameters and file-level deletion counters
 * are set to a known value before a call, so that the check afterwards proves what the call did.
 */
#include "quarn/anim/TimeEval.h"
#include "quarn/anim/Timeline.h"
#include "quarn/anim/TimelineList.h"

#include <gtest/gtest.h>

#include <limits>

#include "quarn/anim/tests/PooledTest.h"

namespace {

// The bound double is declared before the timeline, so it is destroyed after it and the bound
// address stays valid for the timeline's whole life.
class TimelineTest : public PooledTest {
protected:
    // A double timeline bound to value, keyed at the given times with values 10 x time.
    void Key(std::initializer_list<double> times)
    {
        tl.BindValue(&value);
        for (double t : times) {
            // RecordValue gets no value argument and reads the bound double, so this assignment
            // has to come first. Afterwards value still holds ten times the last time given, e.g.
            // 20 after keys at 0, 1 and 2.
            value = 10.0 * t;
            bool created = false;
            // A failing ASSERT leaves this helper only; the calling test is marked failed but runs
            // on.
            ASSERT_EQ(tl.RecordValue(&t, &created), kNoErr);
        }
    }
    double value = 0.0;
    w3dCDoubleTimeline tl;
};

TEST_F(TimelineTest, LocateKeyAnswersTheKeyAtOrBeforeOrTheInsertionPlace)
{
    double t = 1.0;
    // Without keys there is nothing at or before the time, hence -1, while a first key would be
    // inserted at index 0.
    EXPECT_EQ(tl.LocateKey(&t, false), -1);
    EXPECT_EQ(tl.LocateKey(&t, true), 0);
    Key({0, 1, 2});
    // With keys at 0, 1 and 2, time 1.5 lies after index 1 and would be inserted at 2. An exact
    // hit such as 1.0 gives its own index both ways. A time before the first key gives 0 even
    // without the insertion flag, and 5 gives the last index 2 or the insertion place 3 behind it.
    struct {
        double t;
        int32_t before, after;
    } cases[] = {{1.5, 1, 2}, {-1, 0, 0}, {5, 2, 3}, {1.0, 1, 1}, {0.5, 0, 1}, {2.0, 2, 2}};
    for (auto& c : cases) {
        EXPECT_EQ(tl.LocateKey(&c.t, false), c.before) << c.t;
        EXPECT_EQ(tl.LocateKey(&c.t, true), c.after) << c.t;
        // The answer does not depend on where the previous search left the cursor.
        double far = -10;
        tl.LocateKey(&far, false);
        EXPECT_EQ(tl.LocateKey(&c.t, true), c.after) << c.t;
    }
}

TEST_F(TimelineTest, KeyTimeQueriesUseTheirTolerances)
{
    Key({0, 1, 2});
    // The key at 1.0 is 0.00005 away from the first time and 0.0002 from the second, so the
    // tolerance lies between the two distances.
    double near = 1.00005, off = 1.0002;
    EXPECT_TRUE(tl.HasKeyAt(&near));
    EXPECT_FALSE(tl.HasKeyAt(&off));
    double t = 0.5;
    EXPECT_EQ(tl.NextKeyTime(&t), 1.0);
    EXPECT_EQ(tl.PreviousKeyTime(&t), 0.0);
    t = 1.5;
    EXPECT_EQ(tl.PreviousKeyTime(&t), 1.0);
    // The two ends answer differently: past the last key NextKeyTime gives the sentinel 100000.0,
    // whereas before the first key PreviousKeyTime gives that first key's time, here 0.0.
    t = 3.0;
    EXPECT_EQ(tl.NextKeyTime(&t), 100000.0);
    EXPECT_EQ(tl.PreviousKeyTime(&t), 2.0);
    t = -1.0;
    EXPECT_EQ(tl.NextKeyTime(&t), 0.0);
    EXPECT_EQ(tl.PreviousKeyTime(&t), 0.0);
}

TEST_F(TimelineTest, WrapTimeFoldsByTheRepeatMode)
{
    const double kInf = std::numeric_limits<double>::infinity();
    Key({0, 2, 4});
    // The keys span a cycle of 4. Mode 0 leaves 9 alone. Mode 1 folds 5 to 1 and the cycle's end 4
    // to 0, while mode 3 keeps 4 and folds only what lies past it. Mode 2 runs every second cycle
    // backwards: 5 is 1 into the second cycle, giving 4 - 1 = 3, and 9 is 1 into the third, giving
    // 1.
    struct {
        int32_t mode;
        double t, wrapped;
    } cases[] = {{0, 9, 9}, {1, 5, 1}, {1, 4, 0}, {3, 4, 4}, {3, 5, 1}, {2, 5, 3}, {2, 9, 1},
                 // Past every integer type the cycle count is even; an infinite time stays.
                 {2, 1e300, 4}, {1, kInf, kInf}, {2, kInf, kInf}, {2, -kInf, -kInf}};
    for (auto& c : cases) {
        tl.SetRepeatMode(c.mode);
        EXPECT_DOUBLE_EQ(tl.WrapTime(&c.t), c.wrapped) << c.mode << " " << c.t;
    }
}

TEST_F(TimelineTest, AStepTimelineHoldsEachKeyUntilTheNext)
{
    // Starts at 1 so that the 0 below shows that Evaluate writes the flag even when there is no
    // key; the bound value is then left as it was.
    int32_t evaluated = 1;
    double t = 1.0;
    value = 7;
    tl.BindValue(&value);
    ASSERT_EQ(tl.Evaluate(&t, &evaluated), kNoErr);
    EXPECT_EQ(evaluated, 0);
    EXPECT_EQ(value, 7);
    Key({0, 2});
    // No evaluator is set, so time 1.0 gives the earlier key's 0 and not a blend of 10. Times
    // outside the keys take the nearest end: -5 gives the first value, 7 the last.
    for (auto [at, expected] : {std::pair{1.0, 0.0}, {2.0, 20.0}, {-5.0, 0.0}, {7.0, 20.0}}) {
        ASSERT_EQ(tl.Evaluate(&at, &evaluated), kNoErr);
        EXPECT_EQ(evaluated, 1);
        EXPECT_EQ(value, expected) << at;
    }
}

TEST_F(TimelineTest, RecordingAnUnchangedValueAddsNoKey)
{
    Key({1});
    // Starts at true, so the call itself has to clear it. The time 1.00001 is close enough to the
    // key at 1.0 to count as the same key.
    bool created = true;
    double t = 1.00001;
    value = 10.0;
    ASSERT_EQ(tl.RecordValue(&t, &created), kNoErr);
    EXPECT_FALSE(created);
    EXPECT_EQ(tl.KeyCount(), 1u);
    value = 11.0;
    t = 1.0;
    ASSERT_EQ(tl.RecordValue(&t, &created), kNoErr);
    EXPECT_FALSE(created);  // the existing key takes the new value
    EXPECT_EQ(tl.KeyAt(0)->value, 11.0);
}

TEST_F(TimelineTest, ACopyHasTheKeysModeAndChannel)
{
    Key({0, 1, 3});
    tl.SetRepeatMode(3);
    tl.SetChannelId(5);
    w3dCTimelineBase* copy = nullptr;
    ASSERT_EQ(tl.CopyTo(&copy), kNoErr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->KeyCount(), 3u);
    EXPECT_EQ(copy->ChannelId(), 5);
    EXPECT_EQ(copy->RepeatMode(), 3);
    // The base class hands out untyped keys, so the cast is needed to read a value. Index 2 is the
    // key at time 3, hence 30.
    EXPECT_EQ(static_cast<w3dCDoubleTimeline*>(copy)->KeyAt(2)->value, 30.0);
    // CopyTo passes ownership to the caller.
    delete copy;
}

TEST(KeyframeTest, NegativeTimesAndModeBits)
{
    w3dCKeyframeBase key;
    double t = -2.0;
    key.SetTime(&t);
    // Times below zero are clamped to zero. The next check shows that a new key starts in mode 2.
    EXPECT_EQ(key.time, 0.0);
    EXPECT_EQ(GetKeyframeMode(key), 2);
    SetKeyModeFlags(key, 1);
    EXPECT_EQ(GetKeyframeMode(key), 1);
    // The selection mark and the mode share the key's state, so changing the mode must leave the
    // selection as it was.
    key.SetSelected(true);
    SetKeyModeFlags(key, 0);
    EXPECT_EQ(GetKeyframeMode(key), 0);
    EXPECT_TRUE(key.IsSelected());
    SetKeyModeFlags(key, 2);
    for (int32_t stray : {3, -1, 7})
        SetKeyModeFlags(key, stray);  // modes other than 0, 1, 2 change nothing
    EXPECT_EQ(GetKeyframeMode(key), 2);
    // SnapToStep changes its second argument in place and returns the distance moved: 1.26 with
    // step 0.5 becomes 1.5 and 0.24 comes back. 1.75 lies midway between 1.5 and 2.0 and goes up.
    double v = 1.26;
    EXPECT_NEAR(SnapToStep(0.5, v), 0.24, 1e-12);
    EXPECT_DOUBLE_EQ(v, 1.5);
    v = 1.75;
    SnapToStep(0.5, v);
    EXPECT_DOUBLE_EQ(v, 2.0);
}

// The lists in these tests are locals, so they are gone before the fixture's doubles that their
// timelines are bound to.
class TimelineListTest : public PooledTest {
protected:
    double a = 0, b = 0, c = 0;
};

TEST_F(TimelineListTest, EmptyListAnswersItsSentinels)
{
    w3dCTimelineList list;
    EXPECT_EQ(list.Timeline(3), nullptr);
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.EarliestKeyTime(), 3.4028234663852886e38);
    // Gives two entries without timelines. Channel 1 is then within range but has nothing to
    // record, which is an error and also clears the created flag.
    ASSERT_TRUE(list.GrowEmpty(2));
    bool created = true;
    double t = 0;
    EXPECT_EQ(list.RecordChannel(&t, 1, &created), kErrGeneric);
    EXPECT_FALSE(created);
}

TEST_F(TimelineListTest, RemovingTheOnlyKeyDeletesTheTimeline)
{
    w3dCTimelineList list;
    ASSERT_EQ(list.AddDoubleTimeline(2, &a), kNoErr);
    // Adding channel 2 first has already grown the list to three entries; channel 0 fills an
    // existing one and entry 1 stays null. Count therefore counts entries, not timelines.
    ASSERT_EQ(list.AddDoubleTimeline(0, &b), kNoErr);
    EXPECT_EQ(list.Count(), 3u);
    EXPECT_EQ(list.Timeline(2)->ChannelId(), 2);
    uint8_t any = 0;
    double t0 = 0.0, t1 = 1.0;
    ASSERT_EQ(list.RecordAll(&t0, &any), kNoErr);
    EXPECT_EQ(list.ChannelChanged(0), 1);
    EXPECT_EQ(list.ChannelChanged(1), 0);
    // Gives channel 0 a second key, at 1.0, while channel 2 keeps its single key at 0.0. The
    // removal below then empties only channel 2.
    b = 4;
    bool created = false;
    ASSERT_EQ(list.RecordChannel(&t1, 0, &created), kNoErr);
    EXPECT_TRUE(created);
    // Within tolerance of the keys at 0.0. Channel 2 loses its last key and its timeline with it,
    // but the entry remains, so the other channels keep their indices.
    double near = 0.00005;
    ASSERT_EQ(list.RemoveKeysAt(&near), kNoErr);
    EXPECT_EQ(list.Timeline(2), nullptr);
    ASSERT_NE(list.Timeline(0), nullptr);
    EXPECT_EQ(list.Timeline(0)->KeyCount(), 1u);
    EXPECT_EQ(list.Count(), 3u);
}

TEST_F(TimelineListTest, RemovingAnEqualKeyMatchesTimeFlagsAndValue)
{
    w3dCTimelineList list;
    ASSERT_EQ(list.AddDoubleTimeline(1, &a), kNoErr);
    double t0 = 0.0, t1 = 1.0;
    bool created = false;
    a = 2.0;
    ASSERT_EQ(list.RecordChannel(&t0, 1, &created), kNoErr);
    a = 5.0;
    ASSERT_EQ(list.RecordChannel(&t1, 1, &created), kNoErr);
    auto* timeline = list.Timeline(1);
    ASSERT_EQ(timeline->KeyCount(), 2u);

    // Copied by value, because the key that KeyAt points to is removed further down while the copy
    // is still needed for comparison.
    w3dCKeyframeT<double> copy = *static_cast<w3dCKeyframeT<double>*>(timeline->KeyAt(1));
    w3dCKeyframeT<double> otherValue = copy;
    otherValue.value = 6.0;
    w3dCKeyframeT<double> otherFlags = copy;
    // Differs from the stored key in a single flag bit, with time and value equal.
    otherFlags.flags ^= 1;
    EXPECT_EQ(list.RemoveEqualKey(1, otherValue, true), kErrNotFound);
    EXPECT_EQ(list.RemoveEqualKey(1, otherFlags, true), kErrNotFound);
    EXPECT_EQ(list.RemoveEqualKey(0, copy, true), kErrGeneric) << "no timeline on channel 0";
    ASSERT_EQ(list.RemoveEqualKey(1, copy, true), kNoErr);
    ASSERT_EQ(timeline->KeyCount(), 1u);
    EXPECT_EQ(timeline->KeyAt(0)->time, 0.0);

    // The last key: kept as an empty timeline without drop, deleted with it.
    w3dCKeyframeT<double> first = *static_cast<w3dCKeyframeT<double>*>(timeline->KeyAt(0));
    ASSERT_EQ(list.RemoveEqualKey(1, first, false), kNoErr);
    ASSERT_NE(list.Timeline(1), nullptr);
    EXPECT_EQ(list.Timeline(1)->KeyCount(), 0u);
    // An existing timeline without the key answers not found; a channel without a timeline gives
    // the generic error instead.
    EXPECT_EQ(list.RemoveEqualKey(1, first, true), kErrNotFound);
    EXPECT_EQ(list.DeleteTimelineIfEmpty(1), kNoErr);
    EXPECT_EQ(list.Timeline(1), nullptr);
}

TEST_F(TimelineListTest, DeleteOwnedEntryDeletesAKeyedTimelineAndIgnoresOtherIndices)
{
    w3dCTimelineList list;
    ASSERT_EQ(list.AddDoubleTimeline(1, &a), kNoErr);
    ASSERT_EQ(list.AddDoubleTimeline(2, &a), kNoErr);
    double t = 0.5;
    bool created = false;
    ASSERT_EQ(list.RecordChannel(&t, 2, &created), kNoErr);
    ASSERT_EQ(list.Timeline(2)->KeyCount(), 1u);
    // One index below the table, one entry without a timeline and one index past the end.
    for (int32_t index : {-1, 0, 7})
        list.DeleteOwnedEntry(index);
    EXPECT_EQ(list.Count(), 3u);
    list.DeleteOwnedEntry(2);
    EXPECT_EQ(list.Timeline(2), nullptr) << "a keyed timeline goes too";
    EXPECT_NE(list.Timeline(1), nullptr);
    EXPECT_EQ(list.Count(), 3u) << "the entry stays, cleared";
}

TEST_F(TimelineListTest, CopyNeedsListsOfOneLength)
{
    w3dCTimelineList src, dst;
    ASSERT_EQ(src.AddDoubleTimeline(2, &a), kNoErr);
    // The source has three entries, since its timeline sits on channel 2. A target of four is
    // refused before anything is written to it.
    ASSERT_TRUE(dst.GrowEmpty(4));
    EXPECT_EQ(src.CopyAllTimelinesTo(&dst), kErrInvalidSize);
    EXPECT_EQ(dst.Timeline(2), nullptr);
    w3dCTimelineList same;
    ASSERT_TRUE(same.GrowEmpty(3));
    ASSERT_EQ(src.CopyAllTimelinesTo(&same), kNoErr);
    ASSERT_NE(same.Timeline(2), nullptr);
    // Each list deletes its own timelines, so the copy must be a separate object.
    EXPECT_NE(same.Timeline(2), src.Timeline(2));
}

TEST_F(TimelineListTest, EvaluateAllWritesEveryBoundValue)
{
    w3dCTimelineList list;
    ASSERT_EQ(list.AddDoubleTimeline(0, &a), kNoErr);
    ASSERT_EQ(list.AddDoubleTimeline(2, &c), kNoErr);
    uint8_t any = 0;
    double t0 = 0.0, t1 = 2.0;
    a = 1;
    c = 2;
    ASSERT_EQ(list.RecordAll(&t0, &any), kNoErr);
    a = 5;
    c = 6;
    ASSERT_EQ(list.RecordAll(&t1, &any), kNoErr);
    // Cleared after recording, so the 1 below comes from the evaluation.
    any = 0;
    double t = 1.0;
    ASSERT_EQ(list.EvaluateAll(&t, &any), kNoErr);
    EXPECT_EQ(any, 1);
    // Time 1.0 lies midway between the keys, yet the values are those of the earlier ones, 1 and
    // 2, because these timelines were added without an evaluator and hold each key.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(c, 2);
    EXPECT_EQ(list.ChannelChanged(1), 0);
    EXPECT_EQ(list.LatestKeyTime(), 2.0);
    EXPECT_EQ(list.EarliestKeyTime(), 0.0);
}

} // namespace

namespace {

// Raised in the destructor, so a deletion can be seen after the object is gone.
int gTimelineTestsEvaluatorsDeleted = 0;
class CTimelineTestsEvaluator : public w3dCTimeEvalBase {
public:
    ~CTimelineTestsEvaluator() override { ++gTimelineTestsEvaluatorsDeleted; }
};

} // namespace

// A shared evaluator stays with its owner; an owned one dies with its timeline or when another
// evaluator replaces it; a null evaluator is never owned.
TEST_F(TimelineTest, AnOwnedEvaluatorDiesWithItsTimelineAndASharedOneNever)
{
    gTimelineTestsEvaluatorsDeleted = 0;
    // Lives on the stack, so a timeline must not own it. Its own destructor raises the counter
    // too, but after the last check.
    CTimelineTestsEvaluator shared;
    tl.SetEvaluator(&shared, false);
    EXPECT_EQ(tl.Evaluator(), &shared);
    EXPECT_FALSE(tl.OwnsEvaluator());
    tl.SetEvaluator(nullptr, true);
    EXPECT_EQ(tl.Evaluator(), nullptr);
    EXPECT_FALSE(tl.OwnsEvaluator());
    tl.SetEvaluator(new CTimelineTestsEvaluator, true);
    EXPECT_TRUE(tl.OwnsEvaluator());
    tl.SetEvaluator(&shared, false);  // the owned one goes
    EXPECT_EQ(gTimelineTestsEvaluatorsDeleted, 1);
    {
        // Leaving this scope destroys the timeline, which deletes the evaluator it owns.
        w3dCDoubleTimeline other;
        other.SetEvaluator(new CTimelineTestsEvaluator, true);
    }
    EXPECT_EQ(gTimelineTestsEvaluatorsDeleted, 2);
    // The shared evaluator is a local and dies before the fixture's timeline, so the timeline lets
    // go of its pointer first.
    tl.SetEvaluator(nullptr, false);
}

TEST_F(TimelineListTest, FindChannelTimelineTakesTheFirstHoldableBlockOfTheKey)
{
    w3dCDoubleTimeline t0, t1, t2;
    const SChannelTimelineEntry first[] = {{0, &t0}, {1, &t1}};
    const SChannelTimelineEntry second[] = {{0, &t2}};
    SChannelTimelineBlock other{7, second, 1};
    SChannelTimelineBlock purged{5, second, 1, true};
    SChannelTimelineBlock lights{5, first, 2};
    SChannelTimelineBlock later{5, second, 1};
    // Order matters: the block index reported is the position in this array, and the first block
    // with the key that is not purged settles the search.
    SChannelTimelineBlock* list[] = {&other, &purged, &lights, &later};
    struct Case {
        int32_t key;
        uint32_t index;
        w3dCTimelineBase* timeline;
        int32_t block;
        int32_t holds;  // of the block "lights" afterwards
    };
    const Case cases[] = {
        {5, 1, &t1, 2, 1},      // the purged block is passed over
        {5, 2, nullptr, -1, 0}, // past the entries: the search ends, the block released
        {7, 0, &t2, 0, 0},
        {9, 0, nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        // A successful search leaves its hold on the block for the caller, so the count is reset
        // for each case.
        lights.holds = 0;
        // Neither an index nor the -1 for not found, so the check proves that the search wrote its
        // answer.
        int32_t block = 99;
        EXPECT_EQ(FindChannelTimeline(list, 4, c.key, c.index, &block), c.timeline) << c.key << " " << c.index;
        EXPECT_EQ(block, c.block);
        EXPECT_EQ(lights.holds, c.holds);
    }
    // This block has key 5 as well but was never held: the search does not go on to it, even when
    // the index was past the entries of the block before it.
    EXPECT_EQ(later.holds, 0);
    EXPECT_EQ(FindChannelTimeline(nullptr, 0, 5, 0, nullptr), nullptr);
}

namespace {

// Answers 6 from every evaluation.
class CTimelineTestsFailingEval : public w3dCTimeEvalT<w3dCKeyframeT<double>, double> {
public:
    int32_t Evaluate(double&, const w3dCEvalDataT<w3dCKeyframeT<double>>&) override { return kErrNotFound; }
};

} // namespace

TEST_F(TimelineListTest, EvaluateAllStopsAtTheFirstFailure)
{
    // Declared before the list, so it outlives the timelines that refer to it. Evaluators given to
    // AddDoubleTimeline stay with their owner.
    CTimelineTestsFailingEval failing;
    using Lerp = w3dCLerpEvalT<w3dCKeyframeT<double>, double>;
    w3dCTimelineList list;
    ASSERT_EQ(list.AddDoubleTimeline(0, &a, Lerp::Shared()), kNoErr);
    ASSERT_EQ(list.AddDoubleTimeline(1, &b, &failing), kNoErr);
    ASSERT_EQ(list.AddDoubleTimeline(2, &c, Lerp::Shared()), kNoErr);
    EXPECT_FALSE(list.Timeline(0)->OwnsEvaluator());
    uint8_t any = 0;
    double t0 = 0.0, t2 = 2.0, t = 1.0;
    a = b = c = 1;
    ASSERT_EQ(list.RecordAll(&t0, &any), kNoErr);
    a = b = c = 3;
    ASSERT_EQ(list.RecordAll(&t2, &any), kNoErr);
    any = 0;
    // The keys are 1 at time 0 and 3 at time 2, so time 1 blends to 2. A failure does not undo the
    // channels before it: their values stay written and the any flag stays set.
    EXPECT_EQ(list.EvaluateAll(&t, &any), kErrNotFound);
    EXPECT_EQ(any, 1);
    EXPECT_EQ(a, 2.0);  // the first blended before the second failed
    EXPECT_EQ(c, 3.0);  // the third was not reached
    EXPECT_EQ(list.ChannelChanged(0), 1);
    EXPECT_EQ(list.ChannelChanged(1), 0);
    EXPECT_EQ(list.ChannelChanged(2), 0);
    // One channel alone.
    any = 0;
    EXPECT_EQ(list.EvaluateChannel(&t, 1, &any), kErrNotFound);
    // Channel 2 was not reached above and still held 3; evaluated alone it now blends to 2.
    ASSERT_EQ(list.EvaluateChannel(&t, 2, &any), kNoErr);
    EXPECT_EQ(c, 2.0);
    EXPECT_EQ(any, 1);
}

TEST_F(TimelineListTest, RangeOperationsStayWithinTheirChannels)
{
    w3dCTimelineList list;
    double v[4] = {0, 0, 0, 0};
    for (int32_t i = 0; i < 4; ++i)
        ASSERT_EQ(list.AddDoubleTimeline(i, &v[i]), kNoErr);
    bool created = false;
    // Channel i gets keys at 1.0 and 2.0 + i, so the second keys lie at 2, 3, 4 and 5.
    for (int32_t i = 0; i < 4; ++i)
        for (double t : {1.0, 2.0 + i}) {
            v[i] = t + 10 * i;
            ASSERT_EQ(list.RecordChannel(&t, i, &created), kNoErr);
        }
    // The key nearest 3.4 among channels 0..1 (last cut to the table when past it).
    double t = 3.4, best = 100.0;
    // The last argument is read as well as written: a key replaces it only when nearer to the
    // time. Here 3.0, at a distance of 0.4, beats the starting 100.0.
    EXPECT_TRUE(list.NearestKeyTime(&t, 0, 1, &best));
    EXPECT_EQ(best, 3.0);
    best = 100.0;
    EXPECT_TRUE(list.NearestKeyTime(&t, 1, 99, &best));
    EXPECT_EQ(best, 3.0);
    best = 3.45;
    // The answer is true although best keeps its value, so true does not mean that a nearer key
    // was found. Only a range starting past the table gives false, as below.
    EXPECT_TRUE(list.NearestKeyTime(&t, 2, 3, &best));
    EXPECT_EQ(best, 3.45);  // 4 and 5 lie farther
    EXPECT_FALSE(list.NearestKeyTime(&t, 4, 9, &best));

    // Removing the keys at 1.0 of channels 1..2 keeps the other channels' keys.
    double one = 1.00002;
    ASSERT_EQ(list.RemoveKeysAtInRange(&one, 1, 2), kNoErr);
    const uint32_t counts[] = {2, 1, 1, 2};
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(list.Timeline(i)->KeyCount(), counts[i]) << i;
    EXPECT_TRUE(list.HasKeyInRange(&one, 3, 3));
    EXPECT_FALSE(list.HasKeyInRange(&one, 1, 2));

    ASSERT_EQ(list.SelectAllKeys(true), kNoErr);
    EXPECT_EQ(list.Timeline(0)->SelectedCount(), 2);
    EXPECT_EQ(list.Timeline(3)->SelectedCount(), 2);

    // Clears the entries in place without closing the gap, so channel 3 stays at index 3 and Count
    // stays 4.
    list.DeleteTimelinesInRange(1, 2);
    EXPECT_NE(list.Timeline(0), nullptr);
    EXPECT_EQ(list.Timeline(1), nullptr);
    EXPECT_EQ(list.Timeline(2), nullptr);
    EXPECT_NE(list.Timeline(3), nullptr);
    EXPECT_EQ(list.Count(), 4u);
    EXPECT_EQ(list.IndexOfTimeline(list.Timeline(3)), 3);
    // The search compares entry pointers, so null finds the first cleared entry.
    EXPECT_EQ(list.IndexOfTimeline(nullptr), 1);
}

namespace {

int gTimelineTestsTimelinesDeleted = 0;
// Derived from the plain timeline so that the list can create it through AddBoundTimeline and its
// deletion can be counted.
class CTimelineTestsCountedTimeline : public w3dCDoubleTimeline {
public:
    ~CTimelineTestsCountedTimeline() override { ++gTimelineTestsTimelinesDeleted; }
};

} // namespace

// A list owns its timelines: one replaced in its entry, or by a copy, is deleted.
TEST_F(TimelineListTest, AReplacedTimelineIsDeleted)
{
    gTimelineTestsTimelinesDeleted = 0;
    w3dCTimelineList list;
    ASSERT_EQ(list.AddBoundTimeline<CTimelineTestsCountedTimeline>(1, &a), kNoErr);
    ASSERT_EQ(list.AddBoundTimeline<CTimelineTestsCountedTimeline>(1, &b), kNoErr);
    EXPECT_EQ(gTimelineTestsTimelinesDeleted, 1);
    w3dCTimelineList source;
    // The lengths must match for a copy: channel 1 gave the target two entries.
    ASSERT_TRUE(source.GrowEmpty(2));
    // Entries without a timeline are copied too, so the target's timeline on channel 1 is deleted
    // and its entry becomes null.
    ASSERT_EQ(source.CopyAllTimelinesTo(&list), kNoErr);
    EXPECT_EQ(gTimelineTestsTimelinesDeleted, 2);
    EXPECT_EQ(list.Timeline(1), nullptr);
}
