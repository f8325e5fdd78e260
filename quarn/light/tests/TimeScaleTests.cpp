/*
 * Checks tick units, tick spacing and label placement of the time ruler for several zooms and one
 * scrolled strip.
 */
#include "quarn/light/TimeScale.h"

#include <gtest/gtest.h>

TEST(TimeScale, TickSpacingFollowsTheZoom)
{
    const struct {
        double zoom;
        // Spacing is zoom times units, cut to whole pixels: 0.99 * 40 = 39.6 gives 39.
        int32_t units, spacing;
    } rows[] = {{0.5, 40, 20}, {5.0, 10, 50}, {7.0, 1, 7}, {0.99, 40, 39}};
    for (const auto& row : rows) {
        EXPECT_EQ(TimeScaleTickUnits(row.zoom), row.units) << row.zoom;
        const STimeRulerMarks marks = TimeScaleMarks(200, 20, row.zoom, 0.0, 1.0);
        ASSERT_GE(marks.ticks.size(), 2u);
        EXPECT_EQ(marks.ticks[1].position - marks.ticks[0].position, row.spacing) << row.zoom;
        EXPECT_EQ(marks.ticks[0].length, 6);
    }
}

TEST(TimeScale, ScrolledStripsStartAtTheFirstWholeUnitAndLabelEverySecondTick)
{
    // 5 pixels a unit, scrolled 12 pixels: the first whole unit (3) lies 3 pixels in.
    const STimeRulerMarks marks = TimeScaleMarks(120, 20, 5.0, 12.0, 1.0);
    ASSERT_FALSE(marks.ticks.empty());
    EXPECT_EQ(marks.ticks[0].position, 3);
    ASSERT_GE(marks.labels.size(), 2u);
    EXPECT_EQ(marks.labels[0].text, "3");
    EXPECT_EQ(marks.labels[0].y, 2);
    // Ticks stand 10 units apart at zoom 5, so ticks 0, 1 and 2 mean 3, 13 and 23, and the second
    // label belongs to tick 2.
    EXPECT_EQ(marks.labels[1].text, "23");
    EXPECT_EQ(marks.labels[1].x, marks.ticks[2].position);
    EXPECT_TRUE(TimeScaleMarks(100, 20, 0.0, 0.0, 1.0).ticks.empty());
}
