#pragma once
// The services hit shading asks of the sky, the lights, the media and the volume materials.
// Those subsystems install their operations here at start-up; an operation left empty gives
// the neutral answer noted beside it, so a scene without them still shades.

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

class C3dLight;
class C3dMaterial;
class C3dObject;
struct SLightContext;
struct SRay;
struct SShadowHint;
struct SSurfaceSample;

// What the medium a ray travels in does to it: the fraction that survives and its colour, and
// the fog it adds (blended, or added when additive).
struct SMediumFog {
    double transmission = 1.0;
    C3dColor filter{1.0f, 1.0f, 1.0f};
    double fogAmount = 0.0;
    C3dColor fogColor;
    bool additive = false;
};

// threadIndexed selects the thread-indexed form (the ray carries its thread index).
struct SShadingServices {
    // A ray that hit nothing: sets its colour (empty: the colour stays as set up).
    void (*shadeMiss)(SRay& ray, const SMediumFog& medium, bool threadIndexed) = nullptr;
    // Fills the medium's values for the ray's path through its medium object (empty: clear).
    void (*applyMedium)(SRay& ray, SMediumFog& medium, bool threadIndexed) = nullptr;
    // A hit on a volume material: sets the ray's colour (empty: unchanged).
    void (*shadeVolume)(SRay& ray, const SMediumFog& medium, const C3dLight* light, bool threadIndexed) = nullptr;
    // The transparent-object step; true when it shaded the ray completely (empty: false).
    bool (*shadeTransparentObject)(SRay& ray, SSurfaceSample& sample, C3dObject* owner, C3dColor& color,
                                   double& weight, bool threadIndexed) = nullptr;
    // Probes the surroundings of the hit for the material (empty: nothing).
    void (*probeSurround)(SRay& ray, C3dMaterial& material, SSurfaceSample& sample, bool threadIndexed) = nullptr;
    // Opacity of a compound object along the shadow path through point (empty: 1 - v).
    double (*throughPathOpacity)(SRay& reference, const C3dVector& point, C3dObject* owner, double v) = nullptr;
    // The light casts no shadow of the object (empty: false).
    bool (*lightExcludesObject)(const C3dLight* light, C3dObject* object) = nullptr;
    // The sky's atmosphere over the ray's path length (empty: nothing).
    void (*applyAtmosphere)(SRay& ray, double pathLength, bool threadIndexed) = nullptr;
    // The illumination model's light loop: the lit colour of the hit, with the shadow hints of
    // its lights when it has them (empty: unchanged).
    void (*lightLoop)(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext* context,
                      const SShadowHint* hints, bool threadIndexed) = nullptr;
};

// The installed services. Installing is for start-up (and tests): render threads read them
// without a lock.
const SShadingServices& ShadingServices();
void SetShadingServices(const SShadingServices& services);
