/*
 * Checks small helpers that share no single subject: boxes and faces, counted material slots,
 * object walks, table edits, stored keys, mask colours and grid cells. Many inputs are chosen so
 * that a wrong result stands out, with leftovers placed where a routine must overwrite and values
 * that name their own index. Most tests use the pooled fixture, while the uniform grid needs only
 * plain googletest. Objects are mostly locals, so links, holders and table entries have to be
 * handled with their lifetimes in mind; the slot test allocates its objects because the slots
 * delete them.
 */
#include "quarn/tree/SmallRoutines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/Timeline.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dTreeData.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/Ray.h"
#include "quarn/math/3dLocation.h"
#include "quarn/files/ConfigVar.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

class SmallRoutinesTest : public PooledTest {};

// Counts its deletions.
struct CSmallRoutinesCounted : CTestObject {
    // The counter is held by reference so that it can be read after the object is gone; it must
    // outlive every object that counts into it.
    explicit CSmallRoutinesCounted(int& deaths) : deaths_(deaths) {}
    ~CSmallRoutinesCounted() override { ++deaths_; }
    int& deaths_;
};

} // namespace

TEST_F(SmallRoutinesTest, BoxesMatricesFacesAndWords)
{
    EXPECT_FALSE(VectorsDiffer(C3dVector(1, 2, 3), C3dVector(1, 2, 3)));
    // The difference is compared exactly and in double precision: as a float, 3.0000001 would
    // round to 3 and the vectors would look equal.
    EXPECT_TRUE(VectorsDiffer(C3dVector(1, 2, 3), C3dVector(1, 2, 3.0000001)));
    C34Matrix m;
    // Leftovers in a translation and an off-diagonal place show that ScaleMatrix replaces these
    // entries instead of multiplying into the old matrix.
    m.m[3][1] = 7.0;
    m.m[0][1] = 5.0;
    ScaleMatrix(m, 2, 3, 4);
    EXPECT_EQ(m.m[0][0], 2.0);
    EXPECT_EQ(m.m[2][2], 4.0);
    EXPECT_EQ(m.m[0][1], 0.0);
    EXPECT_EQ(m.m[3][1], 0.0) << "no translation";
    SBoundingBox box;
    SetBounds(C3dVector(1, 2, 3), C3dVector(-1, -2, -3), box);
    EXPECT_EQ(box.min, C3dVector(-1, -2, -3));
    // The result points into the box itself, so it is valid only as long as the box is.
    EXPECT_EQ(BoxMaxCorner(box), &box.max);

    SMeshFace face;
    face.vertex[2] = 9;
    face.uv[0] = 4;
    face.cornerFlags[1] = 3;
    face.flags = SMeshFace::kSmooth;
    face.faceNormal = C3dVector(0, 1, 0);
    SMeshFace copy;
    AssignMeshFace(copy, face);
    // Comparing the bytes also catches a field that the assignment forgot, without listing the
    // fields here.
    EXPECT_EQ(std::memcmp(&copy, &face, sizeof face), 0);
    // Assigning a face to itself must leave it as it was.
    AssignMeshFace(copy, copy);
    EXPECT_EQ(copy.vertex[2], 9);
    ClearMeshFace(copy);
    EXPECT_EQ(copy.vertex[2], 0);
    EXPECT_EQ(copy.flags, 0);

    // Only the first and last words are set, which shows that the swap reaches both ends of the
    // nine.
    uint32_t words[9] = {0x01020304u, 0, 0, 0, 0, 0, 0, 0, 0xA0B0C0D0u};
    FlipNineWords(words);
    EXPECT_EQ(words[0], 0x04030201u);
    EXPECT_EQ(words[8], 0xD0C0B0A0u);

    std::vector<LanderObj> landers{{nullptr, 1.0}, {nullptr, -0.5}, {nullptr, -3.0}, {nullptr, 0.0}};
    SortLanderObjects(landers);
    // The order is by distance from zero, with the sign kept in the key: 0, 0.5, 1 and 3.
    const double sorted[] = {0.0, -0.5, 1.0, -3.0};
    for (size_t i = 0; i < landers.size(); ++i)
        EXPECT_EQ(landers[i].sortKey, sorted[i]) << i;
}

