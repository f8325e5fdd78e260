#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/AerialPerspective.h"
#include "quarn/sky/SkyColor.h"
#include "quarn/sky/StarField.h"

namespace {

class SkyPrepareTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        sky.SetDefaults();
    }

    C3dSunLight* AddSun(const char* name, const C3dVector& towardSun)
    {
        auto sun = std::make_unique<C3dSunLight>();
        C3dLight::SetDefaults(sun.get());
        sun->SetDefaults();
        sun->SetName(name);
        sun->sunVector = towardSun;
        suns.push_back(std::move(sun));
        return suns.back().get();
    }

    void FillTable(std::initializer_list<C3dBase*> entities)
    {
        CHolder hold(&table, true, true);
        for (C3dBase* e : entities)
            ASSERT_TRUE(table.Grow(e, 1));
    }

    int32_t Prepare(const C34Matrix* view = nullptr) { return sky.PrepareForRender(&table, view); }

    C3dSky sky;
    C3dBaseSpoolTable table;
    std::vector<std::unique_ptr<C3dSunLight>> suns;
};

void ExpectColorNear(const C3dColor& c, float r, float g, float b)
{
    EXPECT_NEAR(c.r, r, 1e-5f);
    EXPECT_NEAR(c.g, g, 1e-5f);
    EXPECT_NEAR(c.b, b, 1e-5f);
}

} // namespace

TEST_F(SkyPrepareTest, TheSunLightNamedSunlightWinsElseTheFirstAndWithoutOneNothingChanges)
{
    sky.RenBaseC.SetRGB(0.3f, 0.3f, 0.3f);
    EXPECT_EQ(Prepare(), 0);
    ExpectColorNear(sky.RenBaseC, 0.3f, 0.3f, 0.3f);

    C3dSunLight* first = AddSun("sun one", C3dVector(0.0, 1.0, 0.0));
    C3dSunLight* named = AddSun("sunlight", C3dVector(1.0, 0.0, 0.0));
    C3dSunLight* third = AddSun("sunlightx", C3dVector(0.0, 0.0, 1.0));
    FillTable({third, first, named});
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(sky.SunDir.x, 1.0);
    EXPECT_EQ(named->sky, &sky);
    EXPECT_EQ(first->sky, nullptr);
    ASSERT_TRUE(sky.AerialPerspective);
    EXPECT_EQ(sky.AerialPerspective->SunLight, named);
    EXPECT_EQ(sky.AerialPerspective->SunLightIndex, 2);

    // Without a "sunlight" the first sun light in the table is followed.
    named->SetName("other");
    EXPECT_EQ(Prepare(), 0);
    EXPECT_EQ(sky.SunDir.z, 1.0);
    EXPECT_EQ(sky.AerialPerspective->SunLightIndex, 0);
}

