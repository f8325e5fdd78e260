#include "quarn/lightui/LightSettings.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/light/Lights.h"
#include "quarn/light/tests/LightCopyFixture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/material/tests/MaterialTestTextures.h"

namespace {

// Lights get their own material from the document window; the tests give them one.
class LightSettingsTest : public LightCopyTest {
protected:
    template <class T>
    void GiveMaterial(T& light)
    {
        light.SetMaterial(CreateMaterial());
    }
};

}  // namespace

TEST_F(LightSettingsTest, LoadingConvertsEveryKindOfValue)
{
    C3dConeLight cone;
    C3dLight::SetDefaults(&cone);
    cone.intensity = 2.5;
    cone.shadowFade = 0.25;
    cone.softShadow = 0.333;
    cone.range = 2.0;
    cone.gradientRange = 5.0;
    cone.falloff = 0.5;
    cone.color = C3dColor(1.0f, 0.5f, 0.0f);
    C3dObject::SetAttributeFlag(C3dLight::kRangedFalloff | C3dLight::kSquaredFalloff, &cone, true);
    SLightSettings s;
    EXPECT_EQ(LoadLightSettings(cone, s), 0);
    EXPECT_EQ(s.intensity, 12);
    EXPECT_EQ(s.shadowIntensity, 75);
    EXPECT_EQ(s.softShadow, 33);
    EXPECT_FLOAT_EQ(s.falloff, 20.0f);
    EXPECT_FLOAT_EQ(s.range, 51.2f);
    EXPECT_EQ(s.softness, 10);
    EXPECT_EQ(s.lightColour, 0xFF7F00u);
    // Both falloff bits: the ranged one wins.
    EXPECT_EQ(s.falloffMode, FourCC("rngf"));
    EXPECT_EQ(s.visibleMode, 0u);
    EXPECT_EQ(s.isDistant + s.isParallel + s.isCluster, 0);
}

TEST_F(LightSettingsTest, SoftnessAndShapeByClass)
{
    C3dSphereLight sphere;
    SLightSettings s;
    s.softness = 40;
    EXPECT_EQ(LoadLightSettings(sphere, s), 1);
    EXPECT_EQ(s.softness, 0);

    struct Case {
        float edge;
        uint32_t shape;
    } cases[] = {{-1.0f, FourCC("radl")}, {0.0f, FourCC("spot")}, {0.5f, FourCC("spot")}};
    for (const Case& c : cases) {
        C3dDistantLight distant;
        distant.spotSoftness = c.edge;
        SLightSettings d;
        EXPECT_EQ(LoadLightSettings(distant, d), 0);
        EXPECT_EQ(d.distantShape, c.shape) << c.edge;
        EXPECT_EQ(d.isDistant, 1);
    }
}

TEST_F(LightSettingsTest, VisibleModeFromFlareBitAndGelMaterial)
{
    C3dSphereLight light;
    GiveMaterial(light);
    C3dObject::SetAttributeFlag(C3dLight::kVisible, &light, true);
    C3dObject::SetStateFlags(C3dLight::kShownAsFlare, &light, true);
    SLightSettings s;
    ASSERT_EQ(LoadLightSettings(light, s), 1);
    EXPECT_EQ(s.visibleMode, FourCC("flar"));

    C3dObject::SetStateFlags(C3dLight::kShownAsFlare, &light, false);
    auto* own = dynamic_cast<C3dMaterial*>(light.Material());
    ASSERT_NE(own, nullptr);
    own->SetFlags(own->Flags() & ~(0x100u | 0x200u | 0x400u));
    own->ValueChannel(kMatTrans).constantA = 0.25f;
    ASSERT_EQ(LoadLightSettings(light, s), 1);
    EXPECT_EQ(s.visibleMode, FourCC("surl"));
    EXPECT_FLOAT_EQ(s.surfaceValue, 0.25f);

    own->SetFlags(own->Flags() | 0x200);
    own->htEdge = 0.75f;
    ASSERT_EQ(LoadLightSettings(light, s), 1);
    EXPECT_EQ(s.visibleMode, FourCC("voll"));
    EXPECT_EQ(s.volumeFlags[1], 1);
    EXPECT_FLOAT_EQ(s.volumeValues[1], 0.75f);
}

// A visible mode other than none refreshes the material's textures: its texture cache is built
// again, so no result cached under the old settings survives.
TEST_F(LightSettingsTest, VisibleOptionsRebuildTheMaterialsTextureCache)
{
    CTinyTextureOps ops;
    CTinyTexture* texture = HeldTexture(1);
    struct Case {
        uint32_t mode;
        uint8_t validAfter;
    };
    const Case cases[] = {{0, 1}, {FourCC("voll"), 0}, {FourCC("surl"), 0}, {FourCC("flar"), 0}};
    for (const Case& c : cases) {
        C3dSphereLight light;
        GiveMaterial(light);
        auto* material = dynamic_cast<C3dMaterial*>(light.Material());
        ASSERT_NE(material, nullptr);
        material->SetChannelMode(kMatDiffuseC, 2);
        material->SetChannelTexture(kMatDiffuseC, 0, texture->Handle());
        ASSERT_NE(material->TextureCache(), nullptr);
        material->TextureCache()->Entry(0).single.valid = 1;
        SLightSettings s;
        s.visibleMode = c.mode;
        ApplyVisibleOptionsToMaterial(*material, s);
        ASSERT_NE(material->TextureCache(), nullptr);
        EXPECT_EQ(material->TextureCache()->Entry(0).single.valid, c.validAfter) << c.mode;
        EXPECT_EQ(material->ChannelTextures(kMatDiffuseC)[0], texture->Handle());
    }
    Drop(texture);
}

