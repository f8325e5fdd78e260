// Aerial perspective: the march of a ray through the planet's atmosphere shell, and the sun's
// light carried through the shell to a point.

#include "quarn/sky/AerialPerspective.h"

#include <algorithm>
#include <cmath>

#include "quarn/scene/Ray.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/SkySunLink.h"

// Dims a ray's colour by the air in front of it and adds light scattered into it, in jittered
// steps whose length follows the density. C3dSky::ApplyAerialPerspective enters through Integrate
// or IntegrateMT, which share Integrate_. That march reads the sun's beam once and calls
// SunTransport_, a second march from a sample point towards the sun. Both clip their line to the
// same shell and size their steps with AdaptStep. Reset has to run before a march, because the
// settings start at zero. While the shadow test pointer is null, the sun transport skips
// shadowing.
double (*gAerialShadowTest)(SRay& ray, C3dSunLight* light, bool threadIndexed) = nullptr;

namespace {

// The sun light's beam, read once for a march; black and straight up without the light's link.
SSkySunBeam AerialBeam_(const C3dSunLight* light)
{
    // The link is copied first, so the pointer that is tested is also the one that is called.
    const auto read = SkySunLink().sunBeam;
    if (!light || !read)
        return SSkySunBeam{C3dVector(0.0, 1.0, 0.0), C3dColor()};
    return read(*light);
}

// The unit vector towards the sun of a beam (left as it is when of zero length).
C3dVector AerialUnit_(C3dVector s)
{
    if (s.Length() > 0.0)
        s.Normalize();
    return s;
}

C3dVector AerialAlong_(const C3dVector& origin, const C3dVector& direction, double t)
{
    return C3dVector(origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t);
}

// Where the line origin + t direction (unit) enters and leaves the sphere: v = C - O, b = v . d,
// F = radius² - |v|² + b², entry/exit = b -/+ sqrt(F). False when the line misses (F <= 0 or
// not a number).
bool AerialShellSpan_(const C3dVector& origin, const C3dVector& direction, const C3dVector& centre, double radius,
                      double& entry, double& exit)
{
    const C3dVector v(centre.x - origin.x, centre.y - origin.y, centre.z - origin.z);
    const double b = C3dVector::Dot(v, direction);
    // With the Reset settings, a ray from (0, 0, 0) straight up has b = -500 and F = 260100 -
    // 250000 + 250000, so the root is 510, the entry -1010 and the exit 10. A negative entry means
    // the origin is already past that crossing; the callers raise it to 0.
    const double F = radius * radius - C3dVector::Dot(v, v) + b * b;
    if (!(F > 0.0))
        return false;
    const double root = std::sqrt(F);
    entry = b - root;
    exit = b + root;
    return true;
}

} // namespace

// A weight of 1 gives a and 0 gives b. Each channel reads just its own values before writing them,
// so out may be the same object as w, a or b.
void ChannelLerp(const C3dColor& w, const C3dColor& a, const C3dColor& b, C3dColor& out)
{
    out.r = b.r + w.r * (a.r - b.r);
    out.g = b.g + w.g * (a.g - b.g);
    out.b = b.b + w.b * (a.b - b.b);
}

void C3dAerialPerspective::Reset()
{
    // The centre lies 500 below the world origin, which puts y = 0 on the ground there, with 10
    // units of shell above it. Radii given to the density functions count from that centre, not
    // from the ground.
    GroundRadius = 500.0;
    GroundLayerHeight = 1.5;
    AirDensityScale = 1.638;
    HazeDensityScale = 1.638;
    AirFalloff = 0.833;
    HazeFalloff = 1.67;
    AirReferenceRadius = 500.0;
    HazeReferenceRadius = 500.0;
    EntryDistance = 0.0;
    ExitDistance = 10.0;
    AtmosphereRadius = 510.0;
    MinimumStep = 0.2;
    MaximumStep = 100.0;
    StepAccuracy = 0.2;
    UnreadFactor = 1.0;
    StepDensityOffset = 0.05;
    SunScatteringStrength = 1.0;
    SunSamplingOn = 1;
    ShadowedSunSamples = 1;
    PlanetCentre = C3dVector(0.0, -500.0, 0.0);
    AirExtinction = C3dColor(0.0196f, 0.0686f, 0.1961f);
    HazeExtinction = 0.1;
    ScatteringColour = C3dColor(0.55f, 0.55f, 0.55f);
    LightSampleInterval = 5;
}

