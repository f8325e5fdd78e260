// The medium a ray travels in: the tint and fraction that reach its hit, and for volume
// materials a march through the medium object that gives the volume's colour and opacity along
// the ray. The three volume modes colour a point of the volume by the lights (lit), by the
// illumination model with the density gradient as normal (shaded), or by the light scattered in
// it (scatter).
//
// The scatter mode sums the tinted contributions of several lights: the point's colour is the
// diffuse colour times the sum of the lights' mean sample colours and its amount the sum of
// the lights' amounts (an HDRI light's own amount divided by 100 n). With one light this is the
// light's mean colour and amount.

#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/scene/IllumModel.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/ShadingServices.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dObject.h"
#include "quarn/sky/3dSky.h"

namespace {

// Bits of the material's Flags(). They choose the tint, the fade and the volume mode in
// ApplyRayMedium_, and the jitter in RenderVolume_.
enum : uint32_t {
    kMediumVolumeTransparency = 0x2,
    kMediumNoFade = 0x4,
    kMediumNoTint = 0x8,
    kMediumShadowPassA = 0x80,
    kMediumLit = 0x100,
    kMediumShaded = 0x200,
    kMediumScatter = 0x400,
    kMediumAdditive = 0x2000,
    kMediumDistanceTint = 0x4000,
    kMediumHeightGrade = 0x8000,
    kMediumJitter = 0x800000,
};
// Bits of SSurfaceSample::flags, read for each point after the material has been evaluated there,
// so they are tested per point and not once per march.
enum : uint32_t {
    kVolumeSampleNoShadows = 0x20,
    kVolumeSampleLit = 0x400000,
    kVolumeSampleSolid = 0x1000000,
    kVolumeSampleAtmosphere = 0x2000000,
};

// Measured along the object-space segment, not in world units. Evaluate fades the density from
// kMarchFadeStart over a length of kMarchFadeStart again, so it reaches 0 at 200. The limit has to
// stay twice the fade start, or the factor turns negative before the march ends.
constexpr double kMarchLimit = 200.0;
constexpr double kMarchFadeStart = 100.0;
constexpr double kMarchOpaque = 0.999;
// Stands in for an infinite far limit, since an infinite end point would put NaN into the
// segment's direction.
constexpr double kMarchFarPoint = 1000000.0;
constexpr double kGradientStep = 0.001;

// The group member the ray starts inside wins over the group itself. The result is null when the
// ray starts inside nothing.
C3dObject* MediumObject(const SRay& ray)
{
    return ray.enclosingMember ? ray.enclosingMember : ray.enclosingObject;
}

// Null passes through each step: no object, no material, or one that AsMaterial() does not give as
// a C3dMaterial. The caller has one test to make.
C3dMaterial* MediumMaterial(C3dObject* object)
{
    C3dAnimBase* material = object ? object->Material() : nullptr;
    return material ? material->AsMaterial() : nullptr;
}

// Outputs are written only by the branch that computes them: the fraction by the fade, the volume
// colour, opacity and additive mark by a volume mode, the medium colour once a material is found
// and the shadow test passed. The caller must set them all to neutral values first.
void ApplyRayMedium_(SRay& ray, double& fraction, C3dColor& mediumColour, double& opacity, C3dColor& volumeColour,
                     uint8_t& additive, bool mt)
{
    C3dObject* object = MediumObject(ray);
    C3dMaterial* material = MediumMaterial(object);
    if (!material)
        return;
    const uint32_t flags = material->Flags();
    if (ray.shadow && (flags & (kMediumShadowPassA | kMediumAdditive)))
        return;
    const C3dColor white(1.0f, 1.0f, 1.0f);
    // K is the tint at the hit, W the colour that the height grade blends towards.
    C3dColor K = white;
    C3dColor W = white;
    if (!(flags & kMediumNoTint)) {
        const C3dColor& volC = material->volumeColor;
        K = volC;
        if (flags & kMediumDistanceTint) {
            if (ray.hitObject) {
                const double d = ray.hitDistance;
                // The tint deepens with the square of the distance, from white at 0 to the full
                // volume colour at about 5.8. With d = 5, f is 0.75, and a component of 0.2
                // becomes 0.2 + 0.8 * 0.25 = 0.4.
                const double f = std::min(0.03 * d * d, 1.0);
                const auto fade = [&](float v) { return float(v + (1.0f - v) * (1.0 - f)); };
                K = C3dColor(fade(volC.r), fade(volC.g), fade(volC.b));
                W = K;
            } else {
                W = volC;
            }
        }
        if ((flags & kMediumHeightGrade) && ray.hitObject && ray.enclosingObject) {
            C3dVector local;
            ray.enclosingObject->GetInverseWorldMatrix().TransformPoint(ray.hit.worldPoint, local);
            const SBoundingBox& box = ray.enclosingObject->LocalBounds();
            const double height = box.max.y - box.min.y;
            // The upper bound is raised to the lower one because std::clamp needs ordered bounds,
            // which an inverted box would not give. A box without height takes t = 0, so K stays.
            // In a box from y = 0 to 4, a hit at y = 1 moves K a quarter of the way to W.
            const double y = std::clamp(local.y, box.min.y, std::max(box.min.y, box.max.y));
            const double t = height > 0.0 ? (y - box.min.y) / height : 0.0;
            K = C3dColor(float(K.r + (W.r - K.r) * t), float(K.g + (W.g - K.g) * t), float(K.b + (W.b - K.b) * t));
        }
    }
    const double n = material->refract;
    // Any of these bits turns off the fade by refraction index; the volume modes report their own
    // opacity instead.
    const uint32_t noFade = kMediumVolumeTransparency | kMediumNoFade | kMediumLit | kMediumShaded | kMediumScatter;
    if (!(flags & noFade) && n > 1.0) {
        // e is the floor of the fade, and the linear fall reaches it at a distance of 50. For n =
        // 1.5, e is about 0.368, and a hit at distance 10 keeps 1 - 0.2 * 0.632, about 0.874. A
        // ray that hits nothing gets the floor at once.
        const double e = std::exp(-2.0 * (n - 1.0));
        if (ray.hitObject) {
            fraction = std::max(1.0 - 0.02 * ray.hitDistance * (1.0 - e), 0.0);
            if (fraction < e)
                fraction = e;
        } else {
            fraction = e;
        }
    }
    mediumColour = K;
    const struct {
        uint32_t flag;
        void (*st)(SRay&, C3dObject&, C3dMaterial&, C3dColor&, double&, const C3dColor&);
        void (*mt)(SRay&, C3dObject&, C3dMaterial&, C3dColor&, double&, const C3dColor&);
    } modes[] = {{kMediumLit, &RenderVolumeLitST, &RenderVolumeLitMT},
                 {kMediumShaded, &RenderVolumeShadedST, &RenderVolumeShadedMT},
                 {kMediumScatter, &RenderVolumeScatterST, &RenderVolumeScatterMT}};
    // Several mode bits may be set. Each mode then marches in table order and overwrites the
    // colour and opacity of the one before, so the last one set decides.
    for (const auto& mode : modes) {
        if (!(flags & mode.flag))
            continue;
        (mt ? mode.mt : mode.st)(ray, *object, *material, volumeColour, opacity, K);
        additive = (flags & kMediumAdditive) ? 1 : 0;
    }
}

enum class EVolumeMode { kLit, kShaded, kScatter };

// What the march needs of one point of the volume.
struct SVolumePoint {
    C3dVector local;
    C3dVector world;
    double distance = 0.0;  // from the ray's origin
    // Without the jitter, so the far fade depends on the step and not on the random shift.
    double position = 0.0;  // t along the local segment
    SSurfaceSample sample;
    double g = 0.0;         // the density the point contributes
};

// Bundles what every density lookup of a march needs, so that ShadedPointColour can probe
// neighbouring points just as the march does. It holds references only; ray, object and material
// must outlive it.
class CVolumeMarch {
public:
    CVolumeMarch(SRay& ray, C3dObject& object, C3dMaterial& material, bool mt)
        : ray_(ray), object_(object), material_(material), mt_(mt)
    {
    }

