// Rays sent from a lit point: the shadow test of one light (one shadow ray, or a jittered grid
// of them for a soft shadow), the indirect-light sample into the hemisphere over a hit, and the
// positions of parallel and cluster lights that both the model and the shadow test use.

#include <cmath>
#include <limits>

#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/render/ContinuationRays.h"
#include "quarn/render/HitShading.h"
#include "quarn/scene/ObjectTest.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/3dObject.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

constexpr double kShadowPi = 3.14159265358979323846;
constexpr double kShadowNear = 0.0001;
constexpr double kShadowOffset = 0.0001;
constexpr double kShadowSunSpread = 400.0;
constexpr double kShadowHdriSpread = 1200.0;
constexpr double kShadowFarReach = 10000.0;
constexpr double kShadowInfinity = std::numeric_limits<double>::infinity();

// Normalises v when it is not zero; a zero vector stays zero.
void ShadowNormalizeSafe(C3dVector& v)
{
    if (v.x != 0.0 || v.y != 0.0 || v.z != 0.0)
        v.Normalize();
}

const C3dVector& HdriDirection(const C3dHDRILight& light, const SRay& ray, bool mt)
{
    if (mt && ray.threadIndex >= 0 && ray.threadIndex < C3dHDRILight::kDirectionSlots)
        return light.currentDirectionMT[ray.threadIndex];
    return light.currentDirection;
}

void ShadeShadowChild(SRay& child, SLightContext* context, int32_t mode, C3dObject* hint, bool mt)
{
    if (mt)
        ShadeHitMT(child, context, mode, hint, nullptr);
    else
        ShadeHitST(child, context, mode, hint, nullptr);
}

void InitChildRay(SRay& ray, SRay& child, const C3dVector& origin, const C3dVector& direction,
                  const SRayLimits& limits, bool mt)
{
    const C3dColor white(1.0f, 1.0f, 1.0f);
    if (mt)
        InitRayMT(origin, direction, child, &ray, white, white, limits, ray.enclosingObject, ray.enclosingMember,
                  ray.stratum, ray.threadIndex);
    else
        InitRayST(origin, direction, child, &ray, white, white, limits, ray.enclosingObject, ray.enclosingMember,
                  ray.stratum);
}