double C3dAerialPerspective::AirDensity(double r) const
{
    // Falls off exponentially from the reference radius: 1.638 at 500 and about 0.712 at 501 with
    // the Reset settings. Below the reference radius it rises above the scale.
    return AirDensityScale * std::exp(-(r - AirReferenceRadius) * AirFalloff);
}

double C3dAerialPerspective::HazeDensity(double r) const
{
    // Haze thins twice as fast as air with the Reset settings: about 0.308 at 501.
    return HazeDensityScale * std::exp(-(r - HazeReferenceRadius) * HazeFalloff);
}

double C3dAerialPerspective::MinimumStep_() const
{
    // A minimum step of 0 would never advance a march.
    return MinimumStep > 0.0 ? MinimumStep : 1e-6;
}

void C3dAerialPerspective::AdaptStep(double& step, double now, double before, double accuracy) const
{
    // The slope of the density over the step just taken; a step of 0 counts as no change.
    const double x = step != 0.0 ? (now - before) / step : 0.0;
    // Dense or quickly changing air shortens the step. With the Reset settings, empty air gives
    // 0.2 / 0.05 = 4, while a steady density of 1.638 gives 0.118, which the minimum raises to
    // 0.2.
    const double next = accuracy / (StepDensityOffset + now * (std::fabs(x) + 1.0));
    const double low = MinimumStep_();
    // std::clamp needs its lower limit not to exceed the upper one, so a maximum below the minimum
    // is raised to it.
    const double high = std::max(low, MaximumStep);
    step = std::isnan(next) ? low : std::clamp(next, low, high);
}

void C3dAerialPerspective::AddSkyLight(double r, const C3dVector& L, C3dColor& light, const C3dVector& point) const
{
    // At r = 501 the height is 501 - 500 - 0.45 = 0.55. With the sun overhead f is 2 and k is
    // 0.825, which adds 0.0825 red, 0.165 green and 0.825 blue.
    const double h = r - GroundRadius - 0.3 * GroundLayerHeight;
    C3dVector u = point - PlanetCentre;
    if (h < 0.0 || u.Length() == 0.0)
        return;
    u.Normalize();
    const double c = C3dVector::Dot(L, u);
    // Both branches give 1 at c = 0, so the light has no jump where the sun crosses the horizon.
    // Past it the 16th power fades it quickly: c = -0.5 leaves about 0.000015.
    const double f = c > 0.0 ? 1.0 + c : std::pow(1.0 + c, 16.0);
    const double k = f * 0.75 * h;
    light.r = float(light.r + 0.1 * k);
    light.g = float(light.g + 0.2 * k);
    light.b = float(light.b + 1.0 * k);
}

void C3dAerialPerspective::Phases(double h, float& air, float& haze)
{
    air = float(0.5 * h * h + 0.75);
    // The high power is a narrow peak around the sun: h = 1 gives an air phase of 1.25 and a haze
    // phase of 10 + 4.5 = 14.5, while h = 0 gives 0.75 and 3.5. Being even, it also peaks at h =
    // -1, but without the factor of 10.
    const double p128 = std::pow(h, 128.0);
    haze = float((h >= 0.0 ? 10.0 * p128 : p128) + 2.0 * (double(air) + 1.0));
}

C3dVector C3dAerialPerspective::SunDirection() const
{
    // The marches measure distances along a unit vector; the stored sun vector need not be one.
    return AerialUnit_(AerialBeam_(SunLight).sunVector);
}

C3dColor C3dAerialPerspective::SunTransportST(SRay* ray, const C3dVector& p) const
{
    return SunTransport_(ray, p, false, AerialBeam_(SunLight));
}

C3dColor C3dAerialPerspective::SunTransportMT(SRay* ray, const C3dVector& p) const
{
    return SunTransport_(ray, p, true, AerialBeam_(SunLight));
}

