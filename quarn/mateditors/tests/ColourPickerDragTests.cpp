/*
 * Runs the colour picker's drag loop against a scripted host and checks the colours, hues and idle
 * calls that come out of it. The host hands out pointer positions from a list and reports the
 * release when the list runs out; what it logs is what the tests compare. A second test covers the
 * byte order of colour references and a point far off the screen.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn/mateditors/ColourPickerDrag.h"

namespace {

// A drag over scripted pointer positions; the screen's colour is the point's x.
class ColourPickerDragHost : public CColourPickerHost {
public:
    // The order is top, left, bottom, right: the strip is 200 wide and 20 high.
    CiRect ElementDesktopRect() const override { return CiRect(100, 50, 120, 250); }
    uint32_t ReadScreen(const C2iVector& p) override { return uint32_t(p.x); }
    bool TrackPointer(C2iVector& p) override
    {
        if (next >= track.size())
            return false;
        p = track[next++];
        return true;
    }
    void Idle() override { ++idles; }
    void RepaintStrip(double h) override { hues.push_back(h); }
    void Notify(int32_t kind, uint32_t colour) override { log.push_back({kind, colour}); }
    bool OptionHeld() const override { return option; }
    int32_t OptionTakesOver() override { return 26; }

    std::vector<C2iVector> track;
    size_t next = 0;
    int idles = 0;
    bool option = false;
    std::vector<double> hues;
    std::vector<std::pair<int32_t, uint32_t>> log;
};

TEST(ColourPickerDrag, ReadsColoursAndHuesUntilRelease)
{
    ColourPickerDragHost host;
    // The second (10, 10) repeats the first, so four points give three colour changes and one idle
    // call.
    host.track = {C2iVector(10, 10), C2iVector(10, 10), C2iVector(200, 105), C2iVector(100, 150)};
    EXPECT_EQ(ColourPickerDrag(host, C2iVector(5, 5)), 0);
    EXPECT_EQ(host.strip, CiRect(100, 50, 120, 250)) << "the strip over the element";
    ASSERT_EQ(host.log.size(), 5u);
    EXPECT_EQ(host.log[0], std::make_pair(2, 5u));
    EXPECT_EQ(host.log[1], std::make_pair(3, 10u));
    EXPECT_EQ(host.log[2], std::make_pair(3, 200u));
    EXPECT_EQ(host.log[3], std::make_pair(3, 100u));
    EXPECT_EQ(host.log[4], std::make_pair(4, 100u)) << "the drag ends with the last colour";
    EXPECT_EQ(host.idles, 1) << "an unmoved pointer idles";
    ASSERT_EQ(host.hues.size(), 1u) << "only the point within 10 pixels of the strip's top picks a hue";
    // The point is (200, 105). Hue counts from the right edge: 250 - 200 = 50 of 200 gives 90
    // degrees.
    EXPECT_DOUBLE_EQ(host.hues[0], 50.0 / 200.0 * 360.0);

    ColourPickerDragHost option;
    option.option = true;
    EXPECT_EQ(ColourPickerDrag(option, C2iVector(0, 0)), 26);
    EXPECT_TRUE(option.log.empty());
}

TEST(ColourPickerDrag, ScreenColourRefsTurnRound)
{
    EXPECT_EQ(ColourRefToRGB(0x00332211u), 0x00112233u);
    EXPECT_EQ(ScreenPixelColour(C2iVector(-100000, -100000)), 0u) << "no window there";
}

} // namespace
