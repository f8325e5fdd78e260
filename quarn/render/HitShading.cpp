/*
 * Turns a ray into a colour: HsShadeHit finds the nearest hit, samples the material there, lights
 * it and casts refracted and reflected children that go through the same routine, until depth, ray
 * budget or importance runs out. The ST and MT entry points differ only in the flag they pass to a
 * shared body, which picks the matching calls of the scene code. Shadow rays share the material
 * sampling and then branch off to gather transmission instead of colour. Results travel in the ray
 * itself, and the shading normal in its hit record is overwritten along the way.
 */
#include "quarn/render/HitShading.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

#include "fulcrum/core/SpoolMem.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/render/ContinuationRays.h"
#include "quarn/scene/IllumModel.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/terrain/HeightField.h"

// Mirrors the direction about the hit's shading normal, which the caller sets beforehand and which
// must have unit length. Which way the normal points makes no difference.
C3dVector ReflectDirection(const SRay& ray)
{
    const C3dVector& n = ray.hit.shadingNormal;
    const C3dVector& d = ray.direction;
    const double k = 2.0 * C3dVector::Dot(d, n);
    return C3dVector(d.x - k * n.x, d.y - k * n.y, d.z - k * n.z);
}

// Snell's law, with r the near index divided by the far one. The shading normal must face the ray,
// because out always leaves on the side opposite to the normal.
bool RefractDirection(const SRay& ray, double r, C3dVector& out)
{
    const C3dVector& n = ray.hit.shadingNormal;
    const C3dVector& d = ray.direction;
    const double c = -C3dVector::Dot(n, d);
    // k is the squared cosine beyond the surface, and below 0 no light gets through. For r = 1.5
    // at 45 degrees, k = 1 - 0.5 x 2.25 = -0.125: total reflection, with out set to the unbent
    // direction.
    const double k = 1.0 - (1.0 - c * c) * r * r;
    if (k < 0.0) {
        out = d;
        return false;
    }
    const double s = r * c - std::sqrt(k);
    out = C3dVector(r * d.x + s * n.x, r * d.y + s * n.y, r * d.z + s * n.z);
    return true;
}

void ApplyRayFilter(SRay& ray)
{
    ray.color.SetRGB(ray.color.r * ray.colorFilter.r, ray.color.g * ray.colorFilter.g,
                     ray.color.b * ray.colorFilter.b);
}

double GlossFromExponent(const C3dColor& e)
{
    // The result climbs steeply with the mean m: about 0.04 at m = 0, 2 at 0.5 and 156 at 1.
    const double m = (double(e.r) + e.g + e.b) * 0.333333;
    return std::tan(std::pow(0.5235987755982988, 12.0 - 12.0 * m)) * 100.0;
}

void DistanceShade(SRay& ray)
{
    // A miss comes out white. A hit gets its place between the camera bounds' min z (0) and max z
    // (1), unclamped; bounds without depth give 0.
    float v = 1.0f;
    if (ray.hitObject && ray.parameters) {
        const C3dRaytraceParm& p = *ray.parameters;
        C3dVector local;
        p.cameraInverse.TransformPoint(ray.hit.worldPoint, local);
        const double depth = p.cameraBounds.max.z - p.cameraBounds.min.z;
        v = depth > 0.0 ? float((local.z - p.cameraBounds.min.z) / depth) : 0.0f;
    }
    ray.color.SetAll(v);
}

void AltitudeShade(SRay& ray)
{
    // A miss comes out black. A hit at y = 15 in world bounds from 10 to 30 gives 5 / 20 = 0.25.
    double v = 0.0;
    if (ray.hitObject && ray.parameters) {
        const SBoundingBox& box = ray.parameters->worldBounds;
        const double height = box.max.y - box.min.y;
        v = height > 0.0 ? (ray.hit.worldPoint.y - box.min.y) / height : 0.0;
    }
    ray.color.SetAll(float(v));
}

