/*
 * Checks how an object and its companion spread changes, record pending keys, evaluate timelines
 * and answer selection and picking. Most tests use an object whose overrides log or count the
 * calls made on it, so call order and early stops can be read from its lists without real keys.
 * Changes travel under a serial number, which keeps an object reached by two routes from handling
 * one change twice. Keying and evaluation depend on the current host's animation mode, so a test
 * host is installed for just the scope that needs it.
 */
#include "quarn/anim/LocationEval.h"
#include "quarn/scene/3dObjectUI.h"

#include <gtest/gtest.h>

#include <vector>

#include "quarn/scene/3dObject.h"
#include "quarn/scene/tests/CompanionHostFixture.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class CompanionTest : public PooledTest {};

constexpr uint32_t kChanged = 0x100000;

// An object that records what its companion asks of it.
class CWatchedObject : public CTestObject {
public:
    // The array reference accepts only a four-character code plus its terminator. Passing "grou"
    // makes the object a group.
    explicit CWatchedObject(const char (&type)[5] = "sphr") : CTestObject(type) {}
    std::vector<int32_t> keyed;
    int32_t failChannel = -1;
    int aims = 0;
    int parentNotes = 0;
    uint8_t pick = 1;
    uint32_t family = FourCC("3dob");

    // The channel is logged before the failure is decided, so a failing channel appears last in
    // the list. No key is made.
    int32_t SetKeyAtTime(const double*, uint8_t*, int32_t channel) override
    {
        keyed.push_back(channel);
        return channel == failChannel ? kErrOutOfMemory : kNoErr;
    }
    int32_t AimAtTarget() override
    {
        ++aims;
        return kNoErr;
    }
    // Counts the call and still runs the base version, so the notice takes its normal course.
    int32_t NotifyParent() override
    {
        ++parentNotes;
        return C3dObject::NotifyParent();
    }
    uint8_t PickByte() const override { return pick; }
    uint32_t FamilyCode() const override { return family; }
};

// Bit 4 of the change passes it on to trackers with a request to re-aim. Here b takes the serial
// as a child first, so the tracker pass skips it and its aim count stays 0.
TEST_F(CompanionTest, AChangeReachingAnObjectTwiceIsAppliedOnce)
{
    CWatchedObject a, b;
    ASSERT_EQ(a.AddChild(&b), kNoErr);
    ASSERT_EQ(b.SetTrackTarget(&a), kNoErr);  // b is both child and tracker of a
    const uint32_t serial = C3dObject::NextSerial();
    ASSERT_EQ(a.NotifyChanged(serial, 1 | 4), kNoErr);
    EXPECT_EQ(b.Serial(), serial);
    // Reached first as a child (no re-aim asked); the tracker pass, which asks to re-aim,
    // finds the serial already there.
    EXPECT_EQ(b.aims, 0);
    EXPECT_EQ(b.parentNotes, 0);
    EXPECT_EQ(a.parentNotes, 1) << "the child told its parent";

    // Tracker alone: reached once, re-aimed.
    CWatchedObject target, tracker;
    ASSERT_EQ(tracker.SetTrackTarget(&target), kNoErr);
    ASSERT_EQ(target.NotifyChanged(C3dObject::NextSerial(), 1 | 4), kNoErr);
    EXPECT_EQ(tracker.aims, 1);
    ASSERT_EQ(target.NotifyChanged(C3dObject::NextSerial(), 1), kNoErr);
    EXPECT_EQ(tracker.aims, 1) << "without bit 4 the trackers are not told";
}

// A change is dropped when the object is already marked changed, unless bit 1 forces it or main
// flag 0x4 is set. Bit 2 alone does not force it.
TEST_F(CompanionTest, AnObjectAlreadyMarkedChangedSkipsUnforcedChanges)
{
    struct Case {
        const char* name;
        uint32_t mainFlags, attributes, what;
        bool stored;
    } cases[] = {
        {"first change", 0, 0, 0, true},
        {"already changed", 0, kChanged, 0, false},
        {"already changed, forced", 0, kChanged, 1, true},
        {"already changed, set aside", 0x4, kChanged, 0, true},
        {"already changed, re-aim only", 0, kChanged, 2, false},
    };
    for (const Case& c : cases) {
        CTestObject o;
        // Flags set at construction are cleared first, so only the row's flags decide the outcome.
        C3dObject::SetObjectFlags(0xFFFFFFFF, &o, false);
        C3dObject::SetObjectFlags(c.mainFlags, &o, true);
        C3dObject::SetAttributeFlag(c.attributes, &o, true);
        (void)o.GetWorldMatrix();
        // The world matrix has just been read, which makes it valid; validBits of 0 afterwards
        // therefore shows that the change discarded it.
        const uint32_t serial = C3dObject::NextSerial();
        ASSERT_EQ(o.NotifyChanged(serial, c.what), kNoErr);
        EXPECT_EQ(o.Serial() == serial, c.stored) << c.name;
        EXPECT_EQ((o.Flags() & C3dObject::kWorldBoundsStale) != 0, c.stored) << c.name;
        EXPECT_EQ(o.GetTransform().validBits == 0, c.stored) << c.name;
        EXPECT_TRUE(o.AttributeFlags() & kChanged) << c.name;
    }
}

