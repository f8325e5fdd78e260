/*
 * Tests the links between scene objects and the walks that follow them. Parent and child, tracker
 * and target are each recorded on both sides, so the cases look at both ends as links are made,
 * moved or refused. Most objects here live on the stack and are linked without a database; the
 * track list test needs one, because a stored list names its objects by family, type and id. The
 * later tests build small trees and look through them for types, flags and unbounded members, or
 * refresh their matrices.
 */
#include "quarn/scene/3dObject.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ObjRefList.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class ObjectLinksTest : public PooledTest {};

std::vector<C3dObject*> Children(const C3dObject& o)
{
    std::vector<C3dObject*> out;
    // false counts direct children only, so deeper levels do not appear in the result.
    for (uint32_t i = 0; i < o.CountChildren(false); ++i)
        out.push_back(o.GetChild(i));
    return out;
}

uint32_t Swapped(uint32_t v)
{
    // 0x11223344 becomes 0x44332211: the outer bytes trade places through the shifts by 24, the
    // inner two through the masked shifts by 8.
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
}

// A stored track list of the given words, as a machine of the other byte order writes it.
std::vector<uint8_t> ForeignTrackList(const std::vector<uint32_t>& entryWords, uint32_t count)
{
    // Three header words, the last one the entry count, come before the entries. count is passed
    // separately so that a test can claim more entries than it supplies.
    std::vector<uint32_t> words = {1, 1, count};
    words.insert(words.end(), entryWords.begin(), entryWords.end());
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const uint32_t w = Swapped(words[i]);
        std::memcpy(bytes.data() + 4 * i, &w, 4);
    }
    return bytes;
}

} // namespace

TEST_F(ObjectLinksTest, ChildrenKeepTheirOrderAndCyclesAreRefused)
{
    CTestObject grand("grou"), parent("grou"), a, b, c;
    ASSERT_EQ(grand.AddChild(&parent), kNoErr);
    for (C3dObject* o : {&a, &b, &c})
        ASSERT_EQ(parent.AddChild(o), kNoErr);
    // a lies below grand through parent, so this link would close a loop, and a walk up the
    // parents would never end.
    EXPECT_EQ(a.AddChild(&grand), kErrInvalidNesting);
    EXPECT_EQ(parent.AddChild(&parent), kErrInvalidNesting);
    EXPECT_TRUE(C3dObject::IsNotAncestor(&a, &b));
    EXPECT_FALSE(C3dObject::IsNotAncestor(&a, &grand));
    EXPECT_EQ(Children(grand), (std::vector<C3dObject*>{&parent}));

    ASSERT_EQ(parent.RemoveChild(&b, true), kNoErr);
    EXPECT_EQ(Children(parent), (std::vector<C3dObject*>{&a, &c}));
    EXPECT_EQ(b.Parent(), nullptr);
    // Not a child: nothing changes, and it is no error.
    EXPECT_EQ(parent.RemoveChild(&b, true), kNoErr);
    EXPECT_EQ(Children(parent), (std::vector<C3dObject*>{&a, &c}));
    // Without children at all it is.
    EXPECT_EQ(b.RemoveChild(&a, true), kErrNotFound);

    ASSERT_EQ(parent.RemoveChild(&a, true), kNoErr);
    ASSERT_EQ(parent.RemoveChild(&c, true), kNoErr);
    EXPECT_EQ(parent.CountChildren(false), 0u);
    EXPECT_EQ(parent.RemoveChild(&c, false), kErrNotFound);  // the table went with the last child
    ASSERT_EQ(parent.AddChild(&c), kNoErr);
    EXPECT_EQ(c.Parent(), &parent);

    // A child moved to another parent leaves the first one's table.
    ASSERT_EQ(grand.AddChild(&c), kNoErr);
    EXPECT_EQ(parent.CountChildren(false), 0u);
    EXPECT_EQ(Children(grand), (std::vector<C3dObject*>{&parent, &c}));
}

TEST_F(ObjectLinksTest, TrackingIsKeptOnBothSidesAndNeverMutual)
{
    CTestObject a, b, c;
    ASSERT_EQ(a.SetTrackTarget(&b), kNoErr);
    EXPECT_TRUE(C3dObject::HasTrackers(&b));

    // b may not track a while a tracks b.
    ASSERT_EQ(b.SetTrackTarget(&a), kNoErr);
    EXPECT_EQ(b.TrackTarget(), nullptr);
    EXPECT_FALSE(C3dObject::HasTrackers(&a));
    EXPECT_EQ(a.TrackTarget(), &b);

    // Retargeting moves a from b's trackers (dropping b's table) to c's.
    ASSERT_EQ(a.SetTrackTarget(&c), kNoErr);
    EXPECT_FALSE(C3dObject::HasTrackers(&b));
    EXPECT_EQ(b.TrackerCount(), 0u);
    EXPECT_EQ(c.TrackerCount(), 1u);
    // RemoveTracker takes the tracker first and the target second; AddTracker below takes them the
    // other way round.
    EXPECT_EQ(C3dObject::RemoveTracker(&a, &b), 1);  // b has no table

    CTestObject d;
    ASSERT_EQ(C3dObject::AddTracker(&c, &d), kNoErr);
    // c lists a and d now. Taking a out of the table leaves one entry, and a's own link still
    // points at c, which the next steps rely on.
    ASSERT_EQ(C3dObject::RemoveTracker(&a, &c), kNoErr);
    EXPECT_EQ(c.TrackerCount(), 1u);
    ASSERT_EQ(C3dObject::RemoveTracker(&d, &c), kNoErr);
    EXPECT_FALSE(C3dObject::HasTrackers(&c));

    // a's target no longer lists it: the link is kept as it is.
    ASSERT_EQ(a.SetTrackTarget(nullptr), kNoErr);
    EXPECT_EQ(a.TrackTarget(), &c);
    // Listed again, a can let c go.
    ASSERT_EQ(C3dObject::AddTracker(&c, &a), kNoErr);
    ASSERT_EQ(a.SetTrackTarget(nullptr), kNoErr);
    EXPECT_EQ(a.TrackTarget(), nullptr);
    EXPECT_FALSE(C3dObject::HasTrackers(&c));
}

