#include "quarn/scene/MeshBuilder.h"

#include <gtest/gtest.h>

namespace {

struct SMeshScratchTestRecord {
    int32_t corner = -1;  // a record is made with its own defaults
    double weight = 0.5;
};

} // namespace

// The scratch follows the larger of the two index tables six times over, never below 100, and is
// re-created (every record fresh, every integer zero) only when the capacity grows.
TEST(MeshScratchTables, TheTablesGrowWithTheLargerIndexTableAndOnlyUpwards)
{
    SMeshScratchTables<SMeshScratchTestRecord> builder;
    struct Case {
        uint32_t a, b;
        bool grows;
        uint32_t capacity;
    };
    const Case cases[] = {
        {0, 0, true, 100}, {16, 3, false, 100}, {10, 30, true, 180}, {20, 10, false, 180}, {31, 0, true, 186},
    };
    for (const Case& c : cases) {
        if (builder.records[0])
            builder.records[0][0].corner = 9;  // a re-created table forgets this
        EXPECT_EQ(GrowScratchTables(builder, c.a, c.b), c.grows) << c.a << " " << c.b;
        EXPECT_EQ(builder.capacity, c.capacity);
        for (const auto& table : builder.records) {
            ASSERT_TRUE(table);
            EXPECT_EQ(table[builder.capacity - 1].corner, -1);
            EXPECT_EQ(table[builder.capacity - 1].weight, 0.5);
        }
        EXPECT_EQ(builder.records[0][0].corner, c.grows ? -1 : 9);
        for (const auto& table : builder.integers) {
            ASSERT_TRUE(table);
            EXPECT_EQ(table[builder.capacity - 1], 0);
        }
    }
    EXPECT_EQ(ScratchCapacityFor(UINT32_MAX, 1), UINT32_MAX);
}
