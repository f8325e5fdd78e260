#pragma once
// C3dAerialPerspective: the sky's physically motivated atmosphere. The scene sits on a planet
// whose atmosphere is a spherical shell; a ray is marched through the shell, sunlight scattered
// into it by air and haze, and its own colour dimmed by the air in front of it. The settings
// are fixed: Reset restores them before every render, and only the sun direction, the sun
// light and the scene are handed over by the sky's preparation.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

struct SRay;
class C3dAerialPerspective;

// The sun's light arriving at a point through the atmosphere (with shadowed samples on: black
// when the way to the sun is blocked). The lights code installs it; without it the sun's light
// is white.
using AerialSunLightProc = void (*)(const C3dAerialPerspective& atmosphere, const SRay& ray, const C3dVector& point,
                                    C3dColor& light, bool threadIndexed);
void SetAerialSunLightProc(AerialSunLightProc proc);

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

    double AirDensity(double r) const;
    double HazeDensity(double r) const;
    // The next march step from the density now and before, clamped to the step limits.
    void AdaptStep(double& step, double now, double before, double accuracy) const;
    // Adds the bluish light of the sky above the ground layer to the light colour.
    void AddSkyLight(double r, const C3dVector& sunDirection, C3dColor& light, const C3dVector& point) const;
    // The sun's light at the point: the installed transport, else white.
    void SunLightAt(const SRay& ray, const C3dVector& point, C3dColor& light, bool threadIndexed) const;
    // The air and haze phases for the cosine between the sun and the ray.
    static void Phases(double h, float& air, float& haze);

    double GroundRadius = 0.0;
    double GroundLayerHeight = 0.0;
    double AirDensityScale = 0.0;
    double HazeDensityScale = 0.0;
    double AirFalloff = 0.0;
    double HazeFalloff = 0.0;
    double AirReferenceRadius = 0.0;
    double HazeReferenceRadius = 0.0;
    double EntryDistance = 0.0;
    double ExitDistance = 0.0;
    double AtmosphereRadius = 0.0;
    double MinimumStep = 0.0;
    double MaximumStep = 0.0;
    double StepAccuracy = 0.0;
    double UnreadFactor = 0.0;
    double StepDensityOffset = 0.0;
    double SunScatteringStrength = 0.0;
    uint8_t SunSamplingOn = 0;
    uint8_t ShadowedSunSamples = 0;
    C3dVector PlanetCentre;
    C3dColor AirExtinction;
    double HazeExtinction = 0.0;
    C3dColor ScatteringColour;
    // The sun light's direction L (toward the sun), its light object and the scene.
    C3dVector SunDirection{0.0, 1.0, 0.0};
    const void* SunLight = nullptr;
    const void* Scene = nullptr;
    int32_t LightSampleInterval = 0;

private:
    void Integrate_(SRay& ray, bool threadIndexed, double& entry, double& exit) const;
};

// out = b + w x (a - b), channel by channel.
void ChannelLerp(const C3dColor& w, const C3dColor& a, const C3dColor& b, C3dColor& out);