// Slots count their holders: the old one goes with its last reference; remapping replaces only
// the listed materials (first pair first) and leaves a slot already holding the new one alone.
TEST_F(SmallRoutinesTest, CountedSlotsAndTheirRemapping)
{
    // Objects start without a counted reference, so the slots are their only holders. The old one
    // has two after the three calls below, since the repeated call for slot 0 adds none.
    int deaths = 0;
    auto* old = new CSmallRoutinesCounted(deaths);
    auto* fresh = new CSmallRoutinesCounted(deaths);
    auto* unlisted = new CSmallRoutinesCounted(deaths);
    auto* other = new CSmallRoutinesCounted(deaths);
    SMaterialSlots record;
    SetRefCountedSlot(old, 0, record.slots);
    SetRefCountedSlot(old, 0, record.slots);  // already there: not counted twice
    SetRefCountedSlot(old, 1, record.slots);
    SetRefCountedSlot(unlisted, 2, record.slots);
    // Both pairs name the old material and the first one wins, so "other" never enters a slot.
    // Replacing slot 0 leaves the old material one reference and replacing slot 1 takes the last,
    // so the pointer must not be used after this call.
    RemapMaterialSlots({{old, fresh}, {old, other}}, record);
    EXPECT_EQ(record.slots[0], fresh);
    EXPECT_EQ(record.slots[1], fresh);
    EXPECT_EQ(record.slots[2], unlisted);
    EXPECT_EQ(deaths, 1) << "the old material went with its second slot";
    RemapMaterialSlots({{fresh, fresh}}, record);
    EXPECT_EQ(record.slots[0], fresh);
    // Setting null empties a slot and gives up its reference. The first of these calls leaves
    // "fresh" alive, because slot 1 still holds it.
    for (int i = 0; i < 3; ++i)
        SetRefCountedSlot(nullptr, i, record.slots);
    EXPECT_EQ(deaths, 3) << "fresh and unlisted with their last slots";
    // No slot ever held this one, so nothing else deletes it.
    delete other;
}

TEST_F(SmallRoutinesTest, ObjectWalksRenameAndCollectAndPathKeysLeaveOutTheClosingKey)
{
    CTestObject group("grou"), child, grandchild, other;
    group.SetName("G");
    child.SetName("c");
    grandchild.SetName("g");
    ASSERT_EQ(group.AddChild(&child), kNoErr);
    ASSERT_EQ(child.AddChild(&grandchild), kNoErr);
    // Without the flag only the object itself is renamed; with it the walk goes down to the
    // grandchild. The group is renamed both times, from G to x-G to y-x-G.
    PrefixNames(&group, "x-", false);
    EXPECT_STREQ(group.Name(), "x-G");
    EXPECT_STREQ(child.Name(), "c");
    PrefixNames(&group, "y-", true);
    EXPECT_STREQ(grandchild.Name(), "y-g");
    EXPECT_STREQ(group.Name(), "y-x-G");

    C3dObjectTable table;
    int32_t count = 0;
    EXPECT_EQ(CollectObjects(table, &group, &count, true), 3);
    // The return value is the number added by this call, and a null counter is allowed. The table
    // is appended to, so this object lands at index 3, after the three from the group.
    EXPECT_EQ(CollectObjects(table, &other, nullptr, false), 1);
    EXPECT_EQ(count, 3);
    ASSERT_EQ(table.Used(), 4u);
    EXPECT_EQ(*table[2], &grandchild);
    // A range of the table's own entries appended to it: each entry once, in order.
    ASSERT_TRUE(table.AppendRange(table[1], 3));
    // Entries 1 to 3 now stand again at 4 to 6. The source range lies in the table's own storage,
    // so the append has to cope if growing moves that storage.
    ASSERT_EQ(table.Used(), 7u);
    EXPECT_EQ(*table[4], &child);
    EXPECT_EQ(*table[6], &other);

    std::vector<C3dLocation> values;
    EXPECT_EQ(CollectKeyValues(other, values), 1) << "no path channel";
    ASSERT_EQ(other.CreateChannelTimeline(2), kNoErr);
    auto* path = dynamic_cast<w3dCLocationKeyTimeline*>(other.Timelines().Timeline(2));
    ASSERT_NE(path, nullptr);
    w3dCKeyframeT<C3dLocation> key;
    // The first key is at time 0 and the loop below adds times 1 to 3, with x equal to the time.
    // One key is not yet a path and leaves the list empty.
    key.time = 0.0;
    ASSERT_EQ(path->InsertKey(&key), kNoErr);
    EXPECT_EQ(CollectKeyValues(other, values), 1) << "one key";
    EXPECT_TRUE(values.empty());
    for (int k = 1; k < 4; ++k) {
        key.time = k;
        key.value.position = C3dVector(k, 0, 0);
        ASSERT_EQ(path->InsertKey(&key), kNoErr);
    }
    // Mode 1 leaves out the last of the four keys, while modes 0 and 2 keep it. Index 2 therefore
    // exists in every case and holds x = 2.
    const struct {
        int32_t mode;
        size_t values;
    } cases[] = {{0, 4}, {1, 3}, {2, 4}};
    for (const auto& c : cases) {
        values.clear();
        path->SetRepeatMode(c.mode);
        EXPECT_EQ(CollectKeyValues(other, values), kNoErr) << c.mode;
        ASSERT_EQ(values.size(), c.values) << c.mode;
        EXPECT_EQ(values[2].position.x, 2.0);
    }
}

