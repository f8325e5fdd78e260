// Rays sent from a lit point: the shadow test of one light (one shadow ray, or a jittered grid
// of them for a soft shadow), the indirect-light sample into the hemisphere over a hit, and the
// positions of parallel and cluster lights that both the model and the shadow test use.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <limits>

#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/render/ContinuationRays.h"
#include "quarn/render/HitShading.h"
#include "quarn/render/ShadowPackets.h"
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
// Near limit for rays that start exactly on the point given, such as an indirect sample or a test
// in the air. A shadow ray from a hit object is moved off the surface by kShadowOffset instead and
// then starts at 0.
constexpr double kShadowNear = 0.0001;
constexpr double kShadowOffset = 0.0001;
// Disc radius, at the reach of 10000, for a softShadow of 1. The sun's 400 tilts a ray by at most
// 400 / 10000 = 0.04, about 2.3 degrees; the HDRI light's 1200 gives 0.12, about 6.8 degrees.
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

// With threads, each thread reads the sample direction in its own slot. A thread index outside the
// slots falls back to the one shared direction.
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

// The child starts in the medium the parent is in and keeps its stratum. Only the MT form passes
// the thread index on.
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

// Where a light's shadow ray from the ray's hit starts, where it goes and how far, and how
// many rays the test casts (a jittered grid of g x g for a soft shadow).
struct SShadowGeometry {
    C3dVector f;  // towards the light
    C3dVector origin;
    double nearLimit = kShadowNear;
    // Stays infinite for sun, distant and sampled HDRI lights, which have no position to stop at.
    double farLimit = kShadowInfinity;
    // Radius of the disc of jittered directions, measured at distance reach along f, so spread /
    // reach is the largest tilt of a soft shadow ray.
    double spread = 0.0;  // E
    double reach = 0.0;   // F
    int32_t g = 1;
    int32_t n = 1;
    bool inside = false;      // the ray leaves a solid through the surface it hit
    bool setsTarget = false;  // parallel and cluster lights: the ray's target distance is the far limit
};

