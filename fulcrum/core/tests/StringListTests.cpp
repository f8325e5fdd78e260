/*
 * Checks appending, inserting and clearing on a CStringList, where a null string is stored as an
 * empty one and a cleared list can be filled again.
 */
#include <gtest/gtest.h>

#include "fulcrum/core/StringList.h"

TEST(StringList, AppendInsertAndClear)
{
    CStringList list;
    ASSERT_EQ(StringListAppend(list, "b"), 0);
    list.reserve(8);  // the next appends fit in place
    ASSERT_EQ(StringListAppend(list, nullptr), 0);
    ASSERT_EQ(StringListAppend(list, "d"), 0);
    ASSERT_EQ(StringListInsert(list, 0, "a"), 0);
    ASSERT_EQ(StringListInsert(list, 99, "e"), 0) << "an index past the end appends";
    EXPECT_EQ(list, (CStringList{"a", "b", "", "d", "e"}));

    StringListClear(list);
    EXPECT_TRUE(list.empty());
    ASSERT_EQ(StringListAppend(list, "again"), 0);
    EXPECT_EQ(list, CStringList{"again"});
}
