/*
 * Lays grids of cells into small pictures and checks the counts, the offsets and single painted
 * pixels. CiRect takes top, left, bottom, right, whereas NewImage takes width before height, so
 * the two orders are easy to confuse. A layout keeps the picture and pattern it is given in grid_,
 * and ReleaseFrameGrid lets go of them, both between layouts in one test and in TearDown.
 */
#include "quarn/terrain/FrameGrid.h"

#include <gtest/gtest.h>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"

namespace {

constexpr uint32_t kFrameGridTestGrey = CImVector::MakeRGB(128, 128, 128);
constexpr uint32_t kFrameGridTestDark = CImVector::MakeRGB(64, 64, 64);

class FrameGridTest : public ScratchApplTest {
protected:
    void TearDown() override
    {
        // Must come before the base teardown, because the pictures were created on the spool
        // environment of appl_. It also runs after tests that have already released the grid, so
        // releasing twice has to work.
        ReleaseFrameGrid(grid_);
        ScratchApplTest::TearDown();
    }
    CImage* NewImage(uint32_t w, uint32_t h)
    {
        CImParms parms;
        auto* image = new CImage(CImCreation(appl_->SpoolEnv(), w, h), parms);
        EXPECT_TRUE(image->IsValid());
        return image;
    }
    uint32_t Pixel(CImage* image, int32_t x, int32_t y)
    {
        CImNavigator nav(image);
        // Reads all four bytes of the pixel as one word, so it compares directly with MakeRGB
        // values and pattern words.
        return *reinterpret_cast<uint32_t*>(nav.AtAbs(x, y));
    }
    // A 2 x 2 pattern of four distinct words.
    CImage* NewPattern()
    {
        CImage* pattern = NewImage(2, 2);
        CiRect whole = pattern->TotalArea();
        CImNavigator nav(pattern, &whole, true, true);
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 2; ++x)
                *nav.AtAbs(x, y) = CImVector(uint32_t(0x01000000u * uint32_t(1 + x + 2 * y)));
        return pattern;
    }

    SFrameGrid grid_;
};

TEST_F(FrameGridTest, ThreeAndAHalfCellsCentreThreeColumns)
{
    // Cells 16 x 8 with margins 2 on every side: 20 x 12. Area 70 wide = 3.5 cells.
    const CiRect area(0, 0, 36, 70);
    ASSERT_EQ(LayoutFrameGrid(nullptr, grid_, area, NewImage(80, 40), CiRect(0, 0, 8, 16), CiRect(2, 2, 2, 2)), 0);
    EXPECT_EQ(grid_.cellWidth, 20u);
    EXPECT_EQ(grid_.cellHeight, 12u);
    EXPECT_EQ(grid_.columns, 3);
    EXPECT_EQ(grid_.rows, 3);
    EXPECT_EQ(grid_.cellCount, 9);
    // 3.5 cells leave 70 - 3 x 20 = 10 pixels over, 5 on either side. The height of 36 is exactly
    // three cells, so the top offset is 0.
    EXPECT_EQ(grid_.gridLeft, 5);  // a quarter cell each side
    EXPECT_EQ(grid_.gridRight, 65);
    EXPECT_EQ(grid_.gridTop, 0);
    EXPECT_EQ(grid_.state1[0], -1);
    EXPECT_EQ(grid_.state1[3], -1);
    // Outline just outside the grid, clipped to the area (its top row lies above the picture).
    EXPECT_EQ(Pixel(grid_.picture, 4, 10), kFrameGridTestDark);
    // gridRight is exclusive: the cells end at 64 and the outline takes column 65, just as it
    // takes column 4 on the left.
    EXPECT_EQ(Pixel(grid_.picture, 65, 10), kFrameGridTestDark);
    EXPECT_EQ(Pixel(grid_.picture, 10, 36), kFrameGridTestGrey);  // bottom + 1 = 37 lies outside the area
    EXPECT_EQ(Pixel(grid_.picture, 5, 10), kFrameGridTestGrey);
    // Outside the 70 x 36 area but still grey, so the background covers the whole picture.
    EXPECT_EQ(Pixel(grid_.picture, 75, 39), kFrameGridTestGrey);
    // Index 4 in three columns is column 1, row 1: left = 5 + 20 and top = 12. The rectangle
    // includes the margins.
    const CiRect cell = FrameCellRect(grid_, 4);
    EXPECT_EQ(cell.left, 25);
    EXPECT_EQ(cell.top, 12);
    EXPECT_EQ(cell.right, 45);
}

