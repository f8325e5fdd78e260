// The lights' side of the sky's link to them: the sun light the sky follows and the distant lights
// it shows, found in the scene's table, and the sun's values read and written for the sky.

#include "quarn/light/SunSkyLink.h"

#include <cstring>
#include <vector>

#include "quarn/light/Lights.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/sky/SkyColor.h"
#include "quarn/sky/SkySunLink.h"

namespace {

// The sun light the sky follows: the first one named exactly "sunlight", else the first.
C3dSunLight* PrepFindSunLight(const C3dBaseSpoolTable& table, int32_t& index)
{
    C3dSunLight* first = nullptr;
    index = -1;
    int32_t firstIndex = -1;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        C3dBase* entity = *table[i];
        if (!entity || entity->TypeCode() != FourCC("sunl"))
            continue;
        auto* sun = static_cast<C3dSunLight*>(entity);
        if (std::strcmp(sun->Name(), "sunlight") == 0) {
            index = int32_t(i);
            return sun;
        }
        if (!first) {
            first = sun;
            firstIndex = int32_t(i);
        }
    }
    index = firstIndex;
    return first;
}

// The scene's distant lights as the sky colour reads them, in the table's order: direction,
// sky interaction and its colour, the light's intensity, its world size (the length of its
// scaled extent) and whether it is shown in the sky.
void PrepCollectDistantLights(const C3dBaseSpoolTable& table, std::vector<SSkyDistantLight>& out)
{
    out.clear();
    for (uint32_t i = 0; i < table.Used(); ++i) {
        C3dBase* entity = *table[i];
        if (!entity || entity->TypeCode() != FourCC("dist"))
            continue;
        auto* light = dynamic_cast<C3dDistantLight*>(entity);
        if (!light)
            continue;
        SSkyDistantLight seen;
        seen.direction = light->direction;
        seen.intensity = light->skyInteraction;
        seen.interactColor = light->skyInteractionColor;
        seen.lightIntensity = light->intensity;
        seen.worldSize = light->GetScaledExtent().Length();
        seen.shownInSky = (light->StateFlags() & C3dLight::kShownAsFlare) != 0;
        out.push_back(seen);
    }
}

SSkySunStart PrepSunValues(const C3dSunLight& sun)
{
    SSkySunStart values;
    values.discColor = sun.discColor;
    values.haloColor = sun.haloColor;
    values.sunVector = sun.sunVector;
    values.intensity = sun.intensity;
    return values;
}

SSkySunBeam PrepSunBeam(const C3dSunLight& sun)
{
    return SSkySunBeam{sun.sunVector, sun.color};
}

void PrepAttachSky(C3dSunLight& sun, C3dSky* sky)
{
    sun.sky = sky;
}

void PrepSetDominantBody(C3dSunLight& sun, const C3dVector& direction, const C3dColor& color)
{
    sun.sunDirection = direction;
    sun.previewColor = color;
}

} // namespace

void InstallSkySunLink()
{
    SSkySunLink link;
    link.findSunLight = &PrepFindSunLight;
    link.collectDistantLights = &PrepCollectDistantLights;
    link.sunValues = &PrepSunValues;
    link.sunBeam = &PrepSunBeam;
    link.attachSky = &PrepAttachSky;
    link.setDominantBody = &PrepSetDominantBody;
    SetSkySunLink(link);
}
