// Extra rays of hit shading for three material features: the curvature probe (a few probe rays
// around the hit measure how the surface bends), the continuation through a thick transparent
// object (what lies behind, absorbed by the chord through the object), and the composition of
// what lies behind a volume material with the volume seen in front of it.

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn/light/LightShading.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/render/ContinuationRays.h"
#include "quarn/render/HitShading.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr uint32_t kCurvatureFlag = 0x40000000;
enum : uint32_t {
    kCurvatureSigned = 0x1,
    kCurvatureLinear = 0x2,
    kCurvatureStrict = 0x4,
    kCurvatureShadingNormals = 0x8,
    kCurvatureBumpedNormals = 0x10,
};
constexpr double kProbeOffset = 0.001;
constexpr int32_t kProbesWanted = 3;
constexpr double kContinueInfinity = std::numeric_limits<double>::infinity();

// The normal a probe compares: shading or object normal, or the bumped shading normal (taken
// back into the hit's object space as a normal when shading normals are compared).
C3dVector CurvatureNormal(SRay& ray, C3dMaterial& material, const SSurfaceSample& sample, uint32_t options, bool mt)
{
    C3dVector n = (options & kCurvatureShadingNormals) ? ray.hit.shadingNormal : ray.hit.objectNormal;
    if (!(options & kCurvatureBumpedNormals))
        return n;
    SSurfaceSample scratch = sample;
    n = mt ? EvaluateMaterialAtHitMT(ray, material, scratch) : EvaluateMaterialAtHitST(ray, material, scratch);
    if (options & kCurvatureShadingNormals) {
        C3dObject* frame = ray.hitPart ? ray.hitPart : ray.hitObject;
        if (frame) {
            C3dVector local;
            frame->GetInverseWorldMatrix().TransposeTransformVector(local, n);
            n = local;
        }
        if (n.Length() > 0.0)
            n.Normalize();
    }
    return n;
}

void ProbeCurvature_(SRay& ray, C3dMaterial& material, SSurfaceSample& sample, bool mt)
{
    // Cleared first, so a pick ray, a material without the flag and a ray without a hit object all
    // leave 0 here.
    ray.extraInput = 0.0f;
    if (ray.pick || !(material.Flags() & kCurvatureFlag) || !ray.hitObject)
        return;
    const uint32_t options = sample.materialWord;
    const C3dVector R = CurvatureNormal(ray, material, sample, options, mt);
    const C3dVector offsets[6] = {{kProbeOffset, 0, 0},  {0, kProbeOffset, 0},  {0, 0, kProbeOffset},
                                  {-kProbeOffset, 0, 0}, {0, -kProbeOffset, 0}, {0, 0, -kProbeOffset}};
    const C3dVector& G = ray.hit.normal;
    double sum = 0.0;
    int32_t hits = 0;
    int32_t convex = 0;
    for (const C3dVector& offset : offsets) {
        if (hits >= kProbesWanted)
            break;
        // The probe starts at the hit point plus G and heads for the hit point plus offset, so it
        // comes down on the surface just beside the hit.
        C3dVector direction = offset - G;
        if (direction.Length() > 0.0)
            direction.Normalize();
        SRay probe;
        const SRayLimits limits{0.0, kContinueInfinity};
        if (mt)
            InitRayMT(ray.hit.worldPoint + G, direction, probe, nullptr, ray.colorFilter, ray.importance, limits,
                      nullptr, nullptr, ray.stratum, ray.threadIndex);
        else
            InitRayST(ray.hit.worldPoint + G, direction, probe, nullptr, ray.colorFilter, ray.importance, limits,
                      nullptr, nullptr, ray.stratum);
        probe.parameters = ray.parameters;
        if (!(mt ? TestObjectMT(ray.hitObject, probe) : TestObjectST(ray.hitObject, probe)))
            continue;
        ++hits;
        const C3dVector P = CurvatureNormal(probe, material, sample, options, mt);
        // Rounding can push the dot product of two unit normals just past 1, where acos gives NaN,
        // hence the clamp.
        sum += std::acos(std::clamp(C3dVector::Dot(P, R), -1.0, 1.0));
        if (options & kCurvatureSigned) {
            const C3dVector d = probe.hit.objectPoint - ray.hit.objectPoint;
            // On a convex surface the normals spread apart, so the probe's normal leans further
            // along the step d than the hit's does; in a hollow it leans less.
            if (C3dVector::Dot(probe.hit.objectNormal, d) > C3dVector::Dot(ray.hit.objectNormal, d))
                ++convex;
        }
    }
    // Without hits sum is 0 and the divisor 1, so the mean is 0 rather than NaN; the signed form
    // then ends at 0.5.
    const double mean = sum / (hits > 0 ? hits : 1);
    // A mean angle of 0.001 radians gives 0.4 in the linear form and 0.1 to the power 0.2, about
    // 0.63, in the other, which lifts faint bends.
    double c = (options & kCurvatureLinear) ? 400.0 * mean : std::pow(100.0 * mean, 0.2);
    if (options & kCurvatureSigned) {
        // One convex probe decides for convex, or two with the strict option. The result is
        // centred on 0.5 for flat: 0.4 becomes 0.7 when convex and 0.3 when concave.
        const double s = convex > ((options & kCurvatureStrict) ? 1 : 0) ? 1.0 : -1.0;
        c = (s * c + 1.0) / 2.0;
    }
    ray.extraInput = float(c);
}

