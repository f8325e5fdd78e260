#include "fulcrum/core/DynTable.h"

#include "fulcrum/core/tests/GlobalPool.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <set>
#include <vector>

namespace {

class DynTableTest : public GlobalPoolTest {};

std::vector<int32_t> Contents(const CDynTable<int32_t>& t)
{
    return std::vector<int32_t>(t.First(), t.First() + t.Used());
}

CDynTable<int32_t> TableOf(std::initializer_list<int32_t> values, uint32_t step = 32)
{
    CDynTable<int32_t> t(CDynParms(0, step));
    for (int32_t v : values)
        EXPECT_TRUE(t.Grow(v, 1));
    return t;
}

// A pool whose heap can be told to refuse.
class CSwitchPool : public CMemPool {
public:
    CSwitchPool() : CMemPool(1u << 20, nullptr, 0) {}
    bool refuse = false;

protected:
    void* HeapAllocate_(size_t bytes) override { return refuse ? nullptr : CMemPool::HeapAllocate_(bytes); }
};

int32_t ByValue(const int32_t* a, const int32_t* b)
{
    return *a - *b;
}

} // namespace

TEST_F(DynTableTest, GrowthAddsTheLargerOfTheStepAndTheShortfall)
{
    CDynTable<int32_t> t;
    EXPECT_EQ(t.Allocated(), 0u);
    ASSERT_TRUE(t.Grow(7, 1));
    EXPECT_EQ(t.Allocated(), 32u);
    EXPECT_EQ(t.Used(), 1u);
    EXPECT_EQ(*t[0], 7);

    ASSERT_TRUE(t.Grow(nullptr, 29));
    EXPECT_EQ(t.Used(), 30u);
    EXPECT_EQ(*t[29], 0) << "storage never used reads as zero";
    ASSERT_TRUE(t.Grow(5, 40));
    EXPECT_EQ(t.Allocated(), 32u + 38u);
    EXPECT_EQ(t.Used(), 70u);
    EXPECT_EQ(*t[69], 5);
    EXPECT_EQ(t.Size(), 70u * sizeof(int32_t));
}

// The allocated count grows by the step; the memory doubles, so a table grown one entry at a
// time moves only a few times.
TEST_F(DynTableTest, GrowingOneByOneMovesTheMemoryOnlyAFewTimes)
{
    CSwitchPool pool;
    {
        CDynTable<int32_t> t(CDynParms(4, 4), &pool);
        std::set<const int32_t*> places;
        for (int32_t v = 0; v < 3000; ++v) {
            ASSERT_TRUE(t.Grow(v, 1));
            ASSERT_EQ(t.Allocated(), (uint32_t(v) / 4 + 1) * 4) << v;
            places.insert(t[0]);
        }
        EXPECT_LE(places.size(), 12u);
        for (int32_t v = 0; v < 3000; ++v)
            ASSERT_EQ(*t[uint32_t(v)], v);
    }
    EXPECT_EQ(pool.Used(), 0u);
}

TEST_F(DynTableTest, AFullTableWithoutExpansionRefusesAndStaysUnchanged)
{
    CDynTable<int32_t> t(CDynParms(2, 0));
    ASSERT_TRUE(t.Grow(1, 1));
    ASSERT_TRUE(t.GrowAll(2));
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{1, 2}));
    EXPECT_FALSE(t.Grow(3, 1));
    EXPECT_FALSE(t.Insert(0, 3, 1));
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(t.Allocated(), 2u);
    EXPECT_TRUE(t.Grow(3, 0)) << "growing by nothing always succeeds";
}

TEST_F(DynTableTest, AnExhaustedPoolLeavesTheTableUnchanged)
{
    CSwitchPool pool;
    {
        CDynTable<int32_t> t(CDynParms(2, 4), &pool);
        ASSERT_TRUE(t.IsValid());
        t.Grow(1, 2);
        pool.refuse = true;
        EXPECT_FALSE(t.Grow(2, 1));
        EXPECT_FALSE(t.Insert(0, 2, 1));
        EXPECT_EQ(Contents(t), (std::vector<int32_t>{1, 1}));
        EXPECT_EQ(t.Allocated(), 2u);
        t.Remove(0, 1);
        EXPECT_EQ(t.Optimize(), 0u) << "the old block stays when a smaller one cannot be had";
        EXPECT_EQ(t.Allocated(), 1u);
        pool.refuse = false;
        EXPECT_TRUE(t.Grow(3, 1));
        EXPECT_EQ(Contents(t), (std::vector<int32_t>{1, 3}));
    }
    EXPECT_EQ(pool.Used(), 0u);
}