    // The sample and density at the local point, t along the segment.
    void Evaluate(SVolumePoint& p, const C3dVector& local, double t)
    {
        p.local = local;
        p.position = t;
        object_.GetWorldMatrix().TransformPoint(local, p.world);
        // A world distance, unlike t, which is measured in object space; the two differ when the
        // object is scaled.
        p.distance = (p.world - ray_.origin).Length();
        SSurfaceSample& s = p.sample;
        s = SSurfaceSample();
        s.ClearColors();
        s.InitFromMaterial(material_);
        if ((LightRenderOptions(ray_) & kLightTexturesOn) && material_.IsTextured()) {
            SHitPoint hit;
            hit.worldPoint = p.world;
            hit.objectPoint = local;
            // A point inside a volume has no surface, so the normal handed to the textures simply
            // faces back along the ray.
            hit.normal = C3dVector() - ray_.direction;
            hit.shadingNormal = hit.normal;
            hit.distance = p.distance;
            hit.object = &object_;
            hit.threadIndex = ray_.threadIndex;
            // Without parameters a default box is used; binding it to the const reference keeps
            // the temporary alive through the calls below.
            const SBoundingBox& bounds = ray_.parameters ? ray_.parameters->worldBounds : SBoundingBox();
            if (mt_)
                material_.EvaluateHitMT(hit, s, bounds);
            else
                material_.EvaluateHitST(hit, s, bounds);
        }
        // The sample's density counts downwards: 0 gives full density and 1 or more gives none, in
        // which case the inside test is skipped.
        double g = 1.0 - s.density;
        if (g > 0.0) {
            const double v = (s.flags & kVolumeSampleSolid) ? 1.0
                             : mt_                         ? object_.InsideValueMT(p.world, ray_.threadIndex)
                                                           : object_.InsideValue(p.world);
            // Softens the rim: the density is 0 where the inside value v is 0 and rises with v at
            // a rate set by edge. An edge of 1 gives rate 6, so v = 0.1 keeps about 45 %; an edge
            // of 0 gives a rate of about 408, close to a hard border.
            g *= 1.0 - std::exp(-(std::exp(6.0 * (1.0 - s.edge)) + 5.0) * v);
            if (g > 0.0) {
                // At t = 150 half of the density is left.
                if (t >= kMarchFadeStart)
                    g *= 1.0 - (t - kMarchFadeStart) / kMarchFadeStart;
                // An exponent above 1 thins the weaker parts (0.25 becomes 0.0625 with 2), one
                // below 1 thickens them (0.5 with 0.5).
                const double sharp = material_.htSharp;
                if (sharp != 1.0 && g > 0.0)
                    g = std::min(std::pow(g, sharp), 1.0);
            }
        } else {
            g = 0.0;
        }
        p.g = g;
    }