// The continuation of the ray behind its hit surface, in the medium beyond the surface.
// A shadow continuation's context names the light it goes to.
void ShadeBehind(SRay& ray, SRay& child, double farLimit, const C3dLight* light, bool mt)
{
    SLightContext context;
    context.light = light;
    ShadeContinuation(ray, child, {kContinuationNearLimit, farLimit}, &context, mt, ray.shadow ? farLimit : 0.0,
                      true);
}

// Returns true where the ray leaves the object: ray.color is set, colour and absorption are
// untouched. Returns false where it enters: those two are filled and the sample's transparency is
// cleared.
bool TraceThroughObject_(SRay& ray, SSurfaceSample& sample, C3dObject& object, C3dColor& colour, double& absorption,
                         bool mt)
{
    SRay child;
    // This comes before the tests on child below: shading what lies behind can reach the far side
    // of the same object, and that nested call marks child as exited.
    ShadeBehind(ray, child, kContinueInfinity, nullptr, mt);
    if (mt ? object.FlagTestMT(ray) : object.FlagTest(ray)) {
        // The ray leaves the object here: mark where on the straight path that entered it.
        for (SRay* r = &ray; r && r->parent; r = r->parent) {
            // Tested before the direction, because the ray that entered may have been bent at the
            // surface; further up, a change of direction ends the straight path and the search.
            if (r->parent->hitObject == &object) {
                r->exited = 1;
                r->exitPoint = ray.hit.worldPoint;
                break;
            }
            if (!(r->parent->direction == ray.direction))
                break;
        }
        ray.color = child.color;
        return true;
    }
    const double t = sample.transparency;
    sample.transparency = 0.0;
    const auto* material = dynamic_cast<const C3dMaterial*>(object.Material());
    // The chord needs a far end: the marked exit point, or else whatever the child hit. Without
    // one the absorption is flat, 0.3 for a transparency of 0.7.
    if (object.HasVolume() && material && (child.exited || child.hitObject)) {
        const C3dVector& end = child.exited ? child.exitPoint : child.hit.worldPoint;
        absorption = VolumeAbsorption(object, child.origin, end, *material, t);
    } else {
        absorption = 1.0 - t;
    }
    colour = child.color;
    return false;
}

void ComposeVolume_(SRay& ray, double b, const C3dColor& C, bool additive, const C3dLight* light, bool mt)
{
    if (!ray.hitObject)
        return;
    SRay child;
    // A shadow ray's continuation stops at the light: target distance 10 and hit distance 4 leave
    // 6, so objects beyond the light cast no shadow.
    const double farLimit = ray.shadow ? ray.targetDistance - ray.hitDistance : kContinueInfinity;
    ShadeBehind(ray, child, farLimit, light, mt);
    if (ray.shadow && (!light || light->AffectsObject(ray.hitObject))) {
        // An amount of 0 hands the child's result on unchanged; the other branch would still tint
        // the filter with C. For b 0.25 a child transmission of 0.8 becomes 0.6.
        if (b == 0.0) {
            ray.shadowTransmission = child.shadowTransmission;
            ray.shadowFilter = child.shadowFilter;
        } else {
            ray.shadowTransmission = (1.0 - b) * child.shadowTransmission;
            ray.shadowFilter = C3dColor(C.r * child.shadowFilter.r, C.g * child.shadowFilter.g,
                                        C.b * child.shadowFilter.b);
        }
        ray.blocker = child.blocker;
        return;
    }
    const C3dColor& L = child.color;
    // Additive keeps all the light from behind and weighs C by b; the other form dims what lies
    // behind and adds C as it stands. With L 0.8, C 0.2 and b 0.25 they give 0.85 and 0.8.
    if (additive)
        ray.color = C3dColor(float(L.r + b * C.r), float(L.g + b * C.g), float(L.b + b * C.b));
    else
        ray.color = C3dColor(float((1.0 - b) * L.r + C.r), float((1.0 - b) * L.g + C.g), float((1.0 - b) * L.b + C.b));
}

}  // namespace