// Both the shadow test and the packet tracer call this. Their rays are later compared bit for bit,
// so a change in the arithmetic has to be made here for both, not in one caller.
void ShadowGeometryOf(const SRay& ray, C3dLight& light, uint32_t options, bool mt, SShadowGeometry& s)
{
    const int32_t w = ray.parameters ? ray.parameters->softShadowGrid : 3;
    const C3dVector& P = ray.hit.worldPoint;
    const uint32_t code = light.TypeCode();
    C3dVector& f = s.f;
    s.g = w;
    s.spread = light.softShadow;
    s.reach = 0.0;  // 0: the far limit
    if (code == FourCC("hdri")) {
        const auto& hdri = static_cast<const C3dHDRILight&>(light);
        if (hdri.image && hdri.image->TestFlags(C3dHDRImage::kLightFromInside)) {
            // An image that lights from inside is treated as a light at the world origin: the ray
            // goes from P to the origin and stops there.
            f = C3dVector() - P;
            s.farLimit = f.Length();
            ShadowNormalizeSafe(f);
        } else {
            f = HdriDirection(hdri, ray, mt);
        }
        // When the pixel's own samples soften the shadow, an HDRI light gets a grid of 1 x 1, so
        // one ray per test.
        s.g = (options & kLightSoftShadowsPerSample) ? 1 : w;
        s.spread = light.softShadow * kShadowHdriSpread;
        s.reach = kShadowFarReach;
    } else if (code == FourCC("sunl") || code == FourCC("dist")) {
        f = code == FourCC("sunl") ? static_cast<const C3dSunLight&>(light).sunDirection
                                   : static_cast<const C3dDistantLight&>(light).direction;
        s.spread = light.softShadow * kShadowSunSpread;
        s.reach = kShadowFarReach;
    } else if (code == FourCC("prll")) {
        static_cast<C3dParallelLight&>(light).BeamDirection(f);
        C3dVector position;
        light.GetWorldPosition(position);
        // The distance along the beam to the plane through the light, not to its position. With
        // position - P = (3, 8, 0) and f = (0, 1, 0) the limit is 8; the 3 sideways does not
        // count.
        s.farLimit = std::fabs(C3dVector::Dot(position - P, f));
        s.setsTarget = true;
    } else if (code == FourCC("clst")) {
        f = ClusterLightDirection(ray, static_cast<C3dClusterLight&>(light), P, s.farLimit, mt);
        s.setsTarget = true;
    } else {
        C3dVector position;
        light.GetWorldPosition(position);
        f = position - P;
        s.farLimit = f.Length();
        ShadowNormalizeSafe(f);
    }
    // Lights that set no reach measure their spread at the light itself, which makes softShadow
    // the radius of a disc around it.
    if (s.reach == 0.0)
        s.reach = s.farLimit;
    // The test divides by g and loops g x g times, so a grid setting of 0 or less has to become 1.
    if (s.g < 1)
        s.g = 1;
    // The grid is cast only for a ray without a stratum and a light with a soft shadow: g = 3
    // gives 9 rays. A ray with a stratum of 0 or more casts one.
    s.n = (ray.stratum < 0 && light.softShadow > 0.0) ? s.g * s.g : 1;

    // Leave the surface on the light's side; a ray whose viewer and light lie on opposite sides
    // of a solid's surface starts inside it.
    s.origin = P;
    // The normal is turned to the light's side first, so the offset moves the origin towards the
    // light and away from the surface that was hit. With the origin already clear of it, the near
    // limit can drop to 0.
    if (ray.hitObject) {
        C3dVector normal = ray.hit.normal;
        if (C3dVector::Dot(normal, f) < 0.0)
            normal = C3dVector() - normal;
        s.origin = P + C3dVector(kShadowOffset * normal.x, kShadowOffset * normal.y, kShadowOffset * normal.z);
        s.nearLimit = 0.0;
        // The normal now faces the light, so a viewing ray that runs along it came from the other
        // side of the surface. For an object with volume the shadow ray then starts inside the
        // solid.
        s.inside = ray.hitObject->HasVolume() && -C3dVector::Dot(ray.direction, normal) < 0.0;
    }
}

// A shadow ray as the shadow test casts it: a ray of the kind "towards a light" that counts
// nothing, picks nothing and reaches as far as the light.
void InitShadowRay(SRay& ray, SRay& shadow, const SShadowGeometry& s, C3dObject* mediumObject, C3dObject* mediumPart,
                   bool mt)
{
    // White colours leave the child unweighted. The flags below are set after the initialisation,
    // so they hold whatever it took over from the parent.
    const C3dColor white(1.0f, 1.0f, 1.0f);
    if (mt)
        InitRayMT(s.origin, s.f, shadow, &ray, white, white, {s.nearLimit, s.farLimit}, mediumObject, mediumPart,
                  ray.stratum, ray.threadIndex);
    else
        InitRayST(s.origin, s.f, shadow, &ray, white, white, {s.nearLimit, s.farLimit}, mediumObject, mediumPart,
                  ray.stratum);
    shadow.shadow = 1;
    shadow.counted = 0;
    shadow.pick = 0;
    SetIndirectRay(shadow, false);
    shadow.depth = 0;
    shadow.targetDistance = s.farLimit;
}

// Process-wide switch, read once per packet. Relaxed order is enough because no other data is
// published through it.
std::atomic<bool> gShadowRayPackets{true};
// Each render thread has its own offer, so answers are taken without a lock.
thread_local SShadowAnswers* tShadowAnswers = nullptr;

// Adds field by field: a counter added to SRenderStatistics must be added here too, or searches
// done in packets will be missing from it.
void AddShadowCounts(SRenderStatistics& to, const SRenderStatistics& from)
{
    to.samplesDone += from.samplesDone;
    to.pixelsAntialiased += from.pixelsAntialiased;
    to.primaryRays += from.primaryRays;
    to.shadowRays += from.shadowRays;
    to.hits += from.hits;
    to.misses += from.misses;
    to.tests += from.tests;
    to.failures += from.failures;
}

