/*
 * Checks how the lab turns a sun or moon direction into angles and back, how it makes a star seed
 * from a time, and how its switches grey elements. Most tests write the lab's settings directly,
 * call one free function on the lab and read the result from those settings or from the elements.
 * Elements reach the refresh and show functions only by their names under the lab's root, so they
 * are added before the call. The hover test differs: the hovered element is remembered between
 * calls and read back with SkyLabHoverElement().
 */
#include "quarn/skyui/SkyLabSunMoon.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "fulcrum/ui/Cursor.h"
#include "quarn/skyui/tests/SkyLabTestLab.h"

namespace {

class SkyLabSunMoon : public SkyLabTest {
protected:
    // Stores the components as given, without normalising them, so a test can pass a vector that
    // is slightly longer than 1.
    void SetSun(double x, double y, double z)
    {
        lab.edited.sunDirection[0] = x;
        lab.edited.sunDirection[1] = y;
        lab.edited.sunDirection[2] = z;
    }
};

} // namespace

TEST_F(SkyLabSunMoon, TheSunsAnglesComeFromItsDirection)
{
    // Azimuth is measured in the horizontal plane from +z towards +x, so +x is 90 and -x is 270.
    // In the last row y = sin 45 gives the altitude, and the equal x and -z parts lie halfway
    // between 90 and 180, at 135.
    const struct {
        double x, y, z;
        float azimuth, altitude;
    } cases[] = {
        {-1, 0, 0, 270, 0}, {0, 0, -1, 180, 0},          {1, 0, 0, 90, 0},
        {0, 0, 1, 0, 0},    {0.5, 0.7071067811865476, -0.5, 135, 45},
    };
    for (const auto& c : cases) {
        SetSun(c.x, c.y, c.z);
        SkyLabComputeAzimuth(lab);
        SkyLabComputeAltitude(lab);
        EXPECT_FLOAT_EQ(lab.shownAzimuth, c.azimuth) << c.x << " " << c.z;
        EXPECT_FLOAT_EQ(lab.edited.sunAzimuth, c.azimuth);
        EXPECT_FLOAT_EQ(lab.shownAltitude, c.altitude);
    }
    // Straight up the sun keeps its last azimuth.
    lab.edited.sunAzimuth = 33.33f;
    // With x and z both 0 there is no horizontal direction to measure, so the azimuth has to come
    // from the stored 33.33 while the altitude still follows y.
    SetSun(0, 1, 0);
    SkyLabComputeAzimuth(lab);
    SkyLabComputeAltitude(lab);
    EXPECT_FLOAT_EQ(lab.edited.sunAzimuth, 33.33f);
    // Only the shown value is rounded. The stored one keeps 33.33, so showing an angle does not
    // wear down the setting.
    EXPECT_FLOAT_EQ(lab.shownAzimuth, 33.3f) << "shown rounded to 0.1";
    EXPECT_FLOAT_EQ(lab.shownAltitude, 90.0f);
    // A horizontal part whose ratio rounds past 1 still gives a number.
    SetSun(1.0000000000000002, 0, 1e-300);
    // An inverse sine or cosine of a number above 1 is NaN, which equals nothing, so the
    // comparison with 90 would fail if the ratio were used as it is.
    SkyLabComputeAzimuth(lab);
    EXPECT_FLOAT_EQ(lab.shownAzimuth, 90.0f);
}

TEST_F(SkyLabSunMoon, SettingAnglesTurnsTheSun)
{
    SetSun(0.5, 0.5, 0.7071);
    lab.edited.sunDirection[1] = 0.5;  // altitude 30
    SkyLabSetAzimuth(lab, 90);
    // Only the heading turns. The height stays at sin 30 = 0.5, and the whole horizontal length,
    // cos 30 = 0.8660, goes to x because 90 points along +x.
    EXPECT_NEAR(lab.edited.sunDirection[0], 0.8660254, 1e-6);
    EXPECT_NEAR(lab.edited.sunDirection[1], 0.5, 1e-12);
    EXPECT_NEAR(lab.edited.sunDirection[2], 0.0, 1e-12);
    EXPECT_EQ(lab.edited.sunAzimuth, 90.0f);

    for (float altitude : {90.0f, -90.0f}) {
        // The heading here is atan(0.6 / 0.8) = 36.87 degrees. At either pole x and z vanish, so
        // the direction alone can no longer tell it.
        SetSun(0.6, 0.0, 0.8);
        SkyLabSetSunAltitude(lab, altitude);
        EXPECT_NEAR(lab.edited.sunDirection[1], altitude > 0 ? 1.0 : -1.0, 1e-12);
        EXPECT_NEAR(lab.edited.sunDirection[0], 0.0, 1e-7);
        EXPECT_NEAR(lab.edited.sunDirection[2], 0.0, 1e-7);
    }
    // Coming down again the sun keeps the azimuth it had, as shown (36.9 for 36.87).
    SkyLabSetSunAltitude(lab, 0.0f);
    // The loop ended at -90, so the heading is taken from the lab. It gives 0.6004 and 0.7997
    // instead of the first 0.6 and 0.8, a difference well above the tolerance of 1e-6.
    EXPECT_NEAR(lab.edited.sunDirection[0], std::sin(36.9 * M_PI / 180), 1e-6);
    EXPECT_NEAR(lab.edited.sunDirection[2], std::cos(36.9 * M_PI / 180), 1e-6);
}