// The objects of an action leave their parents: a parent with children left is told, a parent
// left empty leaves its own parent and the document's table (and lives on); an object without a
// parent is passed over.
TEST_F(SmallRoutinesTest, DetachingAnActionsObjectsEmptiesAndUnlistsTheirParents)
{
    C3dGroup top, kept, emptied;
    CTestObject a, b, c, loose;
    ASSERT_EQ(top.AddChild(&kept), kNoErr);
    ASSERT_EQ(top.AddChild(&emptied), kNoErr);
    ASSERT_EQ(kept.AddChild(&a), kNoErr);
    ASSERT_EQ(kept.AddChild(&b), kNoErr);
    ASSERT_EQ(emptied.AddChild(&c), kNoErr);
    // Set beforehand so that the check further down can see it being cleared.
    kept.SetHasResult(true);
    C3dBaseSpoolTable document, action;
    {
        // These holders end with the block, before DetachTableObjects changes the two tables.
        CHolder holdDocument(&document, true, true), holdAction(&action, true, true);
        for (C3dBase* o : {static_cast<C3dBase*>(&top), static_cast<C3dBase*>(&kept), static_cast<C3dBase*>(&emptied)})
            ASSERT_TRUE(document.Grow(o, 1));
        for (C3dBase* o : {static_cast<C3dBase*>(&a), static_cast<C3dBase*>(&c), static_cast<C3dBase*>(&loose)})
            ASSERT_TRUE(action.Grow(o, 1));
    }
    // "kept" loses a but still has b, so it stays. "emptied" loses its only child c, so it leaves
    // both "top" and the document. "loose" has no parent to leave.
    DetachTableObjects(action, document);
    CHolder holdDocument(&document);
    EXPECT_EQ(a.Parent(), nullptr);
    EXPECT_EQ(c.Parent(), nullptr);
    EXPECT_EQ(b.Parent(), &kept);
    EXPECT_FALSE(kept.HasResult()) << "a changed group forgets its boolean result";
    EXPECT_EQ(emptied.Parent(), nullptr);
    EXPECT_EQ(top.CountChildren(false), 1u);
    ASSERT_EQ(document.Used(), 2u);
    EXPECT_EQ(*document[0], &top);
    EXPECT_EQ(*document[1], &kept);
    // Both tables are emptied, the document's as well as the action's. Their entries are local
    // objects, so emptying must not delete them.
    EmptyActionTables(action, document);
    EXPECT_EQ(action.Used(), 0u);
    EXPECT_EQ(document.Used(), 0u);
}

// An entry inserted at an index moves the later ones up; at or past the end it is appended.
TEST_F(SmallRoutinesTest, InsertingASpoolEntryShiftsTheLaterOnesUp)
{
    C3dGroup a, b, c, d;
    C3dBaseSpoolTable table;
    CHolder hold(&table, true, true);
    ASSERT_TRUE(InsertSpoolEntryAt(&a, table, 0)) << "into an empty table";
    ASSERT_TRUE(InsertSpoolEntryAt(&b, table, 7)) << "past the end: appended";
    ASSERT_TRUE(InsertSpoolEntryAt(&c, table, 0));
    ASSERT_TRUE(InsertSpoolEntryAt(&d, table, 2));
    // The table grows as a; a, b; c, a, b; and finally c, a, d, b. Index 2 puts d in front of b,
    // which moves up to index 3.
    const std::vector<C3dBase*> want = {&c, &a, &d, &b};
    ASSERT_EQ(table.Used(), want.size());
    for (uint32_t i = 0; i < table.Used(); ++i)
        EXPECT_EQ(*table[i], want[i]) << i;
}

