/*
 * Checks how a set of object names is written to a stored block and read back, using a fake store
 * in memory. The block is an 80-byte header followed by the names in sorted order, each closed by
 * a zero. Tests write through the context, then inspect or damage the stored bytes directly before
 * reading them again. Reading merges into the set it is given, and a refused block must leave that
 * set as it was.
 */
#include "quarn/sky/ObjectNameSet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/scene/tests/EntityFixtures.h"

namespace {

class ObjectNameSetTest : public PooledTest {
protected:
    CFakeStore store;
    STimelineResWriter context;

    ObjectNameSetTest()
    {
        // The context must point at the store and name an entry before any write or read; the
        // tests share entry 77, which is also the one that Stored() looks up.
        context.spoolSystem = &store;
        context.SetEntry(CObjectNameSet::kResourceType, 77);
    }
    // Returned by reference, so a test can alter the bytes that the next read will see.
    std::vector<uint8_t>& Stored() { return store.entries[{CObjectNameSet::kResourceType, 77}]; }
    // Copies the bytes instead of casting the pointer, so alignment does not matter. The caller
    // must make sure that four bytes exist at the offset.
    static int32_t Word(const std::vector<uint8_t>& b, size_t at)
    {
        int32_t v;
        std::memcpy(&v, b.data() + at, 4);
        return v;
    }
    static void PutWord(std::vector<uint8_t>& b, size_t at, int32_t v) { std::memcpy(b.data() + at, &v, 4); }
    static CObjectNameSet Set(std::initializer_list<const char*> names)
    {
        CObjectNameSet set;
        for (const char* n : names)
            set.Insert(n);
        return set;
    }
};

} // namespace

TEST_F(ObjectNameSetTest, AnEmptySetIsAnEightyByteHeaderAndReadsBackEmpty)
{
    ASSERT_EQ(WriteObjectNameSet(CObjectNameSet(), context), kNoErr);
    const std::vector<uint8_t>& b = Stored();
    ASSERT_EQ(b.size(), 80u);
    EXPECT_EQ(Word(b, 0), 1);
    EXPECT_EQ(Word(b, 4), 1);
    EXPECT_EQ(Word(b, 8), 0);
    EXPECT_EQ(Word(b, 12), 80);
    CObjectNameSet back;
    EXPECT_EQ(ReadObjectNameSet(context, back), kNoErr);
    EXPECT_TRUE(back.Empty());
}

TEST_F(ObjectNameSetTest, NamesAreStoredInByteOrderAndReadBackInEitherByteOrder)
{
    ASSERT_EQ(WriteObjectNameSet(Set({"a", "B", "Cone 2"}), context), kNoErr);
    std::vector<uint8_t>& b = Stored();
    const char expected[] = "B\0Cone 2\0a";  // capitals sort before small letters
    // The names take 2 + 7 + 2 = 11 bytes, counting the literal's own closing zero as the end of
    // "a", so the block is 91 bytes long with no padding. The word at 12 holds this total, header
    // included.
    ASSERT_EQ(b.size(), 80u + sizeof expected);
    EXPECT_EQ(Word(b, 8), 3);
    EXPECT_EQ(Word(b, 12), int32_t(b.size()));
    EXPECT_EQ(std::memcmp(b.data() + 80, expected, sizeof expected), 0);

    // Only the four header words depend on byte order; the names are single bytes and stay as they
    // are.
    for (size_t at : {0, 4, 8, 12})
        PutWord(b, at, ByteFlip_(Word(b, at)));
    CObjectNameSet back;
    ASSERT_EQ(ReadObjectNameSet(context, back), kNoErr);
    EXPECT_EQ(back.Names(), Set({"B", "Cone 2", "a"}).Names()) << back;
}

TEST_F(ObjectNameSetTest, ReadingAddsToTheNamesAlreadyThere)
{
    ASSERT_EQ(WriteObjectNameSet(Set({"x", "y"}), context), kNoErr);
    // "y" is in both the block and the set, and must appear once in the result.
    CObjectNameSet set = Set({"y", "z"});
    ASSERT_EQ(ReadObjectNameSet(context, set), kNoErr);
    EXPECT_EQ(set.Names(), Set({"x", "y", "z"}).Names());
}

TEST_F(ObjectNameSetTest, DamagedBlocksAreRefusedAndLeaveTheSetUnchanged)
{
    struct SCase {
        const char* what;
        void (*damage)(std::vector<uint8_t>&);
        int32_t expected;
    };
    // The sound block is 80 + 4 + 6 + 6 = 96 bytes. Each case breaks one thing in it, and all must
    // give the same result code, 2.
    const SCase cases[] = {
        {"header says 100 bytes of a 96-byte block", [](std::vector<uint8_t>& b) { PutWord(b, 12, 100); }, 2},
        {"version 2", [](std::vector<uint8_t>& b) { PutWord(b, 0, 2); }, 2},
        {"shorter than the header", [](std::vector<uint8_t>& b) { b.resize(40); }, 2},
        {"more names than the block holds", [](std::vector<uint8_t>& b) { PutWord(b, 8, 4); }, 2},
        {"a huge count", [](std::vector<uint8_t>& b) { PutWord(b, 8, 0x7fffffff); }, 2},
        {"a negative count", [](std::vector<uint8_t>& b) { PutWord(b, 8, -1); }, 2},
        {"last name without its end",
         [](std::vector<uint8_t>& b) {
             // Overwrites the closing zero of "name2", so a reader looking for it would run past
             // the block.
             b.back() = 'q';
         },
         2},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Writing again on each turn gives every case a fresh block, as the damage is done to the
        // stored bytes themselves.
        ASSERT_EQ(WriteObjectNameSet(Set({"abc", "name1", "name2"}), context), kNoErr);
        ASSERT_EQ(Stored().size(), 96u);
        c.damage(Stored());
        // In the last case "abc" and "name1" are still readable, so finding only "kept" afterwards
        // shows that no names are added before the whole block has passed.
        CObjectNameSet set = Set({"kept"});
        EXPECT_EQ(ReadObjectNameSet(context, set), c.expected);
        EXPECT_EQ(set.Names(), Set({"kept"}).Names());
    }
    CObjectNameSet set;
    // Nothing was written under 78: a missing entry has its own code, distinct from a damaged one.
    context.SetEntry(CObjectNameSet::kResourceType, 78);
    EXPECT_EQ(ReadObjectNameSet(context, set), kErrNotFound);
}

TEST_F(ObjectNameSetTest, CopyingReplacesTheNamesAndOntoItselfKeepsThem)
{
    CObjectNameSet target = Set({"old"});
    target.CopyFrom(Set({"a", "b"}));
    EXPECT_EQ(target.Names(), Set({"a", "b"}).Names());
    // A copy that cleared the target before reading the source would leave nothing here.
    target.CopyFrom(target);
    EXPECT_EQ(target.Count(), 2u);
}
