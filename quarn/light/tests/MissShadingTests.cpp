/*
 * Covers what a ray receives when it hits nothing: the HDRI light's samples and its single preview
 * light, then the choice of background, the medium along the way, and the sky laid over the image.
 * The first fixture drives one light and one image directly. The second links a sky, an
 * environment, a light table and a cluster light through ray parameters, because the miss shading
 * finds all of them from the ray alone. Expected colours are mostly computed with the lower-level
 * look-up, so the tests check which source is chosen and how it is combined, not the image
 * decoding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fulcrum/core/SpoolMem.h"
#include "garnet/kernel/GarnetLight.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/light/tests/ColourEquality.h"
#include "quarn/material/Material.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

// A 4 x 2 image of one bright orange pixel value.
void GiveMissPixels(C3dHDRImage& image)
{
    image.width = 4;
    image.height = 2;
    // The buffer holds width times height entries, here 4 * 2 = 8; change all three together.
    image.pixels = std::make_shared<C3dHDRImage::CPixels>(8, C3dHDRIColor{200, 100, 50, 129});
}

class HdriLightTest : public PooledTest {
protected:
    void SetUp() override
    {
        image_ = std::make_unique<C3dHDRImage>();
        GiveMissPixels(*image_);
        // The render flag on the image and the on flag on the light are both needed before the
        // preview light is switched on; a test below drops each in turn.
        image_->flags = C3dHDRImage::kRenderImage;
        image_->lightingPrepared = 1;
        light_ = std::make_unique<C3dHDRILight>();
        C3dObject::SetAttributeFlag(C3dLight::kLightOn, light_.get(), true);
    }

    // One bright red sample along +x, one dim blue sample along +z.
    void TwoSamples()
    {
        // The arrays are parallel: index i is one sample in each of them, and lightSampleCount has
        // to agree with their length.
        image_->lightColors = {C3dColor(1, 0, 0), C3dColor(0, 0, 0.3f)};
        image_->lightDirections = {C3dVector(1, 0, 0), C3dVector(0, 0, 1)};
        image_->lightEnergies = {0.5, 0.25};
        image_->specularEnergies = {0.75, 0.125};
        image_->lightSampleCount = 2;
    }

    // Declared before the light, so it is destroyed after it; the light is given a bare pointer to
    // this image.
    std::unique_ptr<C3dHDRImage> image_;
    std::unique_ptr<C3dHDRILight> light_;
};

} // namespace

TEST_F(HdriLightTest, SamplesHandOutColourWeightsAndDirection)
{
    TwoSamples();
    image_->intensity = 2.0;
    C3dColor c(9, 9, 9);
    // Impossible weights, used to prove that a refused sample leaves its outputs alone.
    double d = -1.0, s = -1.0;
    EXPECT_FALSE(light_->SampleST(0, c, d, s)) << "no image attached";
    EXPECT_EQ(d, -1.0);
    // Names and mode are filled in before the image is attached, because attaching is the step
    // that brings them to the light's own exclusion list.
    image_->objectNames.Insert("Rock");
    image_->excludeMode = 0;
    light_->SetHDRImage(image_.get());
    EXPECT_EQ(light_->excludedNames.count("Rock"), 1u);
    EXPECT_EQ(light_->excludeListed, 0);

    // Sample 1 has the diffuse energy 0.25, and the intensity 2 doubles it to 0.5. The specular
    // energy 0.125 is handed out unscaled.
    ASSERT_TRUE(light_->SampleST(1, c, d, s));
    EXPECT_EQ(c, C3dColor(0, 0, 0.3f));
    EXPECT_EQ(d, 0.5) << "diffuse weight times the image intensity";
    EXPECT_EQ(s, 0.125);
    EXPECT_EQ(light_->currentDirection, C3dVector(0, 0, 1));
    // The last argument selects the thread slot. Its direction goes to that slot only, and slots
    // run from 0 to 7.
    ASSERT_TRUE(light_->SampleMT(0, c, d, s, 7));
    EXPECT_EQ(light_->currentDirectionMT[7], C3dVector(1, 0, 0));
    EXPECT_EQ(light_->currentDirection, C3dVector(0, 0, 1)) << "the single-thread direction stays";
    EXPECT_FALSE(light_->SampleMT(0, c, d, s, 8)) << "8 thread slots";
    EXPECT_FALSE(light_->SampleST(2, c, d, s)) << "past the samples";
    // Weight arrays shorter than the colours: the sample is refused, nothing written.
    image_->specularEnergies.resize(1);
    d = s = -1.0;
    EXPECT_FALSE(light_->SampleST(1, c, d, s));
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(s, -1.0);
    // Asked one by one, the weights answer for themselves: the diffuse array still has index 1 and
    // gives 0.25 * 2, while the shortened specular array refuses. SampleST needs both, so it
    // refused the whole sample.
    EXPECT_TRUE(image_->LightDiffuseWeight(1, d));
    EXPECT_EQ(d, 0.5);
    EXPECT_FALSE(image_->LightSpecularWeight(1, s));
    EXPECT_FALSE(image_->LightDiffuseWeight(-1, d));
    // Restores full arrays, so that the untouched outputs below cannot be put down to a missing
    // sample.
    TwoSamples();

    // The illumination forms leave everything untouched.
    c = C3dColor(9, 9, 9);
    d = s = -1.0;
    light_->IlluminateST({}, C3dVector(), c, d, s);
    EXPECT_EQ(d, -1.0);
    EXPECT_EQ(c, C3dColor(9, 9, 9));
    // Other lights hand out no samples.
    C3dSphereLight sphere;
    EXPECT_FALSE(sphere.SampleST(0, c, d, s));
}

TEST_F(HdriLightTest, PreviewLightCollapsesTheSamples)
{
    CGarnetLight preview(0);
    const CRGBAColor untouched{0.25f, 0.5f, 0.75f, 1.0f};
    preview.SetDiffuse(untouched);

    // No image: switched off.
    light_->SetupPreviewLight(preview);
    EXPECT_EQ(preview.GetState(), 0);

    // No samples: left exactly as it was, whether on or off.
    light_->SetHDRImage(image_.get());
    // Both states are tried because a single one could not tell "left alone" from "set to that
    // value".
    for (uint8_t state : {uint8_t(0), uint8_t(1)}) {
        preview.SetState(state);
        light_->SetupPreviewLight(preview);
        EXPECT_EQ(preview.GetState(), state);
        EXPECT_EQ(preview.GetDiffuse().r, untouched.r);
    }

    TwoSamples();
    struct Case {
        double intensity;
        float k;
    };
    // The factor k is the intensity limited to the range 0 to 1: 0.5 stays, 4 becomes 1, and -2
    // becomes 0. At k = 0 the preview light is still on, only black.
    for (const Case c : {Case{0.5, 0.5f}, Case{4.0, 1.0f}, Case{-2.0, 0.0f}}) {
        image_->intensity = c.intensity;
        light_->SetupPreviewLight(preview);
        EXPECT_EQ(preview.GetState(), 1);
        EXPECT_EQ(preview.GetSpotLight(), 0);
        // Weights: red 1/3, blue 0.1.
        const double n = std::sqrt(1.0 / 9.0 + 0.01);
        EXPECT_NEAR(preview.GetDirection()[0], (1.0 / 3.0) / n, 1e-6);
        EXPECT_NEAR(preview.GetDirection()[2], 0.1 / n, 1e-6);
        EXPECT_EQ(preview.GetPosition()[3], 1.0f);
        // The sample colours add up to (1, 0, 0.3); the preview gets three times that sum times k,
        // so 3 in red and 0.9 in blue at full strength.
        EXPECT_NEAR(preview.GetDiffuse().r, 3.0f * c.k, 1e-6) << c.intensity;
        EXPECT_NEAR(preview.GetDiffuse().b, 0.9f * c.k, 1e-6) << c.intensity;
        EXPECT_NEAR(preview.GetSpecular().r, 3.0f * c.k, 1e-6) << c.intensity;
    }

    // A light that is off turns the preview light off; an image not used for lighting too.
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, light_.get(), false);
    light_->SetupPreviewLight(preview);
    EXPECT_EQ(preview.GetState(), 0);
    // Switching the light back on first makes sure that the next zero comes from the image flag
    // and not from the light.
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, light_.get(), true);
    light_->SetupPreviewLight(preview);
    EXPECT_EQ(preview.GetState(), 1);
    image_->flags = 0;
    light_->SetupPreviewLight(preview);
    EXPECT_EQ(preview.GetState(), 0);
}

namespace {

class MissShadingTest : public PooledTest {
protected:
    void SetUp() override
    {
        sky_ = std::make_unique<C3dSky>();
        sky_->SetDefaults();
        // Checked before use, because the next statement dereferences the image that the sky's
        // defaults are expected to create.
        ASSERT_NE(sky_->HdrImage, nullptr);
        GiveMissPixels(*sky_->HdrImage);
        sky_->HdrImage->flags = C3dHDRImage::kRenderImage;
        env_.sky = sky_.get();
        parms_.SetEnvironment(&env_, nullptr);
        parms_.SetTables(nullptr, &lights_, nullptr);
        cluster_ = std::make_unique<C3dClusterLight>();
        // After the defaults the cluster is in the light table but not visible; tests that want it
        // as background set the flag themselves.
        C3dLight::SetDefaults(cluster_.get());
        auto* gel = new C3dMaterial();
        gel->ColorChannel(kMatDiffuseC).constantA = C3dColor(1, 0, 0);
        cluster_->SetMaterial(gel);
        C3dObject::SetAttributeFlag(C3dLight::kUseGel, cluster_.get(), true);
        CHolder hold(&lights_, true, true);
        ASSERT_TRUE(lights_.Grow(static_cast<C3dBase*>(cluster_.get()), 1));
    }

    SRay Ray(bool shadow = false)
    {
        SRay ray;
        ray.parameters = &parms_;
        // Already unit length: 0.36 + 0.64 = 1.
        ray.direction = C3dVector(0.6, 0.8, 0);
        ray.shadow = shadow ? 1 : 0;
        ray.colorFilter = C3dColor(1, 1, 1);
        // Not black, so a test can see whether the shading left the colour alone.
        ray.color = C3dColor(0.1f, 0.2f, 0.3f);
        return ray;
    }

    static SMediumFog Medium(double t, double f, bool additive = false)
    {
        SMediumFog m;
        m.transmission = t;
        // The filter differs per channel, so a mix-up of channels, or a filter that was skipped,
        // changes the result.
        m.filter = C3dColor(1.0f, 0.5f, 0.25f);
        m.fogAmount = f;
        m.fogColor = C3dColor(0.5f, 0.5f, 0.5f);
        m.additive = additive;
        return m;
    }

    std::unique_ptr<C3dSky> sky_;
    C3dEnvParm env_;
    C3dRaytraceParm parms_;
    C3dBaseSpoolTable lights_;
    std::unique_ptr<C3dClusterLight> cluster_;
};

} // namespace

TEST_F(MissShadingTest, ShadowRaysTakeTheMediumAndEscapedLight)
{
    // A shadow ray that ends inside the scene gets only the transmissions.
    SRay ray = Ray(true);
    // Between this distance and the 1e12 used below lies the point from which a shadow ray counts
    // as having left the scene.
    ray.targetDistance = 1e9;
    ShadeMissST(ray, Medium(0.5, 0.2));
    EXPECT_EQ(ray.color, C3dColor(0.1f, 0.2f, 0.3f));
    // Both losses multiply: 0.5 passes the medium and 1 - 0.2 passes the fog, giving 0.4. The
    // filter takes only the 0.5, not the fog.
    EXPECT_DOUBLE_EQ(ray.shadowTransmission, 0.5 * 0.8);
    EXPECT_EQ(ray.shadowFilter, C3dColor(0.5f, 0.25f, 0.125f));

    // Escaped, with the image as background: the image's light, scaled and clamped.
    C3dHDRImage& image = *sky_->HdrImage;
    image.flags = C3dHDRImage::kRenderImage | C3dHDRImage::kBackgroundImage | C3dHDRImage::kNoIntensity;
    image.intensity = 100.0;
    ray = Ray(true);
    // Starts from black, so the comparison holds nothing but the light added by the miss.
    ray.color = C3dColor();
    ray.targetDistance = 1e12;
    ShadeMissST(ray, Medium(1.0, 0.0));
    C3dColor expected;
    image.LookupDirection(ray.direction, expected, false, false);
    ASSERT_GT(expected.r, 0.0f);
    // The expected colour is the plain look-up times the intensity 100, clamped afterwards;
    // clamping first would give a different result.
    expected = C3dColor(expected.r * 100, expected.g * 100, expected.b * 100);
    ClampColor(expected);
    EXPECT_EQ(ray.color, expected);
    EXPECT_EQ(ray.shadowTransmission, 1.0);

    // Escaped without the image: the sky's hook.
    static int skyCalls = 0;
    gEscapedShadowRay = [](SRay&, const C3dSky&, bool) { ++skyCalls; };
    image.flags = C3dHDRImage::kRenderImage;
    ray = Ray(true);
    ray.targetDistance = 1e12;
    ShadeMissMT(ray, Medium(1.0, 0.0));
    EXPECT_EQ(skyCalls, 1);
    // The hook is global, so it is removed before other tests run.
    gEscapedShadowRay = nullptr;
}

TEST_F(MissShadingTest, TheBackgroundIsChosenInOrder)
{
    C3dHDRImage& image = *sky_->HdrImage;
    image.flags = C3dHDRImage::kRenderImage | C3dHDRImage::kBackgroundImage;
    const SMediumFog clear = Medium(1.0, 0.0);
    SRay parent = Ray();
    // A ray with a parent. Rays without one may take the direct view of the image tested at the
    // end, which would bypass the choice between cluster and image.
    const auto secondary = [&] {
        SRay r = Ray();
        r.parent = &parent;
        return r;
    };

    // An invisible cluster: the image background.
    SRay ray = secondary();
    ShadeMissST(ray, clear);
    SRay expected = secondary();
    expected.color = C3dColor();
    AddHDRIBackground(expected, *sky_, image, false);
    EXPECT_EQ(ray.color, expected.color);
    // Kept to prove that the cluster's background really differs; equal colours would make the
    // precedence check meaningless.
    const C3dColor imageBackground = ray.color;

    // A visible cluster takes precedence over the image.
    C3dObject::SetAttributeFlag(C3dLight::kVisible, cluster_.get(), true);
    ray = secondary();
    ShadeMissST(ray, clear);
    expected = secondary();
    expected.color = C3dColor();
    cluster_->ShadeBackgroundST(expected);
    EXPECT_EQ(ray.color, expected.color);
    EXPECT_NE(ray.color, imageBackground);
    // The cluster's red gel is part of it; the thread-indexed form agrees.
    SRay gelOnly = secondary();
    gelOnly.color = C3dColor();
    // The sky is reached through the parameters, so without them only the gel is left.
    gelOnly.parameters = nullptr;
    cluster_->ShadeBackgroundMT(gelOnly);
    EXPECT_EQ(gelOnly.color, C3dColor(1, 0, 0)) << "without a sky only the gel colour";
    SRay mt = secondary();
    ShadeMissMT(mt, clear);
    EXPECT_EQ(mt.color, ray.color);

    // Rays that see the background directly take the image with flag 0x80 and a background
    // intensity, whatever the cluster, and no medium.
    image.flags |= C3dHDRImage::kSecondaryRays;
    image.effect = 2.0;
    ray = Ray();
    ShadeMissST(ray, Medium(0.5, 0.5));
    C3dColor direct;
    // The third argument makes the look-up apply the image's saturation. The direct view uses it,
    // whereas the image as a background does not. The result is then multiplied by the effect,
    // here 2.
    image.LookupDirection(ray.direction, direct, true, false);
    EXPECT_EQ(ray.color, C3dColor(direct.r * 2, direct.g * 2, direct.b * 2));
    EXPECT_EQ(ray.colorFilter, C3dColor(1, 1, 1)) << "no medium";
    image.effect = 0.0;
    // The expected colour is still the one computed from the visible cluster above.
    ray = Ray();
    ShadeMissST(ray, clear);
    EXPECT_EQ(ray.color, expected.color) << "background intensity 0: the cluster again";
}

TEST_F(MissShadingTest, TheMediumScalesTheWeightAndBlendsTheFog)
{
    // Neither the cluster nor the background flag is set here, so the colour underneath is the
    // sky's own.
    SRay plain = Ray();
    ShadeMissST(plain, Medium(1.0, 0.0));
    EXPECT_EQ(plain.colorFilter, C3dColor(1.0f, 0.5f, 0.25f)) << "the filter applies even at t = 1";

    // Fog amount 0: the colour as the background gave it; only the weight takes t and filter.
    SRay ray = Ray();
    ShadeMissST(ray, Medium(0.5, 0.0));
    EXPECT_EQ(ray.color, plain.color);
    EXPECT_EQ(ray.colorFilter, C3dColor(0.5f, 0.25f, 0.125f));

    const C3dColor c = plain.color;
    ray = Ray();
    ShadeMissST(ray, Medium(1.0, 0.25));
    // The fog colour enters in full and only the background is reduced, by 1 - 0.25. A fog colour
    // meant for blending must therefore already carry its amount.
    EXPECT_EQ(ray.color, C3dColor(0.5f + c.r * 0.75f, 0.5f + c.g * 0.75f, 0.5f + c.b * 0.75f)) << "blended";
    ray = Ray();
    ShadeMissST(ray, Medium(1.0, 0.25, true));
    // In additive mode it is the other way round: the background stays whole and the fog is
    // scaled, 0.5 * 0.25 = 0.125 per channel.
    EXPECT_EQ(ray.color, C3dColor(c.r + 0.5f * 0.25f, c.g + 0.5f * 0.25f, c.b + 0.5f * 0.25f)) << "added";
}

TEST_F(MissShadingTest, InstallingPutsTheMissShadingAndTheLightingIntoTheServices)
{
    // A copy, not a reference, because installing overwrites the shared table that is put back at
    // the end.
    const SShadingServices saved = ShadingServices();
    InstallLightShadingServices();
    EXPECT_EQ(C3dDocument::sLightMakers.createHdriLight, &CreateHdriLight) << "documents make HDRI lights";
    // The document's light makers are global too and are not part of the saved services, so they
    // are reset separately.
    C3dDocument::sLightMakers = SDocumentLightMakers();
    const SShadingServices& s = ShadingServices();
    EXPECT_EQ(s.shadeMiss, &ShadeMiss);
    EXPECT_EQ(s.lightLoop, &LightLoopService);
    EXPECT_EQ(s.applyMedium, &ApplyMediumService);
    EXPECT_EQ(s.shadeVolume, &ShadeVolumeService);
    EXPECT_EQ(s.shadeTransparentObject, &TransparentObjectService);
    EXPECT_EQ(s.probeSurround, &ProbeCurvatureService);
    EXPECT_EQ(s.lightExcludesObject, &LightExcludesObjectService);
    EXPECT_EQ(gSkyVisibleAir, &VisibleAirService);
    SetShadingServices(saved);
    gSkyVisibleAir = nullptr;
}

TEST_F(MissShadingTest, TheHdriBackgroundLaysTheSkyOverTheImageWithoutWritingIt)
{
    // An image whose four columns differ, so that a bent look-up shows.
    C3dHDRImage& image = *sky_->HdrImage;
    // Both rows are the same, so only the heading around the vertical axis selects the colour.
    // Assigning a new buffer leaves the old one untouched for other holders.
    image.pixels = std::make_shared<C3dHDRImage::CPixels>(C3dHDRImage::CPixels{
        {200, 10, 10, 129}, {10, 200, 10, 129}, {10, 10, 200, 129}, {200, 200, 10, 129},
        {200, 10, 10, 129}, {10, 200, 10, 129}, {10, 10, 200, 129}, {200, 200, 10, 129}});
    image.flags = C3dHDRImage::kRenderImage | C3dHDRImage::kBackgroundImage;
    image.saturation = 0.0f;  // the background ignores the saturation
    // A sky of its dome alone: soft mode, no sun or moon, no clouds or stars, no horizon haze.
    sky_->SkyFlags = 0x2 | 0x8000;
    sky_->SkyFlags2 = 0;
    sky_->Render.zenithColor = C3dColor(0.25f, 0.5f, 0.75f);
    sky_->Render.horizonHaze = 0.0;
    sky_->Render.distantLights.clear();
    // Copied to show later that the background call, which works with a black zenith when the dome
    // is not kept, does not write that into the sky.
    const SSkyRenderValues before = sky_->Render;
    const C3dColor zenith = before.zenithColor;

    // Takes the ray by value, so each call starts from black and the caller's ray is not changed.
    const auto background = [&](SRay ray, bool mt = false) {
        ray.color = C3dColor();
        if (mt)
            AddHDRIBackgroundMT(ray, *sky_, image);
        else
            AddHDRIBackgroundST(ray, *sky_, image);
        return ray.color;
    };
    const auto lookup = [&](C3dVector d) {
        d.Normalize();
        C3dColor c;
        image.LookupDirection(d, c, false, false);
        return c;
    };
    const SRay ray = Ray();
    const C3dColor c = lookup(ray.direction);
    C3dColor grey;
    image.LookupDirection(ray.direction, grey, true, false);
    // With saturation 0 the look-up that applies it turns grey. Without this difference the next
    // check could not show that the background ignores saturation.
    ASSERT_NE(c, grey) << "the fixture must tell a saturated look-up apart";

    EXPECT_EQ(background(ray), c) << "black zenith: only the image";
    sky_->SkyFlags2 = kKeepDomeUnderHdri;
    EXPECT_EQ(background(ray), C3dColor(c.r + zenith.r, c.g + zenith.g, c.b + zenith.b)) << "the dome kept";
    // From here the dome is mixed in instead of added: c + (zenith - c) * 0.5, halfway between
    // image and sky.
    image.skyBlend = 0.5f;
    EXPECT_EQ(background(ray), C3dColor(c.r + (zenith.r - c.r) * 0.5f, c.g + (zenith.g - c.g) * 0.5f,
                                        c.b + (zenith.b - c.b) * 0.5f))
        << "mixed half with the sky";
    SRay threaded = ray;
    threaded.threadIndex = 3;
    EXPECT_EQ(background(threaded, true), background(ray));
    // A negative blend together with a dome that is not kept leaves the image alone, which the
    // lens checks need as their base.
    image.skyBlend = -1.0f;
    sky_->SkyFlags2 = 0;
    EXPECT_EQ(sky_->Render.zenithColor, before.zenithColor) << "the sky keeps its zenith";
    EXPECT_EQ(sky_->SkyFlags2, 0u);

    // Depth of field bends the look-up towards the lens offset, by 1 - the image's factor, for
    // rays with a sample index when the environment asks for it.
    SRay lens = ray;
    // Chosen to mirror the heading: (0.6, 0.8, 0) plus the full offset is (-0.6, 0.8, 0). With a
    // factor of 0.5 half the offset is added, giving (0, 0.8, 0), which the look-up helper
    // normalizes; with 1 nothing is added.
    lens.lensOffset = C3dVector(-1.2, 0.0, 0.0);
    lens.stratum = 0;
    image.backgroundDof = 0.0f;
    EXPECT_EQ(background(lens), c) << "the environment does not ask";
    env_.flags |= kHdriDepthOfField;
    const C3dColor bent = background(lens);
    EXPECT_EQ(bent, lookup(C3dVector(-0.6, 0.8, 0.0)));
    // The bent ray has to land on another column, otherwise a look-up that ignored the lens would
    // pass as well.
    EXPECT_NE(bent, c);
    image.backgroundDof = 0.5f;
    EXPECT_EQ(background(lens), lookup(C3dVector(0.0, 0.8, 0.0)));
    image.backgroundDof = 1.0f;
    EXPECT_EQ(background(lens), c);
    image.backgroundDof = 0.0f;
    // A negative stratum stands for a ray without a sample index, and such a ray is not bent even
    // though the environment flag is on.
    lens.stratum = -1;
    EXPECT_EQ(background(lens), c) << "no sample index, no bending";
    env_.flags &= ~kHdriDepthOfField;
}

TEST_F(MissShadingTest, AVisibleClusterReplacesTheDomeWhateverTheSkyKeeps)
{
    sky_->SkyFlags = 0x2 | 0x8000;  // soft dome only
    // Asks for the dome to be kept, which would add the zenith colour under an HDRI image. The
    // cluster ignores that request.
    sky_->SkyFlags2 = kKeepDomeUnderHdri;
    sky_->Render.zenithColor = C3dColor(0.25f, 0.5f, 0.75f);
    sky_->Render.horizonHaze = 0.0;
    sky_->Render.distantLights.clear();
    for (const bool mt : {false, true}) {
        SRay ray = Ray();
        ray.color = C3dColor();
        ray.threadIndex = 2;
        // Called directly on the cluster, so its visible flag plays no part here.
        mt ? cluster_->ShadeBackgroundMT(ray) : cluster_->ShadeBackgroundST(ray);
        EXPECT_EQ(ray.color, C3dColor(1, 0, 0)) << "the red gel over a black zenith, mt " << mt;
    }
    // The black zenith was used for the shading only; the sky's own value must survive both forms.
    EXPECT_EQ(sky_->Render.zenithColor, C3dColor(0.25f, 0.5f, 0.75f));
}