void TestShadow_(SRay& ray, C3dLight& light, int32_t lightIndex, C3dColor& filter, double& fraction,
                 C3dObject*& occluder, uint32_t hintState, C3dObject* hintOccluder, bool mt)
{
    const C3dColor white(1.0f, 1.0f, 1.0f);
    if (ray.depth >= kShadowDepthLimit) {
        filter = white;
        fraction = 1.0;
        return;
    }
    const uint32_t options = LightRenderOptions(ray);
    const int32_t w = ray.parameters ? ray.parameters->softShadowGrid : 3;
    const C3dVector& P = ray.hit.worldPoint;
    const uint32_t code = light.TypeCode();
    C3dVector f;
    double nearLimit = kShadowNear;
    double farLimit = kShadowInfinity;
    int32_t g = w;
    double spread = light.softShadow;  // E
    double reach = 0.0;                // F; 0: the far limit
    if (code == FourCC("hdri")) {
        const auto& hdri = static_cast<const C3dHDRILight&>(light);
        if (hdri.image && hdri.image->TestFlags(C3dHDRImage::kLightFromInside)) {
            f = C3dVector() - P;
            farLimit = f.Length();
            ShadowNormalizeSafe(f);
        } else {
            f = HdriDirection(hdri, ray, mt);
        }
        g = (options & kLightSoftShadowsPerSample) ? 1 : w;
        spread = light.softShadow * kShadowHdriSpread;
        reach = kShadowFarReach;
    } else if (code == FourCC("sunl") || code == FourCC("dist")) {
        f = code == FourCC("sunl") ? static_cast<const C3dSunLight&>(light).sunDirection
                                   : static_cast<const C3dDistantLight&>(light).direction;
        spread = light.softShadow * kShadowSunSpread;
        reach = kShadowFarReach;
    } else if (code == FourCC("prll")) {
        static_cast<C3dParallelLight&>(light).BeamDirection(f);
        C3dVector position;
        light.GetWorldPosition(position);
        ray.targetDistance = std::fabs(C3dVector::Dot(position - P, f));
        farLimit = ray.targetDistance;
    } else if (code == FourCC("clst")) {
        f = ClusterLightDirection(ray, static_cast<C3dClusterLight&>(light), P, ray.targetDistance, mt);
        farLimit = ray.targetDistance;
    } else {
        C3dVector position;
        light.GetWorldPosition(position);
        f = position - P;
        farLimit = f.Length();
        ShadowNormalizeSafe(f);
    }
    if (reach == 0.0)
        reach = farLimit;
    if (g < 1)
        g = 1;
    const int32_t n = (ray.stratum < 0 && light.softShadow > 0.0) ? g * g : 1;

    // Leave the surface on the light's side; a ray whose viewer and light lie on opposite sides
    // of a solid's surface starts inside it.
    C3dVector origin = P;
    C3dObject* skipObject = ray.enclosingObject;
    C3dObject* skipPart = ray.enclosingMember;
    bool inside = false;
    if (ray.hitObject) {
        C3dVector normal = ray.hit.normal;
        if (C3dVector::Dot(normal, f) < 0.0)
            normal = C3dVector() - normal;
        origin = P + C3dVector(kShadowOffset * normal.x, kShadowOffset * normal.y, kShadowOffset * normal.z);
        nearLimit = 0.0;
        if (ray.hitObject->HasVolume() && -C3dVector::Dot(ray.direction, normal) < 0.0) {
            inside = true;
            if (mt)
                (void)FindMediumAfterCrossingMT(ray, skipObject, skipPart);
            else
                (void)FindMediumAfterCrossingST(ray, skipObject, skipPart);
        }
    }
    uint32_t* counter = inside ? PathInsideCounter(*ray.hitObject, ray, mt) : nullptr;
    const auto raise = [&](int32_t by) {
        if (!inside)
            return;
        if (counter)
            *counter += uint32_t(by);
        if (mt)
            UpdateWorkStackMT(ray);
        else
            UpdateWorkStackST(ray);
    };

    double fractionSum = 0.0;
    C3dColor filterSum;
    const double cell = 1.0 / double(g);
    for (int32_t k = 0; k < n; ++k) {
        SRay shadow;
        const C3dColor white3(1.0f, 1.0f, 1.0f);
        if (mt)
            InitRayMT(origin, f, shadow, &ray, white3, white3, {nearLimit, farLimit}, skipObject, skipPart,
                      ray.stratum, ray.threadIndex);
        else
            InitRayST(origin, f, shadow, &ray, white3, white3, {nearLimit, farLimit}, skipObject, skipPart,
                      ray.stratum);
        shadow.shadow = 1;
        shadow.counted = 0;
        shadow.pick = 0;
        SetIndirectRay(shadow, false);
        shadow.depth = 0;
        shadow.targetDistance = farLimit;
        if (n > 1) {
            const double r1 = RandomUnit() - 0.5;
            const double r2 = RandomUnit() - 0.5;
            const int32_t column = k % g;
            const int32_t row = k / g;
            const double angle = 2.0 * kShadowPi * cell * (0.5 + column + r1);
            const double r = std::sqrt(cell * (0.5 + row + r2));
            C3dVector local(std::cos(angle) * r * spread, std::sin(angle) * r * spread, reach);
            ShadowNormalizeSafe(local);
            shadow.direction = RotateOntoDirection(f, local);
            if (ray.hitObject && C3dVector::Dot(shadow.direction, ray.hit.shadingNormal) < 0.0) {
                fractionSum += 1.0;
                filterSum += white;
                continue;
            }
        } else if ((options & kLightSoftShadowsPerSample) && ray.stratum >= 0) {
            PerturbRayDirection(ray.stratum, nullptr, shadow, reach, spread);
        }
        // The object that blocked this light last time is tried first.
        CShadowCacheTree* node = ray.shadowCacheNode;
        const bool cached = node && lightIndex >= 0 && uint32_t(lightIndex) < node->SlotCount();
        if ((options & kLightUseShadowCache) && cached && node->Slot(uint32_t(lightIndex)) &&
            node->Slot(uint32_t(lightIndex))->object) {
            C3dObject* object = node->Slot(uint32_t(lightIndex))->object;
            if (mt ? TestObjectMT(object, shadow) : TestObjectST(object, shadow))
                continue;
        }
        SLightContext context;
        context.light = &light;
        raise(1);
        ShadeShadowChild(shadow, &context, hintState == SLightContext::kLit ? 2 : 0, hintOccluder, mt);
        raise(-1);
        occluder = shadow.hitObject;
        fractionSum += shadow.shadowTransmission;
        filterSum += shadow.shadowFilter;
        if (cached && shadow.blocker)
            node->ClearSlot(uint32_t(lightIndex));
    }
    if (n > 1) {
        fraction = fractionSum / n;
        const float k = float(1.0 / n);
        filter = C3dColor(filterSum.r * k, filterSum.g * k, filterSum.b * k);
    } else {
        fraction = fractionSum;
        filter = filterSum;
    }
}

