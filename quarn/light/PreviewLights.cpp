// How each light is approximated by a fixed-function light of the interactive preview: its
// colour, whether it is a spot, its position and direction, the spot's exponent and cutoff and
// the distance attenuation.

#include <algorithm>
#include <cmath>

#include "garnet/kernel/GarnetLight.h"
#include "quarn/light/Lights.h"
#include "quarn/math/TransformComponents.h"

namespace {

// Translates a scene light into the settings of a CGarnetLight passed in by the caller.
// SetupPreviewSpot sets state, colour, position and attenuation itself and takes direction,
// exponent and cutoff from the light type's PreviewDirection. The SetupPreviewLight methods
// instead describe the parallel, distant, cluster and sun lights by a direction, clamp their
// intensity and switch them by kLightOn. Beams shine down their local -y, so the world matrix's +y
// row is negated for spots.
constexpr double kPreviewDegrees = 180.0 / 3.14159265358979323846;
// An edge exponent of 5 is the preview's strongest spot exponent, 128.
constexpr double kPreviewExponentScale = 128.0 / 5.0;

// Gives 1 for 2.5 and 0 for -0.5. SetupPreviewSpot does not go through here and passes its
// intensity on unclamped.
float PreviewClampedIntensity(double intensity) { return float(std::max(0.0, std::min(1.0, intensity))); }

void SetPreviewColour(CGarnetLight& kernel, const C3dColor& colour, double factor)
{
    const CRGBAColor c(float(colour.r * factor), float(colour.g * factor), float(colour.b * factor), 1.0f);
    kernel.SetDiffuse(c);
    kernel.SetSpecular(c);
}

// Row 1 of the light's world matrix: its local +y axis in the world.
C3dVector PreviewAxisRow(C3dObject& light)
{
    const C34Matrix& m = light.GetWorldMatrix();
    return C3dVector(m.m[1][0], m.m[1][1], m.m[1][2]);
}

// The spot shines down the light's axis (normalised in single precision).
void SetPreviewDownAxis(CGarnetLight& kernel, C3dObject& light)
{
    const C3dVector row = PreviewAxisRow(light);
    float x = float(row.x), y = float(row.y), z = float(row.z);
    const float length = std::sqrt(x * x + y * y + z * z);
    // The row carries the light's scale, hence the division; a light scaled to zero in y skips it
    // and hands on a zero direction.
    if (length > 0.0f) {
        x /= length;
        y /= length;
        z /= length;
    }
    kernel.SetDirection(-x, -y, -z);
}

// The spot exponent of an edge exponent, within the preview's range 0..128.
float PreviewExponent(double edgeExponent)
{
    // An edge exponent of 2 gives 51.2; 7 would give 179.2 and is cut to 128.
    return float(std::max(0.0, std::min(128.0, edgeExponent * kPreviewExponentScale)));
}

void SetPreviewOmni(CGarnetLight& kernel, float x, float y, float z)
{
    kernel.SetDirection(x, y, z);
    kernel.SetExponent(0.0f);
    kernel.SetCutoff(180.0f);
}

// Without position the kernel light keeps the position it had. The vector goes in as it is,
// neither reversed nor normalised.
void SetPreviewVector(CGarnetLight& kernel, const C3dVector& v, bool position)
{
    if (position)
        kernel.SetPosition(float(v.x), float(v.y), float(v.z));
    kernel.SetDirection(float(v.x), float(v.y), float(v.z));
}

} // namespace

// The base version leaves the kernel light's direction, exponent and cutoff untouched.
void C3dLight::PreviewDirection(CGarnetLight&) {}

void C3dLight::SetupPreviewSpot(CGarnetLight& kernel)
{
    kernel.SetState(1);
    SetPreviewColour(kernel, color, intensity);
    kernel.SetSpotLight(1);
    const C34Matrix& m = GetWorldMatrix();
    // Row 3 of the world matrix is its translation.
    kernel.SetPosition(float(m.m[3][0]), float(m.m[3][1]), float(m.m[3][2]));
    PreviewDirection(kernel);
    const uint32_t flags = AttributeFlags();
    // Constant, linear and quadratic terms: at distance 3 the squared falloff leaves 1/(1+9) = 0.1
    // and the default 1/(1+3) = 0.25. With both flags set, the squared one wins.
    if (flags & kSquaredFalloff)
        kernel.SetAttenuation(1.0f, 0.0f, 1.0f);
    else if (flags & kNoFalloff)
        kernel.SetAttenuation(1.0f, 0.0f, 0.0f);
    else
        kernel.SetAttenuation(1.0f, 1.0f, 0.0f);
}

