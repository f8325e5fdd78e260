/*
 * Checks how the ruler's marks follow from zoom, scroll and strip size, and how they come out as
 * pixels. The first two tests call TimeScaleMarks directly and compare numbers. The drawing test
 * puts an element into a white image and reads pixels back: first with no source registered, then
 * with a source but no style, then with a font. The registered source is shared state outside the
 * test, so the fixture clears it afterwards.
 */
#include "quarn/animui/TimeScale.h"

#include <gtest/gtest.h>

#include <string>

#include "fulcrum/imaging/tests/FontFixture.h"
#include "fulcrum/ui/Element.h"
#include "tools/uires/UiArt.h"

TEST(TimeScale, TickSpacingFollowsTheZoom)
{
    // The spacing is units times zoom with the fraction dropped: 0.99 * 40 = 39.6 gives 39, not
    // 40.
    const struct {
        double zoom;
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
    // Ticks are 10 units apart at this zoom and labels skip one, so the second label reads 3 + 2 *
    // 10 = 23.
    EXPECT_EQ(marks.labels[1].text, "23");
    EXPECT_EQ(marks.labels[1].x, marks.ticks[2].position);
    // A zoom of zero has to give no ticks at all.
    EXPECT_TRUE(TimeScaleMarks(100, 20, 0.0, 0.0, 1.0).ticks.empty());
}

namespace {

class CTimeScaleTestSource : public CTimeScaleSource {
public:
    double PixelsPerUnit() const override { return 5.0; }
    double ScrollPixels() const override { return 0.0; }
    double DisplayUnitScale() const override { return 1.0; }
    const CFoStyle* Style() const override { return style; }
    const CFoStyle* style = nullptr;
};

class TimeScaleDrawing : public FontFixture {
protected:
    void TearDown() override
    {
        // The source is a local of the test body and is gone by now; a pointer left registered
        // would dangle.
        SetTimeScaleSource(nullptr);
        FontFixture::TearDown();
    }
    // Draws as the element tree does: the image's logical origin puts the element's local
    // (0, 0) at its place.
    static int32_t Draw(CElement& element, CImage& image)
    {
        const CiRect at = element.Location();
        image.SetLogicalOrigin(C2iVector(-at.left, -at.top));
        const int32_t result = DrawTimeScale(&element, kTimeScaleLayer, &image);
        image.ResetLogicalOrigin();
        return result;
    }
};

}  // namespace

TEST_F(TimeScaleDrawing, TicksRunUpFromTheBottomAndLabelsCentreOnEverySecondTick)
{
    constexpr uint32_t kWhite = 0xFFFFFFFFu;
    auto image = MakeImage(300, 100, kWhite);
    // The rectangle's order is top, left, bottom, right.
    CElement strip(CElemCreate(CiRect(10, 20, 40, 220)));  // 200 x 30 at (20, 10)
    ASSERT_EQ(Draw(strip, *image), 0) << "no source: nothing drawn";
    EXPECT_EQ(Pixel(*image, 20, 39), kWhite);
    CTimeScaleTestSource source;
    SetTimeScaleSource(&source);
    ASSERT_EQ(Draw(strip, *image), 0);
    // 5 pixels a unit: a tick every 10 units, 50 pixels, 6 pixels high on the last rows.
    for (int32_t x : {20, 70, 120, 170}) {
        // The bottom edge, 40, is exclusive, so a height of six pixels covers rows 34 to 39.
        for (int32_t y = 34; y <= 39; ++y)
            EXPECT_EQ(Pixel(*image, x, y), 0xFF000000u) << x << " " << y;
        EXPECT_EQ(Pixel(*image, x, 33), kWhite) << x;
        EXPECT_EQ(Pixel(*image, x + 25, 39), kWhite) << x;
    }

    COutlineFontData system;
    std::string error;
    // The tick checks above need no font and have run by this point.
    if (SystemOutlineFont(system, error) != kNoErr)
        GTEST_SKIP() << "no system font: " << error;
    ASSERT_EQ(AddOutlineFont(*fonts_, CResRef(kCOutlineFontResType, "Sans"), system), kNoErr);
    CFoStyle style(C22Matrix(11, 0, 0, 11), CImVector(0xFF203060u), false, false);
    ASSERT_EQ(style.SetFont(*fonts_, "Sans", true), kNoErr);
    source.style = &style;
    auto labelled = MakeImage(300, 100, kWhite);
    ASSERT_EQ(Draw(strip, *labelled), 0);
    // The label "20" of the tick at x = 120 lies on both sides of it, just below the top.
    uint32_t left = 0, right = 0, above = 0;
    // Stopping before row 34 keeps the black ticks out of the ink counts.
    for (int32_t y = 0; y < 34; ++y)
        for (int32_t x = 100; x < 140; ++x) {
            const bool ink = Pixel(*labelled, x, y) != kWhite;
            (x < 121 ? left : right) += ink;
            // The strip starts at row 10, and 2 pixels down is row 12.
            above += ink && y < 12;
        }
    EXPECT_GT(left, 0u);
    EXPECT_GT(right, 0u);
    EXPECT_EQ(above, 0u) << "labels start 2 pixels below the element's top";
}
