/*
 * Checks a lookup table from names to handlers, and the text comparison UINameIs. A small counter
 * supplies member functions whose running total shows which handler a name led to; a second table
 * holds plain functions.
 */
#include "fulcrum/ui/UINameTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CCounter {
public:
    int Up(int by) { return value_ += by; }
    int Down(int by) { return value_ -= by; }

private:
    int value_ = 0;
};

using TCounterTable = TUINameTable<int (CCounter::*)(int)>;

} // namespace

TEST(UINameTable, FindsTheHandlerOfEachNameWhateverTheOrderTheyWereBound)
{
    const TCounterTable table{{"up", &CCounter::Up}, {"down", &CCounter::Down}, {"again up", &CCounter::Up}};
    CCounter counter;
    // The name comes from a message's own text, not from the literal the table was built with.
    const std::string name = "down";
    const auto* handler = table.Find(name.c_str());
    ASSERT_NE(handler, nullptr);
    // Find returns a pointer to the stored member pointer, so one star fetches the entry and the
    // other belongs to the .* call. The total goes from 0 to -3 here and to 2 after Up(5) below.
    EXPECT_EQ((counter.**handler)(3), -3);
    ASSERT_NE(table.Find("again up"), nullptr);
    EXPECT_EQ((counter.**table.Find("again up"))(5), 2);
    EXPECT_EQ(table.Size(), 3u);
}

TEST(UINameTable, UnknownNullEmptyAndPrefixNamesFindNothing)
{
    const TCounterTable table{{"zoom in", &CCounter::Up}, {"zoom", &CCounter::Down}};
    // The near misses differ by a trailing space, by case or by length, so a prefix match in
    // either direction would fail here.
    for (const char* name : {"zoom out", "zoom in ", "Zoom in", "zoo", "", static_cast<const char*>(nullptr)})
        EXPECT_EQ(table.Find(name), nullptr) << (name ? name : "(null)");
    EXPECT_TRUE(table.Holds("zoom"));
}

TEST(UINameTable, TheFirstBindingOfANameHolds)
{
    const TCounterTable table{{"step", &CCounter::Up}, {"step", &CCounter::Down}};
    CCounter counter;
    EXPECT_EQ(table.Size(), 1u);
    // Up gives 1 where Down would give -1, so the result tells which binding was kept.
    EXPECT_EQ((counter.**table.Find("step"))(1), 1);
}

TEST(UINameTable, LambdasBindAsPlainFunctions)
{
    const TUINameTable<int (*)(int)> table{{"twice", [](int v) { return 2 * v; }},
                                           {"negate", [](int v) { return -v; }}};
    EXPECT_EQ((*table.Find("twice"))(4), 8);
    EXPECT_EQ((*table.Find("negate"))(4), -4);
}

TEST(UINameIs, NeedsBothTextsAndEveryByte)
{
    EXPECT_TRUE(UINameIs("save", "save"));
    EXPECT_FALSE(UINameIs("save", "save cancel"));
    EXPECT_FALSE(UINameIs("Save", "save"));
    EXPECT_FALSE(UINameIs(nullptr, "save"));
    EXPECT_FALSE(UINameIs("save", nullptr));
}
