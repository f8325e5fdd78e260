/*
 * Checks the balls on which the sky lab's directions are dragged and drawn. The trackball tests
 * feed pixel steps straight into the direction arithmetic, while the tracking tests script pointer
 * positions through `lab.moves` and look at the resulting settings and pointer warps. The drawing
 * tests call `SkyLabInitSphere` first, since it prepares the globe whose ramps and centre they
 * use, and then compare pixels of the element's image.
 */
#include "quarn/skyui/SkyLabSpheres.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "quarn/skyui/tests/SkyLabTestLab.h"

namespace {

double SkyLabSpheresLength(const double d[3]) { return std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]); }

uint32_t SkyLabSpheresPixel(CImElement* element, int32_t x, int32_t y)
{
    CImNavigator pixels(element->Image(), nullptr, false, false);
    return pixels.AtAbs(x, y)->Get();
}

// Adds up the three colour channels and leaves out alpha, so an opaque black pixel counts as 0.
uint32_t SkyLabSpheresBrightness(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

// Lends the test's own images to the moon drawing code. The test creates them and deletes them at
// the end.
class MoonPictureLab : public CTestSkyLab {
public:
    CImage* pictures[2] = {};
    CImage* MoonPicture(uint32_t n) const override { return n < 2 ? pictures[n] : nullptr; }
};

class SkyLabSpheres : public SkyLabTest {};

} // namespace

TEST(SkyLabTrackball, DraggingAcrossTheRimCarriesTheDirectionToTheFarSide)
{
    // 200 pixels correspond to the ball's radius. 300 pixels to the right therefore pass the rim
    // at 200 and continue on the far side, where y is negative.
    double sun[3] = {0, 1, 0};
    for (int i = 0; i < 30; ++i)
        SkyLabTrackballStep(kSkyLabSunSphere, sun, 10, 0);
    EXPECT_LT(sun[1], 0.0) << "below the horizon after 300 pixels";
    EXPECT_NEAR(SkyLabSpheresLength(sun), 1.0, 1e-9);
    const double x = sun[0];
    SkyLabTrackballStep(kSkyLabSunSphere, sun, 10, 0);
    EXPECT_LT(sun[0], x) << "seen from behind, a drag to the right moves it back";

    // From the zenith, 100 pixels right and 100 up.
    double d[3] = {0, 1, 0};
    // 100 / 200 = 0.5 along x, and up counts as +z, so z is 0.5 too. What remains for y is sqrt(1
    // - 0.25 - 0.25).
    SkyLabTrackballStep(kSkyLabSunSphere, d, 100, -100);
    EXPECT_NEAR(d[0], 0.5, 1e-12);
    EXPECT_NEAR(d[2], 0.5, 1e-12);
    EXPECT_NEAR(d[1], std::sqrt(0.5), 1e-12);

    // The moon phase sphere turns x and y, its near side facing -z.
    double moon[3] = {0, 0, -1};
    // 40 / 200 = 0.2 along x and, since up is positive, 20 / 200 = 0.1 along y. z stays negative
    // because the rim was not reached.
    SkyLabTrackballStep(kSkyLabMoonPhaseSphere, moon, 40, -20);
    EXPECT_NEAR(moon[0], 0.2, 1e-12);
    EXPECT_NEAR(moon[1], 0.1, 1e-12);
    EXPECT_LT(moon[2], 0.0);
}

TEST(SkyLabTrackball, AVeryLongStepStaysOnTheBall)
{
    // Each of these steps is longer than the radius of 200 pixels. Taken as plain offsets they
    // would leave the ball, and the square root for the third component would have a negative
    // argument.
    for (double dx : {300.0, 600.0, 5000.0}) {
        double d[3] = {0.6, 0.8, 0.0};
        SkyLabTrackballStep(kSkyLabHdriSphere, d, dx, 0);
        ASSERT_TRUE(std::isfinite(d[0]) && std::isfinite(d[1]) && std::isfinite(d[2])) << dx;
        EXPECT_NEAR(SkyLabSpheresLength(d), 1.0, 1e-9) << dx;
    }
}

TEST_F(SkyLabSpheres, APressOutsideTheBallIsNotHandled)
{
    NewPicture(*rootElement, "sun light control", 64, 64);
    lab.edited.sunDirection[1] = 1.0;
    ASSERT_EQ(SkyLabInitSphere(lab, kSkyLabSunSphere), kNoErr);
    lab.moves = {C2iVector(100, 100)};
    // (1, 1) is in the corner of the square picture, outside the round ball. The result 1 means
    // not handled, and the queued move must remain unread.
    EXPECT_EQ(SkyLabTrackSphere(lab, kSkyLabSunSphere, C2iVector(1, 1)), 1);
    EXPECT_EQ(lab.edited.sunDirection[1], 1.0);
    EXPECT_EQ(lab.moves.size(), 1u) << "no drag began";
    EXPECT_EQ(SkyLabTrackSphere(lab, kSkyLabCelestialSphere, C2iVector(1, 1)), 1) << "no element";
}

