// Illumination by the cylinder, cone and sphere lights. The cylinder and the cone shine along
// their local -y from the plane y = 1; their strength fades from the axis to the border by the
// edge term raised to the falloff exponent. The sphere light reaches every point unshaped.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "quarn/light/Lights.h"

namespace {

// The texture coordinates of a point G of the base plane: u from the angle around the axis
// (0 for a point on the axis), v its distance from the axis.
C3dLight::SElementPoint RoundBaseElement_(double x, double z)
{
    C3dLight::SElementPoint e;
    e.local = C3dVector(x, -1.0, z);
    const double rho = std::sqrt(x * x + z * z);
    double a = 0.0;
    if (rho > 0.0)
        a = std::acos(std::clamp(x / rho, -1.0, 1.0)) / (2.0 * std::numbers::pi);
    e.u = z < 0.0 ? 1.0 - a : a;
    e.v = rho;
    return e;
}

} // namespace

C3dLight::SElementPoint SphereElementPoint(const C3dVector& p)
{
    C3dLight::SElementPoint e;
    C3dVector d = p;
    // The centre itself takes the bottom pole.
    if (d.Length() > 0.0)
        d.Normalize();
    else
        d = C3dVector(0.0, -1.0, 0.0);
    const double polar = std::acos(std::clamp(-d.y, -1.0, 1.0));
    e.v = polar / std::numbers::pi;
    if (e.v == 0.0 || e.v == 1.0) {
        e.u = 0.0;
    } else {
        const double a = std::acos(std::clamp(d.x / std::sin(polar), -1.0, 1.0)) / (2.0 * std::numbers::pi);
        e.u = d.z > 0.0 ? a : 1.0 - a;
    }
    e.local = d;
    e.normal = d;
    return e;
}

void C3dRoundBeamLight::IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                     double& diffuse, double& specular)
{
    Illuminate_(context, point, outColor, diffuse, specular, -1);
}

void C3dRoundBeamLight::IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                     double& diffuse, double& specular, int32_t thread)
{
    Illuminate_(context, point, outColor, diffuse, specular, thread < 0 ? 0 : thread);
}

void C3dRoundBeamLight::Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                    double& diffuse, double& specular, int32_t thread)
{
    C3dVector p;
    double e = 0.0;
    if (!ToLightSpace(point, p) || p.y > 1.0 || !EdgeTerm(p, e)) {
        diffuse = specular = 0.0;
        return;
    }
    outColor = color;
    diffuse = intensity;
    specular = specularIntensity;
    if (falloff == 1.0) {
        diffuse = e * intensity;
        specular = e * specularIntensity;
    } else if (falloff != 0.0) {
        const float f = float(std::pow(e, falloff));
        diffuse = f * intensity;
        specular = f * specularIntensity;
    }
    ApplyDistanceGradient(outColor, diffuse, specular, point, nullptr);
    if (diffuse == 0.0 && specular == 0.0)
        return;
    const SElementPoint element = ElementPoint(p);
    ApplyGelColour(context, outColor, &element, thread);
}

bool C3dCylinderLight::EdgeTerm(const C3dVector& p, double& e) const
{
    const float x = float(p.x);
    const float z = float(p.z);
    const float rho = std::sqrt(x * x + z * z);
    if (rho > 1.0f)
        return false;
    e = 1.0 - double(rho) * double(rho);
    return true;
}

C3dLight::SElementPoint C3dCylinderLight::ElementPoint(const C3dVector& p) const
{
    return RoundBaseElement_(p.x, p.z);
}

bool C3dConeLight::EdgeTerm(const C3dVector& p, double& e) const
{
    C3dVector d(p.x, p.y - 1.0, p.z);
    // The apex itself counts as on the axis.
    if (d.Length() == 0.0) {
        e = 1.0;
        return true;
    }
    d.Normalize();
    if (-d.y < kCosHalfAngle)
        return false;
    e = (-d.y - kCosHalfAngle) / kEdgeSpan;
    return true;
}

C3dLight::SElementPoint C3dConeLight::ElementPoint(const C3dVector& p) const
{
    C3dVector d(p.x, p.y - 1.0, p.z);
    if (d.Length() == 0.0 || d.y >= 0.0)
        return RoundBaseElement_(0.0, 0.0);
    d.Normalize();
    return RoundBaseElement_(-2.0 * d.x / d.y, -2.0 * d.z / d.y);
}

namespace {

// thread -1: the single-thread material evaluation.
void SphereIlluminate_(C3dSphereLight& light, const SBoundingBox& context, const C3dVector& point,
                       C3dColor& outColor, double& diffuse, double& specular, int32_t thread)
{
    outColor = light.color;
    diffuse = light.intensity;
    specular = light.specularIntensity;
    light.ApplyDistanceGradient(outColor, diffuse, specular, point, nullptr);
    if (diffuse == 0.0 && specular == 0.0)
        return;
    C3dVector local;
    light.GetInverseWorldMatrix().TransformPoint(point, local);
    const C3dLight::SElementPoint element = SphereElementPoint(local);
    light.ApplyGelColour(context, outColor, &element, thread);
}

} // namespace

void C3dSphereLight::IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                  double& diffuse, double& specular)
{
    SphereIlluminate_(*this, context, point, outColor, diffuse, specular, -1);
}

void C3dSphereLight::IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                  double& diffuse, double& specular, int32_t thread)
{
    SphereIlluminate_(*this, context, point, outColor, diffuse, specular, thread < 0 ? 0 : thread);
}