void SampleIndirectLight_(SRay& ray, C3dVector& direction, C3dColor& colour, bool mt)
{
    if (!ray.parameters || ray.depth >= ray.parameters->maximumDepth) {
        direction = C3dVector();
        colour = C3dColor();
        return;
    }
    const uint32_t options = LightRenderOptions(ray);
    const C3dRaytraceParm& parameters = *ray.parameters;
    C3dVector h = (options & kLightIndirectUniform) ? UniformHemisphereDirection(parameters, ray.stratum)
                                                    : LatitudeHemisphereDirection(ray.stratum, parameters);
    const C3dVector& N = ray.hit.shadingNormal;
    C3dVector u;
    if (options & kLightIndirectFrame) {
        ShadowNormalizeSafe(h);
        C34Matrix frame;
        BuildFrameFromDirection(N, frame, true);
        frame.TransformVector(h, u);
    } else {
        h = C3dVector(h.x, h.z, h.y);
        ShadowNormalizeSafe(h);
        u = RotateOntoDirection(N, h);
    }
    if (options & kLightIndirectAboveSurface) {
        const double side = ray.side;
        const C3dVector n(side * ray.hit.normal.x, side * ray.hit.normal.y, side * ray.hit.normal.z);
        const double b = C3dVector::Dot(u, n);
        if (b < 0.0)
            u = u - C3dVector(1.05 * b * n.x, 1.05 * b * n.y, 1.05 * b * n.z);
    }
    SRay child;
    InitChildRay(ray, child, ray.hit.worldPoint, u, {kShadowNear, kShadowInfinity}, mt);
    child.counted = 1;
    SetIndirectRay(child, true);
    child.shadow = 0;
    child.pick = 0;
    child.shadowCacheNode = ray.shadowCacheNode;
    ShadeShadowChild(child, nullptr, 0, nullptr, mt);
    direction = u;
    colour = child.color;
}

}  // namespace

void SetIndirectRay(SRay& ray, bool on)
{
    ray.spareFlags[0] = on ? uint8_t(ray.spareFlags[0] | 1) : uint8_t(ray.spareFlags[0] & ~1);
}

uint32_t LightRenderOptions(const SRay& ray)
{
    return ray.parameters && ray.parameters->settings ? ray.parameters->settings->options : 0;
}

C3dSky* LightRenderSky(const SRay& ray)
{
    if (!ray.parameters)
        return nullptr;
    if (const C3dEnvParm* env = ray.parameters->EnvParm(); env && env->sky)
        return env->sky;
    return ray.parameters->settings ? ray.parameters->settings->sky : nullptr;
}

bool LightIndirectPass(const SRay& ray)
{
    return ray.parameters && ray.parameters->renderKind == kIndirectRenderKind &&
           (LightRenderOptions(ray) & kLightIndirectOn);
}

bool LightGivesLight(const SRay& ray, const C3dLight& light)
{
    if (!(light.AttributeFlags() & C3dLight::kLightOn))
        return false;
    constexpr uint32_t kLeftOutOfIndirect = 0x200000;
    return !(LightIndirectPass(ray) && (light.StateFlags() & kLeftOutOfIndirect));
}

double EnvironmentShadowLightness(const SRay& ray)
{
    const C3dSky* sky = LightRenderSky(ray);
    return sky ? sky->RenShadowInt : 1.0;
}

