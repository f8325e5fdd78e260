// The colour of rays that leave the scene.

#include "quarn/sky/SkyColor.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "fulcrum/imaging/FrImNavigator.h"
#include "quarn/material/3dCImage.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/TextureFilter.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/StarField.h"
#include "quarn/sky/SkyFlags.h"

namespace {

// Builds the sky colour in an accumulator, layer by layer: dome, distant lights, sun, moon, upper
// clouds, lower clouds, then stars. A second value, visible, travels with it and shrinks under
// haze, discs, glare and clouds; the stars are drawn last and scaled by it. SkyColor_ then merges
// the result into ray.color and hands the ray to the atmosphere service. CloudShadow_ uses the
// same layer point and opacity helpers as the visible clouds, so shadows fall where clouds are
// seen. Prepared values are read from Render, and texture state is either the single-thread one or
// the ray's thread slot.
constexpr double kSkyDeg = 0.01745329251994;
// A cosine, of about 1.98 degrees: the least angular radius that a sun or distant light disc is
// painted with.
constexpr double kSkyDiscCap = 0.999402948355;
constexpr double kSkyCoreGain = 0.3051804379339;
constexpr double kSkyQuarterPi = 0.7853981633974;

double SkyClamp(double x, double lo, double hi)
{
    return x < lo ? lo : (x > hi ? hi : x);
}

// Moves acc toward the other colour: t 0 keeps acc, t 1 replaces it. The start is copied, so
// writing the output cannot disturb it.
void SkyLerp(C3dColor& acc, const C3dColor& to, double t)
{
    C3dColor::Lerp(C3dColor(acc), to, acc, float(t));
}

C3dColor SkyScaled(const C3dColor& c, double k)
{
    return C3dColor(float(c.r * k), float(c.g * k), float(c.b * k));
}

void SkyAddAll(C3dColor& acc, double k)
{
    acc.SetRGB(float(acc.r + k), float(acc.g + k), float(acc.b + k));
}

// The halo ring around a light: between the inner and outer cosines of a ring of the given
// radius (degrees) and width, peaking at its peak cosine.
void SkyHaloRing(C3dColor& acc, double dot, double radius, double peakAngle, double width, double share,
                 const C3dColor& glowColor, double strength)
{
    // Radius and width are in degrees but peakAngle is in radians. Radius 22 and width 5 give a
    // ring from 21 to 26 degrees; the inner cosine is the larger, since cosine falls as the angle
    // grows.
    const double inner = std::cos((radius - 0.2 * width) * kSkyDeg);
    const double peak = std::cos(peakAngle);
    const double outer = std::cos((0.8 * width + radius) * kSkyDeg);
    // A width of 0 makes both cosines equal, so nothing passes and the divisions by their
    // difference are not reached.
    if (!(outer < dot && dot < inner))
        return;
    C3dColor ring;
    // Hue runs from 0 at the outer edge to 1 at the inner; the next blend leaves just 5% of this
    // spectrum over the glow colour.
    HLSToRGB(ring, float((dot - outer) / (inner - outer)), 0.5f, 0.5f);
    SkyLerp(ring, glowColor, 0.95);
    const double s = dot < peak ? 1.0 - (peak - dot) / (peak - outer) : 1.0 - (dot - peak) / (inner - peak);
    SkyLerp(acc, ring, s * share * strength);
}

} // namespace

// Hue, lightness and saturation run from 0 to 1, with red at hue 0. v is the largest channel and m
// the smallest; the third moves between them within each sixth of the circle. Hue 0.5, lightness
// 0.5 and saturation 1 give v 1, m 0 and sextant 3: cyan.
void HLSToRGB(C3dColor& out, float hue, float lightness, float saturation)
{
    const float l = lightness, s = saturation;
    const float v = l <= 0.5f ? l * (1.0f + s) : l + s - l * s;
    if (v <= 0.0f) {
        out.SetRGB(0.0f, 0.0f, 0.0f);
        return;
    }
    const float m = 2.0f * l - v;
    const float h6 = 6.0f * hue;
    // A negative or NaN hue leaves out as it was, and so does one past the last sextant, so
    // callers need a colour already in it.
    if (!(h6 >= 0.0f))
        return;
    int sextant = int(h6);
    // Hue 1 would open a seventh sextant; as the end of the sixth, with f 1, it gives red again.
    if (sextant == 6)
        sextant = 5;
    const float f = h6 - float(sextant);
    const float a = v * ((v - m) / v) * f;
    const float rising = m + a, falling = v - a;
    switch (sextant) {
    case 0: out.SetRGB(v, rising, m); break;
    case 1: out.SetRGB(falling, v, m); break;
    case 2: out.SetRGB(m, v, rising); break;
    case 3: out.SetRGB(m, falling, v); break;
    case 4: out.SetRGB(rising, m, v); break;
    case 5: out.SetRGB(v, m, falling); break;
    default: break;
    }
}

namespace {

C3dColor SkyTwilight(const C3dVector& direction)
{
    // The horizon lands on 255, which wraps to hue 0, red. Slightly above it the hue climbs from 0
    // (y 0.2 gives 30/255), slightly below it falls from 1 (y -0.2 gives 225/255).
    const int16_t wrapped = int16_t(int32_t(direction.y * 150.0 + 255.0));
    const float hue = float(wrapped % 255) / 255.0f;
    C3dColor tint;
    HLSToRGB(tint, hue, 130.0f / 255.0f, 1.0f);
    return tint;
}

} // namespace

