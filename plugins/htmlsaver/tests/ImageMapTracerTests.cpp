#include "plugins/htmlsaver/ImageMapTracer.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// Rows of a picture drawn as text: '.' no object, '1'..'9' that mapped object; the colour bytes
// and the two high alpha bits carry noise that must not matter.
std::vector<std::pair<long, std::string>> TraceImageMapRows(const std::vector<std::string>& rows, float accuracy,
                                                            long firstRow = 0)
{
    ImageMapTracer tracer(accuracy);
    long y = firstRow;
    for (const std::string& row : rows) {
        std::vector<uint32_t> pixels;
        for (char c : row)
            pixels.push_back(0xc0000000u | (c == '.' ? 0u : uint32_t(c - '0') << 24) | 0x00a0b0c0u);
        EXPECT_EQ(tracer.AddRow(pixels.data(), pixels.size(), y++), 0);
    }
    std::vector<std::pair<long, std::string>> areas;
    std::string text;
    long number = -1;
    for (bool more = tracer.FirstArea(text, number); more; more = tracer.NextArea(text, number))
        areas.emplace_back(number, text);
    return areas;
}

using ImageMapAreas = std::vector<std::pair<long, std::string>>;

TEST(ImageMapTracer, FilledRectangleKeepsOnlyItsCorners)
{
    std::vector<std::string> rows(4, std::string(10, '.') + std::string(11, '3') + "....");
    EXPECT_EQ(TraceImageMapRows(rows, 1.0f, 5), (ImageMapAreas{{3, "10,5,10,8,20,8,20,5"}}));
}

TEST(ImageMapTracer, OneRowSliverNarrowerThanTheToleranceYieldsNoArea)
{
    // A run over columns 4..6 (last - first = 2) at row 7.
    const struct {
        float accuracy; // tolerance (1 - accuracy) * 4
        bool area;
    } cases[] = {{1.0f, true}, {0.5f, true}, {0.375f, false}, {0.0f, false}};
    for (const auto& c : cases) {
        const ImageMapAreas areas = TraceImageMapRows({"....111..."}, c.accuracy, 7);
        SCOPED_TRACE(c.accuracy);
        if (c.area)
            EXPECT_EQ(areas, (ImageMapAreas{{1, "4,7,6,7"}}));
        else
            EXPECT_TRUE(areas.empty());
    }
}

TEST(ImageMapTracer, SplittingRegionEndsItsShapeAndStartsOneShapePerRun)
{
    const ImageMapAreas areas = TraceImageMapRows({"1111111", "1111111", "11...11", "11...11"}, 1.0f);
    EXPECT_EQ(areas, (ImageMapAreas{{1, "0,0,0,1,6,1,6,0"}, {1, "0,2,0,3,1,3,1,2"}, {1, "5,2,5,3,6,3,6,2"}}));
}

TEST(ImageMapTracer, SidewaysDriftEndsTheShapeWhereItLeavesTheFirstRunsColumns)
{
    const ImageMapAreas areas = TraceImageMapRows({"22......", ".22.....", "..22....", "...22..."}, 1.0f);
    // Row 1 still overlaps columns 0..1 of the first run; row 2 starts a new shape, which row 3 extends.
    EXPECT_EQ(areas, (ImageMapAreas{{2, "0,0,1,1,2,1,1,0"}, {2, "2,2,3,3,4,3,3,2"}}));
}

TEST(ImageMapTracer, TheToleranceDecidesWhichCornersOfASlantedEdgeStay)
{
    // The left edge steps out by one column in the middle row.
    const std::vector<std::string> rows = {"..1111", "..1111", ".11111", "..1111", "..1111"};
    EXPECT_EQ(TraceImageMapRows(rows, 1.0f), (ImageMapAreas{{1, "2,0,2,1,1,2,2,3,2,4,5,4,5,0"}}));
    EXPECT_EQ(TraceImageMapRows(rows, 0.0f), (ImageMapAreas{{1, "2,0,2,4,5,4,5,0"}}));
}

TEST(ImageMapTracer, ObjectsComeInTheOrderFirstSeenAndUnmappedPixelsCreateNothing)
{
    EXPECT_TRUE(TraceImageMapRows({"......", "......"}, 1.0f).empty());
    const ImageMapAreas areas = TraceImageMapRows({"..55", "4455"}, 1.0f);
    EXPECT_EQ(areas, (ImageMapAreas{{5, "2,0,2,1,3,1,3,0"}, {4, "0,1,1,1"}}));
}

TEST(ImageMapTracer, ShapesAfterOneWithoutAreaAreStillHandedOut)
{
    // Object 1: a one-pixel sliver first (no area at tolerance 2), then a block below it.
    const ImageMapAreas areas = TraceImageMapRows({"1.......", "........", "...11111", "...11111"}, 0.5f);
    EXPECT_EQ(areas, (ImageMapAreas{{1, "3,2,3,3,7,3,7,2"}}));
}

} // namespace
