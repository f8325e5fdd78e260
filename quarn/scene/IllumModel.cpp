/*
 * A filled surface sample becomes colours and weights for light that passes through, reflects off
 * or refracts into a surface. The ST and MT variants of each term share one helper and so compute
 * the same result; the two shading methods differ only in the flag handed to the light loop. The
 * terms read the Fresnel fields that PrepareFresnelTerms writes, so those must be set first. The
 * preview functions take no ray and therefore leave out everything that depends on the angle.
 */
#include "quarn/scene/IllumModel.h"

#include <cmath>

#include "quarn/math/Clamp.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/ShadingServices.h"

namespace {

constexpr double kIllumGrazingFactor = 0.98;
constexpr double kIllumTintRate = 3.0;
constexpr double kIllumFresnelRate = 10.0;

// |D . N|: every term is the same from either side of the surface.
double IllumAbsCosine(const SRay& ray)
{
    // This is a cosine only while both vectors have unit length. The absolute value also keeps the
    // base of the later pow calls from being negative, which would give NaN with a fractional
    // exponent such as 0.8.
    return std::fabs(C3dVector::Dot(ray.direction, ray.hit.shadingNormal));
}

// 1 - s1 (1 - (0.98 a)^e1): how much of the transparency survives at the incidence a.
double IllumFresnelFalloff(const SSurfaceSample& sample, double a)
{
    // With strength 1 and exponent 0.8, a head-on ray (a = 1) keeps 0.98^0.8, about 0.984, and a
    // grazing one (a = 0) keeps nothing.
    return (std::pow(kIllumGrazingFactor * a, sample.fresnelExponent1) - 1.0) * sample.fresnelStrength1 + 1.0;
}

void PhongTransmission(const SRay& ray, const SSurfaceSample& sample, C3dColor& color, double& weight)
{
    // The colour is set before the early return, so an opaque sample still yields a defined colour
    // along with its weight.
    color = sample.transmissionColor;
    weight = sample.transparency;
    if (weight <= 0.0)
        return;
    const double a = IllumAbsCosine(ray);
    if (sample.fresnelStrength1 > 0.0)
        weight *= IllumFresnelFalloff(sample, a);
    // This raises the weight towards head-on incidence and is not clamped: transparency 0.5 with
    // both strengths 1 and a = 1 gives 0.5 * 0.984 * 2, about 0.984.
    if (weight > 0.0 && sample.fresnelStrength2 > 0.0)
        weight *= 1.0 + sample.fresnelStrength2 * std::pow(a, sample.fresnelExponent2);
}

void PhongReflection(const SRay& ray, const SSurfaceSample& sample, C3dColor& color, double& weight)
{
    const double a = IllumAbsCosine(ray);
    color.SetAll(1.0f);
    if (sample.metallic > 0.0) {
        const double b = sample.metallic * std::pow(a, sample.metallicExponent);
        const C3dColor& d = sample.diffuseColor;
        // Each channel moves from white towards the diffuse colour by b: a diffuse 0.2 with b =
        // 0.5 gives 1 - 0.5 * 0.8 = 0.6.
        color.SetRGB(float(1.0 - b * (1.0 - d.r)), float(1.0 - b * (1.0 - d.g)), float(1.0 - b * (1.0 - d.b)));
    }
    weight = sample.reflection;
    const double t = sample.transparency;
    // What the falloff takes from the transparency is added to the reflection. With reflection
    // 0.1, transparency 0.5 and a falloff of 0.4, this gives 0.4 while PhongRefraction gives 0.2,
    // and the sum stays 0.6.
    if (t > 0.0 && sample.fresnelStrength1 > 0.0)
        weight = sample.reflection + t - t * IllumFresnelFalloff(sample, a);
}

// White blended towards the diffuse colour as the refraction index rises above 1.
C3dColor RefractionTint(const SSurfaceSample& sample)
{
    // An index of 1 or less gives k = 0 and a white tint; 1.5 moves about 78% of the way to the
    // diffuse colour.
    const double k = sample.refractionIndex - 1.0 > 0.0 ? sample.refractionIndex - 1.0 : 0.0;
    C3dColor tint;
    C3dColor::Lerp(C3dColor(1.0f, 1.0f, 1.0f), sample.diffuseColor, tint, float(1.0 - std::exp(-kIllumTintRate * k)));
    return tint;
}

C3dColor MultiplyColors(const C3dColor& a, const C3dColor& b)
{
    return C3dColor(a.r * b.r, a.g * b.g, a.b * b.b);
}

void PhongRefraction(const SRay& ray, const SSurfaceSample& sample, C3dColor& color, double& weight)
{
    color = MultiplyColors(sample.transmissionColor, RefractionTint(sample));
    weight = sample.transparency;
    // Unlike PhongTransmission, the second Fresnel strength is not applied, so the two weights
    // differ for the same sample.
    if (weight > 0.0 && sample.fresnelStrength1 > 0.0)
        weight = sample.transparency * IllumFresnelFalloff(sample, IllumAbsCosine(ray));
}

C3dPhongExt gPhongExtModel;

}  // namespace