TEST_F(SkyLabSpheres, DraggingTurnsTheDirectionAndPutsThePointerBack)
{
    auto* sun = NewPicture(*rootElement, "sun light control", 64, 64);
    NewPicture(*rootElement, "moon phase control", 48, 48);
    auto* indicator = NewPicture(*rootElement, "sun / moon", 8, 8);
    (void)indicator;
    lab.edited.sunDirection[1] = 1.0;
    ASSERT_EQ(SkyLabInitSphere(lab, kSkyLabSunSphere), kNoErr);
    const C2iVector start = sun->LocalToFulcrumDesktop(C2iVector(32, 32));
    // The pointer is put back to the start after a step, so two equal positions are two separate
    // drags of 50 pixels: 100 / 200 = 0.5.
    lab.moves = {start, C2iVector(start.x + 50, start.y), C2iVector(start.x + 50, start.y)};
    EXPECT_EQ(SkyLabTrackSphere(lab, kSkyLabSunSphere, C2iVector(32, 32)), 0);
    EXPECT_NEAR(lab.edited.sunDirection[0], 0.5, 1e-12) << "two steps of 50 pixels";
    EXPECT_EQ(lab.edited.sunAboveHorizon, 1);
    EXPECT_EQ(lab.hidden, 0) << "the pointer is shown again";
    ASSERT_FALSE(lab.warps.empty());
    EXPECT_EQ(lab.warps.back().x, start.x);

    // Cleared first, so that a set flag can only come from this drag. `SkyLabBeforeApply` relies
    // on it to work out the phase angle.
    lab.moonPhaseDirectionChanged = 0;
    lab.moves = {C2iVector(start.x + 10, start.y)};
    EXPECT_EQ(SkyLabTrackSphere(lab, kSkyLabMoonPhaseSphere, C2iVector(24, 24)), 0);
    EXPECT_EQ(lab.moonPhaseDirectionChanged, 1);
}

TEST_F(SkyLabSpheres, PhaseHardnessShapesTheAlphaFalloff)
{
    // Each entry is black with its alpha in the top byte, running from opaque at index 0 to clear
    // at 255.
    const uint32_t* t = lab.spheres[kSkyLabMoonPhaseSphere].phaseAlpha;
    lab.edited.phaseHardness = 100;  // exponent 1: linear
    SkyLabBuildPhaseTable(lab);
    EXPECT_EQ(t[0], 255u << 24) << "held in 32 unsigned bits";
    EXPECT_EQ(t[255 - 128], 128u << 24);
    // With exponent 1, entry i holds alpha 255 - i, so entry 127 holds 128.
    EXPECT_EQ(t[255], 0u);
    lab.edited.phaseHardness = 1;  // exponent 10.9
    SkyLabBuildPhaseTable(lab);
    // The exponents fit 11 - hardness / 10. A level v becomes v^10.9 / 256^9.9, truncated: 255
    // still gives about 245, while 128 falls below 1 and becomes 0.
    EXPECT_EQ(t[0], uint32_t(std::trunc(std::pow(255.0, 10.9) / std::pow(256.0, 9.9))) << 24);
    EXPECT_GE(t[0] >> 24, 240u);
    EXPECT_EQ(t[255 - 128], 0u) << "a steep falloff";
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(t[i] & 0x00FFFFFFu, 0u) << "black";
}

TEST_F(SkyLabSpheres, TheSunGlobeRampsLimitTheSunColour)
{
    NewPicture(*rootElement, "sun light control", 64, 64);
    // The expected colours fit two thirds of each channel, held between 0x15 and 0x9A: 0x80
    // becomes 0x55, 0xFF would be 0xAA and is cut to 0x9A, and 0x10 is raised to 0x15.
    const struct {
        uint32_t colour;
        uint32_t lit255;
    } cases[] = {{0x000000u, 0xFF151515u}, {0xFFFFFFu, 0xFF9A9A9Au}, {0x100080u, 0xFF151555u}};
    for (const auto& c : cases) {
        lab.edited.sunColor = CImVector(c.colour);
        // The ramps are built from the sun colour during initialisation, so each new colour needs
        // another call before they are read.
        ASSERT_EQ(SkyLabInitSphere(lab, kSkyLabSunSphere), kNoErr);
        EXPECT_EQ(lab.spheres[kSkyLabSunSphere].globe.lit[255].Get(), c.lit255) << std::hex << c.colour;
        EXPECT_GT(SkyLabSpheresBrightness(lab.spheres[kSkyLabSunSphere].globe.lit[271].Get()),
                  SkyLabSpheresBrightness(c.lit255))
            << "the highlight runs toward white";
    }
}