// The tint weighs 0.75 at the horizon and falls off quickly with height either way: about 0.28 at
// |y| 0.1.
void TwilightTint(const C3dColor& colour, C3dColor& out, const C3dVector& direction)
{
    out = colour;
    SkyLerp(out, SkyTwilight(direction), 0.75 * std::exp(-10.0 * std::fabs(direction.y)));
}

void TwilightTintScaled(const C3dColor& colour, C3dColor& out, const C3dVector& direction)
{
    out = colour;
    SkyLerp(out, SkyTwilight(direction), std::exp(-10.0 * std::fabs(direction.y)));
    const double down = -direction.y;
    // Scales brightness with the light's height: 1 at the horizon, 2.5 at y 0.5, and down to 0.625
    // at y -0.125, where it meets the constant branch.
    out = SkyScaled(out, down >= 0.125 ? 0.625 : 1.0 - 3.0 * down);
}

// Elevation is the y of the light's direction. Both blocks can run, and with both flags set the
// dark one wins. With neither set, out and exponent keep what the caller put in them.
void C3dSky::SunGlowColor(C3dColor& out, const double& elevation, const double& haze, double& exponent) const
{
    const double e = elevation, h = haze;
    if (SkyFlags & kSkySoft) {
        if (SkyFlags & kSkyAtmosphereModel) {
            // Black with exponent 0: pow then gives 1 in all directions, so the light's strength
            // alone decides how far the dome darkens.
            out.SetRGB(0.0f, 0.0f, 0.0f);
            exponent = 0.0;
        } else {
            // The two branches meet at e 0 with hue 220/255 and lightness 200/255; below the
            // horizon the glow darkens and loses saturation.
            if (e >= 0.0)
                HLSToRGB(out, float((60.0 * (1.0 - e) + 160.0) / 255.0), 200.0f / 255.0f, 1.0f);
            else
                HLSToRGB(out, 220.0f / 255.0f, float((200.0 + 128.0 * e) / 255.0), float(1.0 + e));
            exponent = 3.0 - h;
        }
    }
    if (SkyFlags & kSkyDark) {
        if (SkyFlags & kSkyAtmosphereModel) {
            out.SetRGB(0.0f, 0.0f, 0.0f);
            exponent = 0.0;
        } else {
            if (e >= 0.0)
                HLSToRGB(out, float((140.0 + 115.0 * (1.0 - e)) / 255.0), float((200.0 - 60.0 * (1.0 - e)) / 255.0),
                         1.0f);
            else
                HLSToRGB(out, 1.0f, float((140.0 + 128.0 * e) / 255.0), float(1.0 + e));
            // A higher exponent means a tighter glow: without haze it is 4 at the zenith and 10 at
            // the horizon, and haze widens it.
            exponent = 4.0 + 6.0 * (1.0 - e) - 2.0 * h;
        }
    }
}

// Meets a sphere centred 5000 units below the world origin, with the ray's origin scaled by 0.01.
// On entry point holds the layer's offset, on success the texture point; on a miss it is left
// alone.
bool C3dSky::CloudShellPoint(const SRay& ray, C3dVector& point, bool lower, double radius) const
{
    const C3dVector& o = ray.origin;
    const C3dVector& d = ray.direction;
    const C3dVector c(-0.01 * o.x, -(0.01 * o.y + 5000.0), -0.01 * o.z);
    const double r = radius + 5000.0;
    const double b = C3dVector::Dot(d, c);
    const double q = r * r - (C3dVector::Dot(c, c) - b * b);
    if (q < 0.0)
        return false;
    // The far root is the crossing ahead of an origin inside the shell. From the world origin with
    // radius 75, a vertical ray gives t 75 and a level one about 869.
    const double t = b + std::sqrt(q);
    const double scale = lower ? Render.lowerScale : Render.upperScale;
    point = C3dVector((t * d.x + o.x + point.x) * scale, (t * d.y + o.y + point.y) * scale,
                      (t * d.z + o.z + point.z) * scale);
    return true;
}

namespace {

// Sums ten octaves of noise, a from 1 to 1/512, and returns a factor for cloud opacity. An amount
// of 0 gives 1, no breakup; a clamped noise of 0.4 with amount 0.5 gives 0.7.
double SkyBreakupMask(double px, double py, double pz, double amount)
{
    double sum = 0.0;
    for (double a = 1.0; a > 0.001; a *= 0.5) {
        const double p[3] = {px / a, py / a, pz / a};
        sum += LinearLatticeNoise(p, 2) * a;
        if (a * 0.5 <= 0.001)
            break;
    }
    return 1.0 - (1.0 - SkyClamp(0.8 * sum, 0.0, 1.0)) * amount;
}

} // namespace

double C3dSky::UpperCloudMask(double x, double z) const
{
    // The phase is the second noise coordinate, so changing it reshapes the pattern rather than
    // sliding it.
    return SkyBreakupMask(40.0 * x, 0.008 * CloudPhase, 40.0 * z, CloudTurbulence);
}