C3dColor C3dAerialPerspective::SunTransport_(SRay* ray, const C3dVector& p, bool threadIndexed,
                                             const SSkySunBeam& beam) const
{
    if (!SunLight)
        return C3dColor();
    if (ShadowedSunSamples && ray && gAerialShadowTest) {
        const C3dVector savedOrigin = ray->origin;
        // The test measures from the ray's origin, so p stands in for it during the call. The
        // origin must be put back, because Integrate_ holds a reference to it and computes its
        // sample points from it.
        ray->origin = p;
        const double visibility = gAerialShadowTest(*ray, SunLight, threadIndexed);
        ray->origin = savedOrigin;
        // Visibility is a yes or no here; a partly shadowed point still gets the whole transported
        // light.
        if (visibility == 0.0)
            return C3dColor();
    }
    const C3dVector s = AerialUnit_(beam.sunVector);
    double t0 = 0.0, farT = 0.0;
    if (!AerialShellSpan_(p, s, PlanetCentre, AtmosphereRadius, t0, farT))
        return C3dColor();
    t0 = std::max(0.0, t0);
    double step = MinimumStep_();
    // A trial over the minimum step supplies the density slope for the first real step.
    AdaptStep(step, AirDensity((AerialAlong_(p, s, t0 + step) - PlanetCentre).Length()),
              AirDensity((AerialAlong_(p, s, t0) - PlanetCentre).Length()), StepAccuracy);
    // When the shell lies wholly behind p, farT is negative and so is this step. The loop is then
    // skipped and the sun's colour arrives undimmed.
    step = std::min(step, farT - t0);
    double t = t0 + RandomUnit() * step;
    double r = (AerialAlong_(p, s, t) - PlanetCentre).Length();
    double rho = AirDensity(r);
    double m = HazeDensity(r);
    double transmittance[3] = {1.0, 1.0, 1.0};
    const double a = SunScatteringStrength;
    const float extinction[3] = {AirExtinction.r, AirExtinction.g, AirExtinction.b};
    while (t < farT && step > 0.0) {
        const double rhoPrev = rho, mPrev = m;
        // The density is sampled at a random place in the stretch ending at t, which turns regular
        // banding into noise.
        r = (AerialAlong_(p, s, t - RandomUnit() * step) - PlanetCentre).Length();
        rho = AirDensity(r);
        m = HazeDensity(r);
        const double half = step / 2.0;
        const double tauR = half * (rhoPrev + rho);
        const double eM = std::exp(-(mPrev + m) * half * HazeExtinction);
        for (int k = 0; k < 3; ++k) {
            // The optical depth is the mean of two densities times the step. A strength of 1
            // reduces each factor to the plain exponential, and 0 leaves the beam undimmed.
            const double eR = std::exp(-tauR * extinction[k]);
            transmittance[k] *= (1.0 - a * (1.0 - eR)) * (1.0 - a * (1.0 - eM));
        }
        // The medium whose density changed more sets the next step.
        if (std::fabs(rho - rhoPrev) > std::fabs(m - mPrev))
            AdaptStep(step, rho, rhoPrev, StepAccuracy);
        else
            AdaptStep(step, m, mPrev, StepAccuracy);
        step = std::min(step, farT - t);
        t += step;
    }
    const C3dColor& sun = beam.color;
    return C3dColor(float(transmittance[0] * sun.r), float(transmittance[1] * sun.g), float(transmittance[2] * sun.b));
}

void C3dAerialPerspective::Integrate(SRay& ray)
{
    // The object's own pair is written through references, so this form must not run on one object
    // from several threads. A ray that misses the shell leaves the previous pair in place.
    Integrate_(ray, false, EntryDistance, ExitDistance);
}

void C3dAerialPerspective::IntegrateMT(SRay& ray) const
{
    // Local distances keep the shared object unwritten.
    double entry = 0.0, exit = 0.0;
    Integrate_(ray, true, entry, exit);
}