TEST_F(SkyLabSunMoon, MoonPhaseAnglesAndTheirInverse)
{
    // The angle is taken from +z, as acos 0.8 = 36.87 shows, and runs past 180 when x is negative.
    // The tilt is the arcsine of y over the length of the x-y part: 0.6 / 0.6 gives 90.
    const struct {
        double x, y, z;
        float angle, tilt;
    } cases[] = {
        {0, 0, -1, 180, 0}, {1, 0, 0, 90, 0}, {-1, 0, 0, 270, 0}, {0, 0.6, 0.8, 36.8699f, 90},
        // Facing the viewer the tilt is 0, not the arcsine of 0 / 0.
        {0, 0, 1, 0, 0},
    };
    for (const auto& c : cases) {
        lab.moonPhaseDirection[0] = c.x;
        lab.moonPhaseDirection[1] = c.y;
        lab.moonPhaseDirection[2] = c.z;
        SkyLabComputeMoonPhaseAngles(lab);
        EXPECT_NEAR(lab.edited.moonPhaseAngle, c.angle, 1e-3) << c.x << " " << c.y << " " << c.z;
        EXPECT_NEAR(lab.edited.moonTilt, c.tilt, 1e-3);
        // The way back must give the same direction for each row, also on the z axis, where the
        // tilt has no effect.
        double back[3];
        SkyLabMoonPhaseDirection(lab, back);
        EXPECT_NEAR(back[0], c.x, 1e-5);
        EXPECT_NEAR(back[1], c.y, 1e-5);
        EXPECT_NEAR(back[2], c.z, 1e-5);
    }
}

TEST(SkyLabStarSeed, TheClocksLowBitsBecomeAPositiveSeed)
{
    // The low 32 bits are read as a signed number and a negative one loses its sign. INT32_MIN
    // cannot be negated in 32 bits, so it becomes INT32_MAX. Zero stays zero.
    const struct {
        int64_t seconds;
        int32_t seed;
    } cases[] = {
        {0, 0},
        {1700000000, 1700000000},
        {0x1FFFFFFFFLL, 1},                // low word -1
        {0x80000000LL, INT32_MAX},         // the one word without a positive twin
        {0x180000005LL, INT32_MAX - 4},    // low word -2147483643
    };
    for (const auto& c : cases)
        EXPECT_EQ(SkyLabRandomStarSeed(c.seconds), c.seed) << c.seconds;
    // The clock moves on, so only a lower bound can be checked. A machine whose clock is set far
    // back fails here.
    EXPECT_GT(CurrentCalendarTime(), 1600000000);
}

TEST_F(SkyLabSunMoon, GroupsFollowTheirSwitches)
{
    CElement* starsI = NewSlider(*rootElement, "stars i slider");
    CElement* cometsA = NewSlider(*rootElement, "comets a slider", 30);
    CTxElement* starsCheck = NewText(*rootElement, "stars check", CiRect(0, 0, 10, 40));
    CElement* starsItem = Add(*rootElement, new CElement(CElemCreate(CiRect(0, 0, 10, 10))), "stars item");
    CTxElement* rings = NewText(*rootElement, "rings check", CiRect(0, 0, 10, 40));
    CTxElement* secondary = NewText(*rootElement, "secondary rings check", CiRect(0, 0, 10, 40));
    CElement* ringA = NewSlider(*rootElement, "ring a slider", 60);
    lab.edited.starsOn = lab.edited.cometsOn = 1;
    lab.edited.starIntensity = 40;
    lab.edited.cometCount = 20;

    // This switch sits on the lab itself, while the switches of the single groups sit in the
    // edited settings.
    lab.celestialOn = 1;
    SkyLabRefreshCelestial(lab, false);
    EXPECT_TRUE(starsI->Active() && cometsA->Active() && starsItem->Active());
    EXPECT_TRUE(SkyLabIsCheckOn(starsCheck));
    // The night sky off greys stars and comets although their own switches stay on.
    lab.celestialOn = 0;
    SkyLabRefreshCelestial(lab, false);
    EXPECT_FALSE(starsI->Active());
    EXPECT_FALSE(cometsA->Active());
    EXPECT_FALSE(starsItem->Active());
    EXPECT_FALSE(SkyLabIsCheckOn(starsCheck));
    EXPECT_FLOAT_EQ(starsCheck->TxOpacity(), 0.5f);
    // The check reads off while the setting is still 1. What is shown is worked out from both
    // switches, so turning the night sky on again brings the stars back.
    EXPECT_EQ(lab.edited.starsOn, 1);

    lab.edited.ringsOn = 1;
    lab.edited.secondaryRingsOn = 0;
    SkyLabRefreshVisible(lab, false);
    EXPECT_TRUE(SkyLabIsCheckOn(rings));
    EXPECT_FALSE(SkyLabIsCheckOn(secondary));
    // Full opacity means switched off but available. Greyed elements have 0.5, as below once the
    // sun and moon are hidden.
    EXPECT_FLOAT_EQ(secondary->TxOpacity(), 1.0f);
    EXPECT_TRUE(ringA->Active());
    lab.edited.sunAndMoonHidden = 1;
    SkyLabRefreshVisible(lab, false);
    EXPECT_FALSE(SkyLabIsCheckOn(rings));
    EXPECT_FALSE(ringA->Active());
    EXPECT_FLOAT_EQ(secondary->TxOpacity(), 0.5f);
}