C3dVector RotateOntoDirection(const C3dVector& d, const C3dVector& q)
{
    const double s = std::sqrt(d.y * d.y + d.z * d.z);
    if (std::fabs(s) < 1e-10)
        return C3dVector(d.x < 0.0 ? -q.z : q.z, q.y, q.x);
    return C3dVector(d.x * q.z + s * q.x, d.z * q.y / s - q.x * d.x * d.y / s + q.z * d.y,
                     q.z * d.z - (q.x * d.x * d.z / s + q.y * d.y / s));
}

void TestShadowST(SRay& ray, C3dLight& light, int32_t lightIndex, C3dColor& filter, double& fraction,
                  C3dObject*& occluder, uint32_t hintState, C3dObject* hintOccluder)
{
    TestShadow_(ray, light, lightIndex, filter, fraction, occluder, hintState, hintOccluder, false);
}

void TestShadowMT(SRay& ray, C3dLight& light, int32_t lightIndex, C3dColor& filter, double& fraction,
                  C3dObject*& occluder, uint32_t hintState, C3dObject* hintOccluder)
{
    TestShadow_(ray, light, lightIndex, filter, fraction, occluder, hintState, hintOccluder, true);
}

void ShadowTestAtPoint(SRay& ray, C3dLight& light, int32_t index, const C3dVector& X, C3dColor& filter,
                       double& fraction, bool mt)
{
    const C3dVector savedPoint = ray.hit.worldPoint;
    C3dObject* savedObject = ray.hitObject;
    ray.hit.worldPoint = X;
    ray.hitObject = nullptr;
    C3dObject* occluder = nullptr;
    TestShadow_(ray, light, index, filter, fraction, occluder, SLightContext::kPartial, nullptr, mt);
    ray.hit.worldPoint = savedPoint;
    ray.hitObject = savedObject;
}

double AerialShadowTest(SRay& ray, C3dSunLight* light, bool threadIndexed)
{
    if (!light)
        return 1.0;
    C3dColor filter(1.0f, 1.0f, 1.0f);
    double fraction = 1.0;
    // The air point is the ray's origin; the sun has no slot of its own in the shadow cache.
    ShadowTestAtPoint(ray, *light, -1, ray.origin, filter, fraction, threadIndexed);
    return fraction;
}

void SampleIndirectLightST(SRay& ray, C3dVector& direction, C3dColor& colour)
{
    SampleIndirectLight_(ray, direction, colour, false);
}

void SampleIndirectLightMT(SRay& ray, C3dVector& direction, C3dColor& colour)
{
    SampleIndirectLight_(ray, direction, colour, true);
}

void C3dParallelLight::BeamDirection(C3dVector& out)
{
    if (useDirection) {
        out = direction;
    } else {
        const C34Matrix& m = GetWorldMatrix();
        out = C3dVector(m.m[1][0], m.m[1][1], m.m[1][2]);
    }
    ShadowNormalizeSafe(out);
}

namespace {

void ClusterSamplePosition(C3dClusterLight& light, int32_t index, C3dVector& out)
{
    C3dVector s;
    if (light.layout == FourCC("dome"))
        light.DomeSamplePoint(s, index);
    else
        light.FillSamplePoint(s, index);
    if (light.StateFlags() & C3dLight::kDistantLight)
        out = s;
    else
        light.GetWorldMatrix().TransformPoint(s, out);
}

}  // namespace

C3dVector ClusterLightDirection(const SRay& ray, C3dClusterLight& light, const C3dVector& P, double& distance, bool mt)
{
    C3dVector q;
    if (mt)
        light.SamplePositionMT(ray.threadIndex, q);
    else
        light.SamplePositionST(q);
    const bool directional = (light.StateFlags() & C3dLight::kDistantLight) != 0;
    C3dVector f = directional ? q : q - P;
    distance = directional ? kShadowInfinity : f.Length();
    ShadowNormalizeSafe(f);
    return f;
}

void C3dClusterLight::SamplePositionST(C3dVector& out)
{
    ClusterSamplePosition(*this, sampleIndex, out);
}

void C3dClusterLight::SamplePositionMT(int32_t thread, C3dVector& out)
{
    ClusterSamplePosition(*this, SampleIndexMT(thread), out);
}