TEST_F(ObjectLinksTest, TheTrackListRebuildsTrackingFromEitherByteOrder)
{
    C3dBaseSys db;
    auto* a = new CTestObject("sphr");
    auto* b = new CTestObject("cube");
    auto* c = new CTestObject("cone");
    for (C3dObject* o : {a, b, c})
        ASSERT_EQ(db.Add(o), kNoErr);
    const uint32_t ob = FourCC("3dob");
    auto entry = [ob](C3dObject* tracker, C3dObject* target) {
        // Six words an entry: family, type and id of the tracker, then the same for the target.
        return std::vector<uint32_t>{ob, tracker->TypeCode(), uint32_t(tracker->ResourceId()),
                                     ob, target->TypeCode(), uint32_t(target->ResourceId())};
    };
    std::vector<uint32_t> words = entry(a, b);
    const std::vector<uint32_t> second = entry(c, b);
    words.insert(words.end(), second.begin(), second.end());

    CFakeStore store;
    const CResRef ref("C3dObjTrackList", 1);
    store.entries[CFakeStore::Key(ref)] = ForeignTrackList(words, 2);
    ASSERT_EQ(ReadTrackList(store, db), kNoErr);
    EXPECT_EQ(a->TrackTarget(), b);
    EXPECT_EQ(c->TrackTarget(), b);
    EXPECT_EQ(b->TrackerCount(), 2u);

    // A count that the block does not hold, and an entry naming a missing object.
    store.entries[CFakeStore::Key(ref)] = ForeignTrackList(words, 3);
    // Three header words and two entries of six make 15 words or 60 bytes; three entries would
    // need 84, so the count is refused.
    EXPECT_EQ(store.entries[CFakeStore::Key(ref)].size(), 60u);
    EXPECT_EQ(ReadTrackList(store, db), kErrInvalidFormat);
    std::vector<uint32_t> missing = entry(b, a);
    // Word 5 is the target's id, and no entity in the database has this one.
    missing[5] = 0x7777;
    store.entries[CFakeStore::Key(ref)] = ForeignTrackList(missing, 1);
    EXPECT_EQ(ReadTrackList(store, db), kErrNotFound);
    store.entries.clear();
    EXPECT_EQ(ReadTrackList(store, db), kErrNotFound);
}

TEST_F(ObjectLinksTest, CollectingSubObjectsStopsAtTheFirstMatch)
{
    CTestObject group("grou"), sub("grou"), a("cone"), t1("cube"), t2("cube"), hidden("cube");
    ASSERT_EQ(group.AddChild(&a), kNoErr);
    ASSERT_EQ(group.AddChild(&sub), kNoErr);
    ASSERT_EQ(sub.AddChild(&t1), kNoErr);
    ASSERT_EQ(sub.AddChild(&t2), kNoErr);
    ASSERT_EQ(group.AddChild(&hidden), kNoErr);
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &hidden, true);

    const uint32_t ob = FourCC("3dob");
    // A type or family of 0 matches any. In the first case sub matches and its cubes stay out,
    // because a match is not entered; in the second sub is no cube, so the walk goes in and finds
    // t1 and t2. hidden never appears.
    const struct {
        uint32_t family, type;
        std::vector<C3dObject*> expected;
    } cases[] = {
        {ob, 0, {&a, &sub}},
        {ob, FourCC("cube"), {&t1, &t2}},
        {0, FourCC("grou"), {&sub}},
        {FourCC("lght"), 0, {}},
    };
    for (const auto& c : cases) {
        CDynTable<C3dObject*> table(CDynParms(0, 8));
        ASSERT_EQ(C3dObject::CollectSubObjects(&group, c.family, c.type, table, false), kNoErr);
        std::vector<C3dObject*> got;
        for (uint32_t i = 0; i < table.Used(); ++i)
            got.push_back(*table[i]);
        EXPECT_EQ(got, c.expected) << c.type;
    }

    // An object already listed is looked through, not listed twice; a closed group is not
    // entered, and objects marked to be skipped are left out.
    CDynTable<C3dObject*> table(CDynParms(0, 8));
    ASSERT_TRUE(table.Grow(&sub, 1));
    ASSERT_EQ(C3dObject::CollectSubObjects(&group, ob, FourCC("grou"), table, false), kNoErr);
    EXPECT_EQ(table.Used(), 1u);
    C3dObject::SetStateFlags(C3dObject::kSkipInCollections, &t1, true);
    // The collector adds to the table, so it is emptied before the next count. With t1 skipped and
    // hidden left out, only t2 remains.
    table.RemoveAll();
    ASSERT_EQ(C3dObject::CollectSubObjects(&group, ob, FourCC("cube"), table, false), kNoErr);
    EXPECT_EQ(table.Used(), 1u);
    C3dObject::SetStateFlags(C3dObject::kClosedGroup, &sub, true);
    table.RemoveAll();
    ASSERT_EQ(C3dObject::CollectSubObjects(&group, ob, FourCC("cube"), table, false), kNoErr);
    EXPECT_EQ(table.Used(), 0u);
}

