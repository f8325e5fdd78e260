/*
 * Checks tables whose entries live in spool memory: how they grow, how they are edited, and how
 * their description is stored beside the data and verified on reading. Entries are touched under a
 * hold, because the block may otherwise be purged or moved. Several tests purge the table after
 * editing, so that the comparison reads what went through the file and not what was left in
 * memory. The fixture supplies one environment, which outlives the tables made in the test bodies.
 */
#include "fulcrum/core/SpoolTable.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/QuarnDataFile.h"
#include "fulcrum/core/Range.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/tests/TestFolder.h"

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

// An array of bytes has no padding, so the entry size is exactly 48, or 0x30 in the stored
// description.
struct SWide {
    uint8_t bytes[48];
};

class SpoolTableTest : public TestFolder {
protected:
    void SetUp() override
    {
        TestFolder::SetUp();
        appl_ = std::make_unique<CHeadlessAppl>();
        CFileSp spec(Path("env.tmp").c_str());
        env_ = std::make_unique<CSpoolEnv>(&spec, nullptr);
        ASSERT_TRUE(env_->IsValid());
    }
    // The environment is released before the application it is registered with, and both before
    // the folder that holds their file.
    void TearDown() override
    {
        env_.reset();
        appl_.reset();
        TestFolder::TearDown();
    }

    // The entries are copied into the vector before the hold ends, so the result stays valid if
    // the table is purged or moved later. The hold also reads a purged table back in.
    static std::vector<int32_t> Contents(CSpoolDynTable<int32_t>& t)
    {
        CHolder holder(&t);
        return std::vector<int32_t>(t.First(), t.First() + t.Used());
    }

    std::unique_ptr<CHeadlessAppl> appl_;
    std::unique_ptr<CSpoolEnv> env_;
};

} // namespace

TEST_F(SpoolTableTest, GrowthTakesTheLargerOfStepAndShortfall)
{
    struct Case {
        uint32_t grow;
        // Starting from 10 entries with a step of 5: 11 entries are 1 short, so the step wins and
        // gives 15; 20 are 10 short, more than one step, and give exactly 20.
        uint32_t allocated;
    } cases[] = {{0, 10}, {10, 10}, {11, 15}, {20, 20}};
    for (const Case& c : cases) {
        CSpoolDynTable<int32_t> table(CSdtCreation<int32_t>(env_.get(), CDynParms(10, 5)), CSdtParms<int32_t>());
        EXPECT_EQ(table.Allocated(), 10u);
        EXPECT_EQ(table.Used(), 0u);
        EXPECT_EQ(table.Size(), 40u);
        CHolder holder(&table);
        ASSERT_TRUE(table.Grow(int32_t(7), c.grow));
        EXPECT_EQ(table.Allocated(), c.allocated) << c.grow;
        EXPECT_EQ(table.Size(), c.allocated * 4) << c.grow;
        EXPECT_EQ(table.Used(), c.grow);
    }
    CSpoolDynTable<int32_t> fixed(CSdtCreation<int32_t>(env_.get(), CDynParms(2, 0)));
    CHolder holder(&fixed);
    EXPECT_TRUE(fixed.Grow(int32_t(1), 2));
    EXPECT_FALSE(fixed.Grow(int32_t(1), 1)) << "no step, no growth";
    EXPECT_EQ(fixed.Used(), 2u);
}

// A table grown one entry at a time keeps its stored geometry (the allocated count grows by the
// step) while its memory doubles: it moves a few times, not at every step.
TEST_F(SpoolTableTest, GrowingOneByOneMovesTheMemoryOnlyAFewTimes)
{
    CSpoolDynTable<int32_t> t(CSdtCreation<int32_t>(env_.get(), CDynParms(4, 4)), CSdtParms<int32_t>());
    std::set<const int32_t*> places;
    {
        CHolder holder(&t, true);
        for (int32_t v = 0; v < 3000; ++v) {
            ASSERT_TRUE(t.Grow(v, 1));
            // For v = 4 this gives (4 / 4 + 1) * 4 = 8: the fifth entry has just added one step.
            ASSERT_EQ(t.Allocated(), (uint32_t(v) / 4 + 1) * 4) << v;
            ASSERT_EQ(t.Size(), t.Allocated() * 4) << v;
            // Distinct addresses count the moves. Doubling from 16 bytes passes the final 12000
            // after ten moves, so about eleven places are expected; moving at each step of 4 could
            // give 750.
            places.insert(t.First());
        }
    }
    EXPECT_LE(places.size(), 12u);
    ASSERT_TRUE(t.Purge());
    const std::vector<int32_t> back = Contents(t);
    ASSERT_EQ(back.size(), 3000u);
    for (int32_t v = 0; v < 3000; ++v)
        ASSERT_EQ(back[size_t(v)], v);
}