TEST_F(DynTableTest, GrowingFromAnEntryOfTheSameTableCopiesItBeforeTheBlockMoves)
{
    CDynTable<int32_t> t(CDynParms(1, 1));
    ASSERT_TRUE(t.Grow(41, 1));
    ASSERT_TRUE(t.Grow(t[0], 3));
    ASSERT_TRUE(t.Insert(1, t[0], 2));
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{41, 41, 41, 41, 41, 41}));
}

TEST_F(DynTableTest, InsertAndRemoveKeepTheOrder)
{
    struct Case {
        const char* what;
        std::vector<int32_t> expected;
        void (*act)(CDynTable<int32_t>&);
    };
    const Case cases[] = {
        {"insert at used appends", {0, 1, 2, 3, 4, 5, 6, 7, 9}, [](CDynTable<int32_t>& t) { t.Insert(8, 9, 1); }},
        {"insert past used appends", {0, 1, 2, 3, 4, 5, 6, 7, 9}, [](CDynTable<int32_t>& t) { t.Insert(50, 9, 1); }},
        {"insert in the middle", {0, 1, 9, 9, 2, 3, 4, 5, 6, 7}, [](CDynTable<int32_t>& t) { t.Insert(2, 9, 2); }},
        {"remove a run that passes the end", {0, 1, 2, 3, 4}, [](CDynTable<int32_t>& t) { t.Remove(5, 10); }},
        {"remove inside", {0, 4, 5, 6, 7}, [](CDynTable<int32_t>& t) { t.Remove(1, 3); }},
        {"remove at used does nothing", {0, 1, 2, 3, 4, 5, 6, 7}, [](CDynTable<int32_t>& t) { t.Remove(8, 1); }},
        {"set entries cut at used", {0, 1, 2, 3, 4, 5, 9, 9}, [](CDynTable<int32_t>& t) { t.SetEntry(6, 9, 5); }},
        {"swap entries", {7, 1, 2, 3, 4, 5, 6, 0}, [](CDynTable<int32_t>& t) { t.SwapEntries(0, 7); }},
        {"remove all", {}, [](CDynTable<int32_t>& t) { t.RemoveAll(); }},
    };
    for (const Case& c : cases) {
        CDynTable<int32_t> t = TableOf({0, 1, 2, 3, 4, 5, 6, 7});
        c.act(t);
        EXPECT_EQ(Contents(t), c.expected) << c.what;
    }
}

TEST_F(DynTableTest, SearchesFindTheFirstMatchAndLeaveTheScanCountAsItWas)
{
    CDynTable<int32_t> empty;
    uint32_t index = 99;
    EXPECT_FALSE(empty.Search(3, index, &ByValue));
    EXPECT_EQ(index, 99u);
    EXPECT_FALSE(empty.Scanning());

    CDynTable<int32_t> t = TableOf({5, 3, 8, 3, 1});
    CIterator outer;
    ASSERT_TRUE(t.BeginScan(outer));
    EXPECT_TRUE(t.Search(3, index, &ByValue));
    EXPECT_EQ(index, 1u);
    EXPECT_FALSE(t.Search(4, index, &ByValue));
    EXPECT_TRUE(t.Scanning());
    t.EndScan(outer);
    EXPECT_FALSE(t.Scanning());

    CIterator it(2);
    EXPECT_TRUE(t.SearchForward(3, it, &ByValue));
    EXPECT_EQ(it.Index(), 3u);
    it.SetIndex(2);
    EXPECT_TRUE(t.SearchBackwards(3, it, &ByValue));
    EXPECT_EQ(it.Index(), 1u);
    it.SetIndex(4);
    EXPECT_FALSE(t.SearchForward(9, it, &ByValue));
    EXPECT_EQ(it.Index(), 4u) << "a failed search leaves the iterator alone";
}

