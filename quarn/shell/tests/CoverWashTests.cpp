// The washes a shown cover draws over the panel under it.

#include "quarn/controls/CoverWash.h"

#include <gtest/gtest.h>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"
#include "fulcrum/ui/Element.h"
#include "imagegate/tests/ApplSpoolTest.h"

namespace {

class CoverWashTests : public ApplSpoolTest {
protected:
    // The height is the pixel count divided by the width, so the list must fill whole rows: six
    // pixels at width 3 make two. The fixture owns the image, and the returned pointer lasts until
    // the next MakeImage or TearDown.
    CImage* MakeImage(std::initializer_list<uint32_t> pixels, uint32_t width)
    {
        const CImCreation creation(Spool(), width, uint32_t(pixels.size()) / width);
        CImParms parms;
        image_ = std::make_unique<CImage>(creation, parms);
        EXPECT_TRUE(image_->IsValid());
        CImNavigator nav(image_.get(), nullptr, true, true);
        int32_t i = 0;
        // Pixels go in row by row: with width 3, index 4 lands at x = 4 % 3 = 1, y = 4 / 3 = 1.
        for (uint32_t p : pixels) {
            *nav.AtAbs(i % int32_t(width), i / int32_t(width)) = p;
            ++i;
        }
        return image_.get();
    }
    uint32_t At(int32_t x, int32_t y)
    {
        CImNavigator nav(image_.get());
        return nav.AtAbs(x, y)->Get();
    }
    void TearDown() override
    {
        // The image was made in the fixture's spool, so it goes before the base class tears down.
        image_.reset();
        ApplSpoolTest::TearDown();
    }
    std::unique_ptr<CImage> image_;
};

TEST_F(CoverWashTests, AnInactiveCoverWashesEveryPixelWhileAnActiveOneLeavesThemAlone)
{
    // Lighten halves all four channels, alpha too, and adds 0x7F: 0x12 gives 9 + 127 = 0x88, and
    // 0xFF ends at 0xFE. Grey keeps alpha and sets the colours to (alpha + 2 * red + blue) / 4:
    // for 0x80123456 that is (128 + 36 + 86) / 4 = 62 = 0x3E.
    struct SCase {
        uint32_t in, lighten, grey;
    } cases[] = {
        {0xFF000000u, 0xFE7F7F7Fu, 0xFF3F3F3Fu}, // opaque black
        {0xFFFFFFFFu, 0xFEFEFEFEu, 0xFFFFFFFFu}, // opaque white: (255 + 510 + 255) / 4
        {0xFFFF0000u, 0xFEFE7F7Fu, 0xFFBFBFBFu}, // opaque red: (255 + 510) / 4 = 191
        {0xFF00FF00u, 0xFE7FFE7Fu, 0xFF3F3F3Fu}, // green does not enter the grey
        {0x00000000u, 0x7F7F7F7Fu, 0x00000000u}, // clear
        {0x80123456u, 0xBF8899AAu, 0x803E3E3Eu},
    };
    CElement cover(CElemCreate(CiRect(0, 0, 1, 6)));
    (void)cover.Deactivate(false);
    for (auto [wash, name] : {std::pair{&LightenCoveredImage, "lighten"}, std::pair{&GreyCoveredImage, "grey"}}) {
        std::initializer_list<uint32_t> pixels = {cases[0].in, cases[1].in, cases[2].in,
                                                  cases[3].in, cases[4].in, cases[5].in};
        // The washes write into the image they are given, so it is rebuilt before each one.
        MakeImage(pixels, 3);
        ASSERT_EQ(wash(&cover, 0, image_.get()), 0) << name;
        for (int32_t i = 0; i < 6; ++i) {
            const SCase& c = cases[i];
            EXPECT_EQ(At(i % 3, i / 3), wash == &LightenCoveredImage ? c.lighten : c.grey)
                << name << " " << std::hex << c.in;
        }
    }
    CElement active(CElemCreate(CiRect(0, 0, 1, 6)));
    MakeImage({0xFF000000u, 0xFFFF0000u}, 2);
    EXPECT_EQ(LightenCoveredImage(&active, 0, image_.get()), 0);
    EXPECT_EQ(GreyCoveredImage(&active, 0, image_.get()), 0);
    EXPECT_EQ(At(0, 0), 0xFF000000u);
    EXPECT_EQ(At(1, 0), 0xFFFF0000u);
    EXPECT_EQ(GreyCoveredImage(&cover, 0, nullptr), 9);
}

TEST_F(CoverWashTests, OnlyTheActiveAreaUnderTheCoverIsWashed)
{
    MakeImage({0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u,
               0xFF000000u, 0xFF000000u},
              3);
    CElement cover(CElemCreate(CiRect(1, 1, 2, 2)));
    (void)cover.Deactivate(false);
    {
        // Right and bottom edges are excluded, so this area is the single pixel (1, 1). The check
        // of all nine pixels comes after the saver's scope has ended.
        CImAcSaver area(image_.get(), CiRect(1, 1, 2, 2));
        ASSERT_EQ(LightenCoveredImage(&cover, 0, image_.get()), 0);
    }
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(At(x, y), x == 1 && y == 1 ? 0xFE7F7F7Fu : 0xFF000000u) << x << "," << y;
}

} // namespace
