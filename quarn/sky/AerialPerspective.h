#pragma once
// C3dAerialPerspective: the sky's physically motivated atmosphere. The scene sits on a planet
// whose atmosphere is a spherical shell; a ray is marched through the shell, sunlight scattered
// into it by air and haze, and its own colour dimmed by the air in front of it. The same object
// carries the sun's light through the shell to a point: the sun and distant lights take their
// colour from it when the sky's atmosphere model is on. The settings are fixed: Reset restores
// them before every render, and only the sun light and the scene are handed over by the sky's
// preparation. Render threads only read the object.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dSunLight;
struct SRay;
struct SSkySunBeam;

class C3dAerialPerspective : public CBaseObject {
public:
    // Zero planet centre, air extinction and scattering colour; everything else waits for Reset.
    C3dAerialPerspective() = default;
    ~C3dAerialPerspective() override = default;

    // Restores every setting (the sun light and the scene are kept).
    void Reset();
    // Marches the ray through the shell: colour = colour x transmittance + in-scattered light.
    // Integrate is the single-thread form; it records the entry and exit distances.
    void Integrate(SRay& ray);
    void IntegrateMT(SRay& ray) const;

    // The sun light's colour as it arrives at p through the shell: black without a sun light,
    // where the line towards the sun misses the shell, or (shadowed samples on and a ray given)
    // where the point is in the sun's shadow. The two forms differ in the shadow test they run.
    C3dColor SunTransportST(SRay* ray, const C3dVector& p) const;
    C3dColor SunTransportMT(SRay* ray, const C3dVector& p) const;

    double AirDensity(double r) const;
    double HazeDensity(double r) const;
    // The next march step from the density now and before: accuracy over the step density
    // offset plus the density times its change, clamped to the step limits (a minimum of 0 or
    // less counts as 1e-6, a NaN step takes the minimum).
    void AdaptStep(double& step, double now, double before, double accuracy) const;
    // Adds the bluish light of the sky above the ground layer to the light colour.
    void AddSkyLight(double r, const C3dVector& sunDirection, C3dColor& light, const C3dVector& point) const;
    // The air and haze phases for the cosine between the sun and the ray.
    static void Phases(double h, float& air, float& haze);
    // The unit vector towards the sun: the sun light's sun vector normalised; straight up
    // without a sun light.
    C3dVector SunDirection() const;

    double GroundRadius = 0.0;
    double GroundLayerHeight = 0.0;  // the sky light starts 0.3 of it above the ground
    double AirDensityScale = 0.0;
    double HazeDensityScale = 0.0;
    double AirFalloff = 0.0;
    double HazeFalloff = 0.0;
    double AirReferenceRadius = 0.0;
    double HazeReferenceRadius = 0.0;
    double EntryDistance = 0.0;  // the last single-thread integration's pair
    double ExitDistance = 0.0;
    double AtmosphereRadius = 0.0;
    double MinimumStep = 0.0;
    double MaximumStep = 0.0;
    double StepAccuracy = 0.0;
    double UnreadFactor = 0.0;
    double StepDensityOffset = 0.0;  // keeps the adaptive step finite in empty air
    // The fraction of the scattered light that the sun transport removes from the sun's beam.
    double SunScatteringStrength = 0.0;
    uint8_t SunSamplingOn = 0;       // 0: white light at every sample and no sky light
    uint8_t ShadowedSunSamples = 0;  // the sun transport tests the way to the sun first
    C3dVector PlanetCentre;
    C3dColor AirExtinction;
    double HazeExtinction = 0.0;
    C3dColor ScatteringColour;
    // Whose sun vector and colour are used (read through SkySunLink(), sky/SkySunLink.h); not owned.
    C3dSunLight* SunLight = nullptr;
    int32_t SunLightIndex = -1;       // the sun light's place in the scene's object table
    const void* Scene = nullptr;
    int32_t LightSampleInterval = 0;  // the sun's light is re-evaluated at every n-th step

private:
    void Integrate_(SRay& ray, bool threadIndexed, double& entry, double& exit) const;
    // The sun transport with the sun light's beam as the march read it.
    C3dColor SunTransport_(SRay* ray, const C3dVector& p, bool threadIndexed, const SSkySunBeam& beam) const;
    double MinimumStep_() const;
};

// The visibility (0: in full shadow) of the light from the ray's origin, as the shading's
// shadow test gives it. Installed by the illumination model; empty: always visible.
extern double (*gAerialShadowTest)(SRay& ray, C3dSunLight* light, bool threadIndexed);

// out = b + w x (a - b), channel by channel.
void ChannelLerp(const C3dColor& w, const C3dColor& a, const C3dColor& b, C3dColor& out);