// Works in object space with the box stretched to 2 units per axis, so the result does not depend
// on the object's size.
double VolumeAbsorption(C3dObject& object, const C3dVector& entry, const C3dVector& exit,
                        const C3dMaterial& material, double x)
{
    const SBoundingBox& box = object.LocalBounds();
    const auto scale = [](double size) { return size == 0.0 ? 1.0 : 2.0 / size; };
    const C3dVector k(scale(box.max.x - box.min.x), scale(box.max.y - box.min.y), scale(box.max.z - box.min.z));
    C3dVector a, b;
    object.GetInverseWorldMatrix().TransformPoint(entry, a);
    object.GetInverseWorldMatrix().TransformPoint(exit, b);
    const C3dVector chord((b.x - a.x) * k.x, (b.y - a.y) * k.y, (b.z - a.z) * k.z);
    const double L = chord.Length();
    const double t = material.ValueChannel(kMatTrans).constantA;
    // f is the chord length that absorbs fully when x equals t, and it grows with t: t 0.5 gives
    // 2, and a chord of 1 then gives g 0.25, h 0.75 and a result of 0.25.
    const double f = std::clamp(2.0 - 1.8 * (0.5 - t), 1.0, 3.0);
    const double g = std::min((L / f) * (L / f), 2.0);
    // An x other than t shifts h: t 0.5, x 0.7 and a chord of 2 give h 0.3, thus absorption 0.7.
    // For x 0 the shift is left out.
    const double h = x != 0.0 ? 1.0 - g + (x - t) * (t + 1.0) : 1.0 - g;
    return 1.0 - std::clamp(h, 0.0, 1.0);
}

void ProbeCurvatureST(SRay& ray, C3dMaterial& material, SSurfaceSample& sample)
{
    ProbeCurvature_(ray, material, sample, false);
}

void ProbeCurvatureMT(SRay& ray, C3dMaterial& material, SSurfaceSample& sample)
{
    ProbeCurvature_(ray, material, sample, true);
}

bool TraceThroughObjectST(SRay& ray, SSurfaceSample& sample, C3dObject& object, C3dColor& colour, double& absorption)
{
    return TraceThroughObject_(ray, sample, object, colour, absorption, false);
}

bool TraceThroughObjectMT(SRay& ray, SSurfaceSample& sample, C3dObject& object, C3dColor& colour, double& absorption)
{
    return TraceThroughObject_(ray, sample, object, colour, absorption, true);
}

void ComposeVolumeST(SRay& ray, double b, const C3dColor& c, bool additive, const C3dLight* light)
{
    ComposeVolume_(ray, b, c, additive, light, false);
}

void ComposeVolumeMT(SRay& ray, double b, const C3dColor& c, bool additive, const C3dLight* light)
{
    ComposeVolume_(ray, b, c, additive, light, true);
}

void ProbeCurvatureService(SRay& ray, C3dMaterial& material, SSurfaceSample& sample, bool threadIndexed)
{
    ProbeCurvature_(ray, material, sample, threadIndexed);
}

// The owner is not used: the object is the one the ray hit. Without a hit, colour and weight stay
// as the caller set them.
bool TransparentObjectService(SRay& ray, SSurfaceSample& sample, [[maybe_unused]] C3dObject* owner, C3dColor& colour,
                              double& weight,
                              bool threadIndexed)
{
    if (!ray.hitObject)
        return false;
    return TraceThroughObject_(ray, sample, *ray.hitObject, colour, weight, threadIndexed);
}

void ShadeVolumeService(SRay& ray, const SMediumFog& medium, const C3dLight* light, bool threadIndexed)
{
    ComposeVolume_(ray, medium.fogAmount, medium.fogColor, medium.additive, light, threadIndexed);
}
