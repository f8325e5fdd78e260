#include "fulcrum/core/SymbolTable.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"

#include <string>

namespace {

using SymbolTableTest = GlobalPoolTest;

TEST_F(SymbolTableTest, NamesAreFoundInSortedOrderAndClassesChecked)
{
    CSymbolTable table;
    uint32_t index = 0;
    EXPECT_EQ(table.Index("alpha", index), kErrNotFound);
    EXPECT_EQ(index, UINT32_MAX);

    char beta = 'b', alpha = 'a', upper = 'B';
    ASSERT_EQ(table.AddSymbol(&beta, "beta", 1, 5, 6), 0);
    ASSERT_EQ(table.AddSymbol(&alpha, "alpha", 2), 0);
    ASSERT_EQ(table.AddSymbol(&upper, "Beta", 1), 0);
    EXPECT_TRUE(table.NeedsSorting());
    ASSERT_EQ(table.Index("alpha", index), 0);
    EXPECT_EQ(index, 1u); // "Beta" sorts first: bytes, not letters
    EXPECT_FALSE(table.NeedsSorting());

    char* symbol = &alpha;
    intptr_t user0 = 9, user1 = 9;
    EXPECT_EQ(table.GetSymbol(symbol, user0, user1, "beta", 2), kErrUnexpectedType);
    EXPECT_EQ(symbol, nullptr);
    EXPECT_EQ(user0, 0);
    ASSERT_EQ(table.GetSymbol(symbol, user0, user1, "beta", 1), 0);
    EXPECT_EQ(symbol, &beta);
    EXPECT_EQ(user1, 6);

    ASSERT_EQ(table.RemoveSymbol("Beta", true), 0);
    EXPECT_EQ(table.Contains("Beta"), kErrNotFound);
    EXPECT_EQ(table.Contains("beta"), 0);
    ASSERT_EQ(table.RemoveAllSymbols(true), 0);
    EXPECT_EQ(table.Used(), 0u);
}

TEST_F(SymbolTableTest, LongNamesAreCutTo31Characters)
{
    CSymbolTable table;
    const std::string name(40, 'n');
    ASSERT_EQ(table.AddSymbol(nullptr, name.c_str(), 1), 0);
    EXPECT_EQ(std::string(table.GetEntry(0)->Name()), name.substr(0, 31));
    EXPECT_EQ(table.Contains(name.c_str()), 0);
}

TEST_F(SymbolTableTest, ATableThatCannotGrowRefusesWith12)
{
    CSymbolTable table(CSymTabCreation(nullptr, CDynParms(1, 0)));
    ASSERT_EQ(table.AddSymbol(nullptr, "a", 1), 0);
    EXPECT_EQ(table.AddSymbol(nullptr, "b", 1), kErrExpansion);
}

} // namespace