// Equal to the bit: a signed zero or a NaN makes another ray.
bool SameBits(double a, double b)
{
    // Two infinite far limits have the same bits, so the rays of sun and distant lights can match.
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool SameBits(const C3dVector& a, const C3dVector& b)
{
    return SameBits(a.x, b.x) && SameBits(a.y, b.y) && SameBits(a.z, b.z);
}

// Whether a shadow ray set up from parent earlier took from it what one set up now would.
bool InheritsAlike(const SRay& shadow, const SRay& parent)
{
    // Bit 0 of spareFlags[0] is the indirect mark, which InitShadowRay clears on the shadow ray
    // whatever the parent has. Setting it on both sides leaves it out of the comparison: parent
    // 0x05 and shadow 0x04 both become 0x05. A field that the ray set-up newly inherits belongs in
    // this list.
    return shadow.parameters == parent.parameters && shadow.threadIndex == parent.threadIndex &&
           shadow.stratum == parent.stratum && shadow.lightVolume == parent.lightVolume &&
           shadow.selectedOnly == parent.selectedOnly && shadow.unselectedOnly == parent.unselectedOnly &&
           shadow.includeLocked == parent.includeLocked && (shadow.spareFlags[0] | 1) == (parent.spareFlags[0] | 1) &&
           shadow.spareFlags[1] == parent.spareFlags[1] && shadow.bounceCount == parent.bounceCount &&
           shadow.totalReflectionCount == parent.totalReflectionCount && shadow.rayBudget == parent.rayBudget;
}

// The offered answer of the ray's lane for the light, when it was traced from exactly the
// ray this test is about to cast; it is taken once.
SShadowAnswers::SAnswer* TakeShadowAnswer(const SRay& ray, int32_t lightIndex, const SShadowGeometry& s,
                                          C3dObject* mediumObject, C3dObject* mediumPart)
{
    // The lane is found by the address of the camera ray, so rays spawned while shading it find no
    // owner and search for themselves. An index of -1, a light with no slot, is turned away here.
    SShadowAnswers* offered = tShadowAnswers;
    if (!offered || lightIndex < 0 || uint32_t(lightIndex) >= offered->lights)
        return nullptr;
    for (uint32_t k = 0; k < offered->lanes; ++k) {
        if (offered->owners[k] != &ray)
            continue;
        SShadowAnswers::SAnswer& answer = offered->answers[k][lightIndex];
        const SShadowAnswers::SKey& key = answer.key;
        if (!answer.ready || !SameBits(key.origin, s.origin) || !SameBits(key.direction, s.f) ||
            !SameBits(key.nearLimit, s.nearLimit) || !SameBits(key.farLimit, s.farLimit) ||
            key.mediumObject != mediumObject || key.mediumPart != mediumPart || !InheritsAlike(answer.ray, ray))
            return nullptr;
        // Shading goes on to write into the answer's ray, and its counts are added to the
        // render's, so a second taker would get a used record and count the search twice.
        answer.ready = 0;
        return &answer;
    }
    return nullptr;
}

// Sends n rays towards the light and averages what gets through: fraction runs from 0, blocked, to
// 1, lit, and filter is the colour of the light that passes. Each sample either adds to both sums
// or, when blocked by the cached object, adds nothing, yet it still counts in n.
void TestShadow_(SRay& ray, C3dLight& light, int32_t lightIndex, C3dColor& filter, double& fraction,
                 C3dObject*& occluder, uint32_t hintState, C3dObject* hintOccluder, bool mt)
{
    const C3dColor white(1.0f, 1.0f, 1.0f);
    // Past the depth limit the light counts as unblocked, which ends the recursion. The occluder
    // keeps the caller's value.
    if (ray.depth >= kShadowDepthLimit) {
        filter = white;
        fraction = 1.0;
        return;
    }
    const uint32_t options = LightRenderOptions(ray);
    SShadowGeometry s;
    ShadowGeometryOf(ray, light, options, mt, s);
    if (s.setsTarget)
        ray.targetDistance = s.farLimit;
    const C3dVector& f = s.f;
    const int32_t g = s.g;
    const int32_t n = s.n;
    C3dObject* skipObject = ray.enclosingObject;
    C3dObject* skipPart = ray.enclosingMember;
    const bool inside = s.inside;
    // From inside a solid the shadow ray's medium is the one found by crossing the surface, not
    // the one the viewing ray travelled in. Outside, the enclosing object and member are used as
    // they are.
    if (inside) {
        if (mt)
            (void)FindMediumAfterCrossingMT(ray, skipObject, skipPart);
        else
            (void)FindMediumAfterCrossingST(ray, skipObject, skipPart);
    }
    uint32_t* counter = inside ? PathInsideCounter(*ray.hitObject, ray, mt) : nullptr;
    // Called with 1 before a shadow ray is shaded and with -1 after it. The counter is unsigned:
    // -1 becomes 0xFFFFFFFF, and adding that wraps round to one less. The work stack is updated
    // even when there is no counter.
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
    // The slot is used only for an index within the node's range; a test with index -1 neither
    // reads nor clears a blocker.
    CShadowCacheTree* node = ray.shadowCacheNode;
    const bool cached = node && lightIndex >= 0 && uint32_t(lightIndex) < node->SlotCount();
    // A ray whose search a packet may have done already: one ray, no jitter, no hint, outside
    // every solid, and within the tree's budget (else it would not search).
    const bool answerable = mt && n == 1 && !((options & kLightSoftShadowsPerSample) && ray.stratum >= 0) &&
                            hintState != SLightContext::kLit && !hintOccluder && !inside &&
                            !(ray.rayBudget && *ray.rayBudget >= kRayTreeBudget);

    double fractionSum = 0.0;
    C3dColor filterSum;
    // With g = 3 each cell covers a third of the circle and a third of the disc's area.
    const double cell = 1.0 / double(g);
    for (int32_t k = 0; k < n; ++k) {
        // The object that blocked this light last time is tried first, before any search.
        const bool tryBlocker = (options & kLightUseShadowCache) && cached && node->Slot(uint32_t(lightIndex)) &&
                                node->Slot(uint32_t(lightIndex))->object;
        SShadowAnswers::SAnswer* answer =
            answerable && !tryBlocker ? TakeShadowAnswer(ray, lightIndex, s, skipObject, skipPart) : nullptr;
        // A fresh ray for each sample, used when no packet answer fits. The reference lets the
        // rest of the loop treat both cases alike.
        SRay own;
        SRay& shadow = answer ? answer->ray : own;
        if (answer) {
            // The answer's ray still points at the packet's private counts. It is turned to the
            // render's before shading, so that what shading counts is not lost, and the finished
            // search is added once.
            shadow.statistics = ray.statistics;
            if (ray.statistics)
                AddShadowCounts(*ray.statistics, answer->counts);
            // Tells the shading that the nearest hit is already in the record, so it does not
            // search again.
            shadow.nearestFound = 1;
        } else {
            InitShadowRay(ray, shadow, s, skipObject, skipPart, mt);
        }
        if (n > 1) {
            const double r1 = RandomUnit() - 0.5;
            const double r2 = RandomUnit() - 0.5;
            // Sample k = 5 of a 3 x 3 grid is column 2, row 1. With r1 and r2 at 0 its angle is 2
            // pi / 3 x 2.5, or 300 degrees, and its radius sqrt(1.5 / 3) = 0.71. The square root
            // gives each row a ring of equal area, so samples do not crowd the centre.
            const int32_t column = k % g;
            const int32_t row = k / g;
            const double angle = 2.0 * kShadowPi * cell * (0.5 + column + r1);
            const double r = std::sqrt(cell * (0.5 + row + r2));
            // Local z is the axis towards the light, and the rotation below carries it onto f.
            C3dVector local(std::cos(angle) * r * s.spread, std::sin(angle) * r * s.spread, s.reach);
            ShadowNormalizeSafe(local);
            shadow.direction = RotateOntoDirection(f, local);
            // A jittered direction that dips below the surface is entered as a lit sample and
            // casts no ray, so the divisor n stays right.
            if (ray.hitObject && C3dVector::Dot(shadow.direction, ray.hit.shadingNormal) < 0.0) {
                fractionSum += 1.0;
                filterSum += white;
                continue;
            }
        } else if ((options & kLightSoftShadowsPerSample) && ray.stratum >= 0) {
            // A single ray tilted by the sample's stratum takes the place of the grid.
            PerturbRayDirection(ray.stratum, nullptr, shadow, s.reach, s.spread);
        }
        if (tryBlocker) {
            C3dObject* object = node->Slot(uint32_t(lightIndex))->object;
            // When the remembered object blocks the ray, the sample adds no light and the full
            // search is skipped.
            if (mt ? TestObjectMT(object, shadow) : TestObjectST(object, shadow))
                continue;
        }
        SLightContext context;
        context.light = &light;
        // Raised only here, after the last continue, so each raise is matched by the lowering
        // after the shading and the inside count comes back to its old value.
        raise(1);
        ShadeShadowChild(shadow, &context, hintState == SLightContext::kLit ? 2 : 0, hintOccluder, mt);
        raise(-1);
        // With several rays the last one shaded decides, and it may leave null when it hit
        // nothing.
        occluder = shadow.hitObject;
        fractionSum += shadow.shadowTransmission;
        filterSum += shadow.shadowFilter;
        // Only a slot that holds an object is cleared: the render threads share the node, and
        // storing the same null on every blocked ray took its line from the other threads.
        if (cached && shadow.blocker && node->Slot(uint32_t(lightIndex)))
            node->ClearSlot(uint32_t(lightIndex));
    }
    if (n > 1) {
        // Nine rays of which three pass whole give a fraction of 3 / 9 = 0.33. The filter is
        // averaged the same way.
        fraction = fractionSum / n;
        const float k = float(1.0 / n);
        filter = C3dColor(filterSum.r * k, filterSum.g * k, filterSum.b * k);
    } else {
        fraction = fractionSum;
        filter = filterSum;
    }
}

// Picks a direction in the hemisphere over the hit, traces one child ray along it and answers the
// direction and the colour it brought back.
void SampleIndirectLight_(SRay& ray, C3dVector& direction, C3dColor& colour, bool mt)
{
    // At the maximum depth the sample is black with a zero direction, which stops indirect rays
    // from spawning more of themselves.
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
        // The hemisphere's pole is the y axis, while RotateOntoDirection carries local z onto N,
        // so y and z change places first.
        h = C3dVector(h.x, h.z, h.y);
        ShadowNormalizeSafe(h);
        u = RotateOntoDirection(N, h);
    }
    if (options & kLightIndirectAboveSurface) {
        const double side = ray.side;
        const C3dVector n(side * ray.hit.normal.x, side * ray.hit.normal.y, side * ray.hit.normal.z);
        const double b = C3dVector::Dot(u, n);
        // Around a shading normal that leans away from the true one, a sample can point into the
        // surface. Taking off 1.05 times its normal part lifts it just above: b = -0.4 becomes
        // -0.4 + 0.42 = 0.02.
        if (b < 0.0)
            u = u - C3dVector(1.05 * b * n.x, 1.05 * b * n.y, 1.05 * b * n.z);
    }
    SRay child;
    // The child starts at the hit point itself, so the near limit is what keeps it from hitting
    // the same surface again.
    InitChildRay(ray, child, ray.hit.worldPoint, u, {kShadowNear, kShadowInfinity}, mt);
    child.counted = 1;
    SetIndirectRay(child, true);
    child.shadow = 0;
    child.pick = 0;
    // Shadow tests at the child's hit then use the parent's remembered blockers.
    child.shadowCacheNode = ray.shadowCacheNode;
    ShadeShadowChild(child, nullptr, 0, nullptr, mt);
    direction = u;
    colour = child.color;
}

}  // namespace

