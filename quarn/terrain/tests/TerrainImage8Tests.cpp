#include <gtest/gtest.h>

#include <string>

#include "fulcrum/imaging/Image.h"
#include "quarn/terrain/FrameGrid.h"
#include "quarn/terrain/tests/PictureCases.h"

namespace {

class FrameGridDrawingTest : public PictureCaseTest {
public:
    using PictureCaseTest::PixelAt;
};

// The picture's pixels as rows of characters: '.' for 0, 'g' grey, 'f' frame grey (whatever the
// alpha), else the
// pixel's low byte as a hexadecimal digit.
std::string FrameGridRows(CImage* picture, int32_t w, int32_t h)
{
    std::string out;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t v = FrameGridDrawingTest::PixelAt(picture, x, y);
            const uint32_t rgb = v & 0xFFFFFFu;
            out += v == 0 ? '.' : rgb == 0x808080u ? 'g' : rgb == 0x404040u ? 'f' : "0123456789abcdef"[v & 15];
        }
        out += '\n';
    }
    return out;
}

// A frame grid over the test's picture and pattern (which stay the test's) with the grid
// rectangle given; Draw runs with it.
template <class Draw>
void WithFrameGrid(CImage* picture, CImage* pattern, const CiRect& cells, Draw draw)
{
    const CiRect whole = picture->TotalArea();
    CImNavigator navigator(picture, &whole, true, true);
    ASSERT_TRUE(navigator.IsValid());
    SFrameGrid grid;
    grid.picture = picture;
    grid.pattern = pattern;
    grid.navigator = &navigator;
    grid.gridTop = cells.top;
    grid.gridLeft = cells.left;
    grid.gridBottom = cells.bottom;
    grid.gridRight = cells.right;
    draw(grid);
}

} // namespace

TEST_F(FrameGridDrawingTest, PatternsTileFromTheRectangleCornerAndGreyWithoutOne)
{
    auto picture = MakePicture(6, 6, [](int32_t, int32_t) { return 0u; });
    auto pattern = MakePicture(2, 2, [](int32_t x, int32_t y) { return uint32_t(1 + x + 2 * y); });
    WithFrameGrid(picture.get(), pattern.get(), CiRect(), [](SFrameGrid& g) {
        TilePatternIntoRect(g, CiRect(1, 1, 6, 5)); // top, left, bottom, right
    });
    EXPECT_EQ(FrameGridRows(picture.get(), 6, 6), "......\n"
                                                  ".1212.\n"
                                                  ".3434.\n"
                                                  ".1212.\n"
                                                  ".3434.\n"
                                                  ".1212.\n");
    // A rectangle reaching past the picture is cut to it.
    WithFrameGrid(picture.get(), nullptr, CiRect(), [](SFrameGrid& g) { TilePatternIntoRect(g, CiRect(4, 4, 9, 9)); });
    EXPECT_EQ(FrameGridRows(picture.get(), 6, 6).substr(28), ".343gg\n.121gg\n");
}

TEST_F(FrameGridDrawingTest, SelectionFrameLiesJustOutsideTheGridWithinTheClip)
{
    auto picture = MakePicture(6, 5, [](int32_t, int32_t) { return 0u; });
    WithFrameGrid(picture.get(), nullptr, CiRect(1, 1, 3, 4), [](SFrameGrid& g) { DrawSelectionFrame(g, CiRect(0, 0, 5, 4)); });
    EXPECT_EQ(FrameGridRows(picture.get(), 6, 5), "ffff..\n"
                                                  "f.....\n"
                                                  "f.....\n"
                                                  "ffff..\n"
                                                  "......\n");
    // A grid at the picture's corner draws only what lies inside.
    WithFrameGrid(picture.get(), nullptr, CiRect(0, 0, 5, 6), [](SFrameGrid& g) { DrawSelectionFrame(g, CiRect(0, 0, 9, 9)); });
    EXPECT_EQ(FrameGridRows(picture.get(), 6, 5), "ffff..\nf.....\nf.....\nffff..\n......\n");
}
