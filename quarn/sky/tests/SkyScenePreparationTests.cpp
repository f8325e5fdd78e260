// The sky of a document prepared for a render the way the render command prepares it: the
// document's lights, its sky settings and its cloud textures as rays that leave the scene see
// them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/lightui/LightSettings.h"
#include "quarn/light/Lights.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/sky/3dSky.h"

namespace {

C3dVector SkySceneUnit(double x, double y, double z)
{
    C3dVector v(x, y, z);
    v.Normalize();
    return v;
}

class SkySceneTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        savedSky_ = C3dDocument::sSkyServices;
        savedLights_ = C3dDocument::sLightMakers;
        savedShading_ = ShadingServices();
        SShadingServices services = savedShading_;
        services.applyAtmosphere = nullptr;  // the sky's own colour, without fog or haze over it
        SetShadingServices(services);
        InstallDocumentSkyServices();
        InstallDocumentLightMakers();
        document_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(document_->EngineInit());
        ASSERT_EQ(document_->PrepareDocument(false, false), kNoErr);
        sky_ = dynamic_cast<C3dSky*>(document_->Sky());
        ASSERT_NE(sky_, nullptr);
        sun_ = dynamic_cast<C3dSunLight*>(document_->SunLight());
        ASSERT_NE(sun_, nullptr);
        // A soft sky without haze, fog or a sun fixed to the view; the sun high in the south.
        sky_->SkyFlags = 0x2;
        sky_->SkyFlags2 = 0x1000;
        sun_->sunVector = SkySceneUnit(0.0, 0.8, -0.6);
    }
    void TearDown() override
    {
        document_.reset();
        SetShadingServices(savedShading_);
        C3dDocument::sSkyServices = savedSky_;
        C3dDocument::sLightMakers = savedLights_;
        ScratchApplTest::TearDown();
    }

    // What the render command does before its first ray.
    void PrepareRender()
    {
        ASSERT_EQ(document_->PrepareRender(), kNoErr);
        ASSERT_EQ(document_->EndRender(), kNoErr);
    }
    // The colour a ray from the origin that leaves the scene along d takes from the sky.
    C3dColor Look(const C3dVector& d) const
    {
        SRay ray;
        ray.direction = d;
        sky_->SkyColorST(ray, -1.0f, false);
        return ray.color;
    }
    // A distant light made as the create palette makes it, set up through the light editor's
    // record: its direction, its sky interaction (percent) and colour, shown in the sky or not.
    C3dDistantLight* AddDistantLight(const C3dVector& direction, float interaction, uint32_t colour, bool shown)
    {
        C3dDistantLight* light = nullptr;
        EXPECT_EQ(NewEntityInDatabase(light, document_->Database()), kNoErr);
        if (!light)
            return nullptr;
        C3dLight::SetDefaults(light);
        light->SetDefaults();
        C3dObject::SetAttributeFlag(C3dLight::kLightOn, light, true);
        SLightSettings settings;
        EXPECT_EQ(LoadLightSettings(*light, settings), 0);
        settings.visibleMode = shown ? FourCC("flar") : 0;
        settings.skyInteraction = interaction;
        settings.skyInteractionColour = colour;
        settings.direction = direction;
        EXPECT_EQ(StoreLightSettings(*light, settings), kNoErr);
        EXPECT_EQ(document_->RebuildSpools(false), kNoErr);
        return light;
    }
    // The light's sky interaction and whether it is shown in the sky, through the light editor's
    // record; then the render's preparation.
    void SetInSky(C3dDistantLight& light, float interaction, bool shown)
    {
        SLightSettings settings;
        ASSERT_EQ(LoadLightSettings(light, settings), 0);
        settings.visibleMode = shown ? FourCC("flar") : 0;
        settings.skyInteraction = interaction;
        ASSERT_EQ(StoreLightSettings(light, settings), kNoErr);
        PrepareRender();
    }
    // A cloud texture as the sky lab gives a layer: three octaves of smooth lattice noise.
    C3dTexture* GiveLayerTexture(uint32_t layer)
    {
        C3dTexture* texture = nullptr;
        EXPECT_EQ(CreateTexture(texture), kNoErr);
        if (!texture)
            return nullptr;
        STextureDescription& d = texture->data;
        d.componentCount = 1;
        d.wantedOutputs = kTextureOutputValue;
        d.components[0].outputKinds = kTextureOutputValue;
        d.components[0].noise = {6 << 2 | 2 | 3 << 8, 0.0f, 0.0f, {1.0f, 1.0f, 1.0f}};
        texture->PrepareEvaluation(false);
        EXPECT_TRUE(sky_->SetTexture(layer, texture));
        return texture;
    }

    SDocumentSkyServices savedSky_;
    SDocumentLightMakers savedLights_;
    SShadingServices savedShading_;
    std::unique_ptr<C3dDocument> document_;
    C3dSky* sky_ = nullptr;
    C3dSunLight* sun_ = nullptr;
};

} // namespace