double C3dSky::LowerCloudMask(double x, double z) const
{
    return SkyBreakupMask(20.0 * x, 0.005 * CloudPhaseLow, 20.0 * z, CloudTurbulenceLow);
}

namespace {

STextureContext& SkyCloudTextureContext(bool mt, int32_t thread)
{
    return mt ? gTextureContextMT[thread] : gTextureContextST;
}

// One cloud texture's outputs at a point: the thread's copy, or the single-thread state.
const STextureOutput& SkyEvaluateCloud(C3dTexture* texture, bool mt, int32_t thread, double x, double y, double z)
{
    // The result is a reference into evaluation state, so read it before evaluating the same
    // texture again in the same mode and slot.
    if (mt) {
        texture->EvaluateMT(x, y, z, thread);
        return texture->OutputMT(thread);
    }
    texture->EvaluateST(x, y, z);
    return texture->data.output;
}

} // namespace

// Finds where the ray meets a layer, in texture coordinates. Callers must ensure d.y is above
// zero, as the flat case divides by it.
void C3dSky::CloudLayerPoint_(const SRay& ray, bool lower, bool signedDistance, double& x, double& alt,
                              double& z) const
{
    const SSkyRenderValues& rv = Render;
    const C3dVector& d = ray.direction;
    const double height = lower ? SkyLevelLow : SkyLevel;
    const double offX = lower ? rv.lowerOffsetX : rv.upperOffsetX;
    const double offZ = lower ? rv.lowerOffsetZ : rv.upperOffsetZ;
    if (SkyFlags2 & (lower ? kSky2LowerShell : kSky2UpperShell)) {
        // p carries the offsets in and the texture point out.
        C3dVector p(offX, 0.0, offZ);
        CloudShellPoint(ray, p, lower, 0.75 * height);
        x = p.x, alt = p.y, z = p.z;
        return;
    }
    const double scale = lower ? rv.lowerScale : rv.upperScale;
    const double rise = height - ray.origin.y;
    // Signed distance matters when the origin is above the layer. Height 100, origin 300 and d.y
    // 0.5 give t -400 for shadows, but 400 for the visible sky, which so keeps its clouds
    // overhead.
    const double t = (signedDistance ? rise : std::fabs(rise)) / d.y;
    x = (t * d.x + ray.origin.x + offX) * scale;
    z = (t * d.z + ray.origin.z + offZ) * scale;
    alt = lower ? rv.lowerTextureAltitude : rv.upperTextureAltitude;
}

// Maps the texture value from 0..1 to -1..1, scales it and adds the cover. Value 0.75, amplitude 1
// and cover 0.2 give 0.7 for the lower layer and 0.45 for the upper, whose amplitude is halved.
// The result is not clamped: LowerCloudLayer_ uses values above 1 as thickness.
double C3dSky::CloudOpacity_(bool lower, double value, double x, double z) const
{
    if (lower) {
        const double a = (2.0 * value - 1.0) * AmplitudeLow + CoverLow;
        return CloudTurbulenceLow != 0.0 ? a * LowerCloudMask(x, z) : a;
    }
    const double a = (2.0 * value - 1.0) * (0.5 * Amplitude) + Cover;
    return CloudTurbulence != 0.0 ? a * UpperCloudMask(x, z) : a;
}

void C3dSky::CloudShadowST(SRay& ray) const { CloudShadow_(ray, false); }

void C3dSky::CloudShadowMT(SRay& ray) const { CloudShadow_(ray, true); }

void C3dSky::CloudShadow_(SRay& ray, bool threadIndexed) const
{
    const C3dVector& d = ray.direction;
    const bool upper = (SkyFlags & kSkyUpperLayer) && (SkyFlags2 & kSky2UpperShadows);
    const bool lower = (SkyFlags & kSkyLowerLayer) && (SkyFlags2 & kSky2LowerShadows);
    // Only light coming from above the horizon is shadowed; for other rays the transmission stays
    // as it was.
    if ((SkyFlags & kSkyModes) == 0 || (SkyFlags & kSkyPlainBackground) || !(upper || lower) || !(d.y > 0.0))
        return;
    // Thread state needs both the caller's request and a slot in the ray; otherwise the
    // single-thread state is used.
    const bool mt = threadIndexed && ray.HasThreadSlot();
    const int32_t thread = mt ? ray.threadIndex : 0;
    SkyCloudTextureContext(mt, thread) = STextureContext{1.0, 10.0, 0.0, 0.0f};
    // Each layer lets through what its clouds leave, times the climb of the ray: a low light
    // is dimmed even under a clear sky.
    for (const bool low : {false, true}) {
        C3dTexture* texture = CloudTextures[low ? 1 : 0];
        if (!(low ? lower : upper))
            continue;
        double a = 0.0;
        if (texture) {
            double x, alt, z;
            CloudLayerPoint_(ray, low, true, x, alt, z);
            // These coordinate shifts must match the first samples in LowerCloudLayer_ and
            // UpperCloudLayer_, or shadows would drift away from the clouds.
            const double v = low ? SkyEvaluateCloud(texture, mt, thread, x + 360.3, z + 360.3, alt).value
                                 : SkyEvaluateCloud(texture, mt, thread, x + 0.5 * z, z, alt).value;
            a = SkyClamp(CloudOpacity_(low, v, x, z), 0.0, 1.0);
        }
        // An enabled layer without a texture still applies d.y. With opacity 0.4 and d.y 0.5 a
        // layer passes 0.3; two clear layers at that climb pass 0.25.
        ray.shadowTransmission *= (1.0 - a) * d.y;
    }
}

