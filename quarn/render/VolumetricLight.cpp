// Volumetric light: the light the air scatters towards the viewer along a ray, lit point by
// point by every light with distance falloff and a shadow test, so beams and shafts show where
// the lights reach and objects block them. A light with several samples (cluster, HDRI) adds
// the sum of its samples' contributions at each point.

#include <algorithm>
#include <cmath>

#include "quarn/light/LightShading.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/3dObject.h"

namespace {

constexpr double kAirReach = 64.0;
constexpr double kAirBoost = 2.4;

// Marches outward from the ray's origin and sums the light at the points passed. A shadow ray gets
// white and factor 0 instead, with no marching; other rays get factor 1.
void ScatterLightAlongRay_(uint32_t a, SRay& ray, C3dColor& colour, double& factor, double x, bool mt)
{
    if (ray.shadow) {
        colour = C3dColor(1.0f, 1.0f, 1.0f);
        factor = 0.0;
        return;
    }
    factor = 1.0;
    colour = C3dColor();
    // No steps: nothing is marched.
    if (a == 0)
        return;
    // With 32 steps a ray without bounces moves 2 units at a time; after one bounce it moves 4, so
    // it visits about half the points.
    const double s = (ray.bounceCount + 1) * kAirReach / double(a);
    const uint32_t options = LightRenderOptions(ray);
    const double envH = EnvironmentShadowLightness(ray);
    double A[3] = {0.0, 0.0, 0.0};
    C3dColor shadowColours;
    for (uint32_t m = 0;; ++m) {
        const double e = m * s;
        if ((ray.hitObject && ray.hitDistance < e) || e > kAirReach)
            break;
        const C3dVector X = ray.origin + C3dVector(e * ray.direction.x, e * ray.direction.y, e * ray.direction.z);
        // The weight fades linearly to 0 at the reach: with x 1 it is 2.4 at the origin and 1.2
        // halfway.
        const double w = (1.0 - e / kAirReach) * kAirBoost * x;
        ForEachRenderLight(ray, [&](C3dLight& light, int32_t index) {
            if (!LightGivesLight(ray, light) || !light.AffectsObject(ray.hitObject))
                return;
            const int32_t n = LightSampleCount(ray, light, false);
            for (int32_t j = 0; j < n; ++j) {
                C3dColor C;
                double t = 0.0;
                double specular = 0.0;
                // Negligible samples are dropped before a shadow test is spent on them; the
                // magnitude counts, so a clearly negative t stays in.
                if (!LightSampleAt(ray, light, j, X, C, t, specular, mt) || std::fabs(t) < kNegligibleLight)
                    continue;
                if (!(light.AttributeFlags() & C3dLight::kNoFalloff)) {
                    // The added 1 keeps the falloff from being asked at distance 0 when a point
                    // lies at the light.
                    t *= light.Falloff((LightSourcePoint(ray, light, mt) - X).Length() + 1.0);
                    if (std::fabs(t) < kNegligibleLight)
                        continue;
                }
                if (light.TypeCode() != FourCC("sunl"))
                    t *= kAirBoost;
                if ((options & kLightShadowsOn) && !(light.AttributeFlags() & C3dLight::kNoShadows)) {
                    C3dColor F;
                    double T = 0.0;
                    ShadowTestAtPoint(ray, light, index, X, F, T, mt);
                    const double H = std::min(envH + light.shadowAmbience, 1.0);
                    if (!ApplyShadowResult(light, H, F, T, t, nullptr, C, shadowColours))
                        continue;
                }
                A[0] += w * t * C.r;
                A[1] += w * t * C.g;
                A[2] += w * t * C.b;
            }
        });
    }
    // Gathered over the whole march through ApplyShadowResult and added once, without the distance
    // weight w.
    A[0] += shadowColours.r;
    A[1] += shadowColours.g;
    A[2] += shadowColours.b;
    // The divisor comes from the step count asked for, not from the points visited, so a ray
    // stopped early by a near hit collects less light. With 32 steps a sum of 16 gives 0.25.
    const auto channel = [&](double v) { return float(std::min(v / (2.0 * a), 1.0)); };
    colour = C3dColor(channel(A[0]), channel(A[1]), channel(A[2]));
}

}  // namespace

void ScatterLightAlongRayST(uint32_t a, SRay& ray, C3dColor& colour, double& factor, double x)
{
    ScatterLightAlongRay_(a, ray, colour, factor, x, false);
}

void ScatterLightAlongRayMT(uint32_t a, SRay& ray, C3dColor& colour, double& factor, double x)
{
    ScatterLightAlongRay_(a, ray, colour, factor, x, true);
}

void VisibleAirService(int32_t quality, SRay& ray, C3dColor& colour, double& amount, double density,
                       bool threadIndexed)
{
    // A negative quality would turn into a huge unsigned step count, so it is raised to 0, which
    // marches nothing.
    ScatterLightAlongRay_(uint32_t(std::max(quality, 0)), ray, colour, amount, density, threadIndexed);
}
