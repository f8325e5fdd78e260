// The HSV conversion and the colour field image of the colour pickers.

#include "quarn/controls/ColourField.h"

#include <gtest/gtest.h>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "imagegate/tests/ApplSpoolTest.h"

TEST(ColourFieldTests, HsvToRgbCoversEverySextantGreyAndTheWrap)
{
    // In the fractional rows, hue 330 at saturation 0.5 lies halfway through the last sextant: red
    // stays at 1, green drops to 1 - 0.5, and blue is 1 - 0.5 * 0.5 = 0.75.
    struct SCase {
        float h, s, v;
        float r, g, b;
    } cases[] = {
        {0, 1, 1, 1, 0, 0},       {360, 1, 1, 1, 0, 0},   {60, 1, 1, 1, 1, 0},    {120, 1, 1, 0, 1, 0},
        {180, 1, 1, 0, 1, 1},     {240, 1, 1, 0, 0, 1},   {300, 1, 1, 1, 0, 1},   {30, 1, 1, 1, 0.5f, 0},
        {330, 0.5f, 1, 1, 0.5f, 0.75f}, {200, 0, 0.4f, 0.4f, 0.4f, 0.4f}, {0, 0, 0, 0, 0, 0},
        {90, 1, 0.5f, 0.25f, 0.5f, 0},
    };
    for (const SCase& c : cases) {
        // No expected channel is negative, so a channel that HsvToRgb leaves unwritten fails the
        // comparison.
        float rgb[3] = {-1, -1, -1};
        HsvToRgb(rgb, c.h, c.s, c.v);
        EXPECT_NEAR(rgb[0], c.r, 1e-6f) << c.h << " " << c.s << " " << c.v;
        EXPECT_NEAR(rgb[1], c.g, 1e-6f) << c.h;
        EXPECT_NEAR(rgb[2], c.b, 1e-6f) << c.h;
    }
    // A hue outside 0 to 360 must leave the output array as it was, which the starting values 7
    // and 9 show. 360 itself is accepted and equals 0.
    for (float outside : {-1.0f, 361.0f, 1e30f}) {
        float rgb[3] = {7, 8, 9};
        HsvToRgb(rgb, outside, 1, 1);
        EXPECT_EQ(rgb[0], 7.0f) << outside;
        EXPECT_EQ(rgb[2], 9.0f) << outside;
    }
}

class ColourFieldImageTests : public ApplSpoolTest {};

TEST_F(ColourFieldImageTests, TheFieldRunsFromWhiteToTheHueAcrossAndToBlackDown)
{
    CImage* owner = nullptr;
    // Without a spool there is no image, and the result is null.
    ASSERT_EQ(BuildColorFieldImage(nullptr, owner), nullptr);
    CImage* image = BuildColorFieldImage(Spool(), owner);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(owner, image);
    EXPECT_EQ(image->UnitsPerRow(), uint32_t(kColourFieldWidth));
    EXPECT_EQ(image->TotalRows(), uint32_t(kColourFieldHeight));
    auto at = [image](int32_t x, int32_t y) {
        CImNavigator nav(image);
        return nav.AtAbs(x, y)->Get();
    };
    // The bar: red at both ends, blue at a third, green at two thirds (hues 360 .. 0).
    EXPECT_EQ(at(0, 0), 0xFFFF0000u);
    EXPECT_EQ(at(kColourFieldWidth - 1, 9), 0xFFFF0000u);
    // These columns need not fall exactly on the pure hue, so the weaker channels may reach 7
    // while the main one must be full.
    const uint32_t blue = at(49, 5), green = at(99, 5);
    EXPECT_EQ(blue & 0xFFu, 0xFFu);
    EXPECT_LT(blue >> 16 & 0xFFu, 8u);
    EXPECT_LT(blue >> 8 & 0xFFu, 8u);
    EXPECT_EQ(green >> 8 & 0xFFu, 0xFFu);
    EXPECT_LT(green >> 16 & 0xFFu, 8u);
    // The field at hue 0: white top left, red top right, nearly black bottom rows.
    EXPECT_EQ(at(0, 10), 0xFFFFFFFFu);
    // Row 9 is the last row of the bar and row 10 the first of the field, so these reads also pin
    // the border between them.
    EXPECT_EQ(at(kColourFieldWidth - 1, 10), 0xFFFF0000u);
    EXPECT_LE(at(0, 99) & 0xFFu, 3u);
    EXPECT_LE(at(kColourFieldWidth - 1, 99) >> 16 & 0xFFu, 3u);
    // Another hue changes only the field.
    const uint32_t bar = at(40, 4);
    DrawColorField(image, 240.0f);
    EXPECT_EQ(at(kColourFieldWidth - 1, 10), 0xFF0000FFu);
    EXPECT_EQ(at(0, 10), 0xFFFFFFFFu);
    EXPECT_EQ(at(40, 4), bar);
    DrawColorField(image, 360.0f);
    EXPECT_EQ(at(kColourFieldWidth - 1, 10), 0xFFFF0000u) << "360 is 0";
    // A null image must be accepted; the check is simply that the call returns.
    DrawColorField(nullptr, 0.0f);
    delete owner;
}