void C3dSky::MoonPictureShade_(C3dColor& disc, double x, double y) const
{
    // The cast yields null for a null MoonImage as well as for another kind of texture, and the
    // disc stays plain.
    const auto* picture = dynamic_cast<const C3dCImage*>(MoonImage);
    if (!picture || !picture->Image())
        return;
    // Holding the picture is safe on every render thread; one that cannot be held leaves the
    // disc unshaded.
    CFrImNavigator navigator(picture->Image());
    if (!navigator.IsValid())
        return;
    CImVector pixel;
    // Maps -1..1 across the disc to 0.01..0.99, just inside the picture's edges, and flips y.
    navigator.LinearH_(&pixel, float(x * 0.49 + 0.5), float(1.0 - (y * 0.49 + 0.5)), navigator.B_(), navigator.R_(),
                       1.0f);
    // A pixel value of 222 leaves the disc colour as it is and 28 scales it by e/255: 0.59 without
    // glow, 0.75 at glow strength 1. A stronger glow so flattens the picture's contrast.
    const double e = Render.moonGlowStrength * 40.0 + 150.0;
    const double f = (255.0 - e) / 194.0;
    disc.SetRGB(float(disc.r * (e + f * (pixel.R_() - 28.0)) / 255.0),
                float(disc.g * (e + f * (pixel.G_() - 28.0)) / 255.0),
                float(disc.b * (e + f * (pixel.B_() - 28.0)) / 255.0));
}

void C3dSky::SkyColor(SRay& ray, float weight, bool highRange, const C3dColor* zenith) const
{
    SkyColor_(ray, weight, highRange, zenith, true);
}

void C3dSky::SkyColorST(SRay& ray, float weight, bool highRange, const C3dColor* zenith) const
{
    SkyColor_(ray, weight, highRange, zenith, false);
}

// The caller checks that StarField exists. The view direction is turned into the star field's
// frame, and just the one grid cell it falls in is searched, so a star has to be listed in each
// cell it reaches into.
void C3dSky::DrawStars_(C3dColor& acc, const C3dVector& d, double V, double hz) const
{
    const C3dStarField& field = *StarField;
    const double(&m)[3][3] = Render.starRotation;
    C3dVector q(m[0][0] * d.x + m[0][1] * d.y + m[0][2] * d.z, m[1][0] * d.x + m[1][1] * d.y + m[1][2] * d.z,
                m[2][0] * d.x + m[2][1] * d.y + m[2][2] * d.z);
    q.Normalize();
    const SStarCellRange cell = C3dStarField::CellRange(q, 0.0);
    uint32_t index = uint32_t(std::max(cell.firstRow, 0)) * field.GridWidth + uint32_t(std::max(cell.firstColumn, 0));
    // Must come before the clamp below, where Used() - 1 would wrap around on an empty grid.
    if (field.Cells.Used() == 0)
        return;
    if (index >= field.Cells.Used())
        index = field.Cells.Used() - 1;
    const C3dStarField::CellList* list = field.Cell(index);
    if (!list)
        return;
    const bool starsOn = (SkyFlags2 & kSky2Stars) != 0;
    const bool cometsOn = (SkyFlags2 & kSky2Comets) != 0;
    const C3dVector& s = Render.sunDirection;
    // Halo strength grows with haze: 1 at haze 5 and about 0.17 at 0.5. The guard keeps log10 away
    // from zero.
    const double haloE = hz / 5.0 <= 1e-10 ? 0.0 : std::exp(std::log10(hz / 5.0) * 1.8);
    for (uint32_t k = 0; k < list->Used(); ++k) {
        const int32_t si = *(*list)[k];
        if (si < 0 || uint32_t(si) >= field.Used())
            continue;
        const C3dStar& star = *field.GetEntry(uint32_t(si));
        const double outer = star.outer * field.FieldScale, core = star.core * field.FieldScale;
        const double i = C3dVector::Dot(q, star.direction);
        // outer and core are compared with a dot product, so a larger value means closer to the
        // star's centre.
        if (i < outer)
            continue;
        const C3dColor lit = SkyScaled(star.colour, star.brightness);
        const bool comet = (star.flags & C3dStar::kComet) && cometsOn;
        if (comet) {
            const double qs = C3dVector::Dot(q, star.direction);
            C3dVector T = q;
            if (std::fabs(qs) >= 1e-7) {
                // T is the direction from the comet's head to the viewed point, in the plane
                // touching the sphere at the head.
                T = C3dVector(q.x / qs - star.direction.x, q.y / qs - star.direction.y, q.z / qs - star.direction.z);
                T.Normalize();
            }
            const double ss = C3dVector::Dot(star.direction, s);
            C3dVector A(-s.x, -s.y, -s.z);
            if (std::fabs(ss) >= 1e-7) {
                A = C3dVector(star.direction.x - s.x / ss, star.direction.y - s.y / ss, star.direction.z - s.z / ss);
                A.Normalize();
            }
            // A points away from the sun along that same plane. Dividing by a negative ss mirrors
            // the sun's projection, so the sign is turned back here.
            if (ss < 0.0)
                A = C3dVector(-A.x, -A.y, -A.z);
            const double a = C3dVector::Dot(A, T);
            if (a > -1.0) {
                // f is 0 at the head and 1 at the outer edge; b grows as the point leaves the
                // tail's axis. The tail's strength works out as (1 - b)(1 - sqrt(f)): on the axis,
                // a quarter of the way out, it is 0.5.
                const double f = (1.0 - i) / (1.0 - outer);
                const double b = std::min((150.0 * std::pow(0.2 * f, 0.75) + 1.0) * (1.0 - a) * 0.5, 1.0);
                const double p = std::min(b + std::sqrt(f) * (1.0 - b), 1.0);
                SkyLerp(acc, SkyScaled(lit, 0.75), (1.0 - p) * V);
            }
        }
        // A comet's core shows with the comets; a star's core and halo only with the stars.
        if (i > core) {
            if (comet)
                SkyLerp(acc, lit, std::exp((1.0 - i) / (1.0 - core) * -4.0) * V);
            else if (starsOn)
                SkyLerp(acc, lit, V);
        } else if (starsOn && (star.flags & C3dStar::kHalo) && core > outer) {
            // K leaps up just outside the core: 1% of the way out it is already 0.79, so the halo
            // is brightest at the rim and thins to 0 at the outer edge.
            const double K = std::pow((core - i) / (core - outer), 0.05);
            const C3dColor& w = Render.hazeWeights;
            const C3dColor col(float(lit.r * HazeC.r * w.r * V), float(lit.g * HazeC.g * w.g * V),
                               float(lit.b * HazeC.b * w.b * V));
            SkyLerp(acc, col, haloE * (1.0 - K) * V);
        }
    }
}