TEST_F(CompanionTest, AutoRecordKeysKeysChannelsInOrderAndKeepsFailedBits)
{
    CTestCompanionHost host(true);
    CWatchedObject o;
    const double t = 2.0;
    uint8_t changed = 0;
    // Channel n is pending through bit 1 << n, so 0x7E covers bits 1 to 6.
    const uint32_t all = 0x7E;  // channels 1 to 6
    o.SetPendingKeyFlags(all);
    o.failChannel = 3;
    EXPECT_EQ(o.AutoRecordKeys(&t, &changed, 0, 0), kErrOutOfMemory);
    EXPECT_EQ(o.keyed, (std::vector<int32_t>{2, 3}));
    // Channel 2 succeeded and lost its bit. Channel 3 failed, which ended the run, so its bit and
    // those of the channels not yet reached remain for another try.
    EXPECT_EQ(o.PendingKeyFlags(), all & ~0x4u);

    o.failChannel = -1;
    o.keyed.clear();
    o.SetPendingKeyFlags(all);
    EXPECT_EQ(o.AutoRecordKeys(&t, &changed, 0, 0), kNoErr);
    // Channel 1 is keyed last, after 2 to 6.
    EXPECT_EQ(o.keyed, (std::vector<int32_t>{2, 3, 4, 5, 6, 1}));
    EXPECT_EQ(o.PendingKeyFlags(), 0u);

    host.animating = false;
    o.keyed.clear();
    o.SetPendingKeyFlags(0x4);
    EXPECT_EQ(o.AutoRecordKeys(&t, &changed, 0, 0x100), kNoErr) << "only the low byte of force counts";
    EXPECT_TRUE(o.keyed.empty());
    EXPECT_EQ(o.AutoRecordKeys(&t, &changed, 0, 1), kNoErr);
    // The unforced call left the bit pending, so the forced one finds it without its being set
    // again.
    EXPECT_EQ(o.keyed, (std::vector<int32_t>{2}));
}

// Keying channel 6 on a group also runs the pending keys of its members, leaving out hidden ones
// and those flagged kLinkNoPosition.
TEST_F(CompanionTest, AGroupsOriginKeyRecordsItsVisibleMembers)
{
    CTestCompanionHost host(true);
    CWatchedObject group("grou"), member, hidden, positionFree;
    for (CWatchedObject* m : {&member, &hidden, &positionFree}) {
        ASSERT_EQ(group.AddChild(m), kNoErr);
        m->SetPendingKeyFlags(0x4);
    }
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);
    C3dObject::SetObjectFlags(C3dObject::kLinkNoPosition, &positionFree, true);
    group.SetPendingKeyFlags(0x40 | 0x2);
    const double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(group.AutoRecordKeys(&t, &changed, 0, 0), kNoErr);
    EXPECT_EQ(group.keyed, (std::vector<int32_t>{6, 1}));
    EXPECT_EQ(member.keyed, (std::vector<int32_t>{2}));
    EXPECT_TRUE(hidden.keyed.empty());
    EXPECT_TRUE(positionFree.keyed.empty());

    member.failChannel = 2;
    member.SetPendingKeyFlags(0x4);
    group.SetPendingKeyFlags(0x40 | 0x2);
    group.keyed.clear();
    EXPECT_EQ(group.AutoRecordKeys(&t, &changed, 0, 0), kErrOutOfMemory);
    // Channel 6 was keyed and its bit cleared, then the member failed and the error returned
    // before channel 1, so only 0x2 is left.
    EXPECT_EQ(group.PendingKeyFlags(), 0x2u) << "the origin bit was cleared before the members ran";
}

