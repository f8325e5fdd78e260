/*
 * Checks what lights write into a CGarnetLight when SetupPreviewLight runs. The first test drives
 * spot lights through a table of falloffs and frame scales and reads back exponent, cutoff,
 * position and direction. The second sets flags, colours and intensities on further lights and
 * reads attenuation, colour, spot flag and on state. Two kernel lights there are set up twice, so
 * the later setup has to overwrite what the earlier one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "garnet/kernel/GarnetLight.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"

namespace {
class PreviewLightTest : public PooledTest {};
} // namespace

TEST_F(PreviewLightTest, SpotExponentsAndCutoffs)
{
    struct Case {
        const char* what;
        C3dLight* (*make)(double falloff);
        double falloff;
        C3dVector scale;
        float exponent, cutoff;
    };
    auto pyramid = [](double f) {
        auto* l = new C3dPyramidLight;
        l->falloffX = l->falloffY = float(f);
        return static_cast<C3dLight*>(l);
    };
    auto cone = [](double f) {
        auto* l = new C3dConeLight;
        l->falloff = f;
        return static_cast<C3dLight*>(l);
    };
    auto cylinder = [](double f) {
        auto* l = new C3dCylinderLight;
        l->falloff = f;
        return static_cast<C3dLight*>(l);
    };
    // The exponents fit 25.6 per unit of falloff with a ceiling of 128: 2.5 gives 64, 5 gives 128,
    // and 10, which would give 256, stays at 128. The cone cutoffs fit atan(0.5 * scale x / scale
    // y) in degrees: atan(0.5) is 26.565, scale x of 2 gives atan(1) = 45, and scale y of 2 gives
    // atan(0.25) = 14.036.
    const Case cases[] = {
        {"pyramid 5", pyramid, 5, {1, 1, 1}, 128, 30},
        {"pyramid 0", pyramid, 0, {1, 1, 1}, 0, 30},
        {"pyramid 10 stays in range", pyramid, 10, {1, 1, 1}, 128, 30},
        {"cylinder 2.5", cylinder, 2.5, {1, 1, 1}, 64, 45},
        {"cone unit", cone, 0, {1, 1, 1}, 0, 26.565051f},
        {"cone wide", cone, 0, {2, 1, 1}, 0, 45},
        {"cone tall", cone, 0, {1, 2, 1}, 0, 14.036243f},
    };
    for (const Case& c : cases) {
        std::unique_ptr<C3dLight> light(c.make(c.falloff));
        C34Matrix frame;
        frame.ScaleColumns(c.scale.x, c.scale.y, c.scale.z);
        frame.Translate(1.0, 2.0, 3.0);
        light->SetFrameMatrix(frame);
        CGarnetLight kernel(0);
        light->SetupPreviewLight(kernel);
        EXPECT_NEAR(kernel.GetExponent(), c.exponent, 1e-4) << c.what;
        EXPECT_NEAR(kernel.GetCutoff(), c.cutoff, 1e-4) << c.what;
        EXPECT_EQ(kernel.GetSpotLight(), 1) << c.what;
        EXPECT_EQ(kernel.GetPosition()[0], 1.0f) << c.what;
        EXPECT_EQ(kernel.GetPosition()[2], 3.0f) << c.what;
        EXPECT_NEAR(kernel.GetDirection()[1], -1.0f, 1e-6) << c.what << ": down the axis, normalised";
    }
}

TEST_F(PreviewLightTest, ColoursAttenuationAndTheOwnOperations)
{
    struct Attenuation {
        uint32_t flags;
        float linear, quadratic;
    };
    // The constant term stays 1 in each row. Without flags the linear term is 1, and kNoFalloff
    // alone clears it. With both bits set the quadratic term is 1, so kSquaredFalloff takes
    // precedence over kNoFalloff.
    const Attenuation attenuations[] = {
        {0, 1, 0}, {C3dLight::kNoFalloff, 0, 0}, {C3dLight::kSquaredFalloff | C3dLight::kNoFalloff, 0, 1}};
    for (const Attenuation& a : attenuations) {
        C3dSphereLight sphere;
        // Clears both bits first, so that a row does not depend on the flags a new sphere light
        // starts with.
        C3dObject::SetAttributeFlag(C3dLight::kNoFalloff | C3dLight::kSquaredFalloff, &sphere, false);
        C3dObject::SetAttributeFlag(a.flags, &sphere, true);
        CGarnetLight kernel(0);
        sphere.SetupPreviewLight(kernel);
        EXPECT_EQ(kernel.GetAttenuation()[0], 1.0f) << a.flags;
        EXPECT_EQ(kernel.GetAttenuation()[1], a.linear) << a.flags;
        EXPECT_EQ(kernel.GetAttenuation()[2], a.quadratic) << a.flags;
        EXPECT_EQ(kernel.GetCutoff(), 180.0f);
    }

    // Intensity 3: the parallel light previews at full colour, the pyramid at three times it.
    C3dParallelLight parallel;
    C3dPyramidLight pyramid;
    for (C3dLight* l : {static_cast<C3dLight*>(&parallel), static_cast<C3dLight*>(&pyramid)}) {
        l->color = C3dColor(0.5f, 0.25f, 1.0f);
        l->intensity = 3.0;
        C3dObject::SetAttributeFlag(C3dLight::kLightOn, l, true);
    }
    CGarnetLight k1(0), k2(1);
    parallel.SetupPreviewLight(k1);
    pyramid.SetupPreviewLight(k2);
    EXPECT_FLOAT_EQ(k1.GetDiffuse().r, 0.5f);
    EXPECT_FLOAT_EQ(k1.GetSpecular().b, 1.0f);
    EXPECT_FLOAT_EQ(k2.GetDiffuse().r, 1.5f);
    EXPECT_FLOAT_EQ(k2.GetDiffuse().b, 3.0f);
    EXPECT_EQ(k1.GetSpotLight(), 1);
    EXPECT_EQ(k1.GetState(), 1);
    EXPECT_FLOAT_EQ(k1.GetPosition()[1], 1.0f) << "row 1 of the world matrix";
    // k1 still holds spot flag 1 and state 1 from its first setup, so the second one must write
    // both zeros explicitly.
    parallel.infiniteWidth = 1;
    C3dObject::SetAttributeFlag(C3dLight::kLightOn, &parallel, false);
    parallel.SetupPreviewLight(k1);
    EXPECT_EQ(k1.GetSpotLight(), 0);
    EXPECT_EQ(k1.GetState(), 0) << "the state follows the light's on bit";

    C3dSunLight sun;
    // A direction of length 2 must arrive as 1 in both position and direction. Diffuse green is
    // previewColor 0.5 times intensity 0.5, giving 0.25.
    sun.sunDirection = C3dVector(0, 2, 0);
    sun.previewColor = C3dColor(1.0f, 0.5f, 0.0f);
    sun.intensity = 0.5;
    CGarnetLight k3(2);
    sun.SetupPreviewLight(k3);
    EXPECT_FLOAT_EQ(k3.GetPosition()[1], 1.0f);
    EXPECT_FLOAT_EQ(k3.GetDirection()[1], 1.0f);
    EXPECT_FLOAT_EQ(k3.GetDiffuse().g, 0.25f);
    EXPECT_EQ(k3.GetSpotLight(), 0);

    C3dDistantLight distant;
    distant.direction = C3dVector(0, 0.6, 0.8);
    CGarnetLight k4(3);
    distant.SetupPreviewLight(k4);
    EXPECT_FLOAT_EQ(k4.GetPosition()[2], 0.8f);
    EXPECT_EQ(k4.GetSpotLight(), 0);

    C3dClusterLight cluster;
    CGarnetLight k5(4);
    const float before = k5.GetPosition()[0];
    cluster.SetupPreviewLight(k5);
    EXPECT_EQ(k5.GetPosition()[0], before) << "the cluster leaves the position";
    EXPECT_EQ(k5.GetSpotLight(), 1);
    // kDistantLight goes through SetStateFlags, not SetAttributeFlag as the bits above do. The
    // repeated setup must turn the spot flag of k5 from 1 to 0.
    C3dObject::SetStateFlags(C3dLight::kDistantLight, &cluster, true);
    cluster.SetupPreviewLight(k5);
    EXPECT_EQ(k5.GetSpotLight(), 0);
}
