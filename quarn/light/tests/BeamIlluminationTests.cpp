/*
 * Checks how much light beam-shaped lights give at chosen points: the parallel light, the pyramid,
 * cube, cylinder and cone. Make builds a light with known intensities, Diffuse asks it for one
 * point through both illumination calls, and the tests compare the returned factor with a value
 * worked out by hand. The first two tests are tables of shapes, softness and falloff. The later
 * ones change the light's frame, which decides where a world point falls in the beam, or colour
 * the light with a gradient or a gel. The last test changes one light step by step, so the order
 * of its steps matters.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"

namespace {

// The fixture holds no light of its own: Make returns a fresh one, so settings of one table row
// cannot reach the next.
class BeamIlluminationTest : public PooledTest {
protected:
    // Intensity 1 and specular intensity 2, so that a factor shows on both.
    template <class L>
    static std::unique_ptr<L> Make(const std::function<void(L&)>& setup)
    {
        auto light = std::make_unique<L>();
        // The defaults go in first and setup runs last, so a test's own settings win over both the
        // defaults and the two intensities.
        C3dLight::SetDefaults(light.get());
        light->intensity = 1.0;
        light->specularIntensity = 2.0;
        setup(*light);
        return light;
    }

    // Returns the diffuse factor at a world point and, when colour is given, the light colour
    // there. With intensity 1 the diffuse value is the factor itself, and specular must be twice
    // that.
    static double Diffuse(C3dLight& light, const C3dVector& point, C3dColor* colour = nullptr)
    {
        C3dColor c;
        // The starting value of -1 exposes a call that writes nothing: specular would stay at -1
        // while 2 x diffuse is -2, and the comparison fails.
        double diffuse = -1.0, specular = -1.0;
        light.IlluminateST(kContext, point, c, diffuse, specular);
        EXPECT_NEAR(specular, 2.0 * diffuse, 1e-6) << "both intensities take the same factor";
        // The thread-indexed form answers the same.
        C3dColor cm;
        double dm = -1.0, sm = -1.0;
        light.IlluminateMT(kContext, point, cm, dm, sm, 0);
        EXPECT_EQ(dm, diffuse);
        if (colour)
            *colour = c;
        return diffuse;
    }

    // The bounds passed to every query. They do not limit the light: (50, -1, -70) lies outside
    // this box and is still expected to be fully lit.
    static inline const SBoundingBox kContext{{-10, -10, -10}, {10, 10, 10}};
};

void Square(C3dParallelLight& l) { l.shape = FourCC("sqre"); }
void Round(C3dParallelLight& l) { l.shape = FourCC("roun"); }

} // namespace

TEST_F(BeamIlluminationTest, ParallelBeam)
{
    struct Case {
        const char* what;
        std::function<void(C3dParallelLight&)> setup;
        C3dVector point;
        double diffuse;
    };
    // The square beam reaches 1 to either side of the axis. The round softness row lies at radius
    // sqrt(0.09 + 0.16) = 0.5, and 0.25 is (1 - 0.5)^2. The slanted rows expect the beam to move 3
    // along x over a depth of 3: (2.5, -3, 0) traces back to x = -0.5, inside, while (0, -3, 0)
    // traces back to x = -3, outside.
    const Case cases[] = {
        {"infinite width reaches far out", [](auto& l) { Square(l); l.infiniteWidth = 1; l.edgeSoftness = 3; },
         {50, -1, -70}, 1.0},
        {"nothing behind the emitting plane", [](auto& l) { Square(l); l.infiniteWidth = 1; }, {0, 0.1, 0}, 0.0},
        {"corner of a square beam", Square, {1, -3, 1}, 1.0},
        {"outside a round beam", Round, {1, -3, 1}, 0.0},
        {"outside a square beam", Square, {1.01, -3, 0}, 0.0},
        {"square softness 1 on the axis", [](auto& l) { Square(l); l.edgeSoftness = 1; }, {0, -2, 0},
         double(float(std::sqrt(2.0)))},
        {"square softness 1 at the edge", [](auto& l) { Square(l); l.edgeSoftness = 1; }, {1, -2, 0.5}, 0.0},
        {"round softness 1 on the axis", [](auto& l) { Round(l); l.edgeSoftness = 1; }, {0, -2, 0}, 1.0},
        {"round softness 2 half-way", [](auto& l) { Round(l); l.edgeSoftness = 2; }, {0.3, -2, 0.4}, 0.25},
        {"the beam slants along its direction",
         [](auto& l) { Square(l); l.useDirection = 1; l.direction = C3dVector(1, 1, 0); }, {2.5, -3, 0}, 1.0},
        {"slanted beam misses the upright column",
         [](auto& l) { Square(l); l.useDirection = 1; l.direction = C3dVector(1, 1, 0); }, {0, -3, 0}, 0.0},
    };
    for (const Case& c : cases) {
        auto light = Make<C3dParallelLight>(c.setup);
        EXPECT_NEAR(Diffuse(*light, c.point), c.diffuse, 1e-6) << c.what;
    }
}

TEST_F(BeamIlluminationTest, PyramidAndCubeBeams)
{
    // Captures both exponents by value, because the returned setup runs long after this call has
    // ended.
    auto falloff = [](float x, float y) {
        return [x, y](C3dSquareBeamLight& l) {
            l.falloffX = x;
            l.falloffY = y;
        };
    };
    struct Case {
        const char* what;
        bool pyramid;
        std::function<void(C3dSquareBeamLight&)> setup;
        C3dVector point;
        double diffuse;
    };
    const double e = 0.75;  // the profile at a quarter of the width from the axis (ax = 0.5)
    // The pyramid's half width is (0.5 - y) / 2: 0.5 at the base and 0.25 at y = 0, so x = 0.3 is
    // outside there. The profile is 1 - ax^2, raised to the falloff. At ax = 1 it is 0, which
    // stays dark for exponent 2 but gives 1 for exponent 0. At the apex the half width is 0, and
    // the row asks for 1 rather than the NaN of 0 / 0. Falloff (2, 0.5) gives 0.5625 x 0.866 =
    // 0.487.
    const Case cases[] = {
        {"pyramid edge with falloff 1", true, falloff(1, 0), {0.5, -0.5, 0}, 0.0},
        {"pyramid edge without falloff", true, falloff(0, 0), {0.5, -0.5, 0}, 1.0},
        {"pyramid ax = 1 lit without falloff", true, falloff(0, 0), {0.25, 0, 0}, 1.0},
        {"pyramid ax = 1 dark with falloff 2", true, falloff(2, 0), {0.25, 0, 0}, 0.0},
        {"outside the pyramid", true, falloff(0, 0), {0.3, 0, 0}, 0.0},
        {"above the apex", true, falloff(0, 0), {0, 0.6, 0}, 0.0},
        {"pyramid apex itself", true, falloff(1, 1), {0, 0.5, 0}, 1.0},
        {"cube far below its face", false, falloff(0, 0), {0.5, -100, -0.5}, 1.0},
        {"beside the cube", false, falloff(0, 0), {0.6, -1, 0}, 0.0},
        {"above the cube", false, falloff(0, 0), {0, 0.6, 0}, 0.0},
        {"cube falloff (1, 1) is ex * ez", false, falloff(1, 1), {0.25, -1, 0.25}, e * e},
        {"cube falloff (2, 0.5)", false, falloff(2, 0.5f), {0.25, -1, 0.25}, double(float(e * e * std::sqrt(e)))},
        {"cube falloff (0, 1) uses z only", false, falloff(0, 1), {0.25, -1, 0.25}, e},
    };
    for (const Case& c : cases) {
        // One setup type serves both classes, since a function taking the base reference also
        // accepts a pyramid or a cube.
        std::unique_ptr<C3dSquareBeamLight> light;
        if (c.pyramid)
            light = Make<C3dPyramidLight>(c.setup);
        else
            light = Make<C3dCubeLight>(c.setup);
        EXPECT_NEAR(Diffuse(*light, c.point), c.diffuse, 1e-6) << c.what;
    }
}

TEST_F(BeamIlluminationTest, TheLightsFrameTakesWorldPointsIntoTheBeam)
{
    // A cube light twice as large, lifted to y = 10 and turned upside down: it shines upwards.
    auto light = Make<C3dCubeLight>([](C3dSquareBeamLight&) {});
    C34Matrix frame;
    frame.ScaleColumns(2.0, -2.0, 2.0);
    frame.Translate(0.0, 10.0, 0.0);
    light->SetFrameMatrix(frame);
    struct Case {
        C3dVector world;
        double diffuse;
    };
    // World y is 10 - 2 x local y, so the face at local 0.5 lies at world 9 and the beam fills
    // everything above it. (0, 8, 0) is local y = 1, behind the face; x = 1.1 is local 0.55, past
    // the half width of 0.5.
    const Case cases[] = {{{0.9, 11, 0.9}, 1.0}, {{0.9, 50, 0.9}, 1.0}, {{1.1, 11, 0}, 0.0}, {{0, 8, 0}, 0.0}};
    for (const Case& c : cases)
        EXPECT_EQ(Diffuse(*light, c.world), c.diffuse) << c.world;
}

TEST_F(BeamIlluminationTest, AFacedLightScaledToNothingLightsNothing)
{
    // The frame has no inverse: no point of the world lies in the beam, the axis included.
    C34Matrix frame;
    frame.ScaleColumns(0.0, 0.0, 0.0);
    frame.Translate(0.0, 1.0, 0.0);
    std::unique_ptr<C3dLight> lights[] = {
        Make<C3dPyramidLight>([](C3dSquareBeamLight&) {}), Make<C3dCubeLight>([](C3dSquareBeamLight&) {}),
        Make<C3dCylinderLight>([](C3dRoundBeamLight&) {}), Make<C3dConeLight>([](C3dRoundBeamLight&) {}),
        Make<C3dParallelLight>([](C3dParallelLight&) {})};
    const char* names[] = {"pyramid", "cube", "cylinder", "cone", "parallel"};
    for (int i = 0; i < 5; ++i) {
        // Checked before the frame is set: it proves that the light works, so the zeros below come
        // from the frame and not from a light that was dark anyway.
        EXPECT_GT(Diffuse(*lights[i], {0, -0.25, 0}), 0.0) << names[i] << " lights its axis unscaled";
        lights[i]->SetFrameMatrix(frame);
        for (const C3dVector& p : {C3dVector(0, 0.5, 0), C3dVector(0, -3, 0), C3dVector(0.2, 0, 0.1)})
            EXPECT_EQ(Diffuse(*lights[i], p), 0.0) << names[i] << " at " << p;
    }
}

TEST_F(BeamIlluminationTest, DistanceGradientAndGelColourTheLight)
{
    auto light = Make<C3dCubeLight>([](C3dSquareBeamLight&) {});
    C3dObject::SetAttributeFlag(C3dLight::kUsesDistanceGradient, light.get(), true);
    auto gradient = std::make_unique<C3dGradient>();
    // The colour runs from white at 0 to blue at 1 while alpha falls from 1 to 0. At distance 2
    // with range 4 the position is 0.5: red is 0.5, blue stays 1, and alpha 0.5 halves the light.
    ASSERT_EQ(gradient->AddColorEntry({1, 1, 1, 0, 0.5f}), 0);
    ASSERT_EQ(gradient->AddColorEntry({0, 0, 1, 1, 0.5f}), 0);
    ASSERT_EQ(gradient->AddAlphaEntry({1, 0, 0.5f}), 0);
    ASSERT_EQ(gradient->AddAlphaEntry({0, 1, 0.5f}), 0);
    light->SetDistanceGradient(std::move(gradient));
    light->gradientRange = 4.0;

    C3dColor colour;
    EXPECT_NEAR(Diffuse(*light, {0, -2, 0}, &colour), 0.5, 1e-6) << "half-way along the gradient";
    EXPECT_NEAR(colour.r, 0.5f, 1e-6);
    EXPECT_EQ(colour.b, 1.0f);
    EXPECT_EQ(Diffuse(*light, {0, -8, 0}), 0.0) << "twice the gradient range: alpha 0";

    light->gradientRange = 0.0;
    EXPECT_EQ(Diffuse(*light, {0, -8, 0}, &colour), 1.0) << "range 0 switches the gradient off";
    EXPECT_EQ(colour.g, 1.0f);

    // An untextured red gel material turns the white light red.
    auto* gel = new C3dMaterial();
    gel->ColorChannel(kMatDiffuseC).constantA = C3dColor(1, 0, 0);
    // The gradient range is still 0 here. With the range of 4, the point at distance 1 would be
    // dimmed by alpha and the exact 1.0 below would fail.
    light->SetMaterial(gel);
    EXPECT_EQ(Diffuse(*light, {0, -1, 0}, &colour), 1.0);
    EXPECT_EQ(colour.g, 1.0f) << "without the use-gel flag the material does not filter";
    C3dObject::SetAttributeFlag(C3dLight::kUseGel, light.get(), true);
    EXPECT_EQ(Diffuse(*light, {0, -1, 0}, &colour), 1.0);
    EXPECT_EQ(colour.r, 1.0f);
    EXPECT_EQ(colour.g, 0.0f);
    EXPECT_EQ(colour.b, 0.0f);
}