namespace {

constexpr uint32_t kHsVolumeFlags = 0x100 | 0x200 | 0x400;
constexpr uint32_t kHsDensityFlag = 0x4;
constexpr uint32_t kHsThinMaterialFlag = 0x8;
constexpr uint32_t kHsFoamPlaneFlag = 0x40;
constexpr uint32_t kHsDensitySampleFlags = 0x2020A8;
constexpr double kHsImportanceFloor = 0.001;
constexpr double kHsGlossBase = 100.0;

// Without parameters or settings every option reads as off.
uint32_t HsOptions(const SRay& ray)
{
    return ray.parameters && ray.parameters->settings ? ray.parameters->settings->options : 0;
}

C3dMaterial* HsMaterialOf(C3dObject* object)
{
    C3dAnimBase* material = object ? object->Material() : nullptr;
    return material ? material->AsMaterial() : nullptr;
}

// Refraction index of a medium: 1 for none, a missing material or a density-driven one.
double HsMediumIndex(C3dObject* object, C3dObject* part)
{
    if (!object)
        return 1.0;
    // Inside a compound the member's own material decides, not the compound's.
    const C3dMaterial* m = HsMaterialOf(part ? part : object);
    if (!m || (m->Flags() & kHsDensityFlag))
        return 1.0;
    return m->refract;
}

void HsScale(C3dColor& c, const C3dColor& by)
{
    c.SetRGB(c.r * by.r, c.g * by.g, c.b * by.b);
}

void HsScale(C3dColor& c, double by)
{
    c.SetRGB(float(c.r * by), float(c.g * by), float(c.b * by));
}

double HsMean(const C3dColor& c)
{
    return (double(c.r) + c.g + c.b) / 3.0;
}

// A child's colour filter (w x c) and importance (its filter times the ray's); false when the
// importance is too small for the child to be cast.
bool HsChildWeights(const SRay& ray, const C3dColor& c, double w, C3dColor& filter, C3dColor& importance)
{
    // Multiplying the importance down the tree ends long chains: a ray of importance 0.02 with w x
    // c = 0.04 gives 0.0008, below the floor of 0.001. Both outputs are written even when the
    // answer is false.
    filter = c;
    HsScale(filter, w);
    importance = filter;
    HsScale(importance, ray.importance);
    return HsMean(importance) > kHsImportanceFloor;
}

// The shaded-ray and shadow-ray counts are shared by every render thread.
void HsCountRay(uint64_t& counter)
{
    // Relaxed order is enough, as only the total matters. The counters are plain integers, so
    // while threads render they may be touched only through such atomic access.
    std::atomic_ref<uint64_t>(counter).fetch_add(1, std::memory_order_relaxed);
}

// The child starts with an empty light context and no hint; its result is left in child.color.
void HsShadeChild(SRay& child, bool mt)
{
    SLightContext none;
    if (mt)
        ShadeHitMT(child, &none, 0, nullptr, nullptr);
    else
        ShadeHitST(child, &none, 0, nullptr, nullptr);
}

// Starts a child at the hit point with this ray as its parent. The near limit leaves out hits
// right at the origin, on the surface the child starts from.
void HsInitChild(SRay& ray, SRay& child, const C3dVector& direction, const C3dColor& filter,
                 const C3dColor& importance, C3dObject* mediumObject, C3dObject* mediumPart, bool mt)
{
    const SRayLimits limits{kContinuationNearLimit, std::numeric_limits<double>::infinity()};
    if (mt)
        InitRayMT(ray.hit.worldPoint, direction, child, &ray, filter, importance, limits, mediumObject, mediumPart,
                  ray.stratum, ray.threadIndex);
    else
        InitRayST(ray.hit.worldPoint, direction, child, &ray, filter, importance, limits, mediumObject, mediumPart,
                  ray.stratum);
}

bool HsFindMedium(SRay& ray, C3dObject*& object, C3dObject*& part, bool mt)
{
    return mt ? FindMediumAfterCrossingMT(ray, object, part) : FindMediumAfterCrossingST(ray, object, part);
}

void HsUpdateStack(SRay& ray, bool mt)
{
    if (mt)
        UpdateWorkStackMT(ray);
    else
        UpdateWorkStackST(ray);
}

// Shades a child that crosses the hit surface: the hit object's inside counter raised and the
// work stack updated around it.
void HsShadeCrossingChild(SRay& ray, SRay& child, bool mt)
{
    // There may be no counter; the work stack is updated all the same. The counter must be put
    // back before the second update, so that a reflection shaded later finds the state from before
    // the crossing.
    uint32_t* counter = PathInsideCounter(*ray.hitObject, ray, mt);
    if (counter)
        ++*counter;
    HsUpdateStack(ray, mt);
    HsShadeChild(child, mt);
    if (counter)
        --*counter;
    HsUpdateStack(ray, mt);
}

void HsContinueShadow(SLightContext* context, const SMediumFog& medium, SRay& ray, bool mt)
{
    if (mt)
        ContinueShadowRayMT(context, medium.fogColor, medium.fogAmount, ray);
    else
        ContinueShadowRayST(context, medium.fogColor, medium.fogAmount, ray);
}

// The shadow-ray steps: how much light passes the surface the shadow ray hit.
void HsShadeShadowRay(SRay& ray, SSurfaceSample& sample, const C3dMaterial& material, C3dObject* owner,
                      SLightContext* context, const SMediumFog& medium, bool mt)
{
    const SShadingServices& services = ShadingServices();
    C3dObject* hit = ray.hitObject;
    // The surface the parent ray hit. Comparing it with owner is how a surface is spared its own
    // shadow.
    C3dObject* surface = ray.parent ? (ray.parent->hitPart ? ray.parent->hitPart : ray.parent->hitObject) : nullptr;
    if ((sample.flags & SSurfaceSample::kCastsNoShadow) ||
        ((sample.flags & SSurfaceSample::kSparesItsOwnShadow) && owner == surface)) {
        // Goes on without weakening the light.
        HsContinueShadow(context, medium, ray, mt);
        return;
    }
    const C3dLight* light = context ? context->light : nullptr;
    if (light && services.lightExcludesObject && services.lightExcludesObject(light, hit)) {
        HsContinueShadow(context, medium, ray, mt);
        return;
    }
    const C3dIllumModel* model = material.Model() ? material.Model() : PhongExtModel();
    C3dColor f;
    // w is the share of light let through and f its tint.
    double w = 0.0;
    if (mt)
        model->TransmissionTermMT(ray, sample, f, w);
    else
        model->TransmissionTermST(ray, sample, f, w);
    // On a thin surface the tint fades towards white as more light passes: f = 0.5 with w = 0.8
    // gives 0.9.
    if (sample.flags & SSurfaceSample::kThin)
        f.SetRGB(float(f.r + (1.0f - f.r) * w), float(f.g + (1.0f - f.g) * w), float(f.b + (1.0f - f.b) * w));
    const bool flagTest = mt ? hit->FlagTestMT(ray) : hit->FlagTest(ray);
    // A see-through surface lets the light by unchanged, unless the flag test holds and the ray's
    // parent is not a shadow ray.
    if ((sample.flags & SSurfaceSample::kSeeThrough) && !(flagTest && !(ray.parent && ray.parent->shadow))) {
        HsContinueShadow(context, medium, ray, mt);
        return;
    }
    const double constantTransparency = material.ValueChannel(kMatTrans).constantA;
    if (sample.flags & SSurfaceSample::kTransparent) {
        // Replaces the model's term. A compound whose flag test fails keeps w = 1, so only the
        // medium weakens the light here.
        w = 1.0;
        f.SetAll(1.0f);
        if (!(flagTest != true && owner->IsCompound())) {
            const double v = sample.transparency;
            sample.transparency = 0.0;
            // The reference ray: nearest to this one whose parent is a shadow ray that hit the
            // same object.
            SRay* reference = &ray;
            for (SRay* r = &ray; r; r = r->parent) {
                if (r->parent && r->parent->shadow && r->parent->hitObject == hit) {
                    reference = r;
                    break;
                }
            }
            // The opacity m is 1 - v, or for a compound what the service returns for the reference
            // ray and this hit point. v = 0.25 with a constant transparency of 0.2 gives w = 1 -
            // 0.75 x 0.8 = 0.4.
            double m = 1.0 - v;
            if (owner->IsCompound() && services.throughPathOpacity)
                m = services.throughPathOpacity(*reference, ray.hit.worldPoint, owner, v);
            w = 1.0 - m * (1.0 - constantTransparency);
        }
    }
    w *= medium.transmission;
    HsScale(f, medium.filter);
    // The blocker is recorded only for a surface whose constants alone make it opaque. A textured
    // or see-through one may block at this point and let light pass at the next.
    if (w == 0.0) {
        ray.shadowTransmission = 0.0;
        ray.shadowFilter = C3dColor();
        const auto& textures = material.ChannelTextures(kMatTrans);
        const bool textured = textures[0] || textures[1] || textures[2];
        if (constantTransparency == 0.0 && !textured &&
            !(sample.flags & (SSurfaceSample::kTransparent | SSurfaceSample::kSeeThrough)))
            ray.blocker = hit;
        return;
    }
    // With transparency switched off, any surface that gets this far blocks the light entirely.
    if (!(HsOptions(ray) & kShadeTransparency)) {
        ray.shadowTransmission = 0.0;
        ray.shadowFilter = C3dColor();
        ray.blocker = hit;
        return;
    }
    // Products, because the ray may cross several surfaces on its way to the light and each takes
    // its share.
    ray.shadowTransmission *= w;
    HsScale(ray.shadowFilter, f);
    HsContinueShadow(context, medium, ray, mt);
}

void HsTerrainColour(SRay& ray, SSurfaceSample& sample, bool mt)
{
    C3dHeightField* terrain = ray.hitObject ? ray.hitObject->AsHeightField() : nullptr;
    // Only a plain height field with a colour map is recoloured; anything else keeps the
    // material's diffuse colour.
    if (!terrain || terrain->TypeCode() != FourCC("hfld") || !terrain->colorMapMemory.Block())
        return;
    const SBoundingBox& box = terrain->LocalBounds();
    const double height = box.max.y - box.min.y;
    // A flat terrain has no altitude range: it takes the middle of the map.
    const double a = (height > 0.0 ? (ray.hit.objectPoint.y - box.min.y) / height : 0.0) + 0.5;
    const uint32_t c = mt ? terrain->GradientColorMT(ray.threadIndex, a) : TerrainColourMapST(*terrain, a);
    sample.diffuseColor.SetRGB(float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                               float(c & 0xFF) / 255.0f);
}

void HsApplyDensity(SRay& ray, SSurfaceSample& sample)
{
    const double d = ray.hitObject->HitDensity(ray);
    const double t = sample.transparency;
    // With t = 0.5 and d = 0.5, c = 1 - 0.75 x 0.5 = 0.625 and the ambient is 0.4 - 0.25 = 0.15.
    // At density 0 the point is fully transparent and has no ambient part.
    const double c = 1.0 - (1.0 - t * t) * d;
    // Assigned, not added: flags set earlier on the sample are gone from here on.
    sample.flags = kHsDensitySampleFlags;
    sample.ambientColor = sample.diffuseColor;
    sample.diffuse = 0.0;
    sample.ambient = 0.4 - 0.4 * c;
    sample.specular = 0.0;
    sample.reflection = 0.0;
    sample.bump = 0.0;
    sample.refractionIndex = 0.0;
    sample.metallic = 0.0;
    sample.fresnelStrength1 = 0.0;
    sample.fresnelStrength2 = 0.0;
    sample.transparency = c;
}

// The one path for camera, child and shadow rays. Several early exits leave ray.color as it came
// in, so the ray must be initialised before the call.
void HsShadeHit(SRay& ray, SLightContext* context, int32_t mode, bool mt, C3dObject* hint, const SShadowHint* hints)
{
    const SShadingServices& services = ShadingServices();
    // The ray budget and the statistics.
    if (ray.rayBudget && *ray.rayBudget >= kRayTreeBudget)
        return;
    if (ray.counted) {
        if (ray.rayBudget)
            ++*ray.rayBudget;
        if (ray.statistics)
            HsCountRay(ray.statistics->primaryRays);
    } else if (ray.shadow && ray.statistics) {
        HsCountRay(ray.statistics->shadowRays);
    }
    // The nearest hit.
    const bool found = ray.nearestFound != 0;
    ray.nearestFound = 0;  // a copy of the ray searches again
    // The search is skipped when the hit is already known and for shadow rays in mode 2; the hit
    // fields are then used as they stand.
    if (!(ray.shadow && mode == 2) && !found && ray.parameters && ray.parameters->Optimizer()) {
        CAbstractOptimizer* optimizer = ray.parameters->Optimizer();
        if (mt)
            optimizer->NearestHitWithHintMT(ray, hint);
        else
            optimizer->NearestHitWithHintST(ray, hint);
    }
    // A pick needs the hit alone, no colour.
    if (ray.pick)
        return;
    // Render modes.
    const uint32_t options = HsOptions(ray);
    // These modes replace shading altogether. They run before the miss check, so a ray that hit
    // nothing gets a value too.
    if (options & kShadeSelectionMask) {
        SelectionMaskShade(ray);
        return;
    }
    if (options & kShadeAltitude) {
        AltitudeShade(ray);
        return;
    }
    if (options & kShadeDistance) {
        DistanceShade(ray);
        return;
    }
    // The medium, and a miss.
    SMediumFog medium;
    // Without an enclosing object the medium keeps its default values through all the steps below.
    if (ray.enclosingObject && services.applyMedium)
        services.applyMedium(ray, medium, mt);
    if (!ray.hitObject) {
        if (services.shadeMiss)
            services.shadeMiss(ray, medium, mt);
        return;
    }
    // The material.
    ray.pathLength += ray.hitDistance;
    // When a member was hit, an explicit shadingObject goes before the member itself.
    C3dObject* owner = ray.hitPart ? (ray.shadingObject ? ray.shadingObject : ray.hitPart) : ray.hitObject;
    C3dMaterial* material = HsMaterialOf(owner);
    if (!material)
        return;
    // Volume materials.
    if (material->Flags() & kHsVolumeFlags) {
        if (ray.depth >= kContinuationDepthLimit)
            return;
        if (services.shadeVolume)
            services.shadeVolume(ray, medium, context ? context->light : nullptr, mt);
        return;
    }
    // The sample from the material's constants; terrain colours, shoreline foam.
    SSurfaceSample sample;
    sample.ClearColors();
    sample.InitFromMaterial(*material);
    // Has to follow InitFromMaterial, whose diffuse colour it overwrites.
    HsTerrainColour(ray, sample, mt);
    if (ray.hitObject->TypeCode() == FourCC("plne") && (ray.hitObject->AttributeFlags() & kHsFoamPlaneFlag) &&
        ray.hit.worldPoint.y > 0.25)
        ShorelineFoam(ray, sample);
    // Surroundings, textures, Fresnel terms, density, thin surfaces.
    const C3dIllumModel* model = material->Model() ? material->Model() : PhongExtModel();
    if (services.probeSurround)
        services.probeSurround(ray, *material, sample, mt);
    // The evaluation works on the sample and returns the normal that the later steps shade with.
    if ((options & kShadeTextures) && material->IsTextured())
        ray.hit.shadingNormal =
            mt ? EvaluateMaterialAtHitMT(ray, *material, sample) : EvaluateMaterialAtHitST(ray, *material, sample);
    // The density and thin steps below clear the Fresnel strengths again, so they must stay after
    // this call.
    PrepareFresnelTerms(sample, material->ValueChannel(kMatTrans).constantA, material->refract);
    if (material->Flags() & kHsDensityFlag)
        HsApplyDensity(ray, sample);
    if (material->Flags() & kHsThinMaterialFlag) {
        sample.refractionIndex = 1.0;
        sample.fresnelStrength1 = 0.0;
        sample.fresnelStrength2 = 0.0;
    }
    // Shadow rays end in their own steps.
    if (ray.shadow) {
        HsShadeShadowRay(ray, sample, *material, owner, context, medium, mt);
        return;
    }
    // A see-through surface: what lies straight behind it.
    if ((sample.flags & SSurfaceSample::kSeeThrough) && ray.depth < kContinuationDepthLimit) {
        // Shaded before the lighting, so that transmittedColor is filled in by the time the model
        // runs.
        SRay child;
        SLightContext none;
        ShadeContinuation(ray, child, {kContinuationNearLimit, std::numeric_limits<double>::infinity()}, &none, mt,
                          0.0);
        ray.transmittedColor = child.color;
    }
    // A transparent object.
    double transparencyWeight = 1.0;
    C3dColor transparencyColor;
    if ((sample.flags & SSurfaceSample::kTransparent) && ray.depth < kContinuationDepthLimit &&
        services.shadeTransparentObject &&
        services.shadeTransparentObject(ray, sample, owner, transparencyColor, transparencyWeight, mt))
        return;
    // Lighting.
    HsScale(ray.colorFilter, medium.transmission);
    HsScale(ray.colorFilter, medium.filter);
    // The Shade methods are not const, unlike the term methods, while model is held as const.
    C3dIllumModel& shading = const_cast<C3dIllumModel&>(*model);
    if (mt)
        shading.ShadeMT(ray, sample, ray.color, context, hints);
    else
        shading.ShadeST(ray, sample, ray.color, context, hints);
    // Refraction, then reflection (a total internal reflection raises the reflection).
    if (ray.parameters && ray.bounceCount < ray.parameters->maximumDepth) {
        // G is the surface's own normal turned to face the ray. N is a copy, because refraction
        // overwrites the hit's shading normal and reflection has to start from the unchanged one.
        C3dVector G = ray.hit.normal;
        if (-C3dVector::Dot(ray.direction, G) < 0.0)
            G = C3dVector(-G.x, -G.y, -G.z);
        const C3dVector N = ray.hit.shadingNormal;
        double gloss = 0.0;
        // Blur needs a stratum; a ray without one keeps gloss at 0.
        if ((options & (kShadeBlurReflections | kShadeBlurRefractions)) && ray.stratum >= 0)
            gloss = GlossFromExponent(sample.specularExponentColor);
        // Thin surfaces do not bend light and are left to the straight continuation further down.
        if (!(sample.flags & SSurfaceSample::kThin) && (options & kShadeTransparency)) {
            if (mt)
                RefractMT(*model, N, ray, sample, G, kHsGlossBase, gloss);
            else
                RefractST(*model, N, ray, sample, G, kHsGlossBase, gloss);
        }
        if (options & kShadeReflections) {
            if (mt)
                ReflectMT(ray, sample, *model, N, G, kHsGlossBase, gloss);
            else
                ReflectST(ray, sample, *model, N, G, kHsGlossBase, gloss);
        }
    }
    // Atmosphere, the transparent object's weight, thin surfaces, the medium's fog.
    if (services.applyAtmosphere)
        services.applyAtmosphere(ray, ray.pathLength, mt);
    // A ray colour of 0.8 over an object colour of 0.2 at weight 0.25 gives 0.2 + 0.6 x 0.25 =
    // 0.35.
    if (transparencyWeight != 1.0) {
        const float w = float(transparencyWeight);
        const C3dColor& tc = transparencyColor;
        ray.color.SetRGB(tc.r + (ray.color.r - tc.r) * w, tc.g + (ray.color.g - tc.g) * w,
                         tc.b + (ray.color.b - tc.b) * w);
    }
    if ((sample.flags & SSurfaceSample::kThin) && sample.transparency > 0.0 && ray.depth < kContinuationDepthLimit) {
        if (mt)
            ContinueThroughThinSurfaceMT(ray, sample.transparency);
        else
            ContinueThroughThinSurfaceST(ray, sample.transparency);
    }
    // Last, so that the fog lies over everything gathered above. Additive fog is weighted by its
    // amount here; otherwise the fog colour goes in whole and only the ray's colour is thinned:
    // 0.8 at a = 0.25 with fog 0.1 gives 0.1 + 0.6 = 0.7.
    if (medium.fogAmount != 0.0) {
        const double a = medium.fogAmount;
        const C3dColor& fc = medium.fogColor;
        C3dColor& c = ray.color;
        if (medium.additive)
            c.SetRGB(float(c.r + a * fc.r), float(c.g + a * fc.g), float(c.b + a * fc.b));
        else
            c.SetRGB(float(fc.r + (1.0 - a) * c.r), float(fc.g + (1.0 - a) * c.g), float(fc.b + (1.0 - a) * c.b));
    }
}

// Total internal reflection with the option set: the transparency moves into the reflection,
// at most the parameters' limit of times in a row. False when the limit is reached.
bool HsTotalReflection(SRay& ray, SSurfaceSample& sample)
{
    if (ray.totalReflectionCount >= ray.parameters->totalReflectionLimit)
        return false;
    // Transparency 0.7 and reflection 0.2 end as 0 and 0.9.
    sample.reflection += sample.transparency;
    sample.transparency = 0.0;
    ++ray.totalReflectionCount;
    return true;
}

void HsRefract(const C3dIllumModel& model, const C3dVector& N, SRay& ray, SSurfaceSample& sample, const C3dVector& G,
               double glossBase, double gloss, bool mt)
{
    const uint32_t options = HsOptions(ray);
    if (!ray.parameters || !ray.hitObject)
        return;
    // A shading normal that faces away from the ray cannot be used to bend it: either the
    // geometric normal takes over or there is no refraction.
    if (-C3dVector::Dot(ray.direction, N) < 0.0) {
        if (!(options & kShadeRefractBackFacing))
            return;
        ray.hit.shadingNormal = G;
    } else {
        ray.hit.shadingNormal = N;
    }
    C3dColor c;
    double w = 0.0;
    if (mt)
        model.RefractionTermMT(ray, sample, c, w);
    else
        model.RefractionTermST(ray, sample, c, w);
    if (w <= 0.0)
        return;
    const double n1 = HsMediumIndex(ray.enclosingObject, ray.enclosingMember);
    C3dObject* beyondObject = nullptr;
    C3dObject* beyondPart = nullptr;
    HsFindMedium(ray, beyondObject, beyondPart, mt);
    const double n2 = HsMediumIndex(beyondObject, beyondPart);
    // Entering an index of 1.5 from no medium gives r = 1 / 1.5 = 0.667. A far index of 0 gives r
    // = 0 instead of a division by zero, and the bent ray then runs along the reversed normal.
    const double r = n2 == 0.0 ? 0.0 : n1 / n2;

    C3dVector direction = ray.direction;
    const bool straight = !(options & kShadeBendRefraction) || r == 1.0 || (sample.flags & SSurfaceSample::kThin);
    if (!straight) {
        bool total = !RefractDirection(ray, r, direction);
        // Without the option, or once the limit is reached, the child goes straight on, since
        // RefractDirection has set the direction to the ray's own.
        if (total && (options & kShadeTotalReflection)) {
            if (HsTotalReflection(ray, sample))
                return;
        } else if (C3dVector::Dot(G, direction) > 0.0) {
            // The shading normal leans so far that the bent direction comes back out on the ray's
            // side of the surface; G is tried in its place.
            if (!(options & kShadeRefractBackFacing))
                return;
            ray.hit.shadingNormal = G;
            total = !RefractDirection(ray, r, direction);
            if (total && (options & kShadeTotalReflection) && HsTotalReflection(ray, sample))
                return;
        }
    }
    // The direction really passes through the surface, so the run of total reflections is over.
    if (C3dVector::Dot(G, direction) < 0.0)
        ray.totalReflectionCount = 0;
    // Such a child would repeat the ray unchanged, so none is cast.
    if ((sample.flags & SSurfaceSample::kThin) && direction == ray.direction && w == 1.0 && c.r == 1.0f &&
        c.g == 1.0f && c.b == 1.0f)
        return;
    C3dColor filter;
    C3dColor importance;
    if (!HsChildWeights(ray, c, w, filter, importance))
        return;
    C3dObject* mediumObject = ray.enclosingObject;
    C3dObject* mediumPart = ray.enclosingMember;
    // For a compound the child is given the medium found beyond the surface; otherwise it starts
    // with the ray's own.
    if (ray.hitObject->IsCompound()) {
        mediumObject = beyondObject;
        mediumPart = beyondPart;
    }
    SRay child;
    HsInitChild(ray, child, direction, filter, importance, mediumObject, mediumPart, mt);
    ++child.bounceCount;
    // Has to follow HsInitChild, because it changes the direction set there.
    if ((options & kShadeBlurRefractions) && ray.stratum >= 0)
        PerturbRayDirection(ray.stratum, nullptr, child, glossBase, gloss);
    // Refraction and reflection take separate cache nodes, and the child is shaded only when it
    // can get one.
    if (ray.shadowCacheNode && ray.shadowCacheNode->EnsureRefractionCacheNode()) {
        child.shadowCacheNode = ray.shadowCacheNode->RefractionChild();
        HsShadeCrossingChild(ray, child, mt);
    }
    // The child's filter, w x c and whatever medium its own shading multiplied in, weighs its
    // colour before the sum.
    ApplyRayFilter(child);
    ray.color += child.color;
}

// Bends a reflected direction that goes into the surface back out of it.
void HsCorrectReflection(SRay& ray, const C3dVector& G, C3dVector& R)
{
    // Taking away 1.05 k G leaves G . R = -0.05 k, just outside the surface when k is negative:
    // -0.2 becomes 0.01 before normalizing. This needs a G of unit length.
    const double k = C3dVector::Dot(G, R);
    R = C3dVector(R.x - 1.05 * k * G.x, R.y - 1.05 * k * G.y, R.z - 1.05 * k * G.z);
    R.Normalize();
    // The normal that would mirror the ray into the corrected R lies halfway between R and the way
    // back along the ray; storing it keeps normal and direction in agreement.
    C3dVector n = R - ray.direction;
    n.Normalize();
    ray.hit.shadingNormal = n;
}

void HsReflect(SRay& ray, SSurfaceSample& sample, const C3dIllumModel& model, const C3dVector& N, const C3dVector& G,
               double glossBase, double gloss, bool mt)
{
    const uint32_t options = HsOptions(ray);
    if (!ray.parameters)
        return;
    C3dVector R;
    // When the shading normal faces away from the ray, the option decides: mirror about G, or
    // mirror about N and correct the result.
    if (-C3dVector::Dot(ray.direction, N) < 0.0) {
        ray.hit.shadingNormal = (options & kShadeReflectGeometric) ? G : N;
        R = ReflectDirection(ray);
        if (!(options & kShadeReflectGeometric))
            HsCorrectReflection(ray, G, R);
    } else {
        ray.hit.shadingNormal = N;
        R = ReflectDirection(ray);
    }
    C3dColor c;
    double w = 0.0;
    if (mt)
        model.ReflectionTermMT(ray, sample, c, w);
    else
        model.ReflectionTermST(ray, sample, c, w);
    if (w <= 0.0)
        return;
    // Even a normal that faces the ray can send the reflection into the surface when it leans far
    // from G.
    if (C3dVector::Dot(G, R) < 0.0) {
        if (options & kShadeReflectGeometric) {
            ray.hit.shadingNormal = G;
            R = ReflectDirection(ray);
        } else {
            HsCorrectReflection(ray, G, R);
        }
    }
    C3dColor filter;
    C3dColor importance;
    if (!HsChildWeights(ray, c, w, filter, importance))
        return;
    SRay child;
    // A reflection stays on its side of the surface: the child keeps the ray's medium, and neither
    // the inside counter nor the work stack changes.
    HsInitChild(ray, child, R, filter, importance, ray.enclosingObject, ray.enclosingMember, mt);
    ++child.bounceCount;
    if ((options & kShadeBlurReflections) && ray.stratum >= 0)
        PerturbRayDirection(ray.stratum, &sample, child, glossBase, gloss);
    if (ray.shadowCacheNode && ray.shadowCacheNode->EnsureReflectionCacheNode()) {
        child.shadowCacheNode = ray.shadowCacheNode->ReflectionChild();
        HsShadeChild(child, mt);
    }
    ApplyRayFilter(child);
    ray.color += child.color;
}

}  // namespace

