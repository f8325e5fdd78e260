/*
 * Saves double and location timelines as entries of a fake store and loads them back, with a
 * STimelineResWriter naming the timeline, the store and the entry. Other tests cover a context's
 * starting values, the result codes that come back on failure, and who deletes an object's load
 * link. A context only points at its timeline and store, so both must outlive its use.
 */
#include <gtest/gtest.h>

#include "quarn/anim/LocationEval.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/scene/tests/ObjectFixtures.h"

class TimelineResWriterTest : public PooledTest {
protected:
    CFakeStore store;
    STimelineResWriter context;
    // Only this context is bound to the store here; one made inside a test has to set spoolSystem
    // itself.
    TimelineResWriterTest() { context.spoolSystem = &store; }
};

TEST_F(TimelineResWriterTest, AContextStartsEmptyWithIndexMinusOne)
{
    STimelineResWriter fresh;
    EXPECT_EQ(fresh.flag, 0);
    EXPECT_EQ(fresh.timeline, nullptr);
    EXPECT_EQ(fresh.spoolSystem, nullptr);
    EXPECT_STREQ(fresh.reference.Type(), "");
    EXPECT_EQ(fresh.reference.Identity(), 0);
    EXPECT_EQ(fresh.reference.GetEntryIndex(), -1);
}

TEST_F(TimelineResWriterTest, ChannelsTravelToTheirEntriesAndBack)
{
    w3dCDoubleTimeline path;
    const double t1 = 1.0, t2 = 2.0;
    path.CreateKey(&t1)->value = 0.25;
    path.CreateKey(&t2)->value = 0.75;
    context.timeline = &path;
    context.SetEntry("Obj_ePathT", 41);
    ASSERT_EQ(WriteDoubleTimelineEntry(context), kNoErr);
    ASSERT_EQ((store.entries.count({"Obj_ePathT", 41})), 1u);
    // Two keys make 148 + 2 * 52 = 252 bytes, so a change of the stored layout shows up here.
    EXPECT_EQ((store.entries[{"Obj_ePathT", 41}].size()), 148u + 2 * 52);
    // A second save rewrites the same entry.
    path.CreateKey(&t2)->value = 0.5;
    ASSERT_EQ(WriteDoubleTimelineEntry(context), kNoErr);

    w3dLocationTimeline position;
    position.CreateKey(&t1)->value.position.Set(4, 5, 6);
    STimelineResWriter loc;
    loc.spoolSystem = &store;
    loc.timeline = &position;
    // The id is 41 again but the type differs: entries are keyed by the pair, so the path's entry
    // stays intact.
    loc.SetEntry("Obj_ePosition", 41);
    ASSERT_EQ(WriteLocationTimelineEntry(loc), kNoErr);

    STimelineResWriter in;
    in.spoolSystem = &store;
    w3dCDoubleTimeline readPath;
    in.timeline = &readPath;
    in.SetEntry("Obj_ePathT", 41);
    ASSERT_EQ(ReadScalarKeys(in), kNoErr);
    // The second CreateKey at 2.0 reused the key already there, so the count stays 2 and the later
    // 0.5 has replaced 0.75.
    ASSERT_EQ(readPath.KeyCount(), 2u);
    EXPECT_EQ(readPath.KeyAt(1)->value, 0.5);

    w3dLocationTimeline readPosition;
    in.timeline = &readPosition;
    in.SetEntry("Obj_ePosition", 41);
    ASSERT_EQ(ReadLocationKeys(in), kNoErr);
    EXPECT_EQ(readPosition.KeyAt(0)->value.position.z, 6.0);
}

TEST_F(TimelineResWriterTest, ErrorsOfTheStoreAndOfTheTimelineTypeComeBack)
{
    w3dCDoubleTimeline doubles;
    w3dLocationTimeline locations;
    context.SetEntry("Cam_eBank", 7);

    context.timeline = &doubles;
    EXPECT_EQ(ReadScalarKeys(context), kErrNotFound);  // no such entry
    EXPECT_EQ(WriteLocationTimelineEntry(context), kErrUnexpectedType);
    // The entry is absent as well, yet the mismatch is what comes back: the timeline's type is
    // checked before the lookup.
    EXPECT_EQ(ReadVectorKeys(context), kErrUnexpectedType);
    context.timeline = &locations;
    EXPECT_EQ(WriteDoubleTimelineEntry(context), kErrUnexpectedType);

    store.failWrites = kErrDiskFull;
    EXPECT_EQ(WriteLocationTimeline(locations, context), kErrDiskFull);
    // Cleared first, so that the next error can only come from adding.
    store.failWrites = 0;
    store.failAdds = kErrOutOfMemory;
    EXPECT_EQ(WriteDoubleTimeline(doubles, context), kErrOutOfMemory);

    STimelineResWriter unbound;
    unbound.timeline = &doubles;
    EXPECT_EQ(WriteDoubleTimelineEntry(unbound), kErrInvalidParameter);
    EXPECT_EQ(ReadScalarKeys(unbound), kErrInvalidParameter);
}

TEST_F(TimelineResWriterTest, AnObjectOwnsItsLoadLinkUntilItIsDropped)
{
    C3dBase::CLink base;
    EXPECT_TRUE(base.IsValid());
    EXPECT_EQ(base.LinkTypeName(), nullptr);

    CTestObject object;
    auto* link = new C3dObject::C3dObjectLink;
    EXPECT_STREQ(link->LinkTypeName(), "C3dObject");
    // The object owns the link from here on, so the test must not delete it.
    object.SetLoadLink(link);
    EXPECT_EQ(object.LoadLink(), link);
    object.SetLoadLink(new C3dObject::C3dObjectLink);  // the first one is deleted
    object.DropLoadLink();
    EXPECT_EQ(object.LoadLink(), nullptr);
    object.SetLoadLink(new C3dObject::C3dObjectLink);  // the destructor deletes what is left
}