namespace {
class CUnboundedObject : public CTestObject {
public:
    CUnboundedObject() : CTestObject("plne") {}
    bool IsUnbounded() const override { return true; }
};
} // namespace

TEST_F(ObjectLinksTest, HierarchyWalksForFlagsAndUnboundedMembers)
{
    CTestObject group("grou"), sub("grou"), a, b;
    CUnboundedObject plane;
    ASSERT_EQ(group.AddChild(&a), kNoErr);
    ASSERT_EQ(group.AddChild(&sub), kNoErr);
    ASSERT_EQ(sub.AddChild(&b), kNoErr);
    EXPECT_FALSE(C3dObject::AnyMemberUnbounded(&group));
    ASSERT_EQ(sub.AddChild(&plane), kNoErr);
    EXPECT_TRUE(C3dObject::AnyMemberUnbounded(&group));
    C3dObject::SetAttributeFlag(C3dObject::kHidden, &plane, true);
    EXPECT_FALSE(C3dObject::AnyMemberUnbounded(&group));

    // Meshes are found below sub-groups; blobs only count when they are all there is.
    CTestObject blobs("grou"), blob1("blob"), blob2("blob"), mixed("grou"), mesh("tmsh"), ball;
    for (C3dObject* o : {&blob1, &blob2})
        ASSERT_EQ(blobs.AddChild(o), kNoErr);
    EXPECT_TRUE(C3dObject::ContainsMeshOrBlob(&blobs));
    // One plain sphere among the blobs ends the blobs-only rule, and no mesh is there to replace
    // it.
    ASSERT_EQ(blobs.AddChild(&ball), kNoErr);
    EXPECT_FALSE(C3dObject::ContainsMeshOrBlob(&blobs));
    ASSERT_EQ(mixed.AddChild(&blobs), kNoErr);
    EXPECT_FALSE(C3dObject::ContainsMeshOrBlob(&mixed));
    ASSERT_EQ(blobs.AddChild(&mesh), kNoErr);
    EXPECT_TRUE(C3dObject::ContainsMeshOrBlob(&mixed));

    const uint32_t bit = 0x100;
    C3dObject::SetStateFlags(bit, &b, true);
    EXPECT_TRUE(C3dObject::HasStateFlagInHierarchy(&group, bit, true));
    EXPECT_FALSE(C3dObject::HasStateFlagInHierarchy(&a, bit, false));
    C3dObject::SetStateFlagsInHierarchy(&sub, bit, true, false);  // sub and group, upward
    // a has no bit itself; it finds the one just set on group by walking up.
    EXPECT_TRUE(C3dObject::HasStateFlagInHierarchy(&a, bit, false));
    // Clearing goes down from group, so it reaches sub and b as well as group itself.
    C3dObject::SetStateFlagsInHierarchy(&group, bit, false, true);
    for (const C3dObject* o : {&group, &sub, &b, &a})
        EXPECT_FALSE(o->StateFlags() & bit);
}

TEST_F(ObjectLinksTest, RefreshingMatricesFillsTheWorldCachesOfTheTable)
{
    CTestObject parent, child;
    ASSERT_EQ(parent.AddChild(&child), kNoErr);
    C3dBaseSpoolTable table;
    {
        CHolder hold(&table, true, true);
        // The casts give both list elements one type, which the loop over a braced list needs.
        for (C3dBase* o : {static_cast<C3dBase*>(&parent), static_cast<C3dBase*>(&child)})
            ASSERT_TRUE(table.Grow(o, 1));
    }
    ASSERT_EQ(RefreshObjectMatrices(table), kNoErr);
    const uint32_t world = C3dObjectTransform::kWorldValid | C3dObjectTransform::kInverseWorldValid;
    // Masking compares just the two world bits and leaves other valid bits open; the child's check
    // adds the frame bit.
    EXPECT_EQ(parent.GetTransform().validBits & world, world);
    EXPECT_EQ(child.GetTransform().validBits & (world | C3dObjectTransform::kFrameValid),
              world | C3dObjectTransform::kFrameValid);
}
