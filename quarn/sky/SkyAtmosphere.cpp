// The atmosphere along a ray: low fog, distance haze, rainbows, visible air and the atmosphere
// model, over the path the ray's colour travelled.

#include <algorithm>
#include <cmath>

#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/AerialPerspective.h"
#include "quarn/sky/SkyColor.h"
#include "quarn/sky/SkyFlags.h"

// Blends the air between eye and target into ray.color in place. ApplySkyAtmosphere picks the sky
// and passes the ray to its ST or MT entry; both end in ApplyAtmosphere_, differing in the thread
// flag alone. That method runs fog, haze, rainbow, visible air and the atmosphere model in this
// order, and each step works on the colour the one before it left. The pointer here is the visible
// air hook: while it is null that step is skipped.
void (*gSkyVisibleAir)(int32_t quality, SRay& ray, C3dColor& colour, double& amount, double density,
                       bool threadIndexed) = nullptr;

namespace {

// Bow radii on a plane one unit away; ApplyRainbow_ multiplies them by its plane distance.
constexpr double kAtmPrimaryBowRadius = 0.900404044297;    // tan 42 degrees
constexpr double kAtmSecondaryBowRadius = 1.234897156535;  // tan 51 degrees

double AtmDot(const C3dVector& a, const C3dVector& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

} // namespace

// The first blend value sets how far the tint goes toward the disc colour, the second, times the
// cosine to the light, how much of that tint replaces c. With 0.5 and 1, looking straight at the
// sun moves c halfway to SunDiscC. The moon step starts from the colour the sun step left, so the
// order matters.
void C3dSky::TintBySunAndMoon_(C3dColor& c, const C3dVector& d) const
{
    const double s = std::max(0.0, AtmDot(SunDir, d));
    C3dColor z;
    C3dColor::Lerp(c, SunDiscC, z, float(RenLinkColBl));
    C3dColor::Lerp(c, z, c, float(s * RenLinkValBl));
    const double m = std::max(0.0, AtmDot(MoonDir, d));
    const C3dColor w(MoonDiscC.r + 0.374f, MoonDiscC.g + 0.374f, MoonDiscC.b + 0.438f);
    C3dColor::Lerp(c, w, z, float(RenLinkColBl));
    C3dColor::Lerp(c, z, c, float(m * 0.85 * RenLinkValBl));
}

void C3dSky::ApplyFogAndHaze_(SRay& ray, double length) const
{
    const C3dVector& o = ray.origin;
    const C3dVector& d = ray.direction;
    if ((SkyFlags & kSkyFog) && FogThick > 0.0 && FogAmount > 0.0) {
        const double s = length - FogStart;
        if (s > 0.0) {
            // Fog density at the two ends of the path: 1 at height 0, falling linearly to 0 at
            // FogThick. An infinite length on a level ray makes the product in b NaN; std::max
            // with 0.0 as first argument then yields 0, so keep the argument order.
            const double a = std::max(0.0, 1.0 - (o.y + d.y * FogStart) / FogThick);
            const double b = std::max(0.0, 1.0 - (o.y + d.y * length) / FogThick);
            const double hi = std::max(a, b), lo = std::min(a, b);
            // This is the mean of the two ends: densities 1 and 0 give 0.5.
            const double depth = hi - (hi - lo) * 0.5;
            double v = std::max(0.0, s * depth * (2.0 * FogOffset - 0.02) * 5.0);
            // Continuous at 0.1: an amount of 0.05 halves v, so fog fades out smoothly as the
            // amount nears zero.
            if (FogAmount < 0.1)
                v *= 10.0 * FogAmount;
            if (v > 0.0) {
                // The divisor runs from FogScale at amount 0 to 1 at amount 1.
                const double k = std::min(v / (FogScale + (1.0 - FogScale) * FogAmount), 1.0);
                C3dColor c = RenFogC;
                if (SkyFlags & kSkyBlendFog)
                    TintBySunAndMoon_(c, d);
                C3dColor::Lerp(ray.color, c, ray.color, float(k));
            }
        }
    }
    if ((SkyFlags & kSkyHaze) && HazeAmount > 0.0 && HazeThick > 0.0) {
        double L = length;
        // A rising ray gathers haze only until it has climbed half of RenSkyLevelLow: with a level
        // of 100 and d.y 0.5 the path is cut at 100.
        if (d.y > 0.0) {
            const double t = std::fabs(d.y) < 1e-10 ? 1e10 : std::fabs(RenSkyLevelLow / (2.0 * d.y));
            if (t <= length)
                L = t;
        }
        // HazeOffset is neutral at 0.5; 0 takes 100 off the depth and 1 adds 100.
        double z = (2.0 * HazeOffset - 1.0) * 100.0 + 2.0 * HazeThick * L - HazeStart;
        if (z > 0.0 && HazeDistance > 0.0) {
            // The cap keeps an infinite path finite; otherwise a channel weight of zero would give
            // zero times infinity, a NaN.
            z = std::min(z, 1e9) / HazeDistance;
            C3dColor c = RenHazeC;
            if (SkyFlags & kSkyBlendHaze)
                TintBySunAndMoon_(c, d);
            float* channel[3] = {&ray.color.r, &ray.color.g, &ray.color.b};
            const float target[3] = {c.r, c.g, c.b};
            for (int i = 0; i < 3; ++i) {
                // Exponential falloff per channel, so the haze can shift the hue with depth:
                // weight 0.5 and z 2 replace 63% of the channel.
                const double k = 1.0 - std::exp(-double(HazeWeights[i]) * z);
                *channel[i] = float(*channel[i] + k * (target[i] - *channel[i]));
            }
        }
    }
}

// Intersects the ray with a plane that faces the sun, R away from the ray's origin on the side
// opposite the sun. The distance of the hit from the plane's centre selects the bow and its hue.
// As the plane hangs on the origin, the bow moves with the viewer.
void C3dSky::ApplyRainbow_(SRay& ray) const
{
    const C3dVector& o = ray.origin;
    const C3dVector& d = ray.direction;
    const double R = RenRBowDist;
    const C3dVector p0(o.x - SunDir.x * R, o.y - SunDir.y * R, o.z - SunDir.z * R);
    const C3dVector n(-SunDir.x, -SunDir.y, -SunDir.z);
    double top = RenRBowCldPos;
    bool topLimited = false;
    if ((SkyFlags & kSkyBowTopLimit) && (SkyFlags & (kSkyUpperLayer | kSkyLowerLayer))) {
        // With both layers on, the lower one sets the limit.
        top = (SkyFlags & kSkyLowerLayer) ? RenSkyLevelLow : RenSkyLevel;
        topLimited = true;
    }
    const double F = std::fabs(top - RenRBowGndPos) * 0.5;
    const double q = AtmDot(d, n);
    // A ray parallel to the plane never meets it, and q is the divisor below.
    if (std::fabs(q) <= 1e-7)
        return;
    const C3dVector toPlane(p0.x - o.x, p0.y - o.y, p0.z - o.z);
    const double t = AtmDot(toPlane, n) / q;
    // Something nearer than the bow's plane hides the bow.
    if (!(ray.nearLimit < t && t < ray.farLimit))
        return;
    const C3dVector H(o.x + t * d.x, o.y + t * d.y, o.z + t * d.z);
    if ((SkyFlags & kSkyBowGroundLimit) && H.y < RenRBowGndPos)
        return;
    if (topLimited && H.y > top)
        return;
    const C3dVector off(H.x - p0.x, H.y - p0.y, H.z - p0.z);
    const double r = std::sqrt(AtmDot(off, off));
    const double R1 = kAtmPrimaryBowRadius * R, w1 = RenRBowPriWid * R;
    const double R2 = kAtmSecondaryBowRadius * R, w2 = RenRBowSecWid * R;
    double u = 0.0, g = 0.0;
    if (std::fabs(r - R1) < w1 / 2.0) {
        // The strength follows the remapped hue.
        u = (1.0 - (r - (R1 - w1 / 2.0)) / w1) * 0.7;
        // Squares the lower hues to 2u², which still meets 0.5 at u 0.5; 0.25 becomes 0.125,
        // widening the red side.
        if (u < 0.5)
            u = (2.0 * u) * (2.0 * u) * 0.5;
        // Strength is 0 at hue 0, climbs steeply to nearly full at 0.35, then falls linearly to 0
        // at 0.7.
        const double f = u < 0.35 ? std::exp(-8.0 * u / 0.35) : (u - 0.35) / 0.35;
        g = (1.0 - f) * RenRBowVisi;
    } else if ((SkyFlags & kSkySecondaryBow) && std::fabs(r - R2) < w2 / 2.0) {
        // Hue runs outward here, the reverse of the primary bow, and the strength peaks at a third
        // of RenRBowVisi in mid-band.
        u = ((r - (R2 - w2 / 2.0)) / w2) * 0.7;
        g = (RenRBowVisi / 3.0) * (1.0 - std::fabs(u - 0.35) / 0.35);
    } else {
        return;
    }
    C3dColor bow;
    HLSToRGB(bow, float(u), 0.7f, 0.8f);
    if (SkyFlags & kSkyBowLitByLight) {
        const float k = float(LightInt);
        bow.SetRGB(bow.r * LightC.r * k, bow.g * LightC.g * k, bow.b * LightC.b * k);
    }
    if (RenRBowGndFad > 1e-7)
        g *= std::min(std::fabs(H.y - RenRBowGndPos) / RenRBowGndFad, 1.0);
    // F is half the height between ground and top, so the bow is at full strength in the lower
    // half and fades to nothing at the top.
    if (F > 1e-7)
        g *= std::min(std::fabs(H.y - top) / F, 1.0);
    C3dColor::Lerp(ray.color, bow, ray.color, float(g));
}

void C3dSky::ApplyAtmosphere_(SRay& ray, double length, bool threadIndexed) const
{
    if ((SkyFlags & kSkyPlainBackground) || !(SkyFlags & kSkyModes))
        return;
    // Either of the last two flags turns off fog as well as haze.
    if ((SkyFlags & (kSkyHaze | kSkyFog)) && !(SkyFlags & (kSkyHazeOffDome | kSkyAtmosphereModel)))
        ApplyFogAndHaze_(ray, length);
    if ((SkyFlags & kSkyRainbows) && SunDir.y >= 0.0)
        ApplyRainbow_(ray);
    if ((SkyFlags & kSkyVisibleAir) && gSkyVisibleAir) {
        C3dColor colour;
        double amount = 0.0;
        gSkyVisibleAir(VisiAirQuality, ray, colour, amount, VisiAirDen, threadIndexed);
        const float a = float(amount);
        // Visible air is added as light; it does not dim what lies behind it.
        ray.color.SetRGB(ray.color.r + a * colour.r, ray.color.g + a * colour.g, ray.color.b + a * colour.b);
    }
    if (SkyFlags & kSkyAtmosphereModel)
        ApplyAerialPerspective(ray, threadIndexed);
}

void C3dSky::ApplyAtmosphereST(SRay& ray, double length) const
{
    ApplyAtmosphere_(ray, length, false);
}

void C3dSky::ApplyAtmosphereMT(SRay& ray, double length) const
{
    ApplyAtmosphere_(ray, length, true);
}

void ApplySkyAtmosphere(SRay& ray, double pathLength, bool threadIndexed)
{
    // The render's environment names the sky rays see; the settings' sky stands in without one.
    const C3dRaytraceParm* parameters = ray.parameters;
    if (!parameters)
        return;
    const C3dEnvParm* env = parameters->EnvParm();
    const C3dSky* sky = env && env->sky ? env->sky : (parameters->settings ? parameters->settings->sky : nullptr);
    if (!sky)
        return;
    if (threadIndexed)
        sky->ApplyAtmosphereMT(ray, pathLength);
    else
        sky->ApplyAtmosphereST(ray, pathLength);
}

void SkyCloudShadow(SRay& ray, const C3dSky& sky, bool threadIndexed)
{
    if (threadIndexed)
        sky.CloudShadowMT(ray);
    else
        sky.CloudShadowST(ray);
}