// The glow and disc of each distant light shown in the sky, seen along d.
void C3dSky::DistantLightsInSky_(C3dColor& acc, double& visible, const C3dVector& d) const
{
    const SSkyRenderValues& rv = Render;
    const bool hazeOn = (SkyFlags & kSkyHaze) != 0;
    const double hz2 = hazeOn && !(SkyFlags & kSkyHazeOffDome) ? SkyClamp(0.2 * HazeAmount, 0.0, 1.0) : 0.0;
    for (const SSkyDistantLight& light : rv.distantLights) {
        const double intensity = light.intensity;
        if (intensity == 0.0 || !light.shownInSky)
            continue;
        const double ld = C3dVector::Dot(light.direction, d);
        const double lh = (ld + 1.0) * 0.5;
        C3dColor glow;
        double exponent = 0.0;
        SunGlowColor(glow, light.direction.y, hz2, exponent);
        SkyLerp(acc, glow, std::pow(lh, exponent) * intensity);
        // Equals lh to the power 170, a tight glow: 8 degrees off the light it is down to about
        // 0.43.
        const double glow2 = std::pow(lh * lh, 85.0);
        const double c = std::cos(std::min(light.worldSize, 89.0) * 1.22 * kSkyDeg);
        // The smaller cosine is the wider disc. At size 1 the light's own radius is 1.22 degrees,
        // so the cap wins and the ring from 1.22 to 1.98 degrees gets the light's colour without
        // the core gain; at size 2 its own 2.44 degrees win.
        const double r = std::min(kSkyDiscCap, c);
        if (r > ld) {
            SkyLerp(acc, light.interactColor, intensity * glow2);
        } else {
            SkyLerp(acc, light.interactColor, intensity);
            if (c <= ld)
                SkyAddAll(acc, light.lightIntensity * kSkyCoreGain);
            // No star shines through a disc.
            visible = 0.0;
        }
        // Brightens the sky toward the light and dims it away from it, from 0.7 to 1.2. The
        // factors of several lights multiply.
        acc = SkyScaled(acc, lh * 0.5 + 0.7);
    }
}

// The sun's glow, its rings and its disc, seen at sunDot from it.
void C3dSky::SunInSky_(C3dColor& acc, double& visible, double sunDot, double sunIllusion, bool highRange) const
{
    const SSkyRenderValues& rv = Render;
    const double sunHalf = (sunDot + 1.0) * 0.5;
    SkyLerp(acc, rv.sunGlowColor, std::pow(sunHalf, rv.sunGlowExponent) * SunGlowS);
    if (SkyFlags & kSkyRings) {
        // The peak angle is 22 degrees in radians, so the ring peaks at its nominal radius; the
        // secondary ring does the same at 46.
        SkyHaloRing(acc, sunDot, 22.0, 0.38397243543868, RingPriWid, 0.9 * RingInt, rv.sunGlowColor, SunGlowS);
        if (SkyFlags & kSkySecondaryRings)
            SkyHaloRing(acc, sunDot, 46.0, 0.8028514559172399, RingSecWid, 0.06 * RingInt, rv.sunGlowColor,
                        SunGlowS);
    }
    {  // the disc
        const double glow2 = std::pow(sunHalf * sunHalf, 85.0);
        const double c = std::cos(sunIllusion * 1.22 * kSkyDeg);
        const double r = std::min(kSkyDiscCap, c);
        if (r > sunDot) {
            SkyLerp(acc, rv.sunDiscColor, glow2 * SunGlowS);
        } else {
            SkyLerp(acc, rv.sunDiscColor, SunGlowS);
            // The core gain applies within the sun's own radius, which sunIllusion scales; high
            // range output multiplies it by the light's intensity and 300.
            if (c <= sunDot)
                SkyAddAll(acc, SunDiscI * kSkyCoreGain * (highRange ? rv.sunLightIntensity * 300.0 : 1.0));
            visible = 0.0;
        }
        acc = SkyScaled(acc, sunHalf * 0.5 + 0.7);
    }
}