// Changes bit 0 alone; the other bits are compared by InheritsAlike and have to survive.
void SetIndirectRay(SRay& ray, bool on)
{
    ray.spareFlags[0] = on ? uint8_t(ray.spareFlags[0] | 1) : uint8_t(ray.spareFlags[0] & ~1);
}

uint32_t LightRenderOptions(const SRay& ray)
{
    // Without parameters or settings every option reads as off.
    return ray.parameters && ray.parameters->settings ? ray.parameters->settings->options : 0;
}

C3dSky* LightRenderSky(const SRay& ray)
{
    if (!ray.parameters)
        return nullptr;
    // The sky of the environment parameters wins over the one in the render settings.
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
    // The state bit counts only during the indirect pass; in other renders such a light shines as
    // usual.
    return !(LightIndirectPass(ray) && (light.StateFlags() & kLeftOutOfIndirect));
}

double EnvironmentShadowLightness(const SRay& ray)
{
    const C3dSky* sky = LightRenderSky(ray);
    // 1.0 means that shadows do not darken at all, and it is also the answer without a sky.
    // TraceShadowPacketsMT then traces nothing.
    return sky ? sky->RenShadowInt : 1.0;
}

// Turns q from a frame whose z axis is d into the world: q = (0, 0, 1) gives d itself. d must have
// unit length for q to keep its own.
C3dVector RotateOntoDirection(const C3dVector& d, const C3dVector& q)
{
    const double s = std::sqrt(d.y * d.y + d.z * d.z);
    // s is d's length in the y-z plane and divides below, so a d along the x axis needs its own
    // form: d = (1, 0, 0) still takes (0, 0, 1) to d.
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
    // Without a hit object the test takes X as it is: no offset along a normal, no start inside a
    // solid, and no jittered ray dropped for pointing below a surface. The caller's hit is put
    // back after the test.
    ray.hitObject = nullptr;
    C3dObject* occluder = nullptr;
    TestShadow_(ray, light, index, filter, fraction, occluder, SLightContext::kPartial, nullptr, mt);
    ray.hit.worldPoint = savedPoint;
    ray.hitObject = savedObject;
}

