/*
 * Draws single lines into a small guarded pixel grid and converts floating values to fixed point,
 * comparing both with tables of expected results. Each line case builds a new Grid, whose writer
 * points into that grid's own vector. Lit() then reads back the cells in the line colour, and
 * GuardsIntact() catches a write into columns 6 and 7.
 */
#include "quarn/view/DirectLineWriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

constexpr uint32_t kDirectLineWriterGuard = 0xDEADBEEFu;

// A 6 x 4 grid whose rows are 8 pixels apart; the columns past the grid are guards.
struct Grid {
    std::vector<uint32_t> pixels = std::vector<uint32_t>(8 * 4, kDirectLineWriterGuard);
    SDirectLineWriter writer;
    Grid()
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                pixels[size_t(y) * 8 + x] = 0;
        writer.pixels = pixels.data();
        // 35 / 4 gives a step of 8 whole pixels, so the expected cells hold only if the writer
        // drops the 3 spare bytes.
        writer.rowBytes = 8 * 4 + 3;   // a row length in bytes not a multiple of 4
        writer.width = 6;
        writer.height = 4;
    }
    std::vector<int> Lit() const
    {
        std::vector<int> out;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x)
                if (pixels[size_t(y) * 8 + x] == 0xFFFF2020u)
                    out.push_back(y * 10 + x);
        return out;
    }
    bool GuardsIntact() const
    {
        for (int y = 0; y < 4; ++y)
            for (int x = 6; x < 8; ++x)
                if (pixels[size_t(y) * 8 + x] != kDirectLineWriterGuard)
                    return false;
        return true;
    }
};

TEST(DirectLineWriterTest, LinesAreWrittenFromBothEndsWithinTheGrid)
{
    // At x = 1 the line from (0, 0) to (5, 3) is at y = 0.6, which rounds to row 1 and gives 11.
    // The line over the full int32_t range is longer than an int32_t can hold.
    const struct {
        int32_t x0, y0, x1, y1;
        std::vector<int> lit;   // y * 10 + x
    } cases[] = {
        {0, 0, 5, 0, {0, 1, 2, 3, 4, 5}},
        {5, 3, 0, 0, {0, 11, 12, 23, 24, 35}},   // the same pixels whichever end starts
        {0, 0, 5, 3, {0, 11, 12, 23, 24, 35}},
        {2, 1, 2, 1, {12}},                      // a single point
        {1, 0, 1, 3, {1, 11, 21, 31}},
        {-100, 2, 100, 2, {20, 21, 22, 23, 24, 25}},
        {std::numeric_limits<int32_t>::min(), 1, std::numeric_limits<int32_t>::max(), 1,
         {10, 11, 12, 13, 14, 15}},
        {-10, -10, -1, -5, {}},
    };
    for (const auto& c : cases) {
        Grid g;
        WriteDirectLine(g.writer, c.x0, c.y0, c.x1, c.y1);
        EXPECT_EQ(g.Lit(), c.lit) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;
        EXPECT_TRUE(g.GuardsIntact());
    }
    Grid empty;
    empty.writer.height = 0;
    WriteDirectLine(empty.writer, 0, 0, 5, 0);
    EXPECT_TRUE(empty.Lit().empty());
}

TEST(DirectLineWriterTest, FloatsBecomeFixedPointFromTheirParts)
{
    // The fraction is scaled by 65535 and cut: 0.25 * 65535 = 16383.75 gives 16383. Values out of
    // range stop at the int32_t limits.
    const struct {
        double v;
        int32_t fixed;
    } cases[] = {
        {0.0, 0},
        {1.5, 65536 + 32767},
        {-1.5, -65536 - 32767},
        {2.25, 2 * 65536 + 16383},
        {1e9, 32767 * 65536 + 0xFFFF},
        {-1e9, -32768 * 65536},
        {std::nan(""), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FloatToFixedParts(c.v), c.fixed) << c.v;
        EXPECT_EQ(FloatToFixedParts(float(c.v)), c.fixed) << c.v;
    }
}

}  // namespace