// The document's distant lights reach the sky through the render's preparation: one shown in
// the sky draws its glow and disc there, one that is not, or that has no sky interaction,
// draws nothing.
TEST_F(SkySceneTest, TheDocumentsDistantLightsShowInTheSkyOnlyWhenShownThere)
{
    sky_->SkyFlags |= 0x8000;  // no sun or moon in the way
    const C3dVector toLight = SkySceneUnit(0.6, 0.3, 0.74);
    PrepareRender();
    const C3dColor bare = Look(toLight);

    C3dDistantLight* light = AddDistantLight(toLight, 100.0f, 0x00FF00, true);
    ASSERT_NE(light, nullptr);
    PrepareRender();
    const C3dColor lit = Look(toLight);
    EXPECT_GT(lit.g, bare.g + 0.5f) << "the light's green disc";
    EXPECT_LT(lit.r, lit.g);
    // Seen from 90 degrees away only the glow is left, and less of it.
    const C3dColor aside = Look(SkySceneUnit(-0.74, 0.3, 0.6));
    EXPECT_LT(aside.g, lit.g);

    struct Case {
        const char* what;
        float interaction;
        bool shown;
    } cases[] = {{"not shown in the sky", 100.0f, false}, {"no sky interaction", 0.0f, true}};
    for (const Case& c : cases) {
        SetInSky(*light, c.interaction, c.shown);
        const C3dColor seen = Look(toLight);
        EXPECT_FLOAT_EQ(seen.r, bare.r) << c.what;
        EXPECT_FLOAT_EQ(seen.g, bare.g) << c.what;
        EXPECT_FLOAT_EQ(seen.b, bare.b) << c.what;
    }
}

// A distant light that is not shown in the sky leaves both cloud layers as they were; one that
// is shown colours them.
TEST_F(SkySceneTest, OnlyDistantLightsShownInTheSkyColourTheClouds)
{
    GiveLayerTexture(0);
    GiveLayerTexture(1);
    sky_->Cover = sky_->CoverLow = 1.0;
    sky_->Amplitude = sky_->AmplitudeLow = 0.0;
    sky_->CloudTurbulence = sky_->CloudTurbulenceLow = 0.0;
    const C3dVector up = SkySceneUnit(0.1, 1.0, 0.05);
    // The light stands low in the east, far from the rays looked along.
    const C3dVector toLight = SkySceneUnit(1.0, 0.05, 0.0);
    C3dDistantLight* light = AddDistantLight(toLight, 0.0f, 0xFF0000, false);
    ASSERT_NE(light, nullptr);
    for (uint32_t layer : {0x20u, 0x40u}) {
        SCOPED_TRACE(layer == 0x20 ? "upper layer" : "lower layer");
        sky_->SkyFlags = 0x2 | 0x8000 | layer;
        SetInSky(*light, 0.0f, false);
        const C3dColor clear = Look(up);

        SetInSky(*light, 100.0f, false);
        const C3dColor hidden = Look(up);
        EXPECT_FLOAT_EQ(hidden.r, clear.r);
        EXPECT_FLOAT_EQ(hidden.g, clear.g);
        EXPECT_FLOAT_EQ(hidden.b, clear.b);

        SetInSky(*light, 100.0f, true);
        const C3dColor shown = Look(up);
        EXPECT_GT(std::fabs(shown.r - clear.r) + std::fabs(shown.g - clear.g), 0.01f) << "a shown light tints them";
    }
}

// The lower layer's shade, where the sun does not reach, is the sky's ambient colour tinted by
// the sun's height: a red ambient gives redder clouds than a blue one.
TEST_F(SkySceneTest, TheLowerCloudsShadeTakesTheAmbientColour)
{
    GiveLayerTexture(1);
    sky_->SkyFlags = 0x2 | 0x8000 | 0x40;
    sky_->CoverLow = 1.0;
    sky_->AmplitudeLow = 0.0;
    sky_->CloudTurbulenceLow = 0.0;
    sun_->sunVector = SkySceneUnit(0.0, 0.2, 1.0);
    // Rays climbing away from the sun: the clouds' shaded side.
    auto redOverBlue = [&](const C3dColor& ambient) {
        sky_->AmbientC = ambient;
        PrepareRender();
        double sum = 0.0;
        for (int i = 0; i < 16; ++i) {
            const C3dColor c = Look(SkySceneUnit(0.2 * (i % 4) - 0.3, 0.6, -1.0 - 0.1 * (i / 4)));
            sum += double(c.r) - double(c.b);
        }
        return sum;
    };
    const double red = redOverBlue(C3dColor(1.0f, 0.0f, 0.0f));
    const double blue = redOverBlue(C3dColor(0.0f, 0.0f, 1.0f));
    EXPECT_GT(red - blue, 0.5) << "red " << red << ", blue " << blue;
}

// In a program that has rendered nothing before, the clouds of the first render vary with
// their texture's noise: the noise tables are set up by the render's preparation. Run in a
// fresh process so that no earlier test has set them up.
TEST_F(SkySceneTest, TheFirstRenderOfAFreshProgramHasNoiseInItsClouds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto firstRender = [&] {
        GiveLayerTexture(0);
        sky_->SkyFlags = 0x2 | 0x8000 | 0x20;
        sky_->Cover = 0.5;
        sky_->Amplitude = 1.0;
        sky_->Frequency = 200.0;
        sky_->CloudTurbulence = 0.0;
        PrepareRender();
        double low = 1e9;
        double high = -1e9;
        for (int i = 0; i < 64; ++i) {
            const C3dColor c = Look(SkySceneUnit(0.05 * (i % 8) - 0.2, 1.0, 0.05 * (i / 8) - 0.2));
            low = std::min(low, double(c.g));
            high = std::max(high, double(c.g));
        }
        std::_Exit(high - low > 0.05 ? 0 : 1);
    };
    EXPECT_EXIT(firstRender(), testing::ExitedWithCode(0), "");
}