void C3dSquareBeamLight::PreviewDirection(CGarnetLight& kernel)
{
    SetPreviewDownAxis(kernel, *this);
    kernel.SetExponent(PreviewExponent((double(falloffX) + double(falloffY)) * 0.5));
    kernel.SetCutoff(30.0f);
}

void C3dCylinderLight::PreviewDirection(CGarnetLight& kernel)
{
    SetPreviewDownAxis(kernel, *this);
    kernel.SetExponent(PreviewExponent(falloff));
    kernel.SetCutoff(45.0f);
}

void C3dConeLight::PreviewDirection(CGarnetLight& kernel)
{
    SetPreviewDownAxis(kernel, *this);
    kernel.SetExponent(PreviewExponent(falloff));
    STransformComponents parts;
    GetWorldMatrix().Decompose(parts);
    const C3dVector& s = parts.Scale;
    // The unit cone is 2 high with base radius 1, so the half angle's tangent is 0.5 times width
    // over height: scale (1, 1, 1) gives about 26.6 degrees, (2, 1, 1) gives 45. The wider of x
    // and z counts.
    kernel.SetCutoff(float(std::atan2(0.5 * std::max(s.x, s.z), s.y) * kPreviewDegrees));
}

void C3dSphereLight::PreviewDirection(CGarnetLight& kernel) { SetPreviewOmni(kernel, 0.0f, -1.0f, 0.0f); }

void C3dParallelLight::PreviewDirection(CGarnetLight& kernel)
{
    SetPreviewDownAxis(kernel, *this);
    // The same exponent PreviewExponent gives for an edge exponent of 1.
    kernel.SetExponent(25.6f);
    kernel.SetCutoff(30.0f);
}

void C3dDistantLight::PreviewDirection(CGarnetLight& kernel) { SetPreviewOmni(kernel, 0.0f, 0.0f, 1.0f); }

void C3dClusterLight::PreviewDirection(CGarnetLight& kernel) { SetPreviewOmni(kernel, 0.0f, -1.0f, 0.0f); }

void C3dParallelLight::SetupPreviewLight(CGarnetLight& kernel)
{
    kernel.SetState(1);
    SetPreviewColour(kernel, color, PreviewClampedIntensity(intensity));
    kernel.SetSpotLight(infiniteWidth ? 0 : 1);
    SetPreviewVector(kernel, PreviewAxisRow(*this), true);
    // Replaces the state set at the start, so a switched-off light still receives its full
    // settings.
    kernel.SetState(TestAttributeFlag(this, kLightOn) ? 1 : 0);
}

void C3dDistantLight::SetupPreviewLight(CGarnetLight& kernel)
{
    kernel.SetState(1);
    SetPreviewColour(kernel, color, PreviewClampedIntensity(intensity));
    kernel.SetSpotLight(0);
    SetPreviewVector(kernel, direction, true);
    kernel.SetState(TestAttributeFlag(this, kLightOn) ? 1 : 0);
}

void C3dClusterLight::SetupPreviewLight(CGarnetLight& kernel)
{
    kernel.SetState(1);
    SetPreviewColour(kernel, color, PreviewClampedIntensity(intensity));
    kernel.SetSpotLight((StateFlags() & kDistantLight) ? 0 : 1);
    SetPreviewVector(kernel, PreviewAxisRow(*this), false);
    kernel.SetState(TestAttributeFlag(this, kLightOn) ? 1 : 0);
}

void C3dSunLight::SetupPreviewLight(CGarnetLight& kernel)
{
    SetPreviewColour(kernel, previewColor, PreviewClampedIntensity(intensity));
    kernel.SetState(TestAttributeFlag(this, kLightOn) ? 1 : 0);
    kernel.SetSpotLight(0);
    // Normalises a copy; the member sunDirection keeps its length.
    C3dVector sun = sunDirection;
    sun.Normalize();
    SetPreviewVector(kernel, sun, true);
}
