#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

#include "fulcrum/core/SpoolMem.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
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
