#include "imagegate/api/ImageGateStrings.h"

#include <gtest/gtest.h>

TEST(ImageGateStrings, FitSizeKeepsProportionsInsideTheBox)
{
    const struct {
        int32_t w, h, bw, bh, ow, oh;
    } cases[] = {
        {200, 100, 50, 50, 50, 25}, {100, 200, 50, 50, 25, 50}, {10, 10, 0, 0, 10, 10},  {0, 10, 50, 50, 0, 50},
        {50, 50, 50, 50, 50, 50},   {10, 5, 100, 100, 100, 50}, {1000, 1, 10, 10, 10, 1}, {3, 1, 2, 2, 2, 1},
        {100000, 100000, 70000, 30000, 30000, 30000},
    };
    for (const auto& c : cases) {
        int32_t ow = -1, oh = -1;
        FitSize(c.w, c.h, c.bw, c.bh, ow, oh);
        EXPECT_EQ(ow, c.ow) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
        EXPECT_EQ(oh, c.oh) << c.w << "x" << c.h << " in " << c.bw << "x" << c.bh;
    }
}
