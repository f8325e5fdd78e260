/*
 * Turns sample indices into directions and disk offsets, and does small light, colour and hit
 * calculations. The samplers draw a jittered point (u, v) from JitteredPatternPoint and map it to
 * a shape; PerturbRayDirection builds on DiskSample to blur a ray. Because of the random jitter,
 * the same index can give a different result on each call.
 */
#include "quarn/scene/ShadingOps.h"

#include <cmath>

#include "fulcrum/core/Matrix.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/SurfaceSample.h"

namespace {

constexpr double kShadingPi = 3.14159265358979323846;

}  // namespace

void JitteredPatternPoint(int32_t i, const C3dRaytraceParm& parameters, float& u, float& v)
{
    // The index wraps into the table so a sample number beyond it never reads past the end.
    const uint32_t k = uint32_t(i) % C3dRaytraceParm::kSamplePositions;
    // The jitter is centred on the table point: with aaRays 4 and RandomUnit between 0 and 1, it
    // moves each coordinate by at most 0.125.
    const double n = parameters.aaRays > 0 ? double(parameters.aaRays) : 1.0;
    u = float(parameters.samplePositions[k][0] + (RandomUnit() - 0.5) / n);
    v = float(parameters.samplePositions[k][1] + (RandomUnit() - 0.5) / n);
}

C3dVector UniformHemisphereDirection(const C3dRaytraceParm& parameters, int32_t i)
{
    float u, v;
    JitteredPatternPoint(i, parameters, u, v);
    const double phi = 2.0 * kShadingPi * u;
    const float v2 = v * v;
    // Using v itself as the height spreads directions evenly over the sphere's surface; v = 0.6
    // gives a ring of radius 0.8.
    const double r = std::sqrt(1.0 - double(v2));
    return C3dVector(std::sin(phi) * r, v, std::cos(phi) * r);
}

C3dVector LatitudeHemisphereDirection(int32_t i, const C3dRaytraceParm& parameters)
{
    float u, v;
    JitteredPatternPoint(i, parameters, u, v);
    const double degrees = kShadingPi / 180.0;
    const double phi = u * 360.0 * degrees;
    // v is folded about 0.5: 0.5 points straight up, 0.25 and 0.75 both tilt by 45 degrees, and 0
    // and 1 lie on the horizon.
    const double theta = std::fabs(v * 180.0 - 90.0) * degrees;
    return C3dVector(std::sin(phi) * std::sin(theta), std::cos(theta), std::sin(theta) * std::cos(phi));
}

void DiskSample(const C3dRaytraceParm& parameters, int32_t i, double radius, double& x, double& y)
{
    float u, v;
    JitteredPatternPoint(i, parameters, u, v);
    const double phi = 2.0 * kShadingPi * u;
    // The square root keeps the density even: v = 0.25 lands at half the radius, which encloses a
    // quarter of the area.
    const double r = std::sqrt(double(v)) * radius;
    x = std::cos(phi) * r;
    y = std::sin(phi) * r;
}

void PerturbRayDirection(int32_t i, const SSurfaceSample* sample, SRay& ray, double axialLength, double radius)
{
    if (i < 0 || axialLength == 0.0 || radius == 0.0 || !ray.parameters)
        return;
    double x, y;
    DiskSample(*ray.parameters, i, radius, x, y);
    if (sample && sample->anisotropy != 0.0) {
        const double angle = ColorLightness(sample->anisotropyColor) * kShadingPi;
        const float s = float(std::sin(angle)), c = float(std::cos(angle));
        const float a = float(sample->anisotropy);
        const C22Matrix rotation(s, -c, c, s);
        // Scales the offset by 1 - a along one axis and 1 + a along the other, with the axes
        // turned according to the colour's lightness; a = 0.5 gives factors 0.5 and 1.5.
        const C22Matrix m = rotation * C22Matrix(1.0f - a, 0.0f, 0.0f, 1.0f + a) * rotation.Inverse();
        const double nx = x * m.m00 + y * m.m10;
        const double ny = x * m.m01 + y * m.m11;
        x = nx;
        y = ny;
    }
    C3dVector e(x, y, axialLength);
    e.Normalize();
    const double p = ray.direction.x, q = ray.direction.y, r = ray.direction.z;
    const double h = std::sqrt(q * q + r * r);
    // For a direction along the x axis h is near zero and the divisions below would blow up, so
    // the components are swapped directly, keeping the sign of x.
    if (IsWithinEpsilon(h)) {
        ray.direction = C3dVector(p < 0.0 ? -e.z : e.z, e.y, e.x);
        return;
    }
    // Both axes are perpendicular to the direction, but uAxis has unit length only if the incoming
    // direction has.
    const C3dVector uAxis(h, -p * q / h, -p * r / h);
    const C3dVector wAxis(0.0, r / h, -q / h);
    ray.direction = C3dVector(e.z * p + e.x * uAxis.x + e.y * wAxis.x, e.z * q + e.x * uAxis.y + e.y * wAxis.y,
                              e.z * r + e.x * uAxis.z + e.y * wAxis.z);
}

void RecordLightState(int32_t i, SLightContext* context, const C3dLight* light, double s)
{
    if (!context || i < 0 || i >= SLightContext::kRecordedLights)
        return;
    uint32_t& state = context->lights[i].state;
    switch (state) {
    case SLightContext::kNoneYet:
        state = s == 0.0 ? SLightContext::kShadowed : (s == 1.0 ? SLightContext::kLit : SLightContext::kPartial);
        break;
    case SLightContext::kShadowed:
        if (s != 0.0)
            state = SLightContext::kPartial;
        break;
    case SLightContext::kLit:
        // A lit light that later sees less than full light is partial, as its first factor
        // would have made it.
        if (s != 1.0)
            state = SLightContext::kPartial;
        break;
    // Partial is final: factors 0, 0 and 0.3 give shadowed, shadowed, partial, and no later factor
    // changes that.
    default:
        break;
    }
    if (light)
        context->light = light;
}

double FalloffFactor(uint32_t lightFlags, double range, double x)
{
    // The linear form wins when both flag bits are set. With range 10, distance 6 gives a = 0.5
    // and a factor of 0.5.
    if (lightFlags & 0x20000000u) {
        const double a = (x - 1.0) / range;
        if (a < 0.0)
            return 1.0;
        return 1.0 - (a < 1.0 ? a : 1.0);
    }
    if (lightFlags & 0x80000000u)
        return 1.0 / (x * x);
    return 1.0 / x;
}

float ColorLightness(const C3dColor& c)
{
    return (Min3(c.r, c.g, c.b) + Max3(c.r, c.g, c.b)) / 2.0f;
}

bool IsBlackColor(const C3dColor& c)
{
    // Magnitudes are summed so that a negative component cannot cancel a positive one.
    return std::fabs(c.r) + std::fabs(c.g) + std::fabs(c.b) <= 0.0001f;
}

double SineBetween(const C3dVector& a, const C3dVector& b)
{
    const double d = C3dVector::Dot(a, b);
    return std::sqrt(1.0 - d * d);
}

void FlipHitNormal(SRay& ray)
{
    ray.hit.shadingNormal = C3dVector() - ray.hit.shadingNormal;
    ray.side = -ray.side;
}