TEST_F(SmallRoutinesTest, StoredChannelWordsAndEightByteTables)
{
    uint32_t stored[16], channel[12] = {};
    for (uint32_t i = 0; i < 16; ++i)
        stored[i] = 100 + i;
    // Each stored word is 100 plus its index, so a value tells where it came from: 106 is word 6
    // and lands at 3, 113 is word 13 and lands at 10. The channel words just outside that range
    // keep their 0.
    CopyStoredChannelWords(channel, stored);
    EXPECT_EQ(channel[2], 0u);
    EXPECT_EQ(channel[3], 106u);
    EXPECT_EQ(channel[10], 113u);
    EXPECT_EQ(channel[11], 0u);

    std::vector<uint64_t> table{1, 2, 3, 4};
    RemoveFirstEntries(table, 1);
    EXPECT_EQ(table, (std::vector<uint64_t>{2, 3, 4}));
    RemoveFirstEntries(table, 10);
    EXPECT_TRUE(table.empty()) << "n is held to the count";
    table = {5, 6};
    FreeUnderMeshLock(table);
    EXPECT_TRUE(table.empty());
    // The storage itself is released; clearing a vector would leave its capacity in place.
    EXPECT_EQ(table.capacity(), 0u);
}

// Stored keys: time (negative as 0), mode flags and values, NaN doubles as 0; the swaps reverse
// every field so a key of the other byte order reads the same.
TEST_F(SmallRoutinesTest, StoredKeysLoadIntoKeysAndSwapFieldByField)
{
    uint8_t stored[92] = {};
    // Values are copied bytewise because the fields are packed: the doubles at 44, 52 and 60 do
    // not lie on multiples of 8. The last word, at 88, ends exactly at the record's 92 bytes.
    const auto put = [&](uint32_t at, auto v) { std::memcpy(stored + at, &v, sizeof v); };
    put(0, -2.5);
    put(8, int32_t(1));
    put(44, std::numeric_limits<double>::quiet_NaN());
    put(52, 3.0);
    put(60, 4.0);
    put(68, 0.25f);
    put(88, uint32_t(7));
    w3dCKeyframeT<C3dLocation> vector;
    LoadStoredVectorKey(stored, vector);
    EXPECT_EQ(vector.time, 0.0) << "a negative time is 0";
    EXPECT_EQ(vector.flags & 3u, 1u) << "mode 1 sets bit 0 alone";
    EXPECT_EQ(vector.value.position.x, 0.0) << "NaN reads as 0";
    EXPECT_EQ(vector.value.position.z, 4.0);
    EXPECT_EQ(vector.value.tension, 0.25f);
    EXPECT_EQ(vector.value.sixth, 7u);

    uint8_t word[56] = {};
    const double time = 1.5;
    const int32_t mode = 2;
    const uint32_t values[3] = {0x11223344u, 5u, 6u};
    std::memcpy(word, &time, 8);
    std::memcpy(word + 8, &mode, 4);
    std::memcpy(word + 44, values, 12);
    uint8_t swapped[56];
    std::memcpy(swapped, word, sizeof word);
    // On a little-endian machine 0x11223344 is stored as 44 33 22 11, so its first byte is 11
    // after the swap. A second swap must restore the record, or the values loaded below would
    // differ.
    SwapStoredTripleKey(swapped);
    EXPECT_EQ(swapped[44], 0x11) << "the first word reversed";
    SwapStoredTripleKey(swapped);
    w3dCKeyframeT<w3dC3VctR> triple;
    LoadStoredTripleKey(swapped, triple);
    EXPECT_EQ(triple.time, 1.5);
    EXPECT_EQ(triple.flags & 3u, 2u);
    EXPECT_EQ(std::memcmp(&triple.value, values, 12), 0);
    // Swapped twice in place, so the load must find the original value, which is the first word at
    // offset 44.
    SwapStoredWordKey(word);
    SwapStoredWordKey(word);
    w3dCKeyframeT<uint32_t> one;
    LoadStoredWordKey(word, one);
    EXPECT_EQ(one.value, 0x11223344u);

    std::string leaf;
    // The variable is built in the caller's bytes, so these must have its size and alignment. It
    // is ended by an explicit destructor call and must not be deleted.
    alignas(ConfigString) unsigned char storage[sizeof(ConfigString)];
    ConfigString* variable = LeafConfigString(storage, &leaf);
    ASSERT_NE(variable, nullptr);
    EXPECT_STREQ(variable->Name(), "Leaf");
    variable->~ConfigString();
}

