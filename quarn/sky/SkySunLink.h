#pragma once
// How the sky reaches the scene's lights, which live on the light floor above it: the sky's
// render preparation finds the sun light it follows and the distant lights it shows, reads the
// sun's values and hands back the dominant body, and the atmosphere's marches read the sun's
// beam. The sky only holds the sun light by pointer; light/ installs the table
// (InstallSkySunLink, from quarn/Startup.cpp). A march reads the beam once, never per sample.

#include <cstdint>
#include <vector>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dBaseSpoolTable;
class C3dSky;
class C3dSunLight;
struct SSkyDistantLight;

// The sun light's direction and colour as the atmosphere carries them.
struct SSkySunBeam {
    C3dVector sunVector;  // towards the sun; not necessarily a unit vector
    C3dColor color;
};

// The sun light's values the sky's preparation starts from.
struct SSkySunStart {
    C3dColor discColor;
    C3dColor haloColor;
    C3dVector sunVector;
    double intensity = 0.0;
};

struct SSkySunLink {
    // The sun light the sky follows: the first one named exactly "sunlight", else the first;
    // its place in the table goes to index (-1 without one).
    C3dSunLight* (*findSunLight)(const C3dBaseSpoolTable& table, int32_t& index) = nullptr;
    // The table's distant lights as the sky colour reads them, in the table's order.
    void (*collectDistantLights)(const C3dBaseSpoolTable& table, std::vector<SSkyDistantLight>& out) = nullptr;
    SSkySunStart (*sunValues)(const C3dSunLight& sun) = nullptr;
    SSkySunBeam (*sunBeam)(const C3dSunLight& sun) = nullptr;
    // Records the sky that prepares itself with the sun light.
    void (*attachSky)(C3dSunLight& sun, C3dSky* sky) = nullptr;
    // Hands the sky's dominant body (a unit direction and its colour) to the sun light.
    void (*setDominantBody)(C3dSunLight& sun, const C3dVector& direction, const C3dColor& color) = nullptr;
};

// The installed table; empty entries until light/ installs it: no sun and no distant lights.
const SSkySunLink& SkySunLink();
void SetSkySunLink(const SSkySunLink& link);