TEST_F(LightSettingsTest, StoreMirrorsLoad)
{
    C3dPyramidLight source;
    C3dLight::SetDefaults(&source);
    source.intensity = 3.0;
    source.shadowAmbience = 0.4;
    source.falloffX = 0.25f;
    source.gradientOffset = 0.3;
    C3dObject::SetAttributeFlag(C3dLight::kNoFalloff | C3dLight::kNoShadows, &source, true);
    SLightSettings s;
    ASSERT_EQ(LoadLightSettings(source, s), 0);

    C3dPyramidLight target;
    C3dLight::SetDefaults(&target);
    ASSERT_EQ(StoreLightSettings(target, s), 0);
    EXPECT_DOUBLE_EQ(target.intensity, 3.0);
    EXPECT_DOUBLE_EQ(target.shadowAmbience, 0.4);
    EXPECT_FLOAT_EQ(target.falloffX, 0.25f);
    EXPECT_FLOAT_EQ(target.falloffY, 0.25f);
    EXPECT_NEAR(target.gradientOffset, 0.3, 1e-6);
    EXPECT_TRUE(C3dObject::TestAttributeFlag(&target, C3dLight::kNoFalloff));
    EXPECT_TRUE(C3dObject::TestAttributeFlag(&target, C3dLight::kNoShadows));

    // A gradient gel makes the light's distance gradient.
    s.gelMode = 1;
    ASSERT_EQ(StoreLightSettings(target, s), 0);
    ASSERT_NE(target.DistanceGradient(), nullptr);
    EXPECT_EQ(target.DistanceGradient()->ColorCount(), s.gelGradient.ColorCount());
}

TEST_F(LightSettingsTest, StoringKeysOnlyTheChangedChannels)
{
    C3dSphereLight light;
    C3dLight::SetDefaults(&light);
    SLightSettings s;
    ASSERT_EQ(LoadLightSettings(light, s), 1);
    s.intensity = 40;
    const double t = 2.0;
    SLightStoreOptions options;
    options.keyTime = &t;
    ASSERT_EQ(StoreLightSettings(light, s, options), 0);
    EXPECT_TRUE(light.Timelines().HasTimeline(8));
    EXPECT_FALSE(light.Timelines().HasTimeline(7));
    EXPECT_FALSE(light.Timelines().HasTimeline(15));
}

TEST_F(LightSettingsTest, RestoringSkipsTheSun)
{
    C3dSphereLight sphere;
    GiveMaterial(sphere);
    C3dSunLight sun;
    sun.intensity = 1.0;
    SLightSettings s;
    ASSERT_EQ(LoadLightSettings(sphere, s), 1);
    s.intensity = 35;
    s.GelMaterial()->htEdge = 0.5f;
    std::vector<C3dObject*> lights{&sun, &sphere};
    ASSERT_EQ(StoreSettingsToEditedLights(lights, s), 0);
    EXPECT_DOUBLE_EQ(sphere.intensity, 7.0);
    EXPECT_DOUBLE_EQ(sun.intensity, 1.0);
    EXPECT_FLOAT_EQ(dynamic_cast<C3dMaterial*>(sphere.Material())->htEdge, 0.5f);
}

TEST_F(LightSettingsTest, CopyTakesMaterialsByContent)
{
    SLightSettings a, b;
    a.intensity = 17;
    a.visibleMode = FourCC("voll");
    a.GelMaterial()->htSharp = 0.25f;
    ASSERT_EQ(a.gelGradient.AddColorPivot(CImVector(uint8_t(10), uint8_t(20), uint8_t(30)), 0.5f, 0.5f), 0);
    ASSERT_EQ(CopyLightSettings(a, b), 0);
    EXPECT_EQ(b.intensity, 17);
    EXPECT_EQ(b.visibleMode, FourCC("voll"));
    EXPECT_NE(b.GelMaterial(), a.GelMaterial());
    EXPECT_FLOAT_EQ(b.GelMaterial()->htSharp, 0.25f);
    EXPECT_EQ(b.gelGradient.ColorCount(), a.gelGradient.ColorCount());
}

TEST_F(LightSettingsTest, GelMaterialWithoutOneResetsToWhite)
{
    C3dSphereLight light;
    GiveMaterial(light);
    auto* own = dynamic_cast<C3dMaterial*>(light.Material());
    ASSERT_NE(own, nullptr);
    own->ColorChannel(kMatDiffuseC).constantA = C3dColor(0.1f, 0.2f, 0.3f);
    SLightSettings s;
    SetVisibleDefaults(s);
    s.visibleMode = FourCC("surl");
    ASSERT_EQ(StoreLightGelMaterial(light, nullptr, s), 0);
    EXPECT_FLOAT_EQ(own->ColorChannel(kMatDiffuseC).constantA.g, 1.0f);
    EXPECT_FLOAT_EQ(own->ValueChannel(kMatTrans).constantA, 0.5f);
    EXPECT_NE(own->Flags() & 0x4, 0u);
    // The light's own material given back to it is left alone.
    EXPECT_EQ(StoreLightGelMaterial(light, own, s), 0);
}
