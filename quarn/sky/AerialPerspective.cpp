#include "quarn/sky/AerialPerspective.h"

#include <algorithm>
#include <cmath>

#include "quarn/light/Lights.h"
#include "quarn/render/Ray.h"
#include "quarn/render/RenderMath.h"

double (*gAerialShadowTest)(SRay& ray, C3dSunLight* light, bool threadIndexed) = nullptr;

namespace {

// The calling thread's raw 15-bit draw as a fraction: [0, 1].
double AerialRandomFraction_() { return double(CrtRand()) / double(kCrtRandMax); }

C3dVector AerialAlong_(const C3dVector& origin, const C3dVector& direction, double t)
{
    return C3dVector(origin.x + direction.x * t, origin.y + direction.y * t, origin.z + direction.z * t);
}

// Where the line origin + t direction (unit) enters and leaves the sphere; false when the line
// misses it.
bool AerialSphereSpan_(const C3dVector& origin, const C3dVector& direction, const C3dVector& centre,
                       double radius, double& nearT, double& farT)
{
    const C3dVector c(origin.x - centre.x, origin.y - centre.y, origin.z - centre.z);
    const double g = C3dVector::Dot(c, direction);
    const double disc = radius * radius - C3dVector::Dot(c, c) + g * g;
    if (disc <= 0.0)
        return false;
    const double root = std::sqrt(disc);
    nearT = -g - root;
    farT = -g + root;
    return true;
}

} // namespace

double C3dAerialPerspective::RayleighDensity(const C3dVector& p) const
{
    const double h = C3dVector(p.x - centre.x, p.y - centre.y, p.z - centre.z).Length();
    return parameters.rayleighScale * std::exp(-(h - parameters.rayleighBase) * parameters.rayleighFalloff);
}

double C3dAerialPerspective::AerosolDensity(const C3dVector& p) const
{
    const double h = C3dVector(p.x - centre.x, p.y - centre.y, p.z - centre.z).Length();
    return std::exp(-(h - parameters.aerosolBase) * parameters.aerosolFalloff) * parameters.aerosolScale;
}

double C3dAerialPerspective::MinStep_() const
{
    // A step bound of 0 would never advance the march.
    return parameters.minStep > 0.0 ? parameters.minStep : 1e-6;
}

double C3dAerialPerspective::AdaptStep(double newDensity, double oldDensity, double step) const
{
    const double x = step != 0.0 ? (newDensity - oldDensity) / step : 0.0;
    const double next = stepQuality / (stepSettings.damping + newDensity * (std::fabs(x) + 1.0));
    const double low = MinStep_();
    const double high = std::max(low, parameters.maxStep);
    return std::isnan(next) ? low : std::clamp(next, low, high);
}

void C3dAerialPerspective::AddHighAltitudeGlow(const C3dVector& x, C3dColor& l) const
{
    C3dVector n(x.x - centre.x, x.y - centre.y, x.z - centre.z);
    const double h = n.Length();
    const double a = h - parameters.glowHeight0 - 0.3 * parameters.glowHeight1;
    if (a < 0.0 || h == 0.0)
        return;
    n.Normalize();
    const double b = C3dVector::Dot(SunVector_(), n);
    double w = b + 1.0;
    if (b <= 0.0)
        w = std::pow(w, 16.0);
    w *= a * 0.5 * 1.5;
    l = C3dColor(float(l.r + w * 0.1), float(l.g + w * 0.2), float(l.b + w * 1.0));
}

C3dVector C3dAerialPerspective::SunVector_() const
{
    // The marches measure distances along a unit vector.
    C3dVector s = sunLight ? sunLight->sunVector : C3dVector(0.0, 1.0, 0.0);
    if (s.Length() > 0.0)
        s.Normalize();
    return s;
}

C3dColor C3dAerialPerspective::SunTransportST(SRay* ray, const C3dVector& p) const
{
    return SunTransport_(ray, p, false);
}

C3dColor C3dAerialPerspective::SunTransportMT(SRay* ray, const C3dVector& p) const
{
    return SunTransport_(ray, p, true);
}