TEST_F(SpoolTableTest, TableOperationsWorkOnTheHeldContents)
{
    CSpoolDynTable<int32_t> t(CSdtCreation<int32_t>(env_.get(), CDynParms(2, 2)), CSdtParms<int32_t>());
    {
        CHolder holder(&t, true);
        for (int32_t v : {30, 10, 20})
            ASSERT_TRUE(t.Grow(v, 1));
        // Gives 30, 30, 30, 10, 20. Five entries exceed the 4 allocated, so the block grows while
        // the argument still refers into it; the value must be saved before the move.
        ASSERT_TRUE(t.Insert(1, t[0], 2)) << "an entry of the table itself, while the block moves";
        // Used() is one past the last entry, so there is nothing to remove and the table stays as
        // it was.
        EXPECT_FALSE(t.Remove(t.Used(), 1));
        EXPECT_TRUE(t.Remove(0, 1));
        ASSERT_TRUE(t.Sort(&CSpoolDynTable<int32_t>::Int32SortP));
        uint32_t at = 99;
        const int32_t key = 30;
        EXPECT_TRUE(t.Search(&key, at, &CSpoolDynTable<int32_t>::Int32SortP));
        // Sorted, the table is 10, 20, 30, 30. Among equal entries the search reports the first,
        // at index 2.
        EXPECT_EQ(at, 2u);
        t.SetEntry(0, int32_t(5), 1);
    }
    ASSERT_TRUE(t.Purge());
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{5, 20, 30, 30})) << "written and read back";
    EXPECT_EQ(t.Allocated(), 6u);
    {
        CHolder holder(&t, true);
        // Returns the bytes saved: 6 entries allocated less 4 used, at 4 bytes each, make 8.
        EXPECT_EQ(t.Optimize(), 8u);
    }
    EXPECT_EQ(t.Allocated(), 4u);
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{5, 20, 30, 30}));
}

TEST_F(SpoolTableTest, TheDescriptionIsStoredBigEndianAndReadBackChecked)
{
    CSpoolDynTable<SWide> table(CSdtCreation<SWide>(env_.get(), CDynParms(10, 5)), CSdtParms<SWide>());
    {
        CHolder holder(&table, true);
        ASSERT_TRUE(table.Grow(nullptr, 7));
    }
    // The description is read straight from the file below, so it has to be written out first.
    ASSERT_TRUE(table.Update());
    CQuarnDataFile* file = env_->GetQuarnDataFile();
    const CSmRef slots = table.entryRef();
    std::string stored(file->EntrySize(slots.PersR()), '\0');
    ASSERT_EQ(file->ReadEntry(slots.PersR(), stored.data()), 0);
    // Four 32-bit numbers, highest byte first: entry size 48, allocated 10, step 5, used 7,
    // followed by 16 zero bytes. The lengths are given explicitly because a string made from the
    // literal alone would end at its first zero byte.
    const std::string expected = std::string("\0\0\0\x30\0\0\0\x0A\0\0\0\x05\0\0\0\x07", 16) + std::string(16, '\0');
    EXPECT_EQ(stored, expected);

    CSpoolDynTable<SWide> again(CSdtCreation<SWide>(env_.get(), CDynParms(0, 1)));
    // Linking replaces the 0 and 1 given at construction with the stored geometry; 10 entries of
    // 48 bytes make the 480 checked below.
    ASSERT_TRUE(again.Link(file, slots, true, &CSpoolDynTable<SWide>::StorageP));
    EXPECT_EQ(again.Allocated(), 10u);
    EXPECT_EQ(again.Expansion(), 5u);
    EXPECT_EQ(again.Used(), 7u);
    EXPECT_EQ(again.Size(), 480u);
    EXPECT_TRUE(again.Unlink(false));

    CSpoolDynTable<int32_t> wrongUnit(CSdtCreation<int32_t>(env_.get(), CDynParms(0, 1)));
    // The stored entry size is 48 but this table's is 4, so the link is refused and undone.
    EXPECT_FALSE(wrongUnit.Link(file, slots, true, &CSpoolDynTable<int32_t>::StorageP));
    EXPECT_EQ(wrongUnit.SmResult(), kErrInvalidParameter);
    EXPECT_FALSE(wrongUnit.IsLinked());
}