void ShadeHitST(SRay& ray, SLightContext* lightContext, int32_t mode, C3dObject* hint, const SShadowHint* hints)
{
    HsShadeHit(ray, lightContext, mode, false, hint, hints);
}

void ShadeHitMT(SRay& ray, SLightContext* lightContext, int32_t mode, C3dObject* hint, const SShadowHint* hints)
{
    HsShadeHit(ray, lightContext, mode, true, hint, hints);
}

// Adds to ray.color and overwrites the hit's shading normal, so N and G must be copies and not
// references into the ray's hit record. The same goes for the refraction entry points.
void ReflectST(SRay& ray, SSurfaceSample& sample, const C3dIllumModel& model, const C3dVector& N, const C3dVector& G,
               double glossBase, double gloss)
{
    HsReflect(ray, sample, model, N, G, glossBase, gloss, false);
}

void ReflectMT(SRay& ray, SSurfaceSample& sample, const C3dIllumModel& model, const C3dVector& N, const C3dVector& G,
               double glossBase, double gloss)
{
    HsReflect(ray, sample, model, N, G, glossBase, gloss, true);
}

void RefractST(const C3dIllumModel& model, const C3dVector& N, SRay& ray, SSurfaceSample& sample, const C3dVector& G,
               double glossBase, double gloss)
{
    HsRefract(model, N, ray, sample, G, glossBase, gloss, false);
}

