// Rays that hit nothing: shadow rays that escaped take the sky's or the HDRI image's light, other
// rays show the HDRI image, a visible cluster light or the sky, then the medium along the ray.

#include "quarn/light/MissShading.h"

#include "fulcrum/core/SpoolMem.h"
#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/AerialPerspective.h"

namespace {

// A shadow ray's distance above this escaped the scene.
constexpr double kEscapedDistance = 1e9;

// The sky of the environment parameters wins over the one in the render settings. The result is
// null when the ray has no parameters or neither place names a sky.
C3dSky* MissSky_(const SRay& ray)
{
    if (!ray.parameters)
        return nullptr;
    if (const C3dEnvParm* env = ray.parameters->EnvParm(); env && env->sky)
        return env->sky;
    return ray.parameters->settings ? ray.parameters->settings->sky : nullptr;
}

// Returns the sky's image only if it has pixels and is switched on for rendering. A non-null
// result also means that the sky is not null, which ShadeMiss relies on when it dereferences it.
const C3dHDRImage* UsableImage_(const C3dSky* sky)
{
    const C3dHDRImage* image = sky ? sky->HdrImage : nullptr;
    return image && image->HasPixels() && image->TestFlags(C3dHDRImage::kRenderImage) ? image : nullptr;
}

// Adds to the ray's colour instead of replacing it, so the caller decides whether to clear it
// first.
void AddMissColor_(SRay& ray, const C3dColor& c, float scale)
{
    ray.color = C3dColor(ray.color.r + c.r * scale, ray.color.g + c.g * scale, ray.color.b + c.b * scale);
}

// The scene's first light that is a visible cluster light.
C3dClusterLight* VisibleCluster_(const SRay& ray)
{
    C3dBaseSpoolTable* table = ray.parameters ? ray.parameters->LightTable() : nullptr;
    if (!table)
        return nullptr;
    // No hold of its own where the render holds the table for its workers.
    CHolder holder(table, false, false, nullptr, !ray.parameters->lightTableHeld);
    // If the table cannot be held, the scene is treated as having no visible cluster, and the
    // image or the sky is shown instead.
    if (!holder.IsValid())
        return nullptr;
    for (uint32_t i = 0; i < table->Used(); ++i) {
        // Table slots can be empty, so each entry is checked before it is asked for its light.
        C3dBase* entry = *(*table)[i];
        C3dLight* light = entry ? entry->AsLight() : nullptr;
        C3dClusterLight* cluster = light ? light->AsClusterLight() : nullptr;
        if (cluster && C3dObject::TestAttributeFlag(cluster, C3dLight::kVisible))
            return cluster;
    }
    return nullptr;
}

} // namespace

// Adds the image's colour and then the sky on top of it, both into the ray's present colour.
// ShadeMiss clears that colour beforehand.
void AddHDRIBackground(SRay& ray, const C3dSky& sky, const C3dHDRImage& image, bool threadIndexed)
{
    C3dVector d = ray.direction;
    // Depth of field: a sample's look-up leans towards its lens offset, the more the smaller
    // the image's depth-of-field factor.
    const C3dEnvParm* env = ray.parameters ? ray.parameters->EnvParm() : nullptr;
    if (env && (env->flags & kHdriDepthOfField) && ray.stratum >= 0) {
        const double f = image.backgroundDof;
        const C3dVector& p = ray.lensOffset;
        // This works out to d + p * (1 - f): a factor of 1 leaves the direction alone and 0 adds
        // the whole lens offset. With p.x = 0.2 and f = 0.75 the x part moves by 0.05.
        d = C3dVector(p.x + d.x + (d.x - (p.x + d.x)) * f, p.y + d.y + (d.y - (p.y + d.y)) * f,
                      p.z + d.z + (d.z - (p.z + d.z)) * f);
        // Offset and direction can cancel out, and a zero vector must not be normalized.
        if (d.Length() > 0.0)
            d.Normalize();
    }
    C3dColor c;
    image.LookupDirection(d, c, false, image.TestFlags(C3dHDRImage::kToneMapped));
    const bool scaled = image.TestFlags(C3dHDRImage::kNoIntensity | C3dHDRImage::kToneMapped);
    AddMissColor_(ray, c, scaled ? float(image.intensity) : 1.0f);
    // The image stands in for the dome's base gradient unless the sky keeps it; the black
    // zenith goes to this call only, the sky itself is not written.
    const C3dColor black;
    // A null zenith lets the sky use its own. The other choice points at a local colour, valid for
    // the length of this call, so the sky must not keep the pointer.
    const C3dColor* zenith = (sky.SkyFlags2 & kKeepDomeUnderHdri) ? nullptr : &black;
    if (threadIndexed)
        sky.SkyColor(ray, image.skyBlend, false, zenith);
    else
        sky.SkyColorST(ray, image.skyBlend, false, zenith);
}

void AddHDRIBackgroundST(SRay& ray, const C3dSky& sky, const C3dHDRImage& image)
{
    AddHDRIBackground(ray, sky, image, false);
}

void AddHDRIBackgroundMT(SRay& ray, const C3dSky& sky, const C3dHDRImage& image)
{
    AddHDRIBackground(ray, sky, image, true);
}