TEST_F(CompanionTest, EvaluationRunsInAnimationModeOnly)
{
    CTestObject o, child;
    ASSERT_EQ(o.AddChild(&child), kNoErr);
    for (CTestObject* x : {&o, &child}) {
        ASSERT_EQ(x->CreateChannelTimeline(2), kNoErr);
        auto* t = dynamic_cast<w3dLocationTimeline*>(x->Timelines().Timeline(2));
        // The keys put x at 0 for time 0 and at 10 for time 1. The loop leaves x at 10, so
        // evaluating at time 0 gives a visible change.
        for (double time : {0.0, 1.0}) {
            x->GetTransform().mainComponents.Position.position = C3dVector(time * 10, 0, 0);
            bool created;
            ASSERT_EQ(t->RecordValueAtKeyTime(&time, &created), kNoErr);
        }
    }
    const double t0 = 0.0;
    uint8_t changed = 0;
    const uint32_t serial = o.Serial();
    {
        // This host lasts only for the block; after it there is no current document until the next
        // host is made.
        CTestCompanionHost editing(false);
        EXPECT_EQ(o.EvaluateAtTime(&t0, &changed, -1), kNoErr);
        EXPECT_EQ(changed, 0);
        EXPECT_EQ(o.GetTransform().mainComponents.Position.position.x, 10.0);
        EXPECT_EQ(o.Serial(), serial);
    }
    EXPECT_EQ(o.EvaluateAtTime(&t0, &changed, -1), kNoErr) << "no current document: not animating";
    EXPECT_EQ(changed, 0);

    CTestCompanionHost animating(true);
    EXPECT_EQ(o.EvaluateAtTime(&t0, &changed, -1), kNoErr);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(o.GetTransform().mainComponents.Position.position.x, 0.0);
    // Only the parent was evaluated directly, so the child's new position shows that evaluation
    // reaches children.
    EXPECT_EQ(child.GetTransform().mainComponents.Position.position.x, 0.0);
    EXPECT_NE(o.Serial(), serial) << "a changed object takes a new serial";
    changed = 0;
    EXPECT_EQ(o.EvaluateAtTime(&t0, &changed, 42), kNoErr) << "a channel the object lacks evaluates nothing";
}

TEST_F(CompanionTest, SelectionInGroupsAndPicking)
{
    CWatchedObject outer("grou"), inner("grou"), member, hidden, loose;
    ASSERT_EQ(outer.AddChild(&inner), kNoErr);
    ASSERT_EQ(inner.AddChild(&member), kNoErr);
    ASSERT_EQ(inner.AddChild(&hidden), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);
    // Just the outermost group is selected, so the member's answer has to climb through the
    // unselected inner one.
    C3dObject::SetObjectFlags(C3dObject::kSelected, &outer, true);
    EXPECT_TRUE(member.IsSelectedInGroup()) << "through the groups up to the selected one";
    EXPECT_FALSE(hidden.IsSelectedInGroup());
    EXPECT_FALSE(loose.IsSelectedInGroup());
    C3dObject::SetObjectFlags(C3dObject::kSelected, &loose, true);
    EXPECT_FALSE(loose.IsSelectedInGroup()) << "only groups answer their own selection";
    EXPECT_TRUE(loose.IsVisible());

    // The pick byte matters only for the camera family: 0 rules out a camera but not a plain
    // object. Flags 0x10 and 0x4 each rule out picking on their own.
    struct Case {
        const char* name;
        uint32_t family;
        uint8_t pick;
        uint32_t flags;
        bool pickable;
    } cases[] = {
        {"plain", FourCC("3dob"), 1, 0, true},
        {"camera that cannot be picked", FourCC("camr"), 0, 0, false},
        {"camera", FourCC("camr"), 1, 0, true},
        {"object with pick byte 0", FourCC("3dob"), 0, 0, true},
        {"inside a closed group", FourCC("3dob"), 1, 0x10, false},
        {"set aside", FourCC("3dob"), 1, 0x4, false},
    };
    for (const Case& c : cases) {
        CWatchedObject o;
        o.family = c.family;
        o.pick = c.pick;
        C3dObject::SetObjectFlags(c.flags, &o, true);
        EXPECT_EQ(o.IsPickable(), c.pickable) << c.name;
    }
}

// Releasing a target leaves each tracker holding an orientation that no longer follows anything,
// so channel 3 is keyed to preserve it.
TEST_F(CompanionTest, TrackersAreReleasedAndADroppedTargetIsKeyed)
{
    CTestCompanionHost host(true);
    host.time = 3.5;
    CWatchedObject target, a, b;
    ASSERT_EQ(a.SetTrackTarget(&target), kNoErr);
    ASSERT_EQ(b.SetTrackTarget(&target), kNoErr);
    EXPECT_EQ(target.ReleaseTrackers(), &target);
    EXPECT_EQ(target.TrackerCount(), 0u);
    EXPECT_EQ(a.TrackTarget(), nullptr);
    // Dropping the target keyed the orientation tracking had reached.
    EXPECT_EQ(a.keyed, (std::vector<int32_t>{3}));
    EXPECT_EQ(b.keyed, (std::vector<int32_t>{3}));

    EXPECT_EQ(a.Companion()->RecordOrientationKey(&target), kNoErr);
    host.animating = false;
    EXPECT_EQ(a.Companion()->RecordOrientationKey(nullptr), kNoErr);
    // Neither direct call added a key: the first passed a target that is still there, and the
    // second came with animation mode off.
    EXPECT_EQ(a.keyed.size(), 1u);
    EXPECT_EQ(a.FamilyEntry(), 0u) << "the plain companion has no family colours";
}

}  // namespace
