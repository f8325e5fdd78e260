#pragma once
// C3dAerialPerspective: the sky's spherical atmosphere, whose Rayleigh and aerosol densities
// fall off exponentially with the height above its centre. It carries the sun's light through
// the air to a point (the sun and distant lights take their colour from it when the sky's
// atmosphere model is on) and adds the light the air scatters towards the eye along a viewing
// ray. The sky owns the object; render threads only read it.

#include <cstdint>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dSunLight;
struct SRay;

class C3dAerialPerspective {
public:
    struct SParameters {
        double radius = 0.0;
        double rayleighScale = 0.0, rayleighBase = 0.0, rayleighFalloff = 0.0;
        double aerosolScale = 0.0, aerosolBase = 0.0, aerosolFalloff = 0.0;
        double minStep = 0.0, maxStep = 0.0;
        double nearDistance = 0.0, farDistance = 0.0;
        double glowHeight0 = 0.0, glowHeight1 = 0.0;
    };
    struct SStepSettings {
        double damping = 0.0;
        double albedo = 0.0;  // fraction of the scattered light removed from the sun's beam
    };

    virtual ~C3dAerialPerspective() = default;

    // The sun light's colour as it arrives at p (black where the sun's line misses the
    // atmosphere or, with the shadow test and a ray, where the point is in the sun's shadow).
    // The two forms differ in the shadow test they run.
    C3dColor SunTransportST(SRay* ray, const C3dVector& p) const;
    C3dColor SunTransportMT(SRay* ray, const C3dVector& p) const;
    // Attenuates the ray's colour over its path through the air (up to its hit) and adds the
    // light scattered into it.
    void ScatterAlongRay(SRay& ray) const;

    double RayleighDensity(const C3dVector& p) const;
    double AerosolDensity(const C3dVector& p) const;
    // The next march step from a pair of densities: the step quality over the damping plus the
    // density times its change, within the step bounds (a bound of 0 or less counts as 1e-6).
    double AdaptStep(double newDensity, double oldDensity, double step) const;
    // The glow of the upper air at x, added to the light l.
    void AddHighAltitudeGlow(const C3dVector& x, C3dColor& l) const;

    C3dSunLight* sunLight = nullptr;  // not owned
    uint8_t shadowTest = 0;
    uint8_t scatterSunlight = 0;
    C3dVector centre;
    SParameters parameters;
    double stepQuality = 1.0;
    SStepSettings stepSettings;
    float rayleighExtinction[3] = {0.0f, 0.0f, 0.0f};
    double aerosolExtinction = 0.0;
    C3dColor scatterColor;
    int32_t sunRefreshInterval = 5;

private:
    C3dColor SunTransport_(SRay* ray, const C3dVector& p, bool threadIndexed) const;
    double MinStep_() const;
    C3dVector SunVector_() const;
};

// The visibility (0: in full shadow) of the light from the ray's origin, as the shading's
// shadow test gives it. Installed by the illumination model; empty: always visible.
extern double (*gAerialShadowTest)(SRay& ray, C3dSunLight* light, bool threadIndexed);