// The moon's glow, its rings and its disc (plain, phased or pictured), seen along d.
void C3dSky::MoonInSky_(C3dColor& acc, double& visible, const C3dVector& d, double moonIllusion, double hw) const
{
    const SSkyRenderValues& rv = Render;
    const C3dVector& m = rv.moonDirection;
    const double moonDot = C3dVector::Dot(m, d);
    const double moonHalf = (moonDot + 1.0) * 0.5;
    const double mg = std::pow(moonHalf, rv.moonGlowExponent);
    SkyLerp(acc, rv.moonColor, mg * mg * rv.moonGlowStrength);
    if (SkyFlags & kSkyRings) {
        SkyHaloRing(acc, moonDot, 22.0, 0.38397243543868, RingPriWid, 0.9 * RingInt, rv.moonColor,
                    rv.moonGlowStrength);
        if (SkyFlags & kSkySecondaryRings)
            SkyHaloRing(acc, moonDot, 46.0, 0.8028514559172399, RingSecWid, 0.06 * RingInt, rv.moonColor,
                        rv.moonGlowStrength);
    }

    // The moon's disc.
    const double g = std::pow(moonHalf, 120.0) * rv.moonGlowStrength;
    C3dColor tint = acc;
    tint += SkyScaled(C3dColor(float(rv.moonColor.r + 0.05468833447776), float(rv.moonColor.g + 0.06640726329442),
                               float(rv.moonColor.b + 0.12500190737777)),
                      g);
    // The moon's angular radius, 0.9 degrees at an illusion of 1.
    const double a = moonIllusion * 1.8 * 0.5 * kSkyDeg;
    const double edge = std::cos(a);
    if (moonDot < edge) {
        acc = tint;
    } else {
        visible = 0.0;
        double shade = 1.0;
        double x = 0.0, y = 0.0;  // across the disc, -1 to 1
        if (SkyFlags & (kSkyMoonPicture | kSkyMoonPhase)) {
            // Projects the view direction onto the plane touching the sphere at the moon, then
            // turns it into a frame centred there; dividing by tan(a) puts the disc's edge at 1.
            const C3dVector p(d.x / moonDot, d.y / moonDot, d.z / moonDot);
            const double r = std::sqrt(m.y * m.y + m.z * m.z);
            double u = p.y, w = p.z;
            // With the moon along the x axis r vanishes, and p's own y and z serve as the frame.
            if (r > 1e-7) {
                u = (m.z * p.y - m.y * p.z) / r;
                w = (m.y * p.y + m.z * p.z) / r;
            }
            const double ta = std::tan(a);
            x = (-w * m.x + r * p.x) / ta;
            y = u / ta;
            if (SkyFlags & kSkyMoonPhase) {
                // Treats the disc as a ball: the normal faces the viewer at the centre and lies
                // sideways at the rim.
                C3dVector n(x, y, -std::cos(std::sqrt(x * x + y * y) * 1.570796326795));
                n.Normalize();
                const double ph = MoonPhAng * kSkyDeg, tilt = MoonPhTA * kSkyDeg;
                // Phase angle 0 puts the lamp behind the viewer, a full moon. At 180 it is behind
                // the moon, and shade drops to MoonPhES, the floor for the dark side.
                const C3dVector lamp(std::cos(tilt) * std::sin(ph), std::sin(tilt) * std::sin(ph), std::cos(ph));
                shade = std::pow(std::max(-C3dVector::Dot(lamp, n), 0.0), MoonPhHard) * (1.0 - MoonPhES) +
                        MoonPhES;
            }
        }
        C3dColor disc = tint;
        const double k = MoonDiscI * kSkyCoreGain;
        // The plain disc gains blue over its whole face, green a little inside the edge and red
        // further in, which leaves a blue rim. At an illusion of 1 the green starts at about 0.73
        // degrees from the centre and the red at 0.49.
        if (!(SkyFlags & kSkyMoonPicture)) {
            disc.b = float(disc.b + k);
            if (moonDot >= edge + 4.1909048e-05)
                disc.g = float(disc.g + k);
            if (moonDot >= edge + 8.66138315e-05)
                disc.r = float(disc.r + k);
        } else {
            C3dColor light(1.0f, 1.0f, 1.0f);
            SkyLerp(light, rv.horizonColor, std::pow(hw, 1.5));
            disc += SkyScaled(light, k);
            MoonPictureShade_(disc, x, y);
        }
        acc = tint;
        // The dark part of a phase shows the sky's tint, not black.
        SkyLerp(acc, disc, shade);
    }
}