// A member of a selected group counts as selected in the mask; a locked member does not look
// up; an instance counts by its master. Environment directions of both map kinds.
TEST_F(SmallRoutinesTest, MaskColoursFollowSelectedGroupsAndMapPixelsGiveDirections)
{
    C3dGroup outer, inner;
    CTestObject member, loose;
    ASSERT_EQ(outer.AddChild(&inner), kNoErr);
    ASSERT_EQ(inner.AddChild(&member), kNoErr);
    C3dObject* found = nullptr;
    EXPECT_FALSE(FindSelectedGroup(&member, &found));
    C3dObject::SetObjectFlags(C3dObject::kSelected, &outer, true);
    // The search passes the unselected inner group and goes on up to the outer one.
    ASSERT_TRUE(FindSelectedGroup(&member, &found));
    EXPECT_EQ(found, &outer) << "the first selected ancestor group";
    EXPECT_FALSE(FindSelectedGroup(&loose, &found)) << "no parent: the caller tests the object itself";
    SRay ray;
    ray.hitObject = &member;
    SetMaskColour(ray);
    EXPECT_EQ(ray.color.r, 1.0f);
    // The outer group is still selected here, so the attribute alone turns the mask colour from 1
    // to 0.
    C3dObject::SetAttributeFlag(0x4, &member, true);
    SetMaskColour(ray);
    EXPECT_EQ(ray.color.r, 0.0f) << "a locked member looks no further";
    ray.hitObject = nullptr;
    SetMaskColour(ray);
    EXPECT_EQ(ray.color.g, 0.0f);
    // The links are undone while all the objects are alive; the member is declared after the
    // groups and so would be destroyed before them.
    inner.UnlinkChildren(true);
    outer.UnlinkChildren(true);

    C3dVector d;
    // The size comes first and the pixel after the result. The proportions choose the mapping:
    // pixel (50, 50) looks along z in a 100 by 100 map but along -y in a 200 by 100 one, where it
    // is a quarter of the width and half of the height.
    PixelToSphereDirection(100, 100, d, 50, 50);
    EXPECT_NEAR(d.z, 1.0, 1e-9) << "a square map's centre looks along z";
    PixelToSphereDirection(200, 100, d, 0, 0);
    EXPECT_NEAR(d.z, 1.0, 1e-9) << "a wide map's top row looks along z";
    PixelToSphereDirection(200, 100, d, 50, 50);
    EXPECT_NEAR(d.x, 0.0, 1e-6);
    EXPECT_NEAR(d.y, -1.0, 1e-6) << "a quarter round at the equator";
}

namespace {

// The cell of a point in a uniform grid: truncated per axis, clamped at both ends; a NaN
// coordinate and an axis without extent give cell 0.
TEST(SmallRoutinesUniformGrid, CellsAreTruncatedAndClampedPerAxis)
{
    const int32_t counts[3] = {4, 2, 10};
    // The z axis runs from 5 to 5, so it has no extent and its cell is 0 for every point, although
    // ten cells are asked for.
    const SBoundingBox box{C3dVector(0, -1, 5), C3dVector(4, 1, 5)};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        C3dVector p;
        int32_t x, y, z;
    } cases[] = {
        {C3dVector(0.0, -1.0, 5.0), 0, 0, 0},  {C3dVector(3.99, 0.99, 7.0), 3, 1, 0},
        {C3dVector(1.0, 0.0, 5.0), 1, 1, 0},   {C3dVector(4.0, 1.0, 5.0), 3, 1, 0},
        {C3dVector(-7.0, -9.0, 1e9), 0, 0, 0}, {C3dVector(1e9, 1e9, -1e9), 3, 1, 0},
        {C3dVector(nan, nan, nan), 0, 0, 0},   {C3dVector(2.5, -0.5, 5.0), 2, 0, 0},
    };
    for (const auto& c : cases) {
        // Starting from -1, which is no valid cell, shows an axis the routine failed to write.
        int32_t cell[3] = {-1, -1, -1};
        UniformGridCell(counts, box, c.p, cell);
        EXPECT_EQ(cell[0], c.x) << c.p.x;
        EXPECT_EQ(cell[1], c.y) << c.p.y;
        EXPECT_EQ(cell[2], c.z) << c.p.z;
    }
}

}  // namespace