TEST_F(FrameGridTest, RefusedLayouts)
{
    // Ten pixels narrower than one cell: painted but refused.
    EXPECT_EQ(LayoutFrameGrid(nullptr, grid_, CiRect(0, 0, 40, 10), NewImage(40, 40), CiRect(0, 0, 8, 16),
                              CiRect(2, 2, 2, 2)),
              kErrInvalidSize);
    EXPECT_EQ(grid_.cellCount, 0);
    // The refused layout still holds its picture, which is why it can be read here and must be
    // released before the next attempt.
    EXPECT_EQ(Pixel(grid_.picture, 3, 3), kFrameGridTestGrey);
    ReleaseFrameGrid(grid_);
    // A cell of no size.
    EXPECT_EQ(LayoutFrameGrid(nullptr, grid_, CiRect(0, 0, 40, 40), NewImage(40, 40), CiRect(), CiRect()),
              kErrInvalidSize);
    ReleaseFrameGrid(grid_);
    CImage* pattern = NewPattern();
    EXPECT_EQ(LayoutFrameGrid(pattern, grid_, CiRect(0, 0, 40, 40), nullptr, CiRect(0, 0, 8, 8), CiRect()),
              kErrInvalidParameter);
    // With a null picture the grid does not take the pattern, so it stays with the caller, who
    // deletes it.
    EXPECT_EQ(grid_.pattern, nullptr);
    delete pattern;
}

TEST_F(FrameGridTest, PatternTilesFromTheRectangleCorner)
{
    ASSERT_EQ(LayoutFrameGrid(NewPattern(), grid_, CiRect(0, 0, 10, 10), NewImage(10, 10), CiRect(0, 0, 5, 5),
                              CiRect()),
              0);
    // The whole picture is tiled from (0, 0); rows past the pattern copy the rows above.
    for (int32_t y = 0; y < 10; ++y)
        for (int32_t x = 0; x < 10; ++x)
            ASSERT_EQ(Pixel(grid_.picture, x, y), 0x01000000u * uint32_t(1 + x % 2 + 2 * (y % 2))) << x << "," << y;
    // Clearing cell 3 (column 1, row 1) restarts the pattern at its corner (5, 5).
    {
        CiRect whole = grid_.picture->TotalArea();
        CImNavigator nav(grid_.picture, &whole, true, true);
        // 7 is not a pattern word, so a pixel that the clear misses or wrongly touches stands out.
        for (int32_t y = 5; y < 10; ++y)
            for (int32_t x = 0; x < 10; ++x)
                *nav.AtAbs(x, y) = CImVector(7u);
    }
    ClearFrameCell(grid_, 3);
    // The odd cell size makes the restart visible: tiling from the picture corner would put
    // 0x04000000 at (5, 5), not the first word.
    EXPECT_EQ(Pixel(grid_.picture, 5, 5), 0x01000000u);
    EXPECT_EQ(Pixel(grid_.picture, 6, 6), 0x04000000u);
    EXPECT_EQ(Pixel(grid_.picture, 4, 5), 7u);  // cell 2 untouched
}

TEST(CopyFiveWordRecordTest, CopiesExactlyTwentyBytes)
{
    const uint32_t source[6] = {1, 2, 3, 4, 5, 6};
    // The 9s on both sides are guards, and the sixth source word must not arrive: five words of
    // four bytes are copied, and the destination pointer is returned.
    uint32_t destination[7] = {9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(CopyFiveWordRecord(destination + 1, source), destination + 1);
    const uint32_t expected[7] = {9, 1, 2, 3, 4, 5, 9};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(destination[i], expected[i]) << i;
}

}  // namespace