// The upper cloud layer over acc, lit by the distant lights; it hides the stars as it covers.
void C3dSky::UpperCloudLayer_(C3dColor& acc, double& visible, const SRay& ray, bool mt, int32_t thread, double hw,
                              bool starsOn) const
{
    const SSkyRenderValues& rv = Render;
    auto evaluate = [&](C3dTexture* texture, double x, double y, double z) -> const STextureOutput& {
        return SkyEvaluateCloud(texture, mt, thread, x, y, z);
    };
    if ((SkyFlags & kSkyUpperLayer) && CloudTextures[0]) {
        double x, alt, z;
        CloudLayerPoint_(ray, false, false, x, alt, z);
        const double v = evaluate(CloudTextures[0], x + 0.5 * z, z, alt).value;
        const double f = SkyClamp(CloudOpacity_(false, v, x, z), 0.0, 1.0);
        const double h2 = hw * hw;
        C3dColor cloud = rv.upperCloudColor;
        // h2 is (1 - |d.y|) to the fourth power, so clouds take on the horizon colour low in the
        // sky.
        SkyLerp(cloud, rv.horizonColor, h2);
        for (const SSkyDistantLight& light : rv.distantLights) {
            if (light.intensity == 0.0 || !light.shownInSky)
                continue;
            // Gives the light's height on the same scale as h2; the light colours the clouds most
            // at its own height, whatever the compass direction.
            const double up = std::pow(1.0 - std::fabs(light.direction.y), 4.0);
            SkyLerp(cloud, light.interactColor, (1.0 - std::fabs(h2 - up)) * light.intensity);
        }
        SkyLerp(acc, cloud, f);
        // Stars vanish well before full cover: at f 0.5 under 1% of them is left.
        if (starsOn)
            visible *= std::exp(-10.0 * f);
    }
}

// The lower cloud layer over acc, shaded toward the sun and tinted by the distant lights.
void C3dSky::LowerCloudLayer_(C3dColor& acc, double& visible, const SRay& ray, bool mt, int32_t thread,
                              double sunHalf, bool starsOn) const
{
    const SSkyRenderValues& rv = Render;
    const C3dVector& d = ray.direction;
    auto evaluate = [&](C3dTexture* texture, double x, double y, double z) -> const STextureOutput& {
        return SkyEvaluateCloud(texture, mt, thread, x, y, z);
    };
    if ((SkyFlags & kSkyLowerLayer) && CloudTextures[1]) {
        C3dTexture* texture = CloudTextures[1];
        double x, alt, z;
        CloudLayerPoint_(ray, true, false, x, alt, z);
        const double v = evaluate(texture, x + 360.3, z + 360.3, alt).value;
        const double h = CloudOpacity_(true, v, x, z);
        if (h > 0.0) {
            const double v1 = evaluate(texture, 0.5 * x, 0.5 * z, alt).value;
            // Share of key light in the cloud, from texture and closeness to the sun: a sample of
            // 0.5 at right angles to the sun gives 0.25.
            double j = SkyClamp((2.0 * v1 - 1.0) * 0.5 + sunHalf * sunHalf, 0.0, 1.0);
            C3dColor cloud = rv.lowerShadeColor;
            SkyLerp(cloud, rv.keyLightColor, j);
            for (const SSkyDistantLight& light : rv.distantLights) {
                if (light.intensity == 0.0 || !light.shownInSky)
                    continue;
                const double lh = (C3dVector::Dot(light.direction, d) + 1.0) * 0.5;
                // j carries over from light to light, so the order of the list affects the result.
                j = SkyClamp(lh * lh + 0.5 * j, 0.0, 1.0);
                C3dColor tinted;
                TwilightTint(light.interactColor, tinted, light.direction);
                SkyLerp(cloud, tinted, light.intensity * j);
            }
            // out2 is read again for the gradient below; do not evaluate this texture in between.
            const STextureOutput& out2 = evaluate(texture, x, z, 0.5 * alt);
            // Rises from 0 at a sample of 0.3 to 1 at 0.8; where it is 0 the cloud is plain
            // cumulusColor.
            const double kk = SkyClamp(2.0 * out2.value - 1.0 + 0.4, 0.0, 1.0);
            C3dColor mixed = rv.cumulusColor;
            SkyLerp(mixed, cloud, kk);
            cloud = mixed;
            for (const SSkyDistantLight& light : rv.distantLights) {
                if (light.intensity == 0.0 || !light.shownInSky)
                    continue;
                C3dColor tinted;
                TwilightTintScaled(light.interactColor, tinted, light.direction);
                SkyLerp(cloud, tinted, light.intensity * kk);
            }
            if (texture->data.wantedOutputs & 0x4) {
                const C3dVector& k = rv.keyLightDirection;
                const double gk = out2.gradient[0] * k.x + out2.gradient[1] * k.y + out2.gradient[2] * k.z;
                // A flat gradient leaves the colour as it is; slopes facing the key light brighten
                // up to 1.5 times, those turned away darken down to an eighth.
                cloud = SkyScaled(cloud, SkyClamp(2.0 * gk + 1.0, 0.125, 1.5));
            }
            const double n = std::min(h, 4.0);
            // Thick clouds and those near the sun are darkened: n 2 and sunHalf 0.5 give 0.45.
            cloud = SkyScaled(cloud, 1.0 - 0.15 * n - 0.5 * sunHalf);
            // Gives thin cloud near the sun a bright edge: n 0.2 straight toward the sun takes 80%
            // of the key light's colour, n of 1 or more none.
            SkyLerp(cloud, rv.keyLightColor, SkyClamp((1.0 - n) * sunHalf * sunHalf, 0.0, 1.0));
            const double o = std::min(n, 1.0);
            SkyLerp(acc, cloud, o);
            if (starsOn)
                visible *= std::exp(-10.0 * o);
        }
    }
}