TEST_F(SpoolTableTest, DamagedDescriptionsAreRefused)
{
    uint32_t data = 0, pers = 0;
    CQuarnDataFile* file = env_->GetQuarnDataFile();
    ASSERT_EQ(file->UseFreeEntry(data), 0);
    ASSERT_EQ(file->UseFreeEntry(pers), 0);
    // The first case uses 3 entries of 2 allocated. The second allocates 0x40000000 entries of 4
    // bytes, which is 2^32 and wraps to 0 in 32 bits. The last two, at 8 and 40 bytes, miss the
    // 32-byte length and are format errors, whatever their numbers say.
    struct Case {
        std::string bytes;
        int32_t error;
    } cases[] = {
        {std::string("\0\0\0\x04\0\0\0\x02\0\0\0\x01\0\0\0\x03", 16) + std::string(16, '\0'), kErrInvalidParameter},
        {std::string("\0\0\0\x04\x40\0\0\0\0\0\0\x01\0\0\0\x03", 16) + std::string(16, '\0'), kErrInvalidParameter},
        {std::string("\0\0\0\x04\0\0\0\x02", 8), kErrInvalidFormat},
        {std::string(40, '\0'), kErrInvalidFormat},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(file->AllocateEntry(pers, uint32_t(c.bytes.size())), 0);
        ASSERT_EQ(file->WriteEntry(pers, const_cast<char*>(c.bytes.data())), 0);
        CSpoolDynTable<int32_t> table(CSdtCreation<int32_t>(env_.get(), CDynParms(0, 1)));
        EXPECT_FALSE(table.Link(file, CSmRef(data, pers), true, &CSpoolDynTable<int32_t>::StorageP));
        EXPECT_EQ(table.SmResult(), c.error);
        // A refused description must leave no trace, not even a count read before the check
        // failed.
        EXPECT_EQ(table.Used(), 0u);
    }
}

TEST_F(SpoolTableTest, PlainTablesResizeByUnitsAndScanUnderAHold)
{
    CSpoolTableT<int16_t> table(CStCreationT<int16_t>(env_.get(), 4));
    EXPECT_EQ(table.BytesPerUnit(), 2u);
    EXPECT_EQ(table.Size(), 8u);
    EXPECT_TRUE(table.Resize(6, false, true));
    EXPECT_EQ(table.TotalUnits(), 6u);
    EXPECT_EQ(table.Size(), 12u);
    // 0x10000 units of 0x10000 bytes are 2^32 bytes. The check comes before any change, so the
    // table keeps its 12 bytes.
    EXPECT_FALSE(table.Resize(0x10000, 0x10000, false, true)) << "the product does not fit 32 bits";
    EXPECT_EQ(table.Size(), 12u);
    {
        // The end is exclusive: 1 to 4 covers units 1, 2 and 3, and the scanner starts at unit 1.
        const CiRange range(1, 4);
        CStScannerT<int16_t> scanner(&table, &range, true);
        ASSERT_TRUE(scanner.IsValid());
        EXPECT_EQ(scanner.TotalUnits(), 3);
        *scanner.At() = 77;
    }
    CHolder holder(&table);
    EXPECT_EQ(table[1], 77);
}
