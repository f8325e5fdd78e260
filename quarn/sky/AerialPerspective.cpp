// Aerial perspective: the march of a ray through the planet's atmosphere shell.

#include "quarn/sky/AerialPerspective.h"

#include <atomic>
#include <cmath>

#include "fulcrum/core/CrtRandom.h"
#include "quarn/render/Ray.h"
#include "quarn/sky/3dSky.h"

namespace {

std::atomic<AerialSunLightProc> gAerialSunLight{nullptr};

double AerialRand()
{
    return double(CrtRand()) / double(kCrtRandMax);
}

} // namespace

void SetAerialSunLightProc(AerialSunLightProc proc)
{
    gAerialSunLight.store(proc);
}

void ChannelLerp(const C3dColor& w, const C3dColor& a, const C3dColor& b, C3dColor& out)
{
    out.r = b.r + w.r * (a.r - b.r);
    out.g = b.g + w.g * (a.g - b.g);
    out.b = b.b + w.b * (a.b - b.b);
}

void C3dAerialPerspective::Reset()
{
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
    return AirDensityScale * std::exp(-(r - AirReferenceRadius) * AirFalloff);
}

double C3dAerialPerspective::HazeDensity(double r) const
{
    return HazeDensityScale * std::exp(-(r - HazeReferenceRadius) * HazeFalloff);
}

void C3dAerialPerspective::AdaptStep(double& step, double now, double before, double accuracy) const
{
    const double x = (now - before) / step;
    step = accuracy / (StepDensityOffset + now * (std::fabs(x) + 1.0));
    if (!(step >= MinimumStep))
        step = MinimumStep;
    else if (step > MaximumStep)
        step = MaximumStep;
}

void C3dAerialPerspective::AddSkyLight(double r, const C3dVector& L, C3dColor& light, const C3dVector& point) const
{
    const double h = r - GroundRadius - 0.3 * GroundLayerHeight;
    if (h < 0.0)
        return;
    C3dVector u = point - PlanetCentre;
    u.Normalize();
    const double c = C3dVector::Dot(L, u);
    const double f = c > 0.0 ? 1.0 + c : std::pow(1.0 + c, 16.0);
    const double k = f * 0.75 * h;
    light.r = float(light.r + 0.1 * k);
    light.g = float(light.g + 0.2 * k);
    light.b = float(light.b + 1.0 * k);
}

void C3dAerialPerspective::SunLightAt(const SRay& ray, const C3dVector& point, C3dColor& light,
                                      bool threadIndexed) const
{
    if (const AerialSunLightProc proc = gAerialSunLight.load())
        proc(*this, ray, point, light, threadIndexed);
    else
        light = C3dColor(1.0f, 1.0f, 1.0f);
}

void C3dAerialPerspective::Phases(double h, float& air, float& haze)
{
    air = float(0.5 * h * h + 0.75);
    const double p128 = std::pow(h, 128.0);
    haze = float((h >= 0.0 ? 10.0 * p128 : p128) + 2.0 * (double(air) + 1.0));
}

void C3dAerialPerspective::Integrate(SRay& ray)
{
    Integrate_(ray, false, EntryDistance, ExitDistance);
}

void C3dAerialPerspective::IntegrateMT(SRay& ray) const
{
    double entry = 0.0, exit = 0.0;
    Integrate_(ray, true, entry, exit);
}

void C3dAerialPerspective::Integrate_(SRay& ray, bool mt, double& entry, double& exit) const
{
    const C3dVector& O = ray.origin;
    const C3dVector& d = ray.direction;
    const C3dVector& C = PlanetCentre;
    auto at = [&](double t) { return C3dVector(O.x + t * d.x, O.y + t * d.y, O.z + t * d.z); };
    auto radius = [&](const C3dVector& p) { return (p - C).Length(); };

    // 1. The shell.
    const C3dVector v = C - O;
    const double b = C3dVector::Dot(v, d);
    const double F = AtmosphereRadius * AtmosphereRadius - C3dVector::Dot(v, v) + b * b;
    if (!(F > 0.0))
        return;
    entry = b - std::sqrt(F);
    exit = b + std::sqrt(F);
    if (entry < 0.0)
        entry = 0.0;

    // 2. Phases.
    float airPhase, hazePhase;
    Phases(C3dVector::Dot(SunDirection, d), airPhase, hazePhase);

    // 3-4. Start, end and the first step.
    const double start = entry;
    const double end = ray.hitDistance != 0.0 && ray.hitDistance < exit ? ray.hitDistance : exit;
    if (!(end > start))
        return;
    double s = MinimumStep;
    AdaptStep(s, AirDensity(radius(at(start + s))), AirDensity(radius(at(start))), StepAccuracy);
    if (end - start < s)
        s = end - start;

    // 5. The jittered start.
    double t = start + AerialRand() * s;
    C3dVector lastLight = at(t);
    double r = radius(lastLight);
    double A = AirDensity(r), H = HazeDensity(r);

    // 6. The light there.
    const C3dColor white(1.0f, 1.0f, 1.0f);
    C3dColor light, previous, averaged = white;
    if (SunSamplingOn) {
        SunLightAt(ray, lastLight, light, mt);
        AddSkyLight(r, SunDirection, light, lastLight);
    } else {
        light = previous = white;
    }

    // 7. The march.
    float T[3] = {1.0f, 1.0f, 1.0f};
    float sum[3] = {0.0f, 0.0f, 0.0f};
    const float airExt[3] = {AirExtinction.r, AirExtinction.g, AirExtinction.b};
    const float scatter[3] = {ScatteringColour.r, ScatteringColour.g, ScatteringColour.b};
    int32_t counter = 0;
    const int32_t interval = LightSampleInterval > 0 ? LightSampleInterval : 1;
    while (end > t) {
        const double A0 = A, H0 = H;
        const C3dVector p = at(t - AerialRand() * s);
        r = radius(p);
        A = AirDensity(r);
        H = HazeDensity(r);
        if (SunSamplingOn) {
            if (counter % interval == 0) {
                previous = light;
                const double R = AerialRand();
                const C3dVector q(lastLight.x + R * (p.x - lastLight.x), lastLight.y + R * (p.y - lastLight.y),
                                  lastLight.z + R * (p.z - lastLight.z));
                SunLightAt(ray, q, light, mt);
                AddSkyLight(r, SunDirection, light, q);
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
            const float in = scatter[c] * avg[c] * ((1.0f - hazeT) * hazePhase + airPhase * (1.0f - airT));
            sum[c] += in * T[c];
            T[c] *= airT;
        }
        if (t == 0.0)
            s = MinimumStep * 0.001;
        else if (t < MinimumStep)
            s = t * MinimumStep;
        else if (std::fabs(A - A0) > std::fabs(H - H0))
            AdaptStep(s, A, A0, StepAccuracy);
        else
            AdaptStep(s, H, H0, StepAccuracy);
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
