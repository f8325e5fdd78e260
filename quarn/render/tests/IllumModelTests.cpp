/*
 * Checks the weights and colours that an illumination model's terms return for hand-built rays and
 * surface samples. RayAtIncidence fixes the angle between ray and normal, while GlassSample fills
 * a sample and has PrepareFresnelTerms derive its strengths and exponents. The tests hand both to
 * a term, which writes a colour and a weight through its last two arguments. ST and MT variants
 * are mixed across the calls and held to the same formulas. The preview colours come from a sample
 * alone, without a ray.
 */
#include "quarn/scene/IllumModel.h"

#include <cmath>

#include <gtest/gtest.h>

#include "quarn/scene/Ray.h"

namespace {

// A ray meeting a surface whose normal is +y, at incidence a = |D . N|.
SRay RayAtIncidence(double a, bool fromBehind = false)
{
    SRay ray;
    // The x part keeps the direction at unit length, so |D . N| is a itself: a = 0.5 gives (0.866,
    // -0.5, 0). It needs a between 0 and 1, as a larger value would take the root of a negative
    // number.
    ray.direction = C3dVector(std::sqrt(1.0 - a * a), fromBehind ? a : -a, 0.0);
    ray.hit.shadingNormal = C3dVector(0, 1, 0);
    return ray;
}

SSurfaceSample GlassSample(float transparency, float index)
{
    SSurfaceSample s;
    s.transparency = transparency;
    s.refractionIndex = index;
    s.reflection = 0.1;
    s.transmissionColor = C3dColor(0.5f, 0.6f, 0.7f);
    s.diffuseColor = C3dColor(0.2f, 0.4f, 0.8f);
    s.metallicExponent = 0.8;
    // Comes last so that the fields above are filled before the Fresnel terms are derived. A
    // caller that wants a metal sets metallic on the returned sample.
    PrepareFresnelTerms(s, transparency, index);
    return s;
}

}  // namespace

TEST(IllumModel, FresnelTermsOfGlassAtNormalAndGrazingIncidence)
{
    const C3dIllumModel& model = *PhongExtModel();
    const SSurfaceSample glass = GlassSample(1.0f, 1.5f);
    // About 0.99326, rounded to float and widened again; the exact comparisons below would fail
    // against the unrounded double.
    const double s = float(1.0 - std::exp(-5.0));
    EXPECT_EQ(glass.fresnelStrength1, s);
    EXPECT_EQ(glass.fresnelStrength2, s);
    EXPECT_EQ(glass.fresnelExponent1, double(0.8f));
    EXPECT_EQ(glass.fresnelExponent2, 4.0);

    C3dColor c;
    double w = 0;
    model.TransmissionTermMT(RayAtIncidence(1.0), glass, c, w);
    // Works out to about 0.9841 x 1.9933 = 1.96, so a weight can exceed 1 and is not a fraction of
    // the light.
    EXPECT_NEAR(w, (1.0 - s * (1.0 - std::pow(0.98, double(0.8f)))) * (1.0 + s), 1e-12);
    EXPECT_EQ(c.g, 0.6f);
    // From behind the surface the terms are the same.
    double wBehind = 0;
    model.TransmissionTermST(RayAtIncidence(1.0, true), glass, c, wBehind);
    EXPECT_EQ(wBehind, w);

    model.TransmissionTermST(RayAtIncidence(0.0), glass, c, w);
    // At grazing incidence the transmission weight drops to about 0.0067, while the reflection
    // weight below climbs to about 1.093.
    EXPECT_NEAR(w, 1.0 - s, 1e-12);
    model.ReflectionTermST(RayAtIncidence(0.0), glass, c, w);
    EXPECT_NEAR(w, 0.1 + s, 1e-7);
    model.RefractionTermMT(RayAtIncidence(0.0), glass, c, w);
    EXPECT_NEAR(w, 1.0 - s, 1e-12);
    // Index 1.5 tints the refraction towards the diffuse colour: 1 + (d - 1)(1 - e^-1.5).
    const double k = 1.0 - std::exp(-1.5);
    // k is about 0.777, so the blue factor is 1 - 0.2 x 0.777 = 0.845 and the result about 0.591.
    EXPECT_NEAR(c.b, 0.7 * (1.0 + (0.8 - 1.0) * k), 1e-6);
}