TEST_F(SkyLabSunMoon, TheShownAnglesAndTheIndicatorReachTheirElements)
{
    CTxElement* azimuth = NewText(*rootElement, "azimuth text", CiRect(0, 0, 16, 40));
    CTxElement* altitude = NewText(*rootElement, "altitude text", CiRect(0, 0, 16, 40));
    // No compute call comes first: showing the angles works them out from the direction, and whole
    // degrees appear without decimals.
    SetSun(-1, 0, 0);
    SkyLabShowSunAngles(lab, true, false);
    EXPECT_STREQ(azimuth->TxString(), "270");
    EXPECT_STREQ(altitude->TxString(), "0");
    SkyLabSetSunIndicator(lab, false, false);
    EXPECT_EQ(lab.edited.sunAboveHorizon, 0);
    SkyLabSetSunIndicator(lab, true, false);
    EXPECT_EQ(lab.edited.sunAboveHorizon, 1);
}

TEST_F(SkyLabSunMoon, HoverTakesTheCursorWhileThePointerIsInside)
{
    CElement* item = Add(*rootElement, new CElement(CElemCreate(CiRect(10, 10, 30, 50))), "stars item");
    (void)item->SetUserData1(124);
    EXPECT_EQ(SkyLabHoverProc(item, C2iVector(5, 5)), kStatusHandled);
    EXPECT_EQ(SkyLabHoverElement(), item);
    EXPECT_EQ(SkyLabHoverProc(item, C2iVector(6, 5)), kStatusHandled);
    // The rectangle is given as top, left, bottom, right, so the item is 40 wide and 20 high, with
    // local x from 0 to 39 and y from 0 to 19. Each point lies just past one edge, and only the
    // first arrives while the item is still hovered.
    const struct {
        int32_t x, y;
    } outside[] = {{-1, 5}, {40, 5}, {5, 20}, {5, -1}};
    for (const auto& o : outside) {
        EXPECT_EQ(SkyLabHoverProc(item, C2iVector(o.x, o.y)), 0) << o.x << "," << o.y;
        EXPECT_EQ(SkyLabHoverElement(), nullptr);
    }
    EXPECT_EQ(SkyLabHoverProc(item, C2iVector(39, 19)), kStatusHandled) << "the last pixel is inside";
    (void)item->Deactivate(false);
    // The call above left the item hovered. Forgetting it makes the next call start with nothing
    // hovered, so an inactive item is seen to be refused on entry.
    SkyLabForgetHover(item);
    EXPECT_EQ(SkyLabHoverProc(item, C2iVector(5, 5)), 0) << "an inactive element";
    EXPECT_EQ(SkyLabHoverElement(), nullptr);
}

TEST_F(SkyLabSunMoon, InactiveItemsAreWashedOut)
{
    CImage* image = NewImage(2, 1);
    {
        // The block ends the navigator before the image is handed on.
        CImNavigator pixels(image, nullptr, true, true);
        pixels.AtAbs(0, 0)[0] = CImVector(0x80402010u);
        pixels.AtAbs(0, 0)[1] = CImVector(0xFFFFFFFFu);
    }
    CImElement item(CElemCreate(CiRect(0, 0, 1, 2)));
    EXPECT_EQ(SkyLabWashOutInactive(&item, 0, image), kNoErr);
    {
        CImNavigator pixels(image, nullptr, false, false);
        EXPECT_EQ(pixels.AtAbs(0, 0)[0].Get(), 0x80402010u) << "an active element is left alone";
    }
    (void)item.Deactivate(false);
    EXPECT_EQ(SkyLabWashOutInactive(&item, 0, image), kNoErr);
    {
        CImNavigator pixels(image, nullptr, false, false);
        // Each byte is halved as an integer before 127 is added: 0x80 gives 64 + 127 = 0xBF and
        // 0xFF gives 127 + 127 = 0xFE, so no byte can overflow.
        EXPECT_EQ(pixels.AtAbs(0, 0)[0].Get(), 0xBF9F8F87u) << "half plus 127, alpha included";
        EXPECT_EQ(pixels.AtAbs(0, 0)[1].Get(), 0xFEFEFEFEu);
    }
    // A null image is answered with kErrOutOfMemory, not kErrInvalidParameter.
    EXPECT_EQ(SkyLabWashOutImage(nullptr), kErrOutOfMemory);
    // The washing works in place and does not take the image over, so the test still has to free
    // it.
    delete image;
}
