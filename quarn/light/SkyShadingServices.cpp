// The sky's part of the render's shading services: the atmosphere along a ray, the light an
// escaped shadow ray brings back from the clouds and the preparation of an HDRI image's lighting.

#include "quarn/light/HdriLighting.h"
#include "quarn/light/Lights.h"
#include "quarn/light/MissShading.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

void SkyPrepareHdriLighting(C3dHDRImage* image)
{
    if (image)
        PrepareHdriLighting(image, image->preparedWithQuality != 0);
}

// Declared in MissShading.h: the miss shading calls it, the sky installs it.
void (*gEscapedShadowRay)(SRay& ray, const C3dSky& sky, bool threadIndexed) = nullptr;

void InstallSkyShadingServices()
{
    SShadingServices services = ShadingServices();
    services.applyAtmosphere = &ApplySkyAtmosphere;
    SetShadingServices(services);
    gEscapedShadowRay = &SkyCloudShadow;
    gPrepareHdriLighting = &SkyPrepareHdriLighting;
}