double AerialShadowTest(SRay& ray, C3dSunLight* light, bool threadIndexed)
{
    // Without a sun the air point counts as fully lit. With one, only the fraction is used and the
    // filter colour is dropped.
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

C3dVector ClusterLightDirection(const SRay& ray, C3dClusterLight& light, const C3dVector& P, double& distance, bool mt)
{
    C3dVector q;
    if (mt)
        light.SamplePositionMT(ray.threadIndex, q);
    else
        light.SamplePositionST(q);
    const bool directional = (light.StateFlags() & C3dLight::kDistantLight) != 0;
    // For a distant cluster light the sample is already a direction; otherwise it is a position,
    // and P is taken from it.
    C3dVector f = directional ? q : q - P;
    // Measured before f is normalised; afterwards the length would be 1.
    distance = directional ? kShadowInfinity : f.Length();
    ShadowNormalizeSafe(f);
    return f;
}

void TraceShadowPacketsMT(C3dRaytraceParm& parameters, const SRayPacket& cameraRays, SShadowAnswers& answers)
{
    // Cleared before the early returns, so an offer of these answers gives nothing when no packet
    // was traced.
    answers.lanes = 0;
    answers.lights = 0;
    CAbstractOptimizer* optimizer = parameters.Optimizer();
    if (!gShadowRayPackets.load(std::memory_order_relaxed) || !optimizer || cameraRays.count == 0)
        return;
    // The packet's first camera ray stands for the others in the options, the sky and the list of
    // lights.
    const SRay& first = cameraRays[0];
    const uint32_t options = LightRenderOptions(first);
    if (!(options & kLightShadowsOn) || (options & (kShadeSelectionMask | kShadeAltitude | kShadeDistance)) ||
        EnvironmentShadowLightness(first) == 1.0)
        return;
    const uint32_t lanes = std::min(cameraRays.count, SRayPacket::kLanes);
    for (uint32_t k = 0; k < lanes; ++k) {
        answers.owners[k] = cameraRays.lanes[k];
        // Drops what the previous packet left. A lane or light skipped below stays not ready, and
        // its shadow test searches for itself.
        for (uint32_t j = 0; j < SShadowAnswers::kMostLights; ++j)
            answers.answers[k][j].ready = 0;
    }
    answers.lanes = lanes;
    constexpr uint32_t kHiddenLightBit = 0x1;
    ForEachRenderLight(first, [&](C3dLight& light, int32_t index) {
        // The cast also turns a negative index into a huge one, so it is left out as well.
        if (uint32_t(index) >= SShadowAnswers::kMostLights)
            return;
        answers.lights = uint32_t(index) + 1;
        // Lights whose loop casts one ray to a place known before shading: not an HDRI or a
        // cluster light (their direction is the sample the loop draws), on, shown (the sun
        // lights when hidden too), casting a shadow.
        const uint32_t code = light.TypeCode();
        if (code == FourCC("hdri") || code == FourCC("clst") ||
            ((light.AttributeFlags() & kHiddenLightBit) && code != FourCC("sunl")) ||
            (light.AttributeFlags() & C3dLight::kNoShadows) || light.shadowAmbience == 1.0 ||
            !LightGivesLight(first, light))
            return;
        // Rays are packed without gaps: if lanes 0, 2 and 3 qualify, they fill places 0, 1 and 2
        // here, while their answers stay under lanes 0, 2 and 3.
        SRayPacket packet;
        for (uint32_t k = 0; k < lanes; ++k) {
            SRay& ray = *cameraRays.lanes[k];
            if (!ray.hitObject || ray.depth >= kShadowDepthLimit || !light.AffectsObject(ray.hitObject) ||
                ((options & kLightSoftShadowsPerSample) && ray.stratum >= 0))
                continue;
            SShadowGeometry s;
            ShadowGeometryOf(ray, light, options, true, s);
            // These rays need another medium or a whole grid, which the shadow test never takes
            // from an answer.
            if (s.inside || s.n != 1)
                continue;
            // The loop casts no shadow ray to a light behind the surface the viewer sees.
            C3dVector N = ray.hit.shadingNormal;
            if (C3dVector::Dot(ray.direction, ray.hit.normal) > 0.0)
                N = C3dVector() - N;
            if (C3dVector::Dot(s.f, N) < 0.0)
                continue;
            SShadowAnswers::SAnswer& answer = answers.answers[k][index];
            // The medium is the enclosing object unchanged, which is what the test uses too, since
            // rays that start inside a solid were left out above.
            answer.key = {s.origin, s.f, s.nearLimit, s.farLimit, ray.enclosingObject, ray.enclosingMember};
            InitShadowRay(ray, answer.ray, s, ray.enclosingObject, ray.enclosingMember, true);
            answer.counts = SRenderStatistics();
            // The search counts into the answer's own statistics, so a ray that no test takes
            // leaves the render's totals alone. It is set after InitShadowRay, which prepares the
            // whole ray.
            answer.ray.statistics = &answer.counts;
            answer.ready = 1;
            packet.lanes[packet.count++] = &answer.ray;
        }
        if (packet.count != 0)
            (void)optimizer->NearestHitPacketMT(packet);
    });
}

// Only the pointer is kept, so the answers must stay alive until the thread offers something else
// or null. The returned offer lets a caller put the earlier one back.
SShadowAnswers* OfferShadowAnswersMT(SShadowAnswers* answers)
{
    SShadowAnswers* before = tShadowAnswers;
    tShadowAnswers = answers;
    return before;
}

bool UseShadowRayPackets(bool on)
{
    // Affects packets traced from now on; answers already on offer can still be taken.
    return gShadowRayPackets.exchange(on, std::memory_order_relaxed);
}