    SRay& ray_;
    C3dObject& object_;
    C3dMaterial& material_;
    bool mt_;
};

// Runs fn(light, index) for the lights that light a point of the volume: on, not left out of
// the indirect pass, lighting the ray's hit object (hidden lights take part).
template <class F>
void ForEachVolumeLight(SRay& ray, F&& fn)
{
    ForEachRenderLight(ray, [&](C3dLight& light, int32_t i) {
        // The light is asked about the object at the end of the ray, not about the volume that is
        // being lit.
        if (LightGivesLight(ray, light) && light.AffectsObject(ray.hitObject))
            fn(light, i);
    });
}

bool ShadowsAllowed(const SRay& ray, const C3dLight& light, const SSurfaceSample& sample)
{
    // The render options, the light and the material sample can each turn shadows off; a shadow
    // ray is worth its cost only when none does.
    return (LightRenderOptions(ray) & kLightShadowsOn) && !(light.AttributeFlags() & C3dLight::kNoShadows) &&
           !(sample.flags & kVolumeSampleNoShadows);
}

// The diffuse light of every light at X, as the lit mode colours a point.
C3dColor DiffuseLightAt(SRay& ray, const SSurfaceSample& sample, const C3dVector& X, bool mt)
{
    C3dColor sum;
    const double envH = EnvironmentShadowLightness(ray);
    const C3dColor& Kd = sample.diffuseColor;
    ForEachVolumeLight(ray, [&](C3dLight& light, int32_t index) {
        const int32_t n = LightSampleCount(ray, light, true);
        for (int32_t j = 0; j < n; ++j) {
            C3dColor C;
            double Id = 0.0;
            double Is = 0.0;
            if (!LightSampleAt(ray, light, j, X, C, Id, Is, mt))
                continue;
            // The added 1.0 keeps the distance passed to the falloff at 1 or more, even for a
            // point at the light itself.
            if (!(light.AttributeFlags() & C3dLight::kNoFalloff))
                Id *= light.Falloff((LightSourcePoint(ray, light, mt) - X).Length() + 1.0);
            const double lightH = light.shadowAmbience;
            // A lightness of 1, from the environment or the light, leaves a shadow no effect, so
            // the test is skipped. Otherwise both add up, capped at 1: 0.3 and 0.9 give 1.
            if (envH != 1.0 && lightH != 1.0 && ShadowsAllowed(ray, light, sample)) {
                C3dColor F;
                double T = 0.0;
                ShadowTestAtPoint(ray, light, index, X, F, T, mt);
                if (!ApplyShadowResult(light, std::min(envH + lightH, 1.0), F, T, Id, &Is, C, sum))
                    continue;
            }
            const double k = Id * sample.diffuse;
            sum += C3dColor(float(k * C.r * Kd.r), float(k * C.g * Kd.g), float(k * C.b * Kd.b));
        }
    });
    return sum;
}

// The glow of a light object the indirect ray hit, as the illumination model adds it.
void AddIndirectGlow(const SRay& ray, C3dColor& P)
{
    C3dLight* light = ray.hitObject ? ray.hitObject->AsLight() : nullptr;
    // The light must affect the object that the parent ray hit, which is where the indirect ray
    // gathers light for.
    if (!light || !IsIndirectRay(ray) || !LightIndirectPass(ray) ||
        !light->AffectsObject(ray.parent ? ray.parent->hitObject : nullptr))
        return;
    const double k = light->Falloff(ray.hitDistance) * light->intensity;
    P += C3dColor(float(k * light->color.r), float(k * light->color.g), float(k * light->color.b));
}

C3dColor LitPointColour(SRay& ray, const SVolumePoint& p, bool mt)
{
    const SSurfaceSample& s = p.sample;
    C3dColor P;
    if (s.flags & kVolumeSampleLit) {
        // The lights are skipped for shadow rays, whose colour RenderVolume_ replaces with white,
        // and for points too thin to show.
        if (!ray.shadow && p.g > kNegligibleLight)
            P = DiffuseLightAt(ray, s, p.world, mt);
        if (const C3dSky* sky = LightRenderSky(ray)) {
            const double k = s.ambient * sky->RenAmbientInt;
            const C3dColor& a = sky->RenAmbientC;
            P += C3dColor(float(k * s.ambientColor.r * a.r), float(k * s.ambientColor.g * a.g),
                          float(k * s.ambientColor.b * a.b));
        }
    } else {
        // Without the lit bit the point shows the material's own colours and no light is asked:
        // diffuse 0.8 of 0.5 plus ambient 0.2 of 1.0 gives 0.6.
        const double kd = s.diffuse;
        const double ka = s.ambient;
        P = C3dColor(float(kd * s.diffuseColor.r + ka * s.ambientColor.r),
                     float(kd * s.diffuseColor.g + ka * s.ambientColor.g),
                     float(kd * s.diffuseColor.b + ka * s.ambientColor.b));
    }
    AddIndirectGlow(ray, P);
    return P;
}

C3dColor ShadedPointColour(CVolumeMarch& march, SVolumePoint& p)
{
    SRay& ray = march.ray_;
    // Leaves before the three extra density lookups and the shading, since a shadow ray uses only
    // the opacity of the march.
    if (ray.shadow)
        return p.sample.diffuseColor;
    C3dVector gradient;
    const C3dVector steps[3] = {{kGradientStep, 0.0, 0.0}, {0.0, kGradientStep, 0.0}, {0.0, 0.0, kGradientStep}};
    double* components[3] = {&gradient.x, &gradient.y, &gradient.z};
    for (int i = 0; i < 3; ++i) {
        SVolumePoint q;
        // One step back along each axis. A density of 0.50 there and 0.40 here gives +0.10, so the
        // vector points to the thinner side, as an outward normal does. The position stays that of
        // p, which keeps the far fade out of the difference.
        march.Evaluate(q, p.local - steps[i], p.position);
        *components[i] = q.g - p.g;
    }
    // Where the density is even there is no direction to normalize, and the vector stays as it is,
    // near zero.
    if (gradient.Length() > 1e-10) {
        gradient.Normalize();
        C3dVector world;
        // Normals go to world space by the transposed inverse, which keeps them perpendicular
        // under uneven scaling. It changes their length, hence the second normalization.
        march.object_.GetInverseWorldMatrix().TransposeTransformVector(world, gradient);
        gradient = world;
        if (gradient.Length() > 0.0)
            gradient.Normalize();
    }
    // The illumination model reads the point and normals from the ray, so the hit is replaced for
    // the call. It must be put back: the march still lies on the way to the real hit, and later
    // code needs that one.
    const SHitData savedHit = ray.hit;
    const int32_t savedSide = ray.side;
    ray.hit.shadingNormal = gradient;
    ray.hit.normal = gradient;
    ray.hit.worldPoint = p.world;
    SSurfaceSample& s = p.sample;
    // See-through and mirror effects are switched off for the point, as the march itself accounts
    // for what shows through. This changes p.sample but not its flags, which the caller still
    // tests.
    s.transparency = 0.0;
    s.reflection = 0.0;
    s.bump = 0.0;
    s.refractionIndex = 1.0;
    C3dIllumModel* model = march.material_.Model() ? march.material_.Model() : PhongExtModel();
    C3dColor P;
    if (march.mt_)
        model->ShadeMT(ray, s, P, nullptr, nullptr);
    else
        model->ShadeST(ray, s, P, nullptr, nullptr);
    ray.hit = savedHit;
    ray.side = savedSide;
    return P;
}

C3dColor ScatterPointColour(SRay& ray, const SVolumePoint& p, double& amount, bool mt)
{
    const SSurfaceSample& s = p.sample;
    amount = 0.0;
    // Without density the amount stays 0, so the returned colour gets no weight in the march.
    if (!(p.g > 0.0))
        return s.diffuseColor;
    C3dColor tint;
    ForEachVolumeLight(ray, [&](C3dLight& light, int32_t index) {
        const int32_t n = LightSampleCount(ray, light, true);
        if (n <= 0)
            return;
        const bool sun = light.TypeCode() == FourCC("sunl");
        const bool hdri = light.TypeCode() == FourCC("hdri");
        const double z = sun ? 0.02 : 0.09;
        C3dColor sum;
        double gathered = 0.0;
        for (int32_t j = 0; j < n; ++j) {
            C3dColor Cs;
            double Ix = 0.0;
            double Is = 0.0;
            // The result is not tested here; Ix starts at 0, so a sample that leaves it there is
            // dropped by the next check.
            LightSampleAt(ray, light, j, p.world, Cs, Ix, Is, mt);
            if (std::fabs(Ix) < kNegligibleLight)
                continue;
            if (!(light.AttributeFlags() & C3dLight::kNoFalloff))
                Ix *= light.Falloff((LightSourcePoint(ray, light, mt) - p.world).Length() + 1.0);
            // A shadow ray's own march takes no shadow tests: each would start a new shadow ray
            // at depth 0 through the same volume, without end.
            if (!ray.shadow && ShadowsAllowed(ray, light, s)) {
                // The shadow's colour and strength multiply the sample directly; the shadow
                // lightness of the lit mode plays no part.
                C3dColor F;
                double T = 0.0;
                ShadowTestAtPoint(ray, light, index, p.world, F, T, mt);
                Cs = C3dColor(Cs.r * F.r, Cs.g * F.g, Cs.b * F.b);
                Ix *= T;
            }
            gathered += z * p.g * Ix;
            sum += Cs;
        }
        // The mean is over all n samples, so those dropped above count as black.
        float k = float(1.0 / n);
        if (hdri) {
            k *= 100.0f;
            gathered /= 100.0 * n;
        }
        tint += C3dColor(sum.r * k, sum.g * k, sum.b * k);
        amount += gathered;
    });
    // The march raises 1 - amount to a fractional power, which would be NaN for an amount above 1.
    amount = std::min(amount, 1.0);
    return C3dColor(s.diffuseColor.r * tint.r, s.diffuseColor.g * tint.g, s.diffuseColor.b * tint.b);
}

// Marches from the near limit to the hit, or to the far limit without one, in object space, and
// gathers colour and opacity front to back. The colour and opacity passed in are overwritten.
void RenderVolume_(SRay& ray, C3dObject& object, C3dMaterial& material, C3dColor& colour, double& opacity,
                   const C3dColor& tint, EVolumeMode mode, bool mt)
{
    // Sets how fast density turns into opacity for each mode. In the lit mode a step of 0.05 gives
    // k = 1, so a point's opacity equals its density.
    const double factor = mode == EVolumeMode::kLit ? 20.0 : (mode == EVolumeMode::kShaded ? 40.0 : 10.0);
    double s = VolumeStepLength(material.htQuality, ray.bounceCount);
    double k = s * factor;
    const C3dVector& D = ray.direction;
    const auto along = [&](double t) { return ray.origin + C3dVector(t * D.x, t * D.y, t * D.z); };
    const C3dVector a = along(ray.nearLimit);
    const double far = std::isinf(ray.farLimit) ? kMarchFarPoint : ray.farLimit;
    const C3dVector b = ray.hitObject ? ray.hit.worldPoint : along(far);
    const C34Matrix& inverse = object.GetInverseWorldMatrix();
    C3dVector A, B;
    inverse.TransformPoint(a, A);
    inverse.TransformPoint(b, B);
    C3dVector u = B - A;
    const double L = u.Length();
    // A segment of no length keeps a zero direction; its one point is still evaluated before the
    // loop ends.
    if (L > 0.0)
        u.Normalize();
    CVolumeMarch march(ray, object, material, mt);
    C3dSky* sky = LightRenderSky(ray);
    C3dColor C;
    double o = 0.0;
    double t = 0.0;
    while (t < kMarchLimit) {
        double position = t;
        if (material.Flags() & kMediumJitter)
            position += RandomUnit() * s * 0.25;
        SVolumePoint p;
        // The jittered position goes into the point only; t is passed unshifted, so the random
        // shift never changes the stepping.
        march.Evaluate(p, A + C3dVector(position * u.x, position * u.y, position * u.z), t);
        double amount = 0.0;
        C3dColor P = mode == EVolumeMode::kLit      ? LitPointColour(ray, p, mt)
                     : mode == EVolumeMode::kShaded ? ShadedPointColour(march, p)
                                                    : ScatterPointColour(ray, p, amount, mt);
        // The sky works on ray.color, so the point's colour takes its place for the call and the
        // ray's own is put back after. The distance counts from the start of the whole path.
        if ((p.sample.flags & kVolumeSampleAtmosphere) && sky) {
            const C3dColor saved = ray.color;
            ray.color = P;
            if (mt)
                sky->ApplyAtmosphereMT(ray, ray.pathLength + p.distance);
            else
                sky->ApplyAtmosphereST(ray, ray.pathLength + p.distance);
            P = ray.color;
            ray.color = saved;
        }
        const double density = mode == EVolumeMode::kScatter ? amount : p.g;
        // The exponent makes opacity independent of the step: density 0.75 with k = 1 gives 0.75,
        // and two steps with k = 0.5 give 0.5 and then half of the rest, again 0.75.
        const double alpha = 1.0 - std::pow(1.0 - density, k);
        if (alpha > 0.0) {
            // Only what the nearer points let through is left to fill: with o = 0.6 and alpha =
            // 0.5 the point weighs 0.2 and o becomes 0.8.
            const double w = alpha * (1.0 - o);
            C += C3dColor(float(w * tint.r * P.r), float(w * tint.g * P.g), float(w * tint.b * P.b));
            o += w;
            if (o > kMarchOpaque) {
                o = 1.0;
                break;
            }
        }
        // The last step is cut to end on L, and k with it. For L = 1 and s = 0.4 the points lie at
        // 0, 0.4, 0.8 and 1.0, the last with k for 0.2; then nothing is left and the march stops.
        if (t + s > L) {
            s = L - t;
            if (!(s > 0.0))
                break;
            k = s * factor;
        }
        t += s;
        if (t > L)
            break;
    }
    C = C3dColor(std::min(C.r, 1.0f), std::min(C.g, 1.0f), std::min(C.b, 1.0f));
    // A shadow ray is dimmed by the opacity alone, without a colour from the volume.
    colour = ray.shadow ? C3dColor(1.0f, 1.0f, 1.0f) : C;
    opacity = std::min(o, 1.0);
}

}  // namespace

