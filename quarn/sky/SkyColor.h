#pragma once
// The colour of a ray that leaves the scene: the sky's dome, light glows and discs, the moon,
// the two cloud layers and the stars' visibility, blended into one colour in that order, then
// the atmosphere over the ray. The values it reads beside the sky's own channels are the
// render values that the sky's preparation for a render computes.

#include <cstdint>
#include <vector>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

struct SRay;

// A distant light as the sky sees it: its direction (a unit vector), intensity, interaction
// colour, light intensity, world size and whether it is shown in the sky.
struct SSkyDistantLight {
    C3dVector direction;
    double intensity = 0.0;
    C3dColor interactColor;
    double lightIntensity = 1.0;
    double worldSize = 0.0;
    bool shownInSky = false;
};

// The values the sky's preparation for a render derives; recomputed before each render.
struct SSkyRenderValues {
    C3dColor zenithColor;
    C3dColor horizonColor;
    C3dVector sunDirection{0.0, 1.0, 0.0};
    C3dVector moonDirection{0.0, -1.0, 0.0};
    C3dColor sunDiscColor;
    C3dColor sunGlowColor;
    double sunGlowExponent = 0.0;
    double sunLightIntensity = 1.0;  // the sun light's intensity, used with the high range
    C3dColor moonColor;  // the moon's halo colour: its glow, rings and the tint of its disc
    double moonGlowExponent = 0.0;
    double moonGlowStrength = 0.0;
    C3dVector keyLightDirection{0.0, 1.0, 0.0};
    C3dColor keyLightColor;
    double horizonHaze = 0.0;
    double upperTextureAltitude = 0.0, lowerTextureAltitude = 0.0;
    double upperOffsetX = 0.0, upperOffsetZ = 0.0, lowerOffsetX = 0.0, lowerOffsetZ = 0.0;
    double upperScale = 0.0, lowerScale = 0.0;
    // The lower layer's shade colour is the ambient colour tinted by the sun's elevation.
    C3dColor cumulusColor, lowerShadeColor, upperCloudColor;
    // The haze colour's per-channel weights for star halos.
    C3dColor hazeWeights{1.0f, 1.0f, 1.0f};
    // Turns view directions into the star frame (rows; the inverse of the star orientation).
    double starRotation[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // The scene's distant lights, in the scene's order.
    std::vector<SSkyDistantLight> distantLights;
};

// The hexcone conversion; a hue past the last sextant leaves out unchanged.
void HLSToRGB(C3dColor& out, float hue, float lightness, float saturation);
// A light colour tinted toward twilight by its direction's height.
void TwilightTint(const C3dColor& colour, C3dColor& out, const C3dVector& direction);
void TwilightTintScaled(const C3dColor& colour, C3dColor& out, const C3dVector& direction);