void C3dIllumModel::TransmissionTermST(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }
void C3dIllumModel::TransmissionTermMT(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }
void C3dIllumModel::ReflectionTermST(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }
void C3dIllumModel::ReflectionTermMT(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }
void C3dIllumModel::RefractionTermST(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }
void C3dIllumModel::RefractionTermMT(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }
void C3dIllumModel::SpareTermST(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }
void C3dIllumModel::SpareTermMT(const SRay&, const SSurfaceSample&, C3dColor& c, double& w) const { NeutralTerm(c, w); }

void C3dPhongExt::TransmissionTermST(const SRay& r, const SSurfaceSample& s, C3dColor& c, double& w) const { PhongTransmission(r, s, c, w); }
void C3dPhongExt::TransmissionTermMT(const SRay& r, const SSurfaceSample& s, C3dColor& c, double& w) const { PhongTransmission(r, s, c, w); }
void C3dPhongExt::ReflectionTermST(const SRay& r, const SSurfaceSample& s, C3dColor& c, double& w) const { PhongReflection(r, s, c, w); }
void C3dPhongExt::ReflectionTermMT(const SRay& r, const SSurfaceSample& s, C3dColor& c, double& w) const { PhongReflection(r, s, c, w); }
void C3dPhongExt::RefractionTermST(const SRay& r, const SSurfaceSample& s, C3dColor& c, double& w) const { PhongRefraction(r, s, c, w); }
void C3dPhongExt::RefractionTermMT(const SRay& r, const SSurfaceSample& s, C3dColor& c, double& w) const { PhongRefraction(r, s, c, w); }

C3dPhongExt* PhongExtModel()
{
    return &gPhongExtModel;
}

void PrepareFresnelTerms(SSurfaceSample& sample, float transparencyConstant, float refractionIndex)
{
    // The negated comparison also sends a NaN index to the branch that clears the fields.
    if (transparencyConstant == 0.0f || !(refractionIndex > 1.0f)) {
        sample.fresnelStrength1 = sample.fresnelExponent1 = sample.fresnelStrength2 = sample.fresnelExponent2 = 0.0;
        return;
    }
    const double excess = double(refractionIndex) - 1.0 > 0.0 ? double(refractionIndex) - 1.0 : 0.0;
    // Rounded to float and widened again, so the strength has single precision only. An index of
    // 1.1 gives about 0.632, and 1.5 already about 0.993.
    const double s = float(1.0 - std::exp(-kIllumFresnelRate * excess));
    sample.fresnelStrength1 = s;
    sample.fresnelExponent1 = double(0.8f);
    sample.fresnelStrength2 = s;
    sample.fresnelExponent2 = 4.0;
}

C3dColor PreviewSurfaceColor(const SSurfaceSample& s)
{
    // The sum is not clamped, so a channel can exceed 1 when the diffuse and ambient factors add
    // up to more than that.
    const auto mix = [&](float d, float a) { return float(d * s.diffuse + a * s.ambient); };
    return C3dColor(mix(s.diffuseColor.r, s.ambientColor.r), mix(s.diffuseColor.g, s.ambientColor.g),
                    mix(s.diffuseColor.b, s.ambientColor.b));
}

C3dColor PreviewReflectionColor(const SSurfaceSample& s)
{
    const auto one = [&](float d) {
        // The metallic share counts in full, as for a head-on ray in PhongReflection. Metallic
        // 0.5, diffuse 0.2 and reflection 0.5 give 0.6 * 0.5 = 0.3.
        const double c = s.metallic > 0.0 ? 1.0 - s.metallic * (1.0 - d) : 1.0;
        return float(ClampDouble(c * s.reflection, 0.0, 1.0));
    };
    return C3dColor(one(s.diffuseColor.r), one(s.diffuseColor.g), one(s.diffuseColor.b));
}

C3dColor PreviewTransmissionColor(const SSurfaceSample& s)
{
    // The colour matches that of PhongRefraction, but the plain transparency is multiplied in
    // because no separate weight is returned.
    const C3dColor c = MultiplyColors(s.transmissionColor, RefractionTint(s));
    const auto t = float(s.transparency);
    return C3dColor(c.r * t, c.g * t, c.b * t);
}

void C3dPhongExt::ShadeST(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext* lightContext,
                          const SShadowHint* hints)
{
    // The pointer is read once, so the function tested is the one called.
    if (const auto loop = ShadingServices().lightLoop)
        loop(ray, sample, color, lightContext, hints, false);
}

void C3dPhongExt::ShadeMT(SRay& ray, SSurfaceSample& sample, C3dColor& color, SLightContext* lightContext,
                          const SShadowHint* hints)
{
    // The same loop as in ShadeST, with true as its last argument.
    if (const auto loop = ShadingServices().lightLoop)
        loop(ray, sample, color, lightContext, hints, true);
}