TEST_F(SkyLabSpheres, TheLitSpotFollowsTheDirection)
{
    auto* hdri = NewPicture(*rootElement, "Hdri control", 64, 64);
    ASSERT_EQ(SkyLabInitSphere(lab, kSkyLabHdriSphere), kNoErr);
    // The picture is square, so the one centre value serves for both x and y below.
    const int32_t c = lab.spheres[kSkyLabHdriSphere].globe.centreX;
    double* d = lab.edited.hdriDirection;
    d[0] = 0.8, d[1] = 0.6, d[2] = 0.0;
    ASSERT_EQ(SkyLabDrawSphere(lab, kSkyLabHdriSphere, false), kNoErr);
    EXPECT_GT(SkyLabSpheresBrightness(SkyLabSpheresPixel(hdri, c + 20, c)),
              SkyLabSpheresBrightness(SkyLabSpheresPixel(hdri, c - 20, c)))
        << "lit from the right";
    d[0] = 0.0, d[1] = 0.6, d[2] = 0.8;
    ASSERT_EQ(SkyLabDrawSphere(lab, kSkyLabHdriSphere, false), kNoErr);
    EXPECT_GT(SkyLabSpheresBrightness(SkyLabSpheresPixel(hdri, c, c - 20)),
              SkyLabSpheresBrightness(SkyLabSpheresPixel(hdri, c, c + 20)))
        << "a direction toward +z is lit from the top";
    // Seen from below the horizon the centre takes the dark ramp.
    d[0] = 0.0, d[1] = -1.0, d[2] = 0.0;
    ASSERT_EQ(SkyLabDrawSphere(lab, kSkyLabHdriSphere, false), kNoErr);
    const SDirectionBall& g = lab.spheres[kSkyLabHdriSphere].globe;
    const uint32_t centre = SkyLabSpheresPixel(hdri, c, c);
    // The exact ramp step at the centre is left open: any of the last 12 entries of the shadow
    // ramp will do.
    EXPECT_TRUE(std::any_of(g.shadow + 244, g.shadow + 256, [&](CImVector v) { return v.Get() == centre; }));
    EXPECT_EQ(SkyLabDrawSphere(lab, kSkyLabCelestialSphere, false), kErrUnexpectedStatus) << "no element";
}

TEST_F(SkyLabSpheres, TheMoonPhaseDarkensThePictureUnlessEarthShineIsFull)
{
    MoonPictureLab moon;
    // This lab is local to the test and borrows the fixture's element tree. The pointer is cleared
    // again at the end.
    moon.root = rootElement.get();
    auto* element = NewPicture(*rootElement, "moon phase control", 48, 48);
    // Taken by reference so that the new images are stored in the array. The second is refilled
    // below with a darker grey to tell the two apart.
    for (CImage*& p : moon.pictures) {
        p = NewImage(48, 48);
        (void)p->SetIVs(0xFFC0C0C0u);
    }
    (void)moon.pictures[1]->SetIVs(0xFF808080u);
    ASSERT_EQ(SkyLabInitSphere(moon, kSkyLabMoonPhaseSphere), kNoErr);
    const int32_t c = moon.spheres[kSkyLabMoonPhaseSphere].globe.centreX;
    // The overlay is opaque around the direction and clear deep on the other side: a half moon
    // dark on the right.
    moon.moonPhaseDirection[0] = 1, moon.moonPhaseDirection[2] = 0;

    // In these cases both sides must match the source picture exactly, so even a slight darkening
    // by the overlay would be caught.
    const struct {
        uint8_t phaseOn;
        uint8_t pictureOn;
        float earthShine;
        uint32_t left, right;
    } cases[] = {
        {0, 0, 0, 0xFFC0C0C0u, 0xFFC0C0C0u},   // phase off: the picture as it is
        {0, 1, 0, 0xFF808080u, 0xFF808080u},   // the other picture
        {1, 0, 100, 0xFFC0C0C0u, 0xFFC0C0C0u}, // full earth-shine removes the darkening
    };
    for (const auto& k : cases) {
        moon.edited.moonPhaseOn = k.phaseOn;
        moon.edited.moonPictureOn = k.pictureOn;
        moon.edited.earthShine = k.earthShine;
        ASSERT_EQ(SkyLabDrawMoonPhase(moon, false), kNoErr);
        EXPECT_EQ(SkyLabSpheresPixel(element, c - 15, c), k.left);
        EXPECT_EQ(SkyLabSpheresPixel(element, c + 15, c), k.right);
    }
    // With the phase on and no earth-shine the overlay works at full strength: the right side goes
    // almost black, while the left keeps the picture's exact colour.
    moon.edited.moonPhaseOn = 1;
    moon.edited.moonPictureOn = 0;
    moon.edited.earthShine = 0;
    ASSERT_EQ(SkyLabDrawMoonPhase(moon, false), kNoErr);
    EXPECT_LT(SkyLabSpheresBrightness(SkyLabSpheresPixel(element, c + 15, c)), 16u) << "the dark side is black";
    EXPECT_EQ(SkyLabSpheresPixel(element, c - 15, c), 0xFFC0C0C0u) << "the lit side is clear";
    for (CImage* p : moon.pictures)
        delete p;
    moon.root = nullptr;
}
