// Illumination by the parallel, pyramid and cube lights: which points their beam reaches, how
// strength fades towards the beam's edge, then the tail every light shares.

#include <cmath>

#include "quarn/light/Lights.h"

namespace {

// Both intensities 0: the light does not reach the point.
void NoBeamLight_(double& diffuse, double& specular) { diffuse = specular = 0.0; }

} // namespace

void C3dParallelLight::IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                    double& diffuse, double& specular)
{
    // The index -1 travels down to ApplyGelColour, where it selects the single-threaded material
    // evaluation.
    Illuminate_(context, point, outColor, diffuse, specular, -1);
}

void C3dParallelLight::IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                    double& diffuse, double& specular, int32_t thread)
{
    Illuminate_(context, point, outColor, diffuse, specular, thread);
}

void C3dParallelLight::Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                   double& diffuse, double& specular, int32_t thread)
{
    C3dVector p;
    // The beam runs towards negative y in the light's space, so points above the emitter's plane
    // get nothing, while points on it (y = 0) are still lit.
    if (!ToLightSpace(point, p) || p.y > 0.0)
        return NoBeamLight_(diffuse, specular);
    // This slides the point along the beam so that x and z can be tested against the emitter's
    // outline. With direction (0.5, 1, 0), the point (1, -2, 0) becomes (0, -2, 0) and lies on the
    // axis.
    if (useDirection) {
        // Slant the point along the beam: p + y (D - (0, 1, 0)).
        p = C3dVector(p.x + p.y * direction.x, p.y + p.y * (direction.y - 1.0), p.z + p.y * direction.z);
    }
    const bool square = shape == FourCC("sqre");
    const float ax = float(std::fabs(p.x));
    const float az = float(std::fabs(p.z));
    const float radial = std::sqrt(ax * ax + az * az);
    if (!infiniteWidth && (square ? (ax > 1.0f || az > 1.0f) : radial > 1.0f))
        return NoBeamLight_(diffuse, specular);
    outColor = color;
    diffuse = intensity;
    specular = specularIntensity;
    if (!infiniteWidth && edgeSoftness > 0.0f) {
        const double root2 = std::sqrt(2.0);
        // The width test above keeps both distances at or below 1, so v can't go negative and pow
        // stays defined. With softness 2, a round beam has factor 1 on the axis, 0.25 halfway out
        // and 0 at the edge; a square one has 2, 0.5 and 0.
        const double v = square ? root2 - root2 * double(ax > az ? ax : az) : 1.0 - double(radial);
        const float f = float(std::pow(v, double(edgeSoftness)));
        diffuse *= f;
        specular *= f;
    }
    ApplyDistanceGradient(outColor, diffuse, specular, point, nullptr);
    // The gradient may have faded the light to nothing; leaving here saves evaluating the material
    // for a colour that no longer counts.
    if (diffuse == 0.0 && specular == 0.0)
        return;
    const SElementPoint element = PlanarElement(p.x, p.z);
    ApplyGelColour(context, outColor, &element, thread);
}

void C3dSquareBeamLight::IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                      double& diffuse, double& specular)
{
    Illuminate_(context, point, outColor, diffuse, specular, -1);
}

void C3dSquareBeamLight::IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                      double& diffuse, double& specular, int32_t thread)
{
    Illuminate_(context, point, outColor, diffuse, specular, thread);
}

// Pyramid and cube share this path and differ in InBeam, which also yields the offsets from the
// axis (0 on it, 1 at the edge), and in ElementPoint.
void C3dSquareBeamLight::Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                     double& diffuse, double& specular, int32_t thread)
{
    C3dVector p;
    double ax = 0.0, az = 0.0;
    if (!ToLightSpace(point, p) || p.y > 0.5 || !InBeam(p, ax, az))
        return NoBeamLight_(diffuse, specular);
    outColor = color;
    diffuse = intensity;
    specular = specularIntensity;
    const double ex = 1.0 - ax * ax;
    const double ez = 1.0 - az * az;
    // Exponents of 1 need no pow. If both are 0 neither branch runs and the beam is even across
    // its width; if just one is 0, its factor is 1 and only the other axis fades.
    if (falloffX == 1.0f && falloffY == 1.0f) {
        diffuse *= ex * ez;
        specular *= ex * ez;
    } else if (falloffX != 0.0f || falloffY != 0.0f) {
        const float f = float(std::pow(ex, double(falloffX)) * std::pow(ez, double(falloffY)));
        diffuse *= f;
        specular *= f;
    }
    ApplyDistanceGradient(outColor, diffuse, specular, point, nullptr);
    if (diffuse == 0.0 && specular == 0.0)
        return;
    const SElementPoint element = ElementPoint(p);
    ApplyGelColour(context, outColor, &element, thread);
}

// The apex is at y = 0.5 and the half-width is half the depth below it. At y = -0.5 the depth is 1
// and the half-width 0.5, so x = 0.25 gives ax = 0.5. The caller has already rejected points above
// the apex.
bool C3dPyramidLight::InBeam(const C3dVector& p, double& ax, double& az) const
{
    const double depth = 0.5 - p.y;
    const float half = float(0.5 * depth);
    const float x = float(std::fabs(p.x));
    const float z = float(std::fabs(p.z));
    if (x > half || z > half)
        return false;
    // On the apex plane the beam has no width: only the apex itself, on the axis.
    ax = depth > 0.0 ? 2.0 * x / depth : 0.0;
    az = depth > 0.0 ? 2.0 * z / depth : 0.0;
    return true;
}

C3dLight::SElementPoint C3dPyramidLight::ElementPoint(const C3dVector& p) const
{
    C3dVector d(p.x, p.y - 0.5, p.z);
    SElementPoint e;
    // The ray from the apex through p meets the base plane at (-a / b, -0.5, -c / b); from the
    // apex itself the ray is the axis.
    if (d.Length() > 0.0 && d.y < 0.0) {
        d.Normalize();
        // Dividing by d.y stretches the ray to the base, one unit below the apex: p = (0.25, 0, 0)
        // lands at x = 0.5, which gives u = 1, the edge of the map.
        e.local = C3dVector(-d.x / d.y, -0.5, -d.z / d.y);
    } else {
        e.local = C3dVector(0.0, -0.5, 0.0);
    }
    e.u = e.local.x + 0.5;
    e.v = e.local.z + 0.5;
    return e;
}

bool C3dCubeLight::InBeam(const C3dVector& p, double& ax, double& az) const
{
    const float x = float(std::fabs(p.x));
    const float z = float(std::fabs(p.z));
    if (x > 0.5f || z > 0.5f)
        return false;
    ax = 2.0 * x;
    az = 2.0 * z;
    return true;
}

C3dLight::SElementPoint C3dCubeLight::ElementPoint(const C3dVector& p) const
{
    SElementPoint e;
    // The cube's rays are parallel, so the point drops straight onto the bottom face and keeps its
    // x and z.
    e.local = C3dVector(p.x, -0.5, p.z);
    e.u = p.x + 0.5;
    e.v = p.z + 0.5;
    return e;
}

// The result has unit length whichever source it came from, except that a zero vector comes back
// as zero, which callers have to allow for.
void C3dParallelLight::BeamDirection(C3dVector& out)
{
    if (useDirection) {
        out = direction;
    } else {
        const C34Matrix& m = GetWorldMatrix();
        out = C3dVector(m.m[1][0], m.m[1][1], m.m[1][2]);
    }
    if (out.x != 0.0 || out.y != 0.0 || out.z != 0.0)  // a zero direction stays zero
        out.Normalize();
}
