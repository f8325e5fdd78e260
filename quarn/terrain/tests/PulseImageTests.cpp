#include "quarn/terrain/PulseImage.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/tests/DialogFixture.h"

namespace {

class PulseImageTest : public dialogtest::DialogTest {
protected:
    static uint32_t Pixel(CImElement* e)
    {
        CImage* image = e->Image();
        CiRect whole = image->TotalArea();
        CImNavigator nav(image, &whole);
        return nav.AtAbs(0, 0)->Get();
    }
};

// Entries are 0xFF000001 + i: the blue byte moves from 1 to 2 only at full level, so the
// levels are read from the state and the shown picture is checked at the two ends.
TEST_F(PulseImageTest, BouncesBetweenTheTwoImages)
{
    EXPECT_EQ(PulseElementImage(nullptr), kErrNotFound);
    CImElement* e = Child("pulse", CiRect(0, 0, 10, 10));
    EXPECT_EQ(PulseElementImage(e), kErrNotFound);  // no image list
    GiveImageList(e, 2, 0);
    (void)e->SetImUseAlpha(true, false);

    SPulseState& pulse = PulseState();
    pulse.level = 250;
    pulse.step = 20;
    ASSERT_EQ(PulseElementImage(e), kNoErr);
    EXPECT_EQ(pulse.level, 256);
    EXPECT_EQ(pulse.step, -20);
    EXPECT_EQ(Pixel(e) & 0xFFFFFF, 2u);  // all the way to the second image
    EXPECT_EQ(ShownEntry(e), -1);        // a picture of its own
    EXPECT_TRUE(e->ImUseAlpha());
    EXPECT_EQ(e->IxImage()->Index(), 0);
    ASSERT_EQ(PulseElementImage(e), kNoErr);
    EXPECT_EQ(pulse.level, 236);

    pulse.level = 10;
    pulse.step = -20;
    ASSERT_EQ(PulseElementImage(e), kNoErr);
    EXPECT_EQ(pulse.level, 0);
    EXPECT_EQ(pulse.step, 20);
    EXPECT_EQ(Pixel(e) & 0xFFFFFF, 1u);

    // The last image of the list has no successor.
    CImElement* last = Child("last", CiRect(0, 20, 10, 30));
    GiveImageList(last, 2, 1);
    const int32_t level = pulse.level;
    EXPECT_EQ(PulseElementImage(last), kErrNotFound);
    EXPECT_EQ(pulse.level, level);
}

} // namespace