TEST_F(DynTableTest, ScanStepsStayInsideTheUsedEntries)
{
    CDynTable<int32_t> t;
    CIterator it;
    EXPECT_FALSE(t.BeginScan(it));
    t = TableOf({10, 20, 30});
    ASSERT_TRUE(t.BeginScan(it));
    EXPECT_FALSE(t.Previous(it));
    EXPECT_TRUE(t.Next(it));
    EXPECT_TRUE(t.Next(it));
    EXPECT_EQ(*t.Current(it), 30);
    EXPECT_FALSE(t.Next(it));
    EXPECT_EQ(t.CurrentIndex(it), 2u);
    EXPECT_TRUE(t.Goto(17, it));
    EXPECT_EQ(it.Index(), 2u);
    EXPECT_TRUE(t.Goto(1, it));
    EXPECT_EQ(*t.Current(it), 20);
    t.EndScan(it);
}

TEST_F(DynTableTest, SortProceduresOrderExtremeValuesCorrectly)
{
    CDynTable<int32_t> t = TableOf({0x7FFFFFEE, -5, INT32_MIN, 0, INT32_MAX, -1});
    t.Sort(&CDynTable<int32_t>::Int32SortP);
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{INT32_MIN, -5, -1, 0, 0x7FFFFFEE, INT32_MAX}));

    CDynTable<uint32_t> u(CDynParms(0, 8));
    for (uint32_t v : {0xFFFFFFFFu, 1u, 0x80000000u, 0u})
        u.Grow(v, 1);
    u.Sort(&CDynTable<uint32_t>::UInt32SortP);
    EXPECT_EQ(std::vector<uint32_t>(u.First(), u.First() + 4),
              (std::vector<uint32_t>{0u, 1u, 0x80000000u, 0xFFFFFFFFu}));
    const uint32_t a = 0xFFFFFFFFu, b = 1u;
    EXPECT_EQ(CDynTable<uint32_t>::UInt32SortP(&a, &b), 1);
    EXPECT_EQ(CDynTable<uint32_t>::UInt32SortP(&b, &a), -1);
    EXPECT_EQ(CDynTable<uint32_t>::UInt32SortP(&a, &a), 0);

    struct Rec {
        unsigned char bytes[3];
    };
    const Rec x{{0x61, 0x62, 0x63}}, y{{0x61, 0x62, 0x80}};
    EXPECT_LT(CDynTable<Rec>::MemSortP(&x, &y), 0);
    EXPECT_EQ(CDynTable<Rec>::MemSortP(&x, &x), 0);
}

TEST_F(DynTableTest, OptimizeGivesBackTheUnusedEntries)
{
    CDynTable<int32_t> t = TableOf({1, 2, 3});
    EXPECT_EQ(t.Allocated(), 32u);
    EXPECT_EQ(t.Optimize(), 29u * sizeof(int32_t));
    EXPECT_EQ(t.Allocated(), 3u);
    EXPECT_EQ(t.Size(), 3u * sizeof(int32_t));
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(t.Optimize(), 0u);
    t.RemoveAll();
    EXPECT_EQ(t.Optimize(), 3u * sizeof(int32_t));
    EXPECT_TRUE(t.Grow(4, 1)) << "a table optimized to nothing grows again";
    EXPECT_EQ(Contents(t), (std::vector<int32_t>{4}));
}

TEST_F(DynTableTest, CopiesAreIndependentAndSwapExchangesEverything)
{
    CDynTable<int32_t> a = TableOf({1, 2, 3}, 4);
    CDynTable<int32_t> b(a);
    *b[0] = 9;
    EXPECT_EQ(*a[0], 1);
    EXPECT_EQ(b.Allocated(), a.Allocated());
    EXPECT_EQ(b.Expansion(), 4u);

    CDynTable<int32_t> c = TableOf({7}, 16);
    EXPECT_TRUE(a.Swap(c));
    EXPECT_EQ(Contents(a), (std::vector<int32_t>{7}));
    EXPECT_EQ(a.Expansion(), 16u);
    EXPECT_EQ(Contents(c), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(c.Expansion(), 4u);
}

TEST_F(DynTableTest, ResizingTheBareBlockOfATableIsFatal)
{
    EXPECT_EXIT(
        {
            CDynTable<int32_t> t;
            t.Resize(16, true);
        },
        ::testing::ExitedWithCode(EXIT_FAILURE), "");
}
