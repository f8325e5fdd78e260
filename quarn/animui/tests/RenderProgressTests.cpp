#include "quarn/animui/TimePalette.h"

#include <gtest/gtest.h>

TEST(RenderProgress, TheLineCountsFramesAndEstimatesTheRest)
{
    struct Case {
        SRenderProgress state;
        const char* expected;
    } cases[] = {
        // The first frame: no estimate yet.
        {{10, 19, 10, 65.0}, "Elapsed 0:01:05  Remaining Calculating...  Frame 1 of 10 (10%)"},
        // Before the start nothing is done.
        {{10, 19, 5, 0.0}, "Elapsed 0:00:00  Remaining Calculating...  Frame 0 of 10 (0%)"},
        // 4 done in 40 s: 6 left take 60 s.
        {{10, 19, 13, 40.0}, "Elapsed 0:00:40  Remaining 0:01:00  Frame 4 of 10 (40%)"},
        // An end before the start counts one frame.
        {{5, 2, 6, 7200.0}, "Elapsed 2:00:00  Remaining 0:00:00  Frame 2 of 1 (200%)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RenderProgressLine(kRenderProgressFormat, c.state, nullptr), c.expected);
    EXPECT_EQ(RenderProgressLine(nullptr, cases[0].state, "Estimating"),
              "Elapsed 0:01:05  Remaining Estimating  Frame 1 of 10 (10%)");
}

TEST(RenderProgress, AFormatFromTheResourcesIsUsedOnlyWhenItTakesTheSameValues)
{
    const SRenderProgress state{1, 4, 2, 10.0};
    EXPECT_EQ(RenderProgressLine("%s / %s - %ld/%ld = %ld%%", state, nullptr), "0:00:10 / 0:00:10 - 2/4 = 50%");
    const char* hostile[] = {"%s %s %s %s %s",       "%n%s%s%ld%ld%ld", "%s %s %ld %ld",
                             "%ld %s %s %ld %ld",     "%s %s %ld %ld %ld %ld", "%s %s %d %d %d",
                             "%s %s %ld %ld %ld %9999999999s"};
    for (const char* format : hostile)
        EXPECT_EQ(RenderProgressLine(format, state, nullptr),
                  "Elapsed 0:00:10  Remaining 0:00:10  Frame 2 of 4 (50%)")
            << format;
}