C3dColor C3dAerialPerspective::SunTransport_(SRay* ray, const C3dVector& p, bool threadIndexed) const
{
    if (!sunLight)
        return C3dColor();
    if (shadowTest && ray && gAerialShadowTest) {
        const C3dVector savedOrigin = ray->origin;
        ray->origin = p;
        const double visibility = gAerialShadowTest(*ray, sunLight, threadIndexed);
        ray->origin = savedOrigin;
        if (visibility == 0.0)
            return C3dColor();
    }
    const C3dVector s = SunVector_();
    double t0 = 0.0, farT = 0.0;
    if (!AerialSphereSpan_(p, s, centre, parameters.radius, t0, farT))
        return C3dColor();
    t0 = std::max(0.0, t0);
    const double minStep = MinStep_();
    double step = minStep;
    step = AdaptStep(RayleighDensity(AerialAlong_(p, s, t0 + step)), RayleighDensity(AerialAlong_(p, s, t0)), step);
    step = std::min(step, farT - t0);
    double t = t0 + RandomUnit() * step;
    double rho = RayleighDensity(AerialAlong_(p, s, t));
    double m = AerosolDensity(AerialAlong_(p, s, t));
    double transmittance[3] = {1.0, 1.0, 1.0};
    const double a = stepSettings.albedo;
    while (t < farT && step > 0.0) {
        const double rhoPrev = rho, mPrev = m;
        const C3dVector x = AerialAlong_(p, s, t - AerialRandomFraction_() * step);
        rho = RayleighDensity(x);
        m = AerosolDensity(x);
        const double half = step / 2.0;
        const double tauR = half * (rhoPrev + rho);
        const double eM = std::exp(-(mPrev + m) * half * aerosolExtinction);
        for (int k = 0; k < 3; ++k) {
            const double eR = std::exp(-tauR * rayleighExtinction[k]);
            transmittance[k] *= (1.0 - a * (1.0 - eR)) * (1.0 - a * (1.0 - eM));
        }
        step = std::fabs(rho - rhoPrev) > std::fabs(m - mPrev) ? AdaptStep(rho, rhoPrev, step)
                                                                 : AdaptStep(m, mPrev, step);
        step = std::min(step, farT - t);
        t += step;
    }
    const C3dColor& sun = sunLight->color;
    return C3dColor(float(transmittance[0] * sun.r), float(transmittance[1] * sun.g), float(transmittance[2] * sun.b));
}

void C3dAerialPerspective::ScatterAlongRay(SRay& ray) const
{
    const C3dVector s = SunVector_();
    const C3dVector& o = ray.origin;
    const C3dVector& v = ray.direction;
    const double mu = C3dVector::Dot(s, v);
    const double phaseR = 0.5 * mu * mu + 0.75;
    double phaseM = std::pow(mu * mu, 64.0) * 10.0;
    if (mu < 0.0)
        phaseM *= 0.1;
    phaseM += (phaseR + 1.0) * 2.0;
    double nearT = 0.0, farT = 0.0;
    if (!AerialSphereSpan_(o, v, centre, parameters.radius, nearT, farT))
        return;
    const double tEnd = ray.hitDistance != 0.0 && ray.hitDistance < farT ? ray.hitDistance : farT;
    const double t0 = std::max(nearT, 0.0);
    const double minStep = MinStep_();
    double step = AdaptStep(RayleighDensity(AerialAlong_(o, v, t0 + minStep)), RayleighDensity(AerialAlong_(o, v, t0)),
                            minStep);
    step = std::min(step, tEnd - t0);
    double t = t0 + RandomUnit() * step;
    C3dVector x = AerialAlong_(o, v, t);
    double rho = RayleighDensity(x);
    double m = AerosolDensity(x);
    const auto sunAt = [&](const C3dVector& point) {
        if (!scatterSunlight)
            return C3dColor(1.0f, 1.0f, 1.0f);
        C3dColor l = SunTransportMT(&ray, point);
        AddHighAltitudeGlow(point, l);
        return l;
    };
    C3dColor light = sunAt(x);
    C3dColor lightPrev = light;
    C3dVector lastSunPoint = x;
    double accumulated[3] = {0.0, 0.0, 0.0};
    double transmittance[3] = {1.0, 1.0, 1.0};
    const int32_t interval = std::max(1, sunRefreshInterval);
    int32_t k = 0;
    while (t < tEnd && step > 0.0) {
        const double rhoPrev = rho, mPrev = m;
        x = AerialAlong_(o, v, t - AerialRandomFraction_() * step);
        rho = RayleighDensity(x);
        m = AerosolDensity(x);
        if (scatterSunlight && k % interval == 0) {
            lightPrev = light;
            const double f = AerialRandomFraction_();
            const C3dVector between(lastSunPoint.x + (x.x - lastSunPoint.x) * f,
                                    lastSunPoint.y + (x.y - lastSunPoint.y) * f,
                                    lastSunPoint.z + (x.z - lastSunPoint.z) * f);
            light = sunAt(between);
            lastSunPoint = x;
        }
        ++k;
        const double half = step / 2.0;
        const double tauR = half * (rhoPrev + rho);
        const double average[3] = {(lightPrev.r + light.r) / 2.0, (lightPrev.g + light.g) / 2.0,
                                   (lightPrev.b + light.b) / 2.0};
        const double eM = std::exp(-(mPrev + m) * half * aerosolExtinction);
        const double scatter[3] = {scatterColor.r, scatterColor.g, scatterColor.b};
        for (int c = 0; c < 3; ++c) {
            const double eR = std::exp(-tauR * rayleighExtinction[c]);
            const double sc = scatter[c] * average[c] * ((1.0 - eM) * phaseM + (1.0 - eR) * phaseR);
            accumulated[c] += sc * transmittance[c];
            transmittance[c] *= eR;
        }
        if (t == 0.0)
            step = minStep * 0.001;
        else if (t > 0.0 && t < minStep)
            step = t * minStep;
        else
            step = std::fabs(rho - rhoPrev) > std::fabs(m - mPrev) ? AdaptStep(rho, rhoPrev, step)
                                                                     : AdaptStep(m, mPrev, step);
        step = std::min(step, tEnd - t);
        t += step;
    }
    ray.color = C3dColor(float(ray.color.r * transmittance[0] + accumulated[0]),
                         float(ray.color.g * transmittance[1] + accumulated[1]),
                         float(ray.color.b * transmittance[2] + accumulated[2]));
}
