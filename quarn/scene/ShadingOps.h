#pragma once
// Small operations shared by the light loop, the reflection and refraction steps and the pixel
// sampler: sample directions and disk offsets from the parameters' sample pattern, the blurring
// of a continuing ray's direction, light falloff, the per-light record of what the shadow tests
// saw for a hit, and a few colour and vector tests.

#include <cstdint>

#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"

struct SRay;
struct SSurfaceSample;
class C3dLight;
class C3dRaytraceParm;
class C3dObject;

// The shadow states of one hit's lights, as the light loop records them.
struct SLightContext {
    enum : uint32_t { kNoneYet = 0, kShadowed = 1, kLit = 2, kPartial = 3 };
    static constexpr int32_t kRecordedLights = 8;

    struct SEntry {
        uint32_t state = kNoneYet;
        uint32_t spare[2] = {0, 0};
    };

    const C3dLight* light = nullptr; // the light last given with an update
    SEntry lights[kRecordedLights];
};

// Pattern point i of the parameters' sample table, jittered inside its cell of side 1/n.
void JitteredPatternPoint(int32_t i, const C3dRaytraceParm& parameters, float& u, float& v);
// Unit direction around +y, uniform over the hemisphere.
C3dVector UniformHemisphereDirection(const C3dRaytraceParm& parameters, int32_t i);
// Unit direction around +y from the point taken as longitude and latitude.
C3dVector LatitudeHemisphereDirection(int32_t i, const C3dRaytraceParm& parameters);
// Offset inside the disk of radius radius, uniform over its area.
void DiskSample(const C3dRaytraceParm& parameters, int32_t i, double radius, double& x, double& y);
// Replaces the ray's direction by one blurred about it: the disk offset of sample i at
// axialLength along the direction, stretched by the sample's anisotropy when one is given.
// Nothing happens for i < 0 or a zero length or radius.
void PerturbRayDirection(int32_t i, const SSurfaceSample* sample, SRay& ray, double axialLength, double radius);

// Records shadow factor s for light i (0-7) of the hit: the first factor decides fully shadowed
// (0), fully lit (1) or partial; a later factor that differs makes the light partial.
void RecordLightState(int32_t i, SLightContext* context, const C3dLight* light, double s);

// The light's distance falloff for distance x: linear over range with flag 0x20000000
// (1 up to distance 1, 0 from distance 1 + range), inverse square when the flag word is
// negative, else inverse.
double FalloffFactor(uint32_t lightFlags, double range, double x);

float ColorLightness(const C3dColor& c);
inline float Min3(float a, float b, float c)
{
    const float m = a < b ? a : b;
    return m < c ? m : c;
}
inline float Max3(float a, float b, float c)
{
    const float m = a > b ? a : b;
    return m > c ? m : c;
}
bool IsBlackColor(const C3dColor& c);
inline bool ColorsDiffer(const C3dColor& a, const C3dColor& b)
{
    return a.r != b.r || a.g != b.g || a.b != b.b;
}
// sqrt(1 - (a . b)^2) of two unit vectors.
double SineBetween(const C3dVector& a, const C3dVector& b);
// The smaller of the two; the second when they are equal.
inline double& SmallerOf(double& a, double& b)
{
    return a < b ? a : b;
}
inline double Sign(double x)
{
    return x > 0.0 ? 1.0 : (x < 0.0 ? -1.0 : 0.0);
}
// Turns the hit round: negates the shading normal and the side.
void FlipHitNormal(SRay& ray);

// Each component clamped to [0, 1] (NaN stays). In line: the pixel sampler clamps every sample.
inline void ClampColor(C3dColor& c)
{
    const auto unit = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
    c.SetRGB(unit(c.r), unit(c.g), unit(c.b));
}