TEST_F(SkyPrepareTest, SoftAndDarkSkiesTakeTheirColoursFromTheSunsHeight)
{
    C3dSunLight* sun = AddSun("sunlight", C3dVector(1.0, 0.0, 0.0));
    FillTable({sun});
    sky.SkyFlags = 0x2;
    ASSERT_EQ(Prepare(), 0);
    C3dColor expected;
    HLSToRGB(expected, 200.0f / 255.0f, 64.0f / 255.0f, 240.0f / 255.0f);
    ExpectColorNear(sky.RenBaseC, expected.r, expected.g, expected.b);
    ExpectColorNear(sky.RenHorizontC, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(sky.BodyDir.x, 1.0);
    EXPECT_EQ(sun->sunDirection.x, 1.0);
    EXPECT_EQ(sky.LightDir.x, 1.0);
    EXPECT_EQ(sky.MoonDir.x, -1.0);
    EXPECT_EQ(sky.Render.zenithColor.g, sky.RenBaseC.g);

    // Half-way below the horizon the zenith is black and the moon lights the scene.
    sun->sunVector = C3dVector(0.0, -0.5, std::sqrt(0.75));
    ASSERT_EQ(Prepare(), 0);
    ExpectColorNear(sky.RenBaseC, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(sky.BodyDir.y, 0.5);
    ExpectColorNear(sky.MoonHaloC, 0.25f, 0.25f, 0.3125f);
    ExpectColorNear(sky.CloudLightC, sky.MoonDiscC.r, sky.MoonDiscC.g, sky.MoonDiscC.b);
    ExpectColorNear(sun->previewColor, sky.MoonDiscC.r, sky.MoonDiscC.g, sky.MoonDiscC.b);

    // The atmosphere model colours the sky itself and keeps the sun dominant.
    sky.SkyFlags = 0x2 | 0x1000000;
    ASSERT_EQ(Prepare(), 0);
    ExpectColorNear(sky.RenHorizontC, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(sky.BodyDir.y, -0.5);

    // A custom sky keeps its own colours.
    sky.SkyFlags = 0x8 | 0x2;
    ASSERT_EQ(Prepare(), 0);
    ExpectColorNear(sky.RenBaseC, 0.2f, 0.2f, 1.0f);
    EXPECT_EQ(sky.SunGlowExp, 6.0);
}

TEST_F(SkyPrepareTest, MoonPhaseHazeWeightsAndHazeDistance)
{
    C3dSunLight* sun = AddSun("sunlight", C3dVector(0.0, 1.0, 0.0));
    FillTable({sun});
    sky.SkyFlags = 0x8 | 0x40000;  // custom: a black zenith leaves the moon glow alone
    sky.BaseC.SetRGB(0.0f, 0.0f, 0.0f);
    sky.MoonGlowS = 1.0;
    sky.MoonPhAng = 270.0;
    sky.MoonPhES = 0.0;
    ASSERT_EQ(Prepare(), 0);
    EXPECT_NEAR(sky.RenMoonGlowS, std::exp(-2.0), 1e-12);
    sky.MoonPhES = 0.5;
    ASSERT_EQ(Prepare(), 0);
    EXPECT_NEAR(sky.RenMoonGlowS, 0.5, 1e-12);

    sky.HazeAmount = 0.0;
    ASSERT_EQ(Prepare(), 0);
    for (float w : sky.HazeWeights)
        EXPECT_EQ(w, 0.0f);

    // Dense haze, as animated or read from a file, keeps a positive distance.
    struct SCase {
        uint32_t flags2;
        double amount;
        double distance;
    } cases[] = {
        {0x0, 1.0, 390.625 - 76.171875},
        {0x1, 0.5, 390.625 - 232.421875 * 0.5},
        {0x1, 2.0, 195.3125 - 37.109375 * 2.0},
        {0x0, 6.0, 0.0},
        {0x1, 9.0, 0.0},
    };
    for (const SCase& c : cases) {
        sky.SkyFlags2 = c.flags2;
        sky.HazeAmount = c.amount;
        ASSERT_EQ(Prepare(), 0);
        if (c.distance > 0.0)
            EXPECT_DOUBLE_EQ(sky.HazeDistance, c.distance);
        else
            EXPECT_GT(sky.HazeDistance, 0.0);
        EXPECT_TRUE(std::isfinite(1.0 / sky.HazeDistance));
    }
}

TEST_F(SkyPrepareTest, StarRotationTurnsTheAxisUpAndTheStarFieldIsBuiltOnce)
{
    C3dSunLight* sun = AddSun("sunlight", C3dVector(0.0, 1.0, 0.0));
    FillTable({sun});
    for (const C3dVector& axis : {C3dVector(0.0, 1.0, 0.0), C3dVector(0.0, 0.0, 0.0)}) {
        sky.StarOrient = axis;
        ASSERT_EQ(Prepare(), 0);
        EXPECT_TRUE(sky.StarRotation == C34Matrix::Identity());
    }
    for (const C3dVector& axis : {C3dVector(1.0, 1.0, 0.0), C3dVector(0.0, 0.2, -3.0), C3dVector(0.0, -1.0, 0.0)}) {
        sky.StarOrient = axis;
        ASSERT_EQ(Prepare(), 0);
        const double length = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
        const C3dVector unit(axis.x / length, axis.y / length, axis.z / length);
        C3dVector turned;
        sky.StarRotation.TransformVector(unit, turned);
        EXPECT_NEAR(turned.x, 0.0, 1e-12);
        EXPECT_NEAR(turned.y, 1.0, 1e-12);
        EXPECT_NEAR(turned.z, 0.0, 1e-12);
        sky.StarRotationInverse.TransformVector(turned, turned);
        EXPECT_NEAR(turned.x, unit.x, 1e-12);
    }

    sky.SkyFlags2 = 0x2;
    sky.StarSeed = 5;
    sky.StarCount = 30;
    sky.CometCount = 0;
    ASSERT_EQ(Prepare(), 0);
    ASSERT_TRUE(sky.StarField);
    const C3dStarField* built = sky.StarField;
    ASSERT_EQ(Prepare(), 0);
    EXPECT_EQ(sky.StarField, built);
}

namespace {

// A prepared sky seen along directions: the render values come from the preparation only.
class SkyPreparedLookTest : public SkyPrepareTest {
protected:
    void SetUp() override
    {
        SkyPrepareTest::SetUp();
        SShadingServices services = saved_;
        services.applyAtmosphere = nullptr;
        SetShadingServices(services);
    }
    void TearDown() override
    {
        SetShadingServices(saved_);
        SkyPrepareTest::TearDown();
    }
    C3dColor Look(const C3dVector& d, const C3dVector& origin = C3dVector())
    {
        SRay ray;
        ray.direction = d;
        ray.origin = origin;
        sky.SkyColorST(ray, -1.0f, false);
        return ray.color;
    }
    static C3dVector FromUp(double degrees, double around = 0.0)
    {
        const double a = degrees * 0.01745329251994, b = around * 0.01745329251994;
        return C3dVector(std::sin(a) * std::cos(b), std::cos(a), std::sin(a) * std::sin(b));
    }
    // A cloud texture of three octaves of smooth lattice noise.
    static C3dTexture* NoiseTexture()
    {
        auto* texture = new C3dTexture;
        texture->SetDefaults();
        STextureDescription& d = texture->data;
        d.componentCount = 1;
        d.wantedOutputs = kTextureOutputValue;
        d.components[0].outputKinds = kTextureOutputValue;
        d.components[0].noise = {6 << 2 | 2 | 3 << 8, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f}};
        texture->PrepareEvaluation(false);
        return texture;
    }

    SShadingServices saved_ = ShadingServices();
};

} // namespace

// With the sun straight down the moon stands overhead: its glow takes the moon's halo colour
// (0.5, 0.5, 0.625), not the capped disc colour, and its disc is 0.9 degrees in radius.
TEST_F(SkyPreparedLookTest, TheMoonGlowsInItsHaloColourAroundADiscOfItsOwnSize)
{
    FillTable({AddSun("sunlight", C3dVector(0.0, -1.0, 0.0))});
    sky.SkyFlags = 0x2;  // soft: at this height the dome and the horizon are black
    sky.SkyFlags2 = 0;
    sky.SunGlowS = 0.0;
    sky.MoonGlowS = 1.0;
    sky.MoonDiscI = 1.0;
    ASSERT_EQ(Prepare(), 0);
    ExpectColorNear(sky.RenBaseC, 0.0f, 0.0f, 0.0f);

    // 60 degrees from the moon: (moonHalf^3)^2 of the halo colour; the disc's tint is negligible.
    const double moonHalf = 0.75, exponent = 3.0;  // soft glow exponent 3 - haze 0
    const double weight = std::pow(std::pow(moonHalf, exponent), 2.0);
    const C3dColor glow = Look(FromUp(60.0));
    EXPECT_NEAR(glow.r, 0.5 * weight, 1e-5);
    EXPECT_NEAR(glow.b, 0.625 * weight, 1e-5);

    // Inside the disc its blue rim gains the disc intensity; just outside the glow alone.
    const double k = 0.3051804379339;
    const C3dColor inside = Look(FromUp(0.85, 30.0)), outside = Look(FromUp(0.95, 30.0));
    EXPECT_NEAR(inside.b - outside.b, k, 0.05);
    EXPECT_NEAR(inside.r - outside.r, 0.0, 0.05);
}

// With only comets switched on, the random field's plain stars are not drawn; with stars on
// they are.
TEST_F(SkyPreparedLookTest, PlainStarsShowOnlyWithTheStarsSwitchedOn)
{
    FillTable({AddSun("sunlight", C3dVector(0.0, 1.0, 0.0))});
    sky.SkyFlags = 0x8 | 0x8000;  // custom black dome, no sun or moon
    sky.BaseC = sky.HorizontC = C3dColor(0.0f, 0.0f, 0.0f);
    sky.StarSeed = 5;
    sky.StarCount = 400;
    sky.CometCount = 3;
    sky.SkyFlags2 = 0x4;  // comets only
    ASSERT_EQ(Prepare(), 0);
    ASSERT_NE(sky.StarField, nullptr);
    // A plain star far from every comet.
    const C3dStar* plain = nullptr;
    for (uint32_t i = 0; i < sky.StarField->Used() && !plain; ++i) {
        const C3dStar& star = *sky.StarField->GetEntry(i);
        if (star.flags & C3dStar::kComet || star.brightness <= 0.0)
            continue;
        bool farFromComets = true;
        for (uint32_t j = 0; j < sky.StarField->Used(); ++j) {
            const C3dStar& other = *sky.StarField->GetEntry(j);
            if ((other.flags & C3dStar::kComet) && C3dVector::Dot(other.direction, star.direction) > 0.9)
                farFromComets = false;
        }
        if (farFromComets)
            plain = &star;
    }
    ASSERT_NE(plain, nullptr);
    const C3dColor onlyComets = Look(plain->direction);
    EXPECT_EQ(onlyComets.r + onlyComets.g + onlyComets.b, 0.0f);
    sky.SkyFlags2 = 0x6;
    const C3dColor withStars = Look(plain->direction);
    EXPECT_GT(withStars.r + withStars.g + withStars.b, 0.3f);
}

// The upper layer samples its texture where the ray meets the cloud plane, scaled by the
// layer's frequency / 390.625: coverage (2v - 1) x amplitude / 2 + cover of the light colour.
TEST_F(SkyPreparedLookTest, TheUpperCloudsSampleTheirTextureAtTheScaledPlanePoint)
{
    FillTable({AddSun("sunlight", C3dVector(0.0, 1.0, 0.0))});
    sky.SkyFlags = 0x8 | 0x8000 | 0x20;  // custom black dome, upper layer only
    sky.BaseC = sky.HorizontC = C3dColor(0.0f, 0.0f, 0.0f);
    sky.SkyFlags2 = 0;
    sky.Cover = 0.5;
    sky.Amplitude = 2.0;
    sky.CloudTurbulence = 0.0;
    sky.Frequency = 150.0;
    sky.SkyLevel = 40.0;
    sky.CloudX = 6.0;
    sky.CloudZ = -4.0;
    C3dTexture* texture = NoiseTexture();
    ASSERT_TRUE(sky.SetTexture(0, texture));
    ASSERT_EQ(Prepare(), 0);
    const float light = sky.CloudLightC.r;
    ASSERT_GT(light, 0.5f);
    const double scale = 150.0 / 390.625;
    double spread = 0.0;
    for (int i = 0; i < 12; ++i) {
        // Straight up from points of the ground: the plane point is right above them.
        const C3dVector from(1.7 * i - 9.0, 0.0, 0.9 * i + 2.0);
        const double x = (from.x + 3.0) * scale, z = (from.z - 2.0) * scale;
        texture->EvaluateST(x + 0.5 * z, z, 40.0);
        const double cover = std::clamp((2.0 * texture->data.output.value - 1.0) + 0.5, 0.0, 1.0);
        const C3dColor seen = Look(C3dVector(0.0, 1.0, 0.0), from);
        EXPECT_NEAR(seen.r, cover * light, 1e-5) << i;
        spread += std::fabs(cover - 0.5);
    }
    EXPECT_GT(spread, 0.5) << "the texture varies over the points";
}

// Where the lower layer is thick (coverage 2) its colour is the lit colour darkened by
// 1 - 0.15 x 2 - 0.5 x sunHalf: the nearer the sun, the darker the cloud's underside.
TEST_F(SkyPreparedLookTest, TheLowerCloudsDarkenTowardTheSun)
{
    FillTable({AddSun("sunlight", C3dVector(0.0, 1.0, 0.0))});
    suns.back()->discColor = C3dColor(1.0f, 1.0f, 1.0f);
    sky.SkyFlags = 0x8 | 0x8000 | 0x40;
    sky.BaseC = sky.HorizontC = C3dColor(0.0f, 0.0f, 0.0f);
    sky.SkyFlags2 = 0;
    // Shade, lit and cumulus colours all white: only the darkening is left.
    sky.AmbientC = C3dColor(1.0f, 1.0f, 1.0f);
    sky.CumulusC = C3dColor(0.25f, 0.25f, 0.25f);  // times 4 with the sun overhead
    sky.CoverLow = 2.0;
    sky.AmplitudeLow = 0.0;
    sky.CloudTurbulenceLow = 0.0;
    ASSERT_TRUE(sky.SetTexture(1, NoiseTexture()));
    ASSERT_EQ(Prepare(), 0);
    for (double degrees : {0.0, 30.0, 60.0, 80.0}) {
        const double sunHalf = (std::cos(degrees * 0.01745329251994) + 1.0) * 0.5;
        EXPECT_NEAR(Look(FromUp(degrees, 20.0)).g, 1.0 - 0.3 - 0.5 * sunHalf, 2e-3) << degrees;
    }
}
