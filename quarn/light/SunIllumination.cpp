// Illumination by the sun and distant lights, which light every point from one direction. With
// the sky's atmosphere model on, their colour is the sun's light carried through the air.

#include <algorithm>
#include <cmath>

#include "quarn/light/Lights.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/AerialPerspective.h"

// Computes colour and strength at a point for lights that shine from one direction, in
// single-thread (ST) and per-thread (MT) forms. The sun asks the sky attached to it for the
// transported colour, while the distant light asks the document's sky through this hook, which may
// be null. The distant light first narrows its strength to a beam around its axis; then either the
// atmosphere supplies the colour, or the distance gradient and the gel shape it.
C3dSky* (*gLightDocumentSky)() = nullptr;

namespace {

constexpr uint32_t kSunAtmosphereModel = 0x1000000;

// The sky's aerial perspective when its atmosphere model is on, else null.
const C3dAerialPerspective* SunTransportOf_(const C3dSky* sky)
{
    // Null also results when the model is on but the sky holds no aerial perspective, so callers
    // test the pointer alone.
    return sky && (sky->SkyFlags & kSunAtmosphereModel) ? sky->AerialPerspective : nullptr;
}

} // namespace

void C3dSunLight::IlluminateST(const SBoundingBox&, const C3dVector& point, C3dColor& outColor, double& diffuse,
                               double& specular)
{
    diffuse = intensity;
    specular = specularIntensity;
    const C3dAerialPerspective* air = SunTransportOf_(sky);
    outColor = air ? air->SunTransportST(nullptr, point) : previewColor;
}

void C3dSunLight::IlluminateMT(const SBoundingBox&, const C3dVector& point, C3dColor& outColor, double& diffuse,
                               double& specular, int32_t)
{
    diffuse = intensity;
    specular = specularIntensity;
    const C3dAerialPerspective* air = SunTransportOf_(sky);
    outColor = air ? air->SunTransportMT(nullptr, point) : previewColor;
}

// The longest of the three transformed unit axes: a scale of (2, 1, 3) gives 3. Zero or non-finite
// lengths become 1, because Illuminate_ divides by the result.
double C3dDistantLight::BeamRadius()
{
    const C34Matrix& m = GetWorldMatrix();
    C3dVector x, y, z;
    m.TransformVector(C3dVector(1.0, 0.0, 0.0), x);
    m.TransformVector(C3dVector(0.0, 1.0, 0.0), y);
    m.TransformVector(C3dVector(0.0, 0.0, 1.0), z);
    const double r = std::max({x.Length(), y.Length(), z.Length()});
    return r > 0.0 && std::isfinite(r) ? r : 1.0;
}

void C3dDistantLight::IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                   double& diffuse, double& specular)
{
    Illuminate_(context, point, outColor, diffuse, specular, -1);
}

void C3dDistantLight::IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                   double& diffuse, double& specular, int32_t thread)
{
    // A negative thread is raised to 0 here, since -1 would select the single-thread path.
    Illuminate_(context, point, outColor, diffuse, specular, thread < 0 ? 0 : thread);
}

void C3dDistantLight::Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                  double& diffuse, double& specular, int32_t thread)
{
    outColor = color;
    diffuse = intensity;
    specular = specularIntensity;
    // A negative softness leaves the light unbounded, 0 cuts a hard edge and a positive value
    // fades toward the border.
    if (spotSoftness >= 0.0f) {
        // Distance of the point from the beam's axis through the world origin.
        const double along = C3dVector::Dot(point, direction);
        // The formula needs a unit direction: for (0, -1, 0) and the point (3, 7, 4), along is -7
        // and off is (-3, 0, -4), a distance of 5.
        const C3dVector off(direction.x * along - point.x, direction.y * along - point.y,
                            direction.z * along - point.z);
        const double d = off.Length();
        const double r = BeamRadius();
        if (spotSoftness != 0.0f) {
            // With r = 4, d = 1 and softness 2 this gives 0.75 squared, 0.5625. Softness 0 needs
            // its own branch, as pow(0, 0) is 1 and would light points outside the beam.
            const double c = d < r ? (r - d) / r : 0.0;
            const double f = std::pow(c, double(spotSoftness));
            diffuse *= float(f);
            specular *= f;
        } else if (d > r) {
            diffuse = specular = 0.0;
        }
    }
    C3dSky* documentSky = gLightDocumentSky ? gLightDocumentSky() : nullptr;
    if (const C3dAerialPerspective* air = SunTransportOf_(documentSky)) {
        // The transported colour replaces the light's own, and gradient and gel are skipped; the
        // beam's fading stays in diffuse and specular.
        outColor = thread < 0 ? air->SunTransportST(nullptr, point) : air->SunTransportMT(nullptr, point);
        return;
    }
    ApplyDistanceGradient(outColor, diffuse, specular, point, nullptr);
    if (diffuse == 0.0 && specular == 0.0)
        return;
    const SElementPoint element = SphereElementPoint(ToLightSpace(point));
    ApplyGelColour(context, outColor, &element, thread);
}