// A zenith pointer replaces the prepared zenith colour. The weight mixes the sky into ray.color,
// while exactly -1 means add the sky in full.
void C3dSky::SkyColor_(SRay& ray, float weight, bool highRange, const C3dColor* zenith, bool threadIndexed) const
{
    const C3dVector& d = ray.direction;
    const SSkyRenderValues& rv = Render;
    const bool mt = threadIndexed && ray.HasThreadSlot();
    const int32_t thread = mt ? ray.threadIndex : 0;
    const bool starsOn = (SkyFlags2 & (kSky2Stars | kSky2Comets)) && (StarCount != 0 || CometCount != 0);
    const bool hazeOn = (SkyFlags & kSkyHaze) != 0;
    C3dColor acc;

    if ((SkyFlags & kSkyModes) == 0 || (SkyFlags & kSkyPlainBackground)) {
        acc = DefaultC;
    } else {
        const C3dVector& s = rv.sunDirection;
        const C3dVector& m = rv.moonDirection;
        auto illusion = [&](double y) {
            if (!(SkyFlags & kSkyIllusion))
                return 1.0;
            // Grows the discs toward the horizon: BaseIllScl overhead, BaseIllScl * (1 +
            // MaxIllScl) at y 0. With both at 1, y 0.5 gives 1.125.
            const double k = 1.0 - std::fabs(y);
            return BaseIllScl + BaseIllScl * MaxIllScl * k * k * k;
        };
        const double sunIllusion = illusion(s.y), moonIllusion = illusion(m.y);
        const double sunDot = C3dVector::Dot(d, s);
        const double sunHalf = (sunDot + 1.0) * 0.5;
        const double hw = (1.0 - std::fabs(d.y)) * (1.0 - std::fabs(d.y));
        double visible = 1.0;

        // The dome.
        acc = zenith ? *zenith : rv.zenithColor;
        SkyLerp(acc, rv.horizonColor, std::min(rv.horizonHaze * hw, 1.0));
        // The weight is spent on the dome here, before lights and clouds go on top, so the final
        // step stores acc without mixing again.
        if ((SkyFlags2 & kSky2BlendDome) && weight != -1.0f) {
            C3dColor mixed = ray.color;
            SkyLerp(mixed, acc, weight);
            acc = mixed;
        }
        const double hz = hazeOn ? HazeAmount : 0.0;
        if (starsOn) {
            // z is 0 within 45 degrees of the zenith and 1 at the horizon. Without haze v is 0 and
            // all stars stay; haze 0.1 already hides those at the horizon.
            const double z = std::max((std::acos(std::fabs(d.y)) - kSkyQuarterPi) / kSkyQuarterPi, 0.0);
            const double v = 1.2 * z * (1.0 - std::exp(hz / 5.0 * -100.0));
            visible = 1.0 - SkyClamp(v, 0.0, 1.0);
        }

        // Distant lights shown in the sky.
        DistantLightsInSky_(acc, visible, d);

        if (!(SkyFlags & kSkyNoSunMoon)) {
            SunInSky_(acc, visible, sunDot, sunIllusion, highRange);
            MoonInSky_(acc, visible, d, moonIllusion, hw);
        }

        // Glare from the sky so far: a brightest channel of 0.1 leaves 62% of the stars, above
        // about 0.26 none. It has to run before the clouds, which cut visible by their own cover.
        if (starsOn)
            visible *= 1.0 - SkyClamp(3.8 * std::max({acc.r, acc.g, acc.b}), 0.0, 1.0);

        // The cloud layers.
        if (d.y > 1e-10 && (SkyFlags & (kSkyUpperLayer | kSkyLowerLayer))) {
            SkyCloudTextureContext(mt, thread) = STextureContext{1.0, 10.0, 0.0, 0.0f};
            UpperCloudLayer_(acc, visible, ray, mt, thread, hw, starsOn);
            LowerCloudLayer_(acc, visible, ray, mt, thread, sunHalf, starsOn);
        }
        if (starsOn && StarField)
            DrawStars_(acc, d, SkyClamp(visible, 0.0, 1.0), hz);
    }

    // The result.
    if ((SkyFlags2 & kSky2Add) || weight == -1.0f)
        ray.color += acc;
    else if (SkyFlags2 & kSky2BlendDome)
        ray.color = acc;
    else
        SkyLerp(ray.color, acc, weight);

    // The atmosphere over the ray.
    const double length =
        d.y == 0.0 ? std::numeric_limits<double>::infinity() : std::fabs(SkyLevelLow / (2.0 * d.y));
    // The length is where the ray has climbed or fallen half of SkyLevelLow, 100 for a level of
    // 100 and d.y 0.5, and infinite for a level ray. Without a registered service the colour stays
    // as merged.
    if (const auto apply = ShadingServices().applyAtmosphere)
        apply(ray, length, threadIndexed);
}