TEST(IllumModel, WithoutFresnelTermsTheWeightsAreTheSampleValues)
{
    const C3dIllumModel& model = *PhongExtModel();
    struct Case {
        // One case for each way the terms stay off: an index of exactly 1, no transparency, and an
        // index below 1.
        float transparency, index;
    } cases[] = {{0.4f, 1.0f}, {0.0f, 1.5f}, {0.4f, 0.9f}};
    for (const Case& k : cases) {
        SSurfaceSample s = GlassSample(k.transparency, k.index);
        EXPECT_EQ(s.fresnelStrength1 + s.fresnelExponent1 + s.fresnelStrength2 + s.fresnelExponent2, 0.0);
        C3dColor c;
        // Starts at a value no case expects, so a term that failed to write its weight would show.
        double w = -1;
        model.TransmissionTermST(RayAtIncidence(0.3), s, c, w);
        EXPECT_DOUBLE_EQ(w, double(k.transparency));
        model.ReflectionTermMT(RayAtIncidence(0.3), s, c, w);
        EXPECT_DOUBLE_EQ(w, 0.1);
        EXPECT_EQ(c.r + c.g + c.b, 3.0f);  // not metallic: white
        model.RefractionTermST(RayAtIncidence(0.3), s, c, w);
        EXPECT_DOUBLE_EQ(w, double(k.transparency));
    }
    // Index 1: the refraction tint is white, the colour the transmission colour itself.
    C3dColor c;
    double w;
    model.RefractionTermST(RayAtIncidence(0.3), GlassSample(0.4f, 1.0f), c, w);
    EXPECT_EQ(c.r, 0.5f);
    EXPECT_EQ(c.b, 0.7f);
}

TEST(IllumModel, MetallicReflectionTakesTheDiffuseColourAtNormalIncidence)
{
    SSurfaceSample s = GlassSample(0.0f, 1.0f);
    s.metallic = 1.0;
    C3dColor c;
    double w;
    PhongExtModel()->ReflectionTermST(RayAtIncidence(1.0), s, c, w);
    EXPECT_NEAR(c.r, 0.2f, 1e-6);
    EXPECT_NEAR(c.b, 0.8f, 1e-6);
    PhongExtModel()->ReflectionTermST(RayAtIncidence(0.0), s, c, w);
    EXPECT_EQ(c.r, 1.0f);  // grazing: no tint
}

TEST(IllumModel, BaseAndSpareTermsAreNeutral)
{
    // Overrides just the two shading calls, so the terms called below run as the base class
    // defines them.
    struct BaseOnly : C3dIllumModel {
        void ShadeST(SRay&, SSurfaceSample&, C3dColor&, SLightContext*, const SShadowHint*) override {}
        void ShadeMT(SRay&, SSurfaceSample&, C3dColor&, SLightContext*, const SShadowHint*) override {}
    } base;
    // A sample with full Fresnel terms, so a weight of 1 cannot come from the sample having none.
    const SSurfaceSample glass = GlassSample(1.0f, 1.5f);
    using Term = void (C3dIllumModel::*)(const SRay&, const SSurfaceSample&, C3dColor&, double&) const;
    const Term terms[] = {&C3dIllumModel::TransmissionTermST, &C3dIllumModel::ReflectionTermMT,
                          &C3dIllumModel::RefractionTermST, &C3dIllumModel::SpareTermMT};
    for (Term t : terms) {
        C3dColor c;
        double w = 0;
        (base.*t)(RayAtIncidence(0.5), glass, c, w);
        EXPECT_EQ(w, 1.0);
        EXPECT_EQ(c.r + c.g + c.b, 3.0f);
    }
    C3dColor c;
    double w = 0;
    PhongExtModel()->SpareTermST(RayAtIncidence(0.5), glass, c, w);
    EXPECT_EQ(w, 1.0);
}

TEST(IllumModel, PreviewColours)
{
    SSurfaceSample s;
    s.diffuseColor = C3dColor(0.5f, 1.0f, 0.0f);
    s.diffuse = 0.5;
    s.ambientColor = C3dColor(1.0f, 0.0f, 0.0f);
    s.ambient = 0.25;
    // Diffuse and ambient parts add up: red is 0.5 x 0.5 + 1 x 0.25 = 0.5, green is 1 x 0.5 + 0 =
    // 0.5.
    const C3dColor surface = PreviewSurfaceColor(s);
    EXPECT_FLOAT_EQ(surface.r, 0.5f);
    EXPECT_FLOAT_EQ(surface.g, 0.5f);

    s.metallic = 1.0;
    s.reflection = 2.0;  // clamped to 1 per component
    // As a full metal the reflection takes the diffuse colour: red is 0.5 x 2 = 1, blue stays 0 x
    // 2 = 0.
    const C3dColor reflection = PreviewReflectionColor(s);
    EXPECT_FLOAT_EQ(reflection.r, 1.0f);
    EXPECT_FLOAT_EQ(reflection.b, 0.0f);

    s.transmissionColor = C3dColor(1.0f, 1.0f, 1.0f);
    s.transparency = 0.5;
    s.refractionIndex = 1.0;
    EXPECT_FLOAT_EQ(PreviewTransmissionColor(s).g, 0.5f);
}
