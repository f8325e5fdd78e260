/*
 * Draws light flares over a ray's colour. Each render light flagged as shown as a flare covers a
 * cone around the direction from the ray's origin to it, and a ray inside that cone gets the
 * light's gel blended in at its place in the cone. AddLightFlares changes only the ray's colour,
 * so that colour must be set beforehand; RenderShowsLightFlares asks through a probe ray whether a
 * flagged light exists.
 */
#include "quarn/render/LightFlares.h"

#include <cmath>

#include "quarn/light/3dLight.h"
#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/math/3dColor.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"

namespace {

C3dVector FlareCross(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

double FlareDot(const C3dVector& a, const C3dVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void AddLightFlare(SRay& ray, C3dLight& light)
{
    C3dMaterial* flare = light.GetFlareMaterial();
    if (!flare)
        return;
    C3dVector d;
    // A distant light's flare centres on its direction, wherever the ray starts.
    if (C3dDistantLight* distant = light.AsDistantLight(); distant && light.TypeCode() == FourCC("dist")) {
        d = distant->direction;
    } else {
        C3dVector origin;
        light.WorldOrigin(origin);
        d = origin - ray.origin;
    }
    if (d.SquaredMag() == 0.0)
        return;
    d.Normalize();
    const float beta = FlareHalfAngle(light.GetScaledExtent().Length());
    // Rounding may carry a ray aimed at the light just past 1.
    const float theta = float(std::acos(std::fmin(1.0, std::fmax(-1.0, FlareDot(ray.direction, d)))));
    // Negated so that a NaN half angle also leaves here.
    if (!(theta < beta))
        return;
    const C3dVector w(d.z, d.x, d.y);
    C3dVector u = FlareCross(w, d);
    if (u.SquaredMag() == 0.0)
        return;
    u.Normalize();
    const C3dVector t = FlareCross(d, u);
    // With a unit ray direction, the offset from the centre is sin(theta) / sin(beta), below 1
    // inside the cone: beta 0.7071 and theta 0.35 give 0.3429 / 0.6496, about 0.53.
    const float k = 1.0f / float(std::sin(beta));
    const float x = k * float(FlareDot(ray.direction, u));
    const float y = k * float(FlareDot(ray.direction, t));
    SSurfaceSample sample;
    sample.ClearColors();
    light.EvaluateGel(x, y, sample, ray.threadIndex < 0 ? 0 : ray.threadIndex);
    const float weight = 1.0f - float(sample.transparency);
    // Blends in place, so overlapping flares build on each other in the order the lights are
    // visited.
    C3dColor::Lerp(ray.color, sample.diffuseColor, ray.color, weight);
}

} // namespace

// Radians, growing with size but staying below 1: size 10 gives divisor 2 and cos(pi / 4) =
// 0.7071.
float FlareHalfAngle(double size)
{
    const float divisor = float(1.0 + 0.1 * size);
    return float(std::cos(2.0 * M_PI * 0.25 / divisor));
}

void AddLightFlares(SRay& ray)
{
    ForEachRenderLight(ray, [&ray](C3dLight& light, int32_t) {
        if (light.StateFlags() & C3dLight::kShownAsFlare)
            AddLightFlare(ray, light);
    });
}

bool RenderShowsLightFlares(C3dRaytraceParm& parameters)
{
    if (!parameters.LightTable())
        return false;
    SRay probe;
    probe.parameters = &parameters;
    bool shown = false;
    ForEachRenderLight(probe, [&shown](C3dLight& light, int32_t) {
        if (light.StateFlags() & C3dLight::kShownAsFlare)
            shown = true;
    });
    return shown;
}