void RefractMT(const C3dIllumModel& model, const C3dVector& N, SRay& ray, SSurfaceSample& sample, const C3dVector& G,
               double glossBase, double gloss)
{
    HsRefract(model, N, ray, sample, G, glossBase, gloss, true);
}

void SelectionMaskShade(SRay& ray)
{
    C3dObject* o = ray.hitPart ? ray.hitPart : ray.hitObject;
    // The object named by standIn takes its state from the ray, not from its own flags. Any other
    // counts when it is selected itself or through its group; a miss gives 0.
    const bool selected = o && (o == ray.standIn ? ray.standInSelected != 0
                                                 : (o->Flags() & C3dObject::kSelected) || o->IsSelectedInGroup());
    ray.color.SetAll(selected ? 1.0f : 0.0f);
}

uint32_t TerrainColourMapST(C3dHeightField& terrain, double altitude)
{
    return terrain.GradientColorST(altitude);
}

// Whitens a plane near the places where a terrain rises above it and makes it less transparent
// there. The offsets are random, so the foam is uneven and two calls for the same point can
// differ.
void ShorelineFoam(SRay& ray, SSurfaceSample& sample)
{
    C3dObject* plane = ray.hitObject;
    if (!plane || !ray.parameters || !ray.parameters->ObjectTable())
        return;
    // Only a horizontal plane and horizontal terrains: their up axes must be exactly +y.
    const auto vertical = [](C3dObject& o) {
        const C34Matrix& m = o.GetWorldMatrix();
        // Normalizing takes the object's scale out of the comparison.
        C3dVector up(m.m[1][0], m.m[1][1], m.m[1][2]);
        up.Normalize();
        return 0.0 * up.x + up.y + 0.0 * up.z == 1.0;
    };
    if (!vertical(*plane))
        return;
    C3dBaseSpoolTable& table = *ray.parameters->ObjectTable();
    // The table stays held while its entries are read; if it cannot be held, there is no foam.
    CHolder holder(&table);
    if (!holder.IsHeld())
        return;
    const C3dVector& p = ray.hit.worldPoint;
    for (uint32_t i = 0; i < table.Used(); ++i) {
        C3dBase* entry = *table[i];
        C3dHeightField* terrain = entry ? entry->AsHeightField() : nullptr;
        if (!terrain || !vertical(*terrain))
            continue;
        const SBoundingBox& box = terrain->WorldBounds();
        // Spares the search below for terrains whose box does not contain the point.
        if (!(p.x > box.min.x && p.x < box.max.x && p.y > box.min.y && p.y < box.max.y && p.z > box.min.z &&
              p.z < box.max.z))
            continue;
        C3dVector local;
        terrain->GetInverseWorldMatrix().TransformPoint(p, local);
        const int32_t b = int32_t(local.x);
        const int32_t c = int32_t(local.z);
        const double h = local.y;
        const int32_t n = terrain->GridSide();
        // Also protects the division by n further down.
        if (n <= 0)
            continue;
        // Cells are counted from the terrain's centre, from -e to e, one local unit each. The
        // loops look at no more than 9 x 9 of them around the point.
        const int32_t e = n / 2;
        double foam = 0.0;
        for (int32_t j = std::max(b - 4, -e); j <= std::min(b + 4, e); ++j) {
            for (int32_t k = std::max(c - 4, -e); k <= std::min(c + 4, e); ++k) {
                double cell = 0.0;
                if (terrain->GetElevationAt(j, k, cell) != kNoErr || !(h < cell))
                    continue;
                const double rx = RandomUnit() * 0.9;
                const double ry = RandomUnit() * 0.9;
                uint16_t raw = 0;
                if (RawElevationAt(*terrain, int32_t(rx * n), int32_t(ry * n), raw) != kNoErr)
                    continue;
                if (!(h < cell + double(raw) / n))
                    continue;
                const double dx = (j + rx) - b;
                const double dz = (k + ry) - c;
                const double d = std::sqrt(dx * dx + dz * dz);
                // Foam adds up by nearness: a cell at distance 1 gives 0.5, two such cells reach
                // the full 1, and from distance 2 on nothing is added.
                if (d <= 2.0)
                    foam = std::min(1.0, foam + (2.0 - d) * 0.5);
            }
        }
        C3dColor& dc = sample.diffuseColor;
        // Foam 0.5 turns a diffuse 0.2 into 0.6 and a transparency of 0.8 into 0.4; full foam is
        // opaque white. Several terrains around the same point apply one after another.
        dc.SetRGB(float(dc.r + (1.0 - dc.r) * foam), float(dc.g + (1.0 - dc.g) * foam),
                  float(dc.b + (1.0 - dc.b) * foam));
        sample.transparency = (1.0 - foam) * sample.transparency;
    }
}
