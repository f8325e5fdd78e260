/*
 * Asks lights of several classes for their strength and colour at chosen points, and checks what
 * copying a light carries over. Make builds a light with known intensities and colour, and Light
 * queries it through the single-thread and the thread-indexed call, so one expectation covers both
 * paths. The expected factors are worked out from unit shapes, such as a beam of radius 1 with its
 * top at y = 1 and its base at y = -1. The sky test also installs a global hook, which it has to
 * clear before its local sky goes out of scope.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/light/tests/ColourEquality.h"
#include "quarn/material/Material.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/AerialPerspective.h"

namespace {

// The tests compare absolute numbers, so they rest on the values Make sets: intensities 2 and 4
// and the colour (0.5, 0.25, 1). Changing one of those means reworking the expected results in
// nearly the whole suite.
class LightIlluminationTest : public PooledTest {
protected:
    // Intensity 2 and specular intensity 4, so that a factor shows on both.
    template <class L>
    static std::unique_ptr<L> Make(const std::function<void(L&)>& setup = nullptr)
    {
        // Two defaults calls are made, first the static one on the base class, then the light's
        // own. The test values are written after both, since the defaults would otherwise
        // overwrite them.
        auto light = std::make_unique<L>();
        C3dLight::SetDefaults(light.get());
        light->SetDefaults();
        light->intensity = 2.0;
        light->specularIntensity = 4.0;
        light->color = C3dColor(0.5f, 0.25f, 1.0f);
        // The setup runs last, so a test can override the common values as well as the class's
        // own; the sun copy test replaces the intensity 2 with 2.5 this way.
        if (setup)
            setup(*light);
        return light;
    }

    // The -1 values cannot come from a lit or an unlit result in these tests. A field that still
    // holds -1 after a query was therefore not written, which is how the beam test tells an
    // untouched colour from a black one.
    struct SResult {
        C3dColor color{-1.0f, -1.0f, -1.0f};  // written only when the light writes it
        double diffuse = -1.0;
        double specular = -1.0;
    };

    // The single-thread answer; the thread-indexed form must give the same.
    static SResult Light(C3dLight& light, const C3dVector& point)
    {
        // Both results start from the same -1 markers. If one path writes the colour and the other
        // leaves it, the comparison below fails even for a point that is not reached.
        SResult st, mt;
        light.IlluminateST(kContext, point, st.color, st.diffuse, st.specular);
        light.IlluminateMT(kContext, point, mt.color, mt.diffuse, mt.specular, 0);
        EXPECT_EQ(st.diffuse, mt.diffuse);
        EXPECT_EQ(st.specular, mt.specular);
        EXPECT_EQ(st.color, mt.color);
        return st;
    }

    // Runs from white with alpha 1 at position 0 to blue with alpha 0 at position 1. Half-way it
    // gives the colour (0.5, 0.5, 1) and alpha 0.5, the numbers the sphere light test relies on.
    static std::unique_ptr<C3dGradient> WhiteToBlueFading()
    {
        auto gradient = std::make_unique<C3dGradient>();
        EXPECT_EQ(gradient->AddColorEntry({1, 1, 1, 0, 0.5f}), 0);
        EXPECT_EQ(gradient->AddColorEntry({0, 0, 1, 1, 0.5f}), 0);
        EXPECT_EQ(gradient->AddAlphaEntry({1, 0, 0.5f}), 0);
        EXPECT_EQ(gradient->AddAlphaEntry({0, 1, 0.5f}), 0);
        return gradient;
    }

    static inline const SBoundingBox kContext{{-10, -10, -10}, {10, 10, 10}};
};

// The protected element points, for the texture coordinates of the gels.
struct CylinderProbe : C3dCylinderLight {
    using C3dCylinderLight::ElementPoint;
};
struct ConeProbe : C3dConeLight {
    using C3dConeLight::ElementPoint;
};

} // namespace

TEST_F(LightIlluminationTest, CylinderAndConeBeams)
{
    // One row places a point in the unit cylinder or cone and states the share of the light that
    // arrives. The falloff is an exponent on a base value that is 1 on the axis and 0 on the rim.
    struct Case {
        const char* what;
        bool cone;
        double falloff;
        C3dVector point;
        double factor;  // of both intensities; -1: not reached
    };
    // The base value is measured in cosines from the apex (0, 1, 0). The point lies at cosine 2 /
    // sqrt(4.25) = 0.97014 and the border at 2 / sqrt(5) = 0.89443, so the value is (0.97014 -
    // 0.89443) / (1 - 0.89443) = 0.71719.
    const double coneHalfWay = 0.7171857021002459;  // (0.5, -1, 0): -D.y = 2 / sqrt(4.25)
    // For the cylinder the base value is 1 - rho * rho: rho 0.6 gives 0.64, exponent 2 makes it
    // 0.4096 and exponent 0.5 makes it 0.8. On the rim the base is 0, yet exponent 0 still gives
    // full light, because 0 to the power 0 counts as 1. The beams are closed at the top but run on
    // below the base, so y = -50 is lit. At the cone's apex there is no direction to measure, and
    // full light is expected.
    const Case cases[] = {
        {"cylinder axis, exponent 1", false, 1.0, {0, 0, 0}, 1.0},
        {"cylinder rho 0.6, exponent 1", false, 1.0, {0.6, 0.5, 0}, 0.64},
        {"cylinder rho 0.6, exponent 2", false, 2.0, {0, 0, 0.6}, double(float(0.64 * 0.64))},
        {"cylinder rho 0.6, exponent 0.5", false, 0.5, {0.6, 0, 0}, double(float(0.8))},
        {"cylinder rim, exponent 1", false, 1.0, {1, 0, 0}, 0.0},
        {"cylinder rim, exponent 0", false, 0.0, {0, 0, -1}, 1.0},
        {"outside the cylinder", false, 0.0, {0.8, 0, 0.8}, -1},
        {"above the cylinder's top", false, 0.0, {0, 1.01, 0}, -1},
        {"below the cylinder's base", false, 1.0, {0, -50, 0}, 1.0},
        {"cone axis", true, 1.0, {0, -1, 0}, 1.0},
        {"cone apex", true, 1.0, {0, 1, 0}, 1.0},
        {"cone half-way out", true, 1.0, {0.5, -1, 0}, coneHalfWay},
        {"cone half-way out, exponent 0", true, 0.0, {0.5, -1, 0}, 1.0},
        {"cone half-way out, exponent 3", true, 3.0, {0.5, -1, 0}, double(float(std::pow(coneHalfWay, 3.0)))},
        {"cone border at the base circle", true, 1.0, {0, -1, 1}, 0.0},
        {"outside the cone", true, 1.0, {1.1, -1, 0}, -1},
        {"cone below its base", true, 1.0, {0, -9, 0}, 1.0},
        {"above the cone's top", true, 0.0, {0, 2, 0}, -1},
    };
    for (const Case& c : cases) {
        // Both beam classes are held through their shared base, so the query and the checks below
        // are the same for either.
        std::unique_ptr<C3dRoundBeamLight> light;
        if (c.cone)
            light = Make<C3dConeLight>([&](C3dConeLight& l) { l.falloff = c.falloff; });
        else
            light = Make<C3dCylinderLight>([&](C3dCylinderLight& l) { l.falloff = c.falloff; });
        const SResult r = Light(*light, c.point);
        // A negative factor marks a point outside the beam. That differs from factor 0 on the rim:
        // there the light counts as reaching the point and writes its colour, while here both
        // strengths are 0 and the colour keeps its -1 markers.
        if (c.factor < 0) {
            EXPECT_EQ(r.diffuse, 0.0) << c.what;
            EXPECT_EQ(r.specular, 0.0) << c.what;
            EXPECT_EQ(r.color, C3dColor(-1.0f, -1.0f, -1.0f)) << c.what << ": the colour is left unwritten";
            continue;
        }
        // rho is a float32 value.
        EXPECT_NEAR(r.diffuse, 2.0 * c.factor, 1e-6) << c.what;
        // The specular intensity is twice the diffuse one, so a factor applied to the wrong
        // strength, or to just one of them, shows here.
        EXPECT_NEAR(r.specular, 4.0 * c.factor, 1e-6) << c.what;
        EXPECT_EQ(r.color, C3dColor(0.5f, 0.25f, 1.0f)) << c.what;
    }
}

TEST_F(LightIlluminationTest, TheLightsFrameMovesTheBeam)
{
    // A cylinder lifted to y = 10 and scaled by 2: its rim is at radius 2.
    auto light = Make<C3dCylinderLight>([](C3dCylinderLight& l) { l.falloff = 1.0; });
    // A point is taken back into the light's frame before the shape test. The world point (1.2, 5,
    // 0) becomes (0.6, -2.5, 0), which has rho 0.6 and hence the factor 0.64.
    C34Matrix frame;
    frame.ScaleColumns(2.0, 2.0, 2.0);
    frame.Translate(0.0, 10.0, 0.0);
    light->SetFrameMatrix(frame);
    EXPECT_NEAR(Light(*light, {1.2, 5, 0}).diffuse, 2.0 * 0.64, 1e-6);
    // The shift of 10 is not scaled along with the axes, so the top lies at 10 + 2 = 12. Height
    // 12.5 is local 1.25, just above it.
    EXPECT_EQ(Light(*light, {0, 12.5, 0}).diffuse, 0.0) << "above the lifted top";
    // Radius 2.1 is local 1.05, just outside the rim.
    EXPECT_EQ(Light(*light, {2.1, 5, 0}).diffuse, 0.0);
}

TEST_F(LightIlluminationTest, GelTextureCoordinates)
{
    // A row gives a point in the light's own space and the texture coordinates expected for it,
    // with the kind choosing which class does the mapping.
    struct Case {
        const char* what;
        int kind;  // 0 sphere, 1 cylinder, 2 cone
        C3dVector local;
        double u, v;
    };
    // On the sphere v climbs from 0 at the bottom pole to 1 at the top, and u is the turn around
    // the y axis, with +z at 0.25 and -z at 0.75. The direction +x is the seam, where the sphere
    // answers 1 and not 0, while the cone row on +x expects 0. On the cylinder and the cone v is
    // the distance from the axis. Where there is no angle, as on an axis or a pole, u is 0.
    const Case cases[] = {
        {"sphere bottom pole", 0, {0, -3, 0}, 0.0, 0.0},
        {"sphere top pole", 0, {0, 2, 0}, 0.0, 1.0},
        {"sphere centre takes the bottom pole", 0, {0, 0, 0}, 0.0, 0.0},
        {"sphere +z on the equator", 0, {0, 0, 4}, 0.25, 0.5},
        {"sphere -z on the equator", 0, {0, 0, -1}, 0.75, 0.5},
        {"sphere +x on the equator (z not > 0)", 0, {1, 0, 0}, 1.0, 0.5},
        {"cylinder axis", 1, {0, 0.3, 0}, 0.0, 0.0},
        {"cylinder +z", 1, {0, 0.3, 1}, 0.25, 1.0},
        {"cylinder -z", 1, {0, 0.3, -0.5}, 0.75, 0.5},
        {"cone: base point on the line from the apex", 2, {0.25, 0, 0}, 0.0, 0.5},
        {"cone axis", 2, {0, -4, 0}, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        C3dLight::SElementPoint e;
        if (c.kind == 0)
            e = SphereElementPoint(c.local);
        else if (c.kind == 1)
            e = CylinderProbe().ElementPoint(c.local);
        else
            e = ConeProbe().ElementPoint(c.local);
        EXPECT_NEAR(e.u, c.u, 1e-12) << c.what;
        EXPECT_NEAR(e.v, c.v, 1e-12) << c.what;
        // The element's position is not compared for the table rows, so a division by a zero
        // length on an axis or at the centre is looked for separately.
        EXPECT_FALSE(std::isnan(e.local.x) || std::isnan(e.local.z)) << c.what;
    }
    // The cone's base point: the line from the apex through (0.25, 0, 0) meets y = -1 at x = 0.5.
    EXPECT_NEAR(ConeProbe().ElementPoint({0.25, 0, 0}).local.x, 0.5, 1e-12);
    // The sphere's element is the unit point and its normal.
    const C3dLight::SElementPoint s = SphereElementPoint({0, 0, 4});
    // The query point (0, 0, 4) is brought back to length 1, and on a unit sphere the normal
    // equals the point.
    EXPECT_EQ(s.local, C3dVector(0, 0, 1));
    EXPECT_EQ(s.normal, C3dVector(0, 0, 1));
}

TEST_F(LightIlluminationTest, SphereLightWithGradientAndGel)
{
    auto light = Make<C3dSphereLight>();
    EXPECT_EQ(Light(*light, {100, -40, 3}).diffuse, 2.0) << "every point, unshaped";
    // The gradient works through two things, the attribute flag and the gradient itself. Both are
    // in place before the range is varied, so the range alone decides the next results.
    C3dObject::SetAttributeFlag(C3dLight::kUsesDistanceGradient, light.get(), true);
    light->SetDistanceGradient(WhiteToBlueFading());
    // With a range of 0 there is no position along the gradient to compute, and the light falls
    // back to its own colour and strength.
    light->gradientRange = 0.0;
    SResult r = Light(*light, {0, -2, 0});
    EXPECT_EQ(r.diffuse, 2.0) << "range 0: no tint";
    EXPECT_EQ(r.color, C3dColor(0.5f, 0.25f, 1.0f));
    light->gradientRange = 4.0;
    r = Light(*light, {0, -2, 0});
    // Distance 2 of range 4 is position 0.5, where alpha 0.5 halves the intensity 2 to 1. The
    // gradient's colour takes the place of the light's: red is 0.5, where a product with the
    // light's own 0.5 would give 0.25.
    EXPECT_NEAR(r.diffuse, 1.0, 1e-6) << "half-way along the gradient";
    EXPECT_NEAR(r.color.r, 0.5f, 1e-6);

    // A red gel filters a reached point; at alpha 0 the gel is not applied at all.
    auto* gel = new C3dMaterial();
    gel->ColorChannel(kMatDiffuseC).constantA = C3dColor(1, 0, 0);
    light->SetMaterial(gel);
    C3dObject::SetAttributeFlag(C3dLight::kUseGel, light.get(), true);
    r = Light(*light, {0, -2, 0});
    // The gradient's (0.5, 0.5, 1) times the red gel (1, 0, 0) leaves (0.5, 0, 0).
    EXPECT_NEAR(r.color.r, 0.5f, 1e-6);
    EXPECT_EQ(r.color.g, 0.0f);
    // Distance 9 lies beyond the range of 4, so the gradient is held at its end, with blue and
    // alpha 0. The red gel would turn that blue to black, so the blue in the result shows that the
    // gel was passed over.
    r = Light(*light, {0, -9, 0});
    EXPECT_EQ(r.diffuse, 0.0);
    EXPECT_EQ(r.color, C3dColor(0, 0, 1)) << "the gradient's end colour, not filtered";
}

TEST_F(LightIlluminationTest, DistantLightShapes)
{
    // The softness picks the shape: negative lights everywhere, 0 is a hard-edged spot that
    // includes its edge, and a positive value is an exponent on 1 - rho. For softness 2 the point
    // (0.3, 2, 0.4) has rho 0.5, so the factor is 0.5 * 0.5 = 0.25.
    struct Case {
        const char* what;
        float softness;
        C3dVector point;
        double factor;
    };
    // Direction +y through the world origin; the beam radius of an unscaled light is 1.
    const Case cases[] = {
        {"sphere-distant lights everything", -1.0f, {500, -7, 90}, 1.0},
        {"hard spot inside", 0.0f, {0.99, 5, 0}, 1.0},
        {"hard spot on the edge", 0.0f, {0, -3, 1}, 1.0},
        {"hard spot outside", 0.0f, {1.01, 5, 0}, 0.0},
        {"soft spot half-way", 1.0f, {0, 2, 0.5}, 0.5},
        {"softness 2 half-way", 2.0f, {0.3, 2, 0.4}, 0.25},
        {"soft spot outside", 1.0f, {3, 2, 0}, 0.0},
    };
    for (const Case& c : cases) {
        auto light = Make<C3dDistantLight>([&](C3dDistantLight& l) {
            l.direction = C3dVector(0, 1, 0);
            l.spotSoftness = c.softness;
        });
        const SResult r = Light(*light, c.point);
        EXPECT_NEAR(r.diffuse, 2.0 * c.factor, 1e-6) << c.what;
        EXPECT_NEAR(r.specular, 4.0 * c.factor, 1e-6) << c.what;
        // The colour is expected for the rows outside the spot too. Unlike the beams, a distant
        // light writes its colour even when its strengths are 0.
        EXPECT_EQ(r.color, C3dColor(0.5f, 0.25f, 1.0f)) << c.what;
    }
    // A scaled light has a wider beam.
    auto wide = Make<C3dDistantLight>([](C3dDistantLight& l) {
        l.direction = C3dVector(0, 1, 0);
        l.spotSoftness = 0.0f;
    });
    C34Matrix frame;
    frame.ScaleColumns(3.0, 3.0, 3.0);
    wide->SetFrameMatrix(frame);
    // At radius 2.5 an unscaled light would give 0; the scale of 3 widens the beam to radius 3.
    EXPECT_EQ(Light(*wide, {2.5, 0, 0}).diffuse, 2.0);
}

TEST_F(LightIlluminationTest, SunAndDistantLightsFollowTheAtmosphereModel)
{
    C3dSky sky;
    sky.SetDefaults();
    ASSERT_NE(sky.AerialPerspective, nullptr);
    auto sun = Make<C3dSunLight>();
    // The two sun colours differ in all channels, so the result tells which one was used: the
    // stored preview colour or the colour carried through the atmosphere.
    sun->previewColor = C3dColor(0.9f, 0.8f, 0.7f);
    sun->color = C3dColor(1.0f, 0.5f, 0.25f);
    sun->sunVector = C3dVector(0, 1, 0);
    C3dAerialPerspective& air = *sky.AerialPerspective;
    air.Reset();
    air.SunLight = sun.get();
    air.PlanetCentre = C3dVector();
    // The atmosphere is a sphere of radius 10 around the origin. With the densities at 0 nothing
    // is taken from the sunlight, so a point whose sun line crosses the sphere must get the sun's
    // colour exactly.
    air.AtmosphereRadius = 10.0;
    air.AirDensityScale = 0.0;  // clear air
    air.HazeDensityScale = 0.0;
    air.AirFalloff = 0.0;
    air.HazeFalloff = 0.0;
    air.MinimumStep = 0.5;
    air.MaximumStep = 1.0;

    // Without a sky, or with the model off: the stored sun colour.
    SResult r = Light(*sun, {0, 0, 0});
    EXPECT_EQ(r.color, sun->previewColor);
    EXPECT_EQ(r.diffuse, 2.0);
    EXPECT_EQ(r.specular, 4.0);
    sun->sky = &sky;
    EXPECT_EQ(Light(*sun, {0, 0, 0}).color, sun->previewColor);

    // With the model on and a clear atmosphere the sun's own colour arrives; a point whose sun
    // line misses the sphere gets black.
    sky.SkyFlags |= 0x1000000;
    EXPECT_EQ(Light(*sun, {0, 0, 0}).color, sun->color);
    // The sun stands along +y, so the line through (20, 0, 0) keeps a distance of 20 from the
    // centre and never enters the sphere of radius 10.
    r = Light(*sun, {20, 0, 0});
    EXPECT_EQ(r.color, C3dColor());
    EXPECT_EQ(r.diffuse, 2.0) << "the strengths stay";

    // The distant light takes the transported colour of the document's sky, and no gel.
    auto distant = Make<C3dDistantLight>();
    auto* gel = new C3dMaterial();
    gel->ColorChannel(kMatDiffuseC).constantA = C3dColor(0, 1, 0);
    distant->SetMaterial(gel);
    C3dObject::SetAttributeFlag(C3dLight::kUseGel, distant.get(), true);
    // The light's (0.5, 0.25, 1) times the green gel (0, 1, 0) leaves (0, 0.25, 0).
    EXPECT_EQ(Light(*distant, {0, 0, 0}).color, C3dColor(0, 0.25f, 0)) << "gel applies without a sky";
    static C3dSky* documentSky = nullptr;
    // The lambda captures nothing and reaches the sky through the static pointer. The assignment
    // stands apart from the declaration because a static is initialised once only, and a repeated
    // run of the test has a new sky at hand.
    documentSky = &sky;
    gLightDocumentSky = [] { return documentSky; };
    EXPECT_EQ(Light(*distant, {0, 0, 0}).color, sun->color);
    EXPECT_EQ(Light(*distant, {0, 20, 20}).color, C3dColor()) << "the sun line misses the atmosphere";
    // With the bit cleared the hook is still installed, but the light goes back to its own colour
    // and its gel.
    sky.SkyFlags &= ~0x1000000u;
    EXPECT_EQ(Light(*distant, {0, 0, 0}).color, C3dColor(0, 0.25f, 0));
    // The hook is global and would hand later tests a sky that no longer exists. The sun is
    // declared after the sky and so destroyed before it, hence its pointer is taken out of the sky
    // as well.
    gLightDocumentSky = nullptr;
    air.SunLight = nullptr;
}

TEST_F(LightIlluminationTest, ClusterSamples)
{
    const auto dome = [](C3dClusterLight& l) { l.randomness = 0.0; };
    auto light = Make<C3dClusterLight>(dome);
    // The sample numbers and the shares of 1/16 below depend on this default, so the test stops
    // here if it changes.
    ASSERT_EQ(light->quality, 16);
    ASSERT_EQ(light->layout, FourCC("dome"));
    light->intensity = 2.0;
    light->specularIntensity = 4.0;

    // Sample positions: the dome's first sample at the bottom pole, sample 8 on the equator.
    C3dVector p;
    light->DomeSamplePoint(p, 0);
    EXPECT_NEAR(p.y, -1.0, 1e-12);
    EXPECT_NEAR(p.Length(), 1.0, 1e-12);
    // With 16 samples and no bias the heights fit y = -1 + 2 * i / 16, which puts sample 8 at y =
    // 0.
    light->DomeSamplePoint(p, 8);
    EXPECT_NEAR(p.y, 0.0, 1e-12);
    EXPECT_NEAR(p.Length(), 1.0, 1e-12);
    light->bias = 1.0;
    light->DomeSamplePoint(p, 5);
    EXPECT_NEAR(p.y, 1.0, 1e-12) << "bias 1 gathers every sample at the top";
    light->bias = 0.0;
    light->randomness = 0.5;
    C3dVector again;
    light->DomeSamplePoint(p, 3);
    light->DomeSamplePoint(again, 3);
    EXPECT_EQ(p, again) << "the jitter is the index's own";
    // The jitter is turned off again so that sample 0 is back exactly at the pole for the lighting
    // checks.
    light->randomness = 0.0;

    // Quality 16: each sample gives 1/16 of the intensities at an outside point it sees.
    light->sampleIndex = 0;  // bottom pole, seen from below
    SResult r = Light(*light, {0, -3, 0});
    EXPECT_DOUBLE_EQ(r.diffuse, 2.0 / 16);
    EXPECT_DOUBLE_EQ(r.specular, 4.0 / 16);
    EXPECT_EQ(r.color, C3dColor(0.5f, 0.25f, 1.0f));

    struct Case {
        const char* what;
        std::function<void(C3dClusterLight&)> setup;
        C3dVector point;
        bool lit;
    };
    // Sample 0 sits at (0, -1, 0), so with self shadow the cluster's own body hides it from (0, 3,
    // 0). The inward and outward switches decide for points inside and outside the shape. The
    // point (0.9, 0.9, 0.9) has length 1.56: outside the unit sphere but inside the box, so it
    // stays dark with inward off only if the cube shape is the one tested.
    const Case cases[] = {
        {"far-hemisphere sample with self shadow", [](auto& l) { l.selfShadow = 1; }, {0, 3, 0}, false},
        {"far-hemisphere sample without self shadow", [](auto&) {}, {0, 3, 0}, true},
        {"near sample with self shadow", [](auto& l) { l.selfShadow = 1; }, {0, -3, 0}, true},
        {"outside with outward off", [](auto& l) { l.outward = 0; }, {0, -3, 0}, false},
        {"inside with inward off", [](auto& l) { l.inward = 0; }, {0, 0.2, 0}, false},
        {"inside with inward on", [](auto&) {}, {0, 0.2, 0}, true},
        {"a filled cluster skips the test", [](auto& l) { l.inward = 0; l.layout = FourCC("3dfl"); }, {0, 0.2, 0},
         true},
        {"a distant cluster skips the test",
         [](auto& l) { l.inward = 0; C3dObject::SetStateFlags(C3dLight::kDistantLight, &l, true); }, {0, 0.2, 0},
         true},
        {"cube dome, outside with outward off", [](auto& l) { l.SetShape(FourCC("cube")); l.outward = 0; },
         {0, -0.9, 1.5}, false},
        {"cube dome, inside the box", [](auto& l) { l.SetShape(FourCC("cube")); l.inward = 0; }, {0.9, 0.9, 0.9},
         false},
    };
    for (const Case& c : cases) {
        // A new light per row keeps one row's switches from leaking into the next.
        auto l = Make<C3dClusterLight>(dome);
        c.setup(*l);
        l->sampleIndex = 0;
        const SResult s = Light(*l, c.point);
        EXPECT_EQ(s.diffuse > 0.0, c.lit) << c.what;
        // A dark cluster sample writes black, where the round beams leave the caller's colour
        // alone.
        if (!c.lit) {
            EXPECT_EQ(s.color, C3dColor()) << c.what << ": black";
        }
    }
}

TEST_F(LightIlluminationTest, ClusterFillAndCubeSamples)
{
    auto light = Make<C3dClusterLight>([](C3dClusterLight& l) {
        l.randomness = 0.0;
        l.layout = FourCC("3dfl");
        l.quality = 27;
    });
    // The factor depends on direction and not on length: (0, 0, 5) gives sqrt(2) with no trace of
    // the 5.
    EXPECT_NEAR(C3dClusterLight::CubeToSphereFactor({1, 1, 1}), std::sqrt(5.0 / 3.0), 1e-6);
    EXPECT_NEAR(C3dClusterLight::CubeToSphereFactor({0, 0, 5}), std::sqrt(2.0), 1e-6);
    for (uint32_t shape : {FourCC("sphr"), FourCC("cube")}) {
        light->clusterShape = shape;
        for (double distribution : {1.0, 0.5, 2.0}) {
            light->fillDistribution = distribution;
            for (int32_t i = 0; i < light->quality; ++i) {
                C3dVector p;
                light->FillSamplePoint(p, i);
                // No sample may lie farther out than a corner of the cube from -1 to 1, which is
                // at sqrt(3). The exponents 0.5 and 2 try the spread on both sides of the even
                // value 1.
                EXPECT_LE(p.Length(), std::sqrt(3.0) + 1e-9) << i;
                EXPECT_FALSE(std::isnan(p.Length())) << i;
            }
        }
    }
    // A single fill sample sits at the centre.
    light->quality = 1;
    light->fillDistribution = 1.0;
    // Starting from (9, 9, 9) shows that the centre was really written and not just left at zero.
    C3dVector centre(9, 9, 9);
    light->FillSamplePoint(centre, 0);
    EXPECT_EQ(centre, C3dVector());
    light->layout = FourCC("dome");
    light->clusterShape = FourCC("cube");
    light->quality = 24;
    for (int32_t i = 0; i < light->quality; ++i) {
        C3dVector p;
        light->DomeSamplePoint(p, i);
        // On the surface of that cube the largest coordinate, taken without its sign, is exactly
        // 1.
        const double m = std::max({std::fabs(p.x), std::fabs(p.y), std::fabs(p.z)});
        EXPECT_NEAR(m, 1.0, 1e-9) << "sample " << i << " lies on a face";
    }
    // No samples: nothing, rather than a division by zero.
    light->quality = 0;
    EXPECT_EQ(Light(*light, {0, -3, 0}).diffuse, 0.0);
}

TEST_F(LightIlluminationTest, ThreadsAskTheSameLightsAtOnce)
{
    auto cylinder = Make<C3dCylinderLight>([](C3dCylinderLight& l) { l.falloff = 2.0; });
    auto cluster = Make<C3dClusterLight>([](C3dClusterLight& l) { l.randomness = 0.3; });
    const int threads = 8;
    // Each thread visits its own cluster sample; the single-thread answers are the reference.
    std::vector<double> expectedCluster(threads), expectedCylinder(threads);
    for (int t = 0; t < threads; ++t) {
        C3dColor c;
        double s = 0.0;
        // The single-thread call takes its sample from this shared member, so the reference values
        // are gathered before any thread starts.
        cluster->sampleIndex = t;
        cluster->IlluminateST(kContext, {0.1 * t, -4, 0}, c, expectedCluster[t], s);
        cylinder->IlluminateST(kContext, {0.1 * t, -4, 0}, c, expectedCylinder[t], s);
    }
    // Each thread counts in its own element, so the counters need no lock.
    std::vector<int> mismatches(threads, 0);
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, because the loop goes on changing its variable
        // while the threads run.
        pool.emplace_back([&, t] {
            cluster->SetSampleIndexMT(t, t);
            for (int k = 0; k < 2000; ++k) {
                C3dColor c;
                double d = 0.0, s = 0.0;
                cluster->IlluminateMT(kContext, {0.1 * t, -4, 0}, c, d, s, t);
                if (cluster->SampleIndexMT(t) == t && d != expectedCluster[t])
                    ++mismatches[t];
                cylinder->IlluminateMT(kContext, {0.1 * t, -4, 0}, c, d, s, t);
                if (d != expectedCylinder[t])
                    ++mismatches[t];
            }
        });
    }
    // The counters are read only after the joins, and a thread object destroyed before its join
    // would end the program.
    for (auto& th : pool)
        th.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST_F(LightIlluminationTest, CopyingLights)
{
    auto source = Make<C3dConeLight>([](C3dConeLight& l) { l.falloff = 3.0; });
    source->excludedNames = {"Plane", "Tree"};
    source->excludeListed = 0;
    source->gradientRange = 7.0;
    // The target gets a gradient, ids and a name list of its own, so that a value overwritten,
    // removed or kept by the copy can be told apart.
    auto target = Make<C3dConeLight>();
    target->SetDistanceGradient(WhiteToBlueFading());
    target->channelIds[2] = 55;
    target->classChannelIds[0] = 66;
    target->excludedNames = {"Other"};
    ASSERT_EQ(source->CopyValuesTo(target.get()), 0);
    EXPECT_EQ(target->falloff, 3.0);
    EXPECT_EQ(target->color, source->color);
    EXPECT_EQ(target->gradientRange, 7.0);
    EXPECT_EQ(target->excludedNames, source->excludedNames);
    EXPECT_EQ(target->excludeListed, 0);
    EXPECT_EQ(target->DistanceGradient(), nullptr) << "a source without gradient removes the target's";
    EXPECT_EQ(target->channelIds[2], 55) << "timeline ids are not copied";
    EXPECT_EQ(target->classChannelIds[0], 66);

    // A gradient is copied, not shared.
    source->SetDistanceGradient(WhiteToBlueFading());
    ASSERT_EQ(source->CopyValuesTo(target.get()), 0);
    ASSERT_NE(target->DistanceGradient(), nullptr);
    // Different pointers with the same colour at position 0.5 show a deep copy; sharing would tie
    // the two lights to one gradient's lifetime.
    EXPECT_NE(target->DistanceGradient(), source->DistanceGradient());
    C3dColor a, b;
    source->DistanceGradient()->ColourAt(0.5f, 0.0f, a);
    target->DistanceGradient()->ColourAt(0.5f, 0.0f, b);
    EXPECT_EQ(a, b);

    // Class values of the other classes; another class is refused.
    auto cluster = Make<C3dClusterLight>([](C3dClusterLight& l) {
        l.quality = 64;
        l.layout = FourCC("3dfl");
        l.selfShadow = 1;
    });
    auto clusterCopy = Make<C3dClusterLight>();
    ASSERT_EQ(cluster->CopyValuesTo(clusterCopy.get()), 0);
    EXPECT_EQ(clusterCopy->quality, 64);
    EXPECT_EQ(clusterCopy->layout, FourCC("3dfl"));
    EXPECT_EQ(clusterCopy->selfShadow, 1);
    auto distant = Make<C3dDistantLight>([](C3dDistantLight& l) { l.spotSoftness = 0.5f; });
    auto distantCopy = Make<C3dDistantLight>();
    ASSERT_EQ(distant->CopyValuesTo(distantCopy.get()), 0);
    EXPECT_EQ(distantCopy->spotSoftness, 0.5f);
    // A cone and a cluster have different class values, so the copy between them reports an error.
    EXPECT_NE(source->CopyValuesTo(cluster.get()), 0);
}

TEST_F(LightIlluminationTest, CopyingTheSunLightKeepsTheDestinationsSky)
{
    auto source = Make<C3dSunLight>([](C3dSunLight& l) {
        l.discColor = C3dColor(1.0f, 0.5f, 0.25f);
        l.haloColor = C3dColor(0.2f, 0.3f, 0.4f);
        l.sunVector = C3dVector(0.0, 1.0, 0.0);
        l.sunValueA = 120.0f;
        l.sunValueB = 35.0f;
        l.sunDirection = C3dVector(0.0, 0.6, 0.8);
        l.previewColor = C3dColor(0.9f, 0.8f, 0.7f);
        l.intensity = 2.5;
    });
    auto target = Make<C3dSunLight>();
    // The address is only compared, never followed here. It just has to be non-null and
    // recognisable after the copy.
    auto* const targetSky = reinterpret_cast<C3dSky*>(target.get());  // any marker address
    target->sky = targetSky;
    target->channelIds[0] = 77;
    ASSERT_EQ(CopySunLight(*source, *target), 0);
    EXPECT_EQ(target->discColor, source->discColor);
    EXPECT_EQ(target->haloColor, source->haloColor);
    EXPECT_EQ(target->sunVector.y, 1.0);
    EXPECT_EQ(target->sunValueA, 120.0f);
    EXPECT_EQ(target->sunValueB, 35.0f);
    EXPECT_EQ(target->sunDirection.z, 0.8);
    EXPECT_EQ(target->previewColor, source->previewColor);
    EXPECT_EQ(target->intensity, 2.5) << "the light's values come along";
    EXPECT_EQ(target->sky, targetSky) << "the sky reference is not copied";
    EXPECT_EQ(target->channelIds[0], 77) << "timeline ids are not copied";
    // Copying a sun onto itself has to succeed too.
    EXPECT_EQ(CopySunLight(*target, *target), 0);
}