double VolumeStepLength(double quality, int32_t bounceDepth)
{
    // A quality of 0 (or a negative one, read by its size) gives the finest step.
    const double q = std::fabs(quality) < 1e-10 ? -10.0 : std::log10(std::fabs(quality));
    // Larger values mean longer, coarser steps: 1 gives 1.0, 0.5 about 0.09, and 0 the floor of
    // 0.001. Each bounce adds the base length once more, so deeper rays march more coarsely. The
    // depth must not be negative: at -1 the step is 0 and the march would not advance.
    return (std::exp(8.0 * q) * 0.999 + 0.001) * (bounceDepth + 1);
}

void ApplyRayMediumST(SRay& ray, double& fraction, C3dColor& mediumColour, double& opacity, C3dColor& volumeColour,
                      uint8_t& additive)
{
    ApplyRayMedium_(ray, fraction, mediumColour, opacity, volumeColour, additive, false);
}

// The flag selects the MT calls of object, material, model and sky all the way down the march.
void ApplyRayMediumMT(SRay& ray, double& fraction, C3dColor& mediumColour, double& opacity, C3dColor& volumeColour,
                      uint8_t& additive)
{
    ApplyRayMedium_(ray, fraction, mediumColour, opacity, volumeColour, additive, true);
}

// The six entry points share one signature so that the mode table in ApplyRayMedium_ can hold
// them; each only fixes the mode and the threading flag.
void RenderVolumeLitST(SRay& r, C3dObject& o, C3dMaterial& m, C3dColor& c, double& a, const C3dColor& k)
{
    RenderVolume_(r, o, m, c, a, k, EVolumeMode::kLit, false);
}
void RenderVolumeLitMT(SRay& r, C3dObject& o, C3dMaterial& m, C3dColor& c, double& a, const C3dColor& k)
{
    RenderVolume_(r, o, m, c, a, k, EVolumeMode::kLit, true);
}
void RenderVolumeShadedST(SRay& r, C3dObject& o, C3dMaterial& m, C3dColor& c, double& a, const C3dColor& k)
{
    RenderVolume_(r, o, m, c, a, k, EVolumeMode::kShaded, false);
}
void RenderVolumeShadedMT(SRay& r, C3dObject& o, C3dMaterial& m, C3dColor& c, double& a, const C3dColor& k)
{
    RenderVolume_(r, o, m, c, a, k, EVolumeMode::kShaded, true);
}
void RenderVolumeScatterST(SRay& r, C3dObject& o, C3dMaterial& m, C3dColor& c, double& a, const C3dColor& k)
{
    RenderVolume_(r, o, m, c, a, k, EVolumeMode::kScatter, false);
}
void RenderVolumeScatterMT(SRay& r, C3dObject& o, C3dMaterial& m, C3dColor& c, double& a, const C3dColor& k)
{
    RenderVolume_(r, o, m, c, a, k, EVolumeMode::kScatter, true);
}

void ApplyMediumService(SRay& ray, SMediumFog& medium, bool threadIndexed)
{
    // The additive mark is a bool in the record but a byte reference in the call, so it travels
    // through a local. It starts from the record's value because ApplyRayMedium_ leaves it alone
    // when no volume mode runs.
    uint8_t additive = medium.additive ? 1 : 0;
    ApplyRayMedium_(ray, medium.transmission, medium.filter, medium.fogAmount, medium.fogColor, additive,
                    threadIndexed);
    medium.additive = additive != 0;
}