// Shadow rays are finished in the first block and return there; what they gather is added to a
// colour that is not cleared. Other rays start from black, take one background, and then pass
// through the medium.
void ShadeMiss(SRay& ray, const SMediumFog& medium, bool threadIndexed)
{
    C3dSky* sky = MissSky_(ray);
    const C3dHDRImage* image = UsableImage_(sky);
    if (ray.shadow) {
        // Only shadow rays aimed at something practically infinitely far away pick up light here.
        // One aimed at a nearer light just goes through the medium.
        if (ray.targetDistance > kEscapedDistance) {
            if (image && image->TestFlags(C3dHDRImage::kBackgroundImage)) {
                C3dColor c;
                image->LookupDirection(ray.direction, c, false, image->TestFlags(C3dHDRImage::kToneMapped));
                const bool scaled = image->TestFlags(C3dHDRImage::kNoIntensity | C3dHDRImage::kToneMapped);
                const float k = scaled ? float(image->intensity) : 1.0f;
                c = C3dColor(c.r * k, c.g * k, c.b * k);
                // The image's light is clamped before it is added, so one very bright pixel cannot
                // dominate the shadow ray's result.
                ClampColor(c);
                // The hook is a pointer that may be unset, in which case an escaped shadow ray
                // takes nothing from the sky.
                AddMissColor_(ray, c, 1.0f);
            } else if (sky && gEscapedShadowRay) {
                gEscapedShadowRay(ray, *sky, threadIndexed);
            }
        }
        if (medium.transmission != 1.0)
            ray.shadowTransmission *= medium.transmission;
        ray.shadowFilter = C3dColor(ray.shadowFilter.r * medium.filter.r, ray.shadowFilter.g * medium.filter.g,
                                    ray.shadowFilter.b * medium.filter.b);
        if (medium.fogAmount != 0.0) {
            // Fog dims what the medium already let through: a transmission of 0.8 and a fog amount
            // of 0.25 leave 0.8 * 0.75 = 0.6 of the light.
            ray.shadowTransmission *= 1.0 - medium.fogAmount;
            ray.shadowFilter = C3dColor(ray.shadowFilter.r * medium.fogColor.r, ray.shadowFilter.g * medium.fogColor.g,
                                        ray.shadowFilter.b * medium.fogColor.b);
        }
        return;
    }
    ray.color = C3dColor();
    // The light table is searched only after the shadow branch has returned, so shadow rays do not
    // pay for the walk.
    C3dClusterLight* cluster = VisibleCluster_(ray);
    // Rays that see the background directly: those that start at the eye.
    const bool seesBackground = ray.parent == nullptr;
    // An eye ray that meets such an image takes its colour scaled by the effect strength and
    // returns at once, so neither the sky nor the medium below is applied to it.
    if (seesBackground && image && image->TestFlags(C3dHDRImage::kSecondaryRays) && image->effect != 0.0) {
        const bool picture = image->TestFlags(C3dHDRImage::kToneMapped) &&
                             !image->TestFlags(C3dHDRImage::kNoPictureSecondary);
        C3dColor c;
        image->LookupDirection(ray.direction, c, true, picture);
        AddMissColor_(ray, c, float(image->effect));
        return;
    }
    // Exactly one background is used: a visible cluster light comes before the image, and the
    // image before the plain sky. With none of them the ray stays black.
    if (image && image->TestFlags(C3dHDRImage::kBackgroundImage) && !cluster)
        AddHDRIBackground(ray, *sky, *image, threadIndexed);
    else if (cluster)
        threadIndexed ? cluster->ShadeBackgroundMT(ray) : cluster->ShadeBackgroundST(ray);
    else if (sky)
        threadIndexed ? sky->SkyColor(ray, -1.0f, false) : sky->SkyColorST(ray, -1.0f, false);
    // Absorption goes into the ray's colour filter and leaves the background colour just gathered
    // as it is; only the fog below changes that colour.
    if (medium.transmission != 1.0) {
        const float t = float(medium.transmission);
        ray.colorFilter = C3dColor(ray.colorFilter.r * t, ray.colorFilter.g * t, ray.colorFilter.b * t);
    }
    ray.colorFilter = C3dColor(ray.colorFilter.r * medium.filter.r, ray.colorFilter.g * medium.filter.g,
                               ray.colorFilter.b * medium.filter.b);
    const float f = float(medium.fogAmount);
    if (f != 0.0f) {
        const C3dColor& fog = medium.fogColor;
        // Additive fog leaves the background at full strength and adds fog * f. Otherwise the
        // background is dimmed and the fog colour added whole: a background of 0.4, f = 0.25 and
        // fog 0.1 give 0.1 + 0.3 = 0.4.
        if (medium.additive)
            ray.color = C3dColor(ray.color.r + fog.r * f, ray.color.g + fog.g * f, ray.color.b + fog.b * f);
        else
            ray.color = C3dColor(fog.r + ray.color.r * (1.0f - f), fog.g + ray.color.g * (1.0f - f),
                                 fog.b + ray.color.b * (1.0f - f));
    }
}

void ShadeMissST(SRay& ray, const SMediumFog& medium) { ShadeMiss(ray, medium, false); }

void ShadeMissMT(SRay& ray, const SMediumFog& medium) { ShadeMiss(ray, medium, true); }

void InstallLightShadingServices()
{
    // Starts from a copy of the current table, so services that other code installed and that are
    // not set here survive when the table is stored back.
    SShadingServices services = ShadingServices();
    services.shadeMiss = &ShadeMiss;
    services.lightLoop = &LightLoopService;
    services.applyMedium = &ApplyMediumService;
    services.shadeVolume = &ShadeVolumeService;
    services.shadeTransparentObject = &TransparentObjectService;
    services.probeSurround = &ProbeCurvatureService;
    services.lightExcludesObject = &LightExcludesObjectService;
    SetShadingServices(services);
    // These hooks are separate pointers outside the service table, so storing the table does not
    // cover them.
    C3dDocument::sLightMakers.createHdriLight = &CreateHdriLight;
    gSkyVisibleAir = &VisibleAirService;
    gAerialShadowTest = &AerialShadowTest;
}
