/*
 * Checks CSymbolTable inside a scratch application, whose spool environment the table uses as its
 * storage, and once without any application. Symbols are plain char addresses, so a lookup is
 * checked by comparing pointers. Adding can leave the table unsorted until a lookup by name sorts
 * it, so an index is good only until the next change.
 */
#include "fulcrum/core/SymbolTable.h"

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"

#include <string>

namespace {

using SymbolTableTest = ScratchApplTest;

TEST_F(SymbolTableTest, NamesAreFoundInSortedOrderAndClassesChecked)
{
    CSymbolTable table;
    EXPECT_EQ(table.SystemPhy(), appl_->SpoolEnv());
    EXPECT_TRUE(table.DoesSubscribe());
    uint32_t index = 0;
    EXPECT_EQ(table.Index("alpha", index), kErrNotFound);
    EXPECT_EQ(index, UINT32_MAX);

    char beta = 'b', alpha = 'a', upper = 'B';
    // 1 is the class a lookup must name again; 5 and 6 are user values handed back with the
    // symbol.
    ASSERT_EQ(table.AddSymbol(&beta, "beta", 1, 5, 6), 0);
    ASSERT_EQ(table.AddSymbol(&alpha, "alpha", 2), 0);
    ASSERT_EQ(table.AddSymbol(&upper, "Beta", 1), 0);
    EXPECT_TRUE(table.NeedsSorting());
    ASSERT_EQ(table.Index("alpha", index), 0);
    EXPECT_EQ(index, 1u); // "Beta" sorts first: bytes, not letters
    EXPECT_FALSE(table.NeedsSorting());

    // The outputs start out non-null and non-zero, to show that a class mismatch clears all three.
    char* symbol = &alpha;
    intptr_t user0 = 9, user1 = 9;
    EXPECT_EQ(table.GetSymbol(symbol, user0, user1, "beta", 2), kErrUnexpectedType);
    EXPECT_EQ(symbol, nullptr);
    EXPECT_EQ(user0, 0);
    EXPECT_EQ(user1, 0);
    ASSERT_EQ(table.GetSymbol(symbol, user0, user1, "beta", 1), 0);
    EXPECT_EQ(symbol, &beta);
    EXPECT_EQ(user0, 5);
    EXPECT_EQ(user1, 6);

    ASSERT_EQ(table.RemoveSymbol("Beta", true), 0);
    EXPECT_EQ(table.Allocated(), 2u) << "shrunk to the entries left";
    EXPECT_EQ(table.Contains("Beta"), kErrNotFound);
    EXPECT_EQ(table.Contains("beta"), 0);
    EXPECT_EQ(table.RemoveSymbol("gamma", false), kErrNotFound);
    ASSERT_EQ(table.RemoveAllSymbols(true), 0);
    EXPECT_EQ(table.Used(), 0u);
    EXPECT_FALSE(table.NeedsSorting());
}

TEST_F(SymbolTableTest, EntriesSurviveBeingPurgedToScratchStorage)
{
    CSymbolTable table;
    static char procs[20];
    // Added from 19 down to 0, so sorting has work to do. Names compare as bytes, which puts
    // "symbol10" before "symbol2".
    for (int i = 19; i >= 0; --i) {
        const std::string name = "symbol" + std::to_string(i);
        ASSERT_EQ(table.AddSymbol(&procs[i], name.c_str(), 3, i, -i), 0);
    }
    ASSERT_EQ(table.SortByName(), 0);
    ASSERT_TRUE(table.Purge());
    EXPECT_FALSE(table.IsAllocated());
    // The entries are no longer in memory here, so these lookups have to bring them back.
    for (int i = 0; i < 20; ++i) {
        char* symbol = nullptr;
        intptr_t user0 = 0, user1 = 0;
        ASSERT_EQ(table.GetSymbol(symbol, user0, user1, ("symbol" + std::to_string(i)).c_str(), 3), 0) << i;
        EXPECT_EQ(symbol, &procs[i]);
        EXPECT_EQ(user0, i);
        EXPECT_EQ(user1, -i);
    }
}

TEST_F(SymbolTableTest, LongNamesAreCutTo31Characters)
{
    CSymbolTable table;
    const std::string name(40, 'n');
    ASSERT_EQ(table.AddSymbol(nullptr, name.c_str(), 1), 0);
    {
        // The hold covers the use of the entry pointer, since a table's entries can leave memory.
        CHolder hold(&table);
        EXPECT_EQ(std::string(table.GetEntry(0)->Name()), name.substr(0, 31));
    }
    // Lookups cut the name as adding does, so 40 and 31 characters find the same entry, while 30
    // make a different name.
    EXPECT_EQ(table.Contains(name.c_str()), 0);
    EXPECT_EQ(table.Contains(name.substr(0, 31).c_str()), 0);
    EXPECT_EQ(table.Contains(name.substr(0, 30).c_str()), kErrNotFound);
}

TEST_F(SymbolTableTest, ATableThatCannotGrowRefusesWith12)
{
    CSymbolTable table(CSymTabCreation(CSymTabCreation::DefaultSystem(), CDynParms(1, 0)));
    ASSERT_EQ(table.AddSymbol(nullptr, "a", 1), 0);
    EXPECT_EQ(table.AddSymbol(nullptr, "b", 1), kErrExpansion);
    EXPECT_EQ(table.Used(), 1u);
}

TEST(SymbolTableWithoutApplication, StaysInMemory)
{
    // Without an application there is no scratch environment to spool to.
    const bool ownPool = !CMemPool::Objects() && CMemPool::Initialize(0, 0, 1u << 26);
    {
        CSymbolTable table;
        EXPECT_EQ(table.SystemPhy(), nullptr);
        ASSERT_EQ(table.AddSymbol(nullptr, "x", 1), 0);
        EXPECT_EQ(table.Contains("x"), 0);
    }
    // The inner block has destroyed the table before its pool goes. A pool that existed earlier is
    // left alone.
    if (ownPool)
        CMemPool::Terminate();
}

} // namespace