void C3dAerialPerspective::Integrate_(SRay& ray, bool mt, double& entry, double& exit) const
{
    const C3dVector& O = ray.origin;
    const C3dVector& d = ray.direction;
    const C3dVector& C = PlanetCentre;
    auto at = [&](double t) { return AerialAlong_(O, d, t); };
    auto radius = [&](const C3dVector& p) { return (p - C).Length(); };

    // 1. The shell.
    if (!AerialShellSpan_(O, d, C, AtmosphereRadius, entry, exit))
        return;
    if (entry < 0.0)
        entry = 0.0;

    // 2. Phases.
    const SSkySunBeam beam = AerialBeam_(SunLight);
    const C3dVector L = AerialUnit_(beam.sunVector);
    float airPhase, hazePhase;
    Phases(C3dVector::Dot(L, d), airPhase, hazePhase);

    // 3-4. Start, end and the first step.
    const double start = entry;
    // A hit distance of 0 counts as no hit. With an exit of 10, a hit at 4 ends the march at 4,
    // and a hit at 25 ends it at 10.
    const double end = ray.hitDistance != 0.0 && ray.hitDistance < exit ? ray.hitDistance : exit;
    if (!(end > start))
        return;
    const double minimum = MinimumStep_();
    double s = minimum;
    AdaptStep(s, AirDensity(radius(at(start + s))), AirDensity(radius(at(start))), StepAccuracy);
    if (end - start < s)
        s = end - start;

    // 5. The jittered start.
    double t = start + RandomUnit() * s;
    C3dVector lastLight = at(t);
    double r = radius(lastLight);
    double A = AirDensity(r), H = HazeDensity(r);

    // 6. The light there.
    const C3dColor white(1.0f, 1.0f, 1.0f);
    C3dColor light, previous, averaged = white;
    // r is captured by reference, so the sky light takes the height of the march's latest sample;
    // r must be up to date before each call.
    const auto sunAt = [&](const C3dVector& q) {
        C3dColor l = SunTransport_(&ray, q, mt, beam);
        AddSkyLight(r, L, l, q);
        return l;
    };
    if (SunSamplingOn)
        light = sunAt(lastLight);
    else
        light = previous = white;

    // 7. The march.
    float T[3] = {1.0f, 1.0f, 1.0f};
    float sum[3] = {0.0f, 0.0f, 0.0f};
    const float airExt[3] = {AirExtinction.r, AirExtinction.g, AirExtinction.b};
    const float scatter[3] = {ScatteringColour.r, ScatteringColour.g, ScatteringColour.b};
    int32_t counter = 0;
    const int32_t interval = LightSampleInterval > 0 ? LightSampleInterval : 1;
    while (end > t && s > 0.0) {
        const double A0 = A, H0 = H;
        const C3dVector p = at(t - RandomUnit() * s);
        r = radius(p);
        A = AirDensity(r);
        H = HazeDensity(r);
        if (SunSamplingOn) {
            // With an interval of 5 the light is evaluated at steps 0, 5, 10 and so on. The steps
            // between reuse the mean of the last two evaluations, which saves a second march at
            // each of them.
            if (counter % interval == 0) {
                previous = light;
                const double R = RandomUnit();
                light = sunAt(C3dVector(lastLight.x + R * (p.x - lastLight.x), lastLight.y + R * (p.y - lastLight.y),
                                        lastLight.z + R * (p.z - lastLight.z)));
                lastLight = p;
            }
            ++counter;
            averaged = C3dColor((light.r + previous.r) / 2.0f, (light.g + previous.g) / 2.0f,
                                (light.b + previous.b) / 2.0f);
        }
        const double half = s / 2.0;
        const double airDepth = half * (A0 + A);
        const float hazeT = float(std::exp(-(H0 + H) * half * HazeExtinction));
        const float avg[3] = {averaged.r, averaged.g, averaged.b};
        for (int c = 0; c < 3; ++c) {
            const float airT = float(std::exp(-airDepth * airExt[c]));
            // The light gained in this step is weighted by T before T takes in the step's own
            // loss, so it is dimmed by the air nearer the eye. Haze adds light here but does not
            // lower T.
            const float in = scatter[c] * avg[c] * ((1.0f - hazeT) * hazePhase + airPhase * (1.0f - airT));
            sum[c] += in * T[c];
            T[c] *= airT;
        }
        // At t = 0 the rule below would give a step of 0 and end the march, so a tiny step gets it
        // going. Below the minimum, t then grows by that fraction of itself: with 0.2, t = 0.1
        // steps by 0.02.
        if (t == 0.0)
            s = minimum * 0.001;
        else if (t < minimum)
            s = t * minimum;
        else if (std::fabs(A - A0) > std::fabs(H - H0))
            AdaptStep(s, A, A0, StepAccuracy);
        else
            AdaptStep(s, H, H0, StepAccuracy);
        // The last step lands on the end, so the march does not run past the hit or the shell.
        if (s > end - t)
            s = end - t;
        t += s;
    }

    // 8. The result.
    ray.color.r = ray.color.r * T[0] + sum[0];
    ray.color.g = ray.color.g * T[1] + sum[1];
    ray.color.b = ray.color.b * T[2] + sum[2];
}

void C3dSky::ApplyAerialPerspective(SRay& ray, bool threadIndexed) const
{
    if (!AerialPerspective)
        return;
    if (threadIndexed)
        AerialPerspective->IntegrateMT(ray);
    else
        AerialPerspective->Integrate(ray);
}
