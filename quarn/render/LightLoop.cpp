// The illumination model's light loop: the direct light of every light with distance falloff
// and shadow, the diffuse, specular, anisotropic and metallic terms, then the ambient light, the
// glow of a light seen by an indirect ray, one indirect-light sample and the sky's dome light.
//
// An HDRI light's falloff is chosen per sample from its image's falloff mode. The choice is
// kept in a local copy of the light's falloff bits instead of being written into the light, so
// render threads never write to a shared light.

#include <cmath>
#include <limits>

#include "quarn/light/LightShading.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/3dObject.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

namespace {

constexpr double kLoopPi = 3.14159265358979323846;
constexpr double kLoopInfinity = std::numeric_limits<double>::infinity();
constexpr double kLoopHdriDistance = 100000.0;
// An HDRI sample with falloff lies far out, so its distance is divided by this before the falloff
// is taken. With an image radius of 1 the sample is 100000 from the origin, and a point near the
// origin gets a falloff distance of about 20.
constexpr double kLoopHdriFalloffScale = 5000.0;
// A colour channel e becomes the exponent 255 - 255 * e: 0 gives 255, a tight highlight, 0.5 gives
// 127.5, and 1 gives 0, which is a flat highlight of full strength.
constexpr double kLoopExponentScale = 255.0;
constexpr uint32_t kLoopHiddenBit = 0x1;
constexpr uint32_t kLoopNoShadowSample = 0x20;
constexpr uint32_t kLoopAnisotropyByAngle = 0x20000000;

// A zero vector stays zero instead of being divided by its zero length; SpecularTerm relies on
// this for surfaces without tangents.
void LoopNormalizeSafe(C3dVector& v)
{
    if (v.x != 0.0 || v.y != 0.0 || v.z != 0.0)
        v.Normalize();
}

C3dVector LoopScaled(const C3dVector& v, double k)
{
    return C3dVector(v.x * k, v.y * k, v.z * k);
}

// Direction towards the light's sample j (already taken) and the distance used for its
// falloff; for an HDRI light also the falloff bits its image's mode gives.
void LightDirection(SRay& ray, C3dLight& light, const C3dVector& P, C3dVector& L, double& d, uint32_t& falloffBits,
                    bool mt)
{
    const uint32_t code = light.TypeCode();
    if (code == FourCC("hdri")) {
        auto& hdri = static_cast<C3dHDRILight&>(light);
        const C3dHDRImage& image = *hdri.image;
        const bool inside = image.TestFlags(C3dHDRImage::kLightFromInside);
        // A threaded render reads the direction from the thread's own slot. A thread index outside
        // the slots falls back to the single shared direction.
        L = mt && ray.threadIndex >= 0 && ray.threadIndex < C3dHDRILight::kDirectionSlots
                ? hdri.currentDirectionMT[ray.threadIndex]
                : hdri.currentDirection;
        // The infinite reach is not multiplied into anything, because L is scaled by reach only in
        // the branch where the image has a falloff mode.
        double reach = image.falloffMode != 0 ? image.radius * kLoopHdriDistance : kLoopInfinity;
        if (inside) {
            // Light from inside shines outwards from the world origin. With reach 0 the scaled
            // direction vanishes and L becomes -P: for P = (3, 4, 0) the distance is 5, L is
            // (-0.6, -0.8, 0) and d ends as 6.
            L = C3dVector() - L;
            reach = 0.0;
        }
        if (image.falloffMode != 0) {
            L = LoopScaled(L, reach) - P;
            d = L.Length();
            if (d != 0.0)
                L.Normalize();
            falloffBits &= ~C3dLight::kNoFalloff;
            // The added 1 keeps d at 1 or more even where the point coincides with the light. The
            // positioned lights below follow the same rule.
            d += 1.0;
            // Mode 1 clears the squared bit and every other non-zero mode sets it, so whatever the
            // light's own flags said about squaring is overridden.
            if (image.falloffMode == 1)
                falloffBits &= ~C3dLight::kSquaredFalloff;
            else
                falloffBits |= C3dLight::kSquaredFalloff;
        } else {
            // This bit makes ShadeOneLight skip the falloff step, so the infinite distance set
            // next does not enter a falloff formula.
            falloffBits |= C3dLight::kNoFalloff;
            d = inside ? 0.0 : kLoopInfinity;
        }
    } else if (code == FourCC("sunl")) {
        L = static_cast<C3dSunLight&>(light).sunDirection;
        d = kLoopInfinity;
    } else if (code == FourCC("dist")) {
        L = static_cast<C3dDistantLight&>(light).direction;
        d = kLoopInfinity;
    } else if (code == FourCC("prll")) {
        static_cast<C3dParallelLight&>(light).BeamDirection(L);
        C3dVector position;
        light.GetWorldPosition(position);
        // The distance is measured along the beam, not to the light's position, so all points of a
        // plane across the beam get the same falloff. With L = (0, 1, 0) and the light at (7, 10,
        // 0) from the point, d is 10 + 1 = 11.
        d = std::fabs(C3dVector::Dot(position - P, L)) + 1.0;
    } else if (code == FourCC("clst")) {
        L = ClusterLightDirection(ray, static_cast<C3dClusterLight&>(light), P, d, mt);
        d += 1.0;
    } else {
        C3dVector position;
        light.GetWorldPosition(position);
        L = position - P;
        d = L.Length();
        if (d != 0.0)
            L.Normalize();
        d += 1.0;
    }
}

// The highlight of one sample per channel, before it is weighted by the light's intensity.
C3dColor SpecularTerm(const SRay& ray, const SSurfaceSample& sample, const C3dVector& N, const C3dVector& V,
                      const C3dVector& L, double c, bool back, const C3dColor& C)
{
    // For a lit front side this is the mirror direction of L: L = (0.6, 0.8, 0) and N = (0, 1, 0)
    // give c = 0.8 and Rl = (-0.6, 0.8, 0). For light from behind, c has already lost its sign, so
    // Rl is the straight continuation of the light through the surface.
    const C3dVector Rl = back ? C3dVector() - L : LoopScaled(N, 2.0 * c) - L;
    const double b = C3dVector::Dot(Rl, V);
    const C3dColor& E = sample.specularExponentColor;
    double S[3] = {0.0, 0.0, 0.0};
    const float e[3] = {E.r, E.g, E.b};
    // A viewer more than 90 degrees off Rl gets no plain highlight, which also keeps a negative
    // base out of pow. For b = 0.9 and a channel of 0.9 the exponent is 25.5 and the strength
    // about 0.07.
    if (b > 0.0)
        for (int k = 0; k < 3; ++k)
            S[k] = std::pow(b, kLoopExponentScale - kLoopExponentScale * e[k]);
    const double kan = sample.anisotropy;
    if (kan != 0.0) {
        C3dVector W;
        const C3dColor& Kan = sample.anisotropyColor;
        if (sample.flags & kLoopAnisotropyByAngle) {
            // The colour's lightness turns the grain within the tangent plane, over half a turn
            // for 0 to 1: lightness 0 gives T2, lightness 0.5 gives T1.
            const double a = ColorLightness(Kan) * kLoopPi;
            C3dObject* frameObject = ray.hitObject;
            C3dVector T1 = ray.hit.tangentU;
            C3dVector T2 = ray.hit.tangentV;
            // The hit's tangents are in the object's space, while V, N and L are in world space,
            // so they go through the object's matrix first. Without a hit object they are used as
            // they are.
            if (frameObject) {
                const C34Matrix& m = frameObject->GetWorldMatrix();
                m.TransformVector(ray.hit.tangentU, T1);
                m.TransformVector(ray.hit.tangentV, T2);
            }
            LoopNormalizeSafe(T1);
            LoopNormalizeSafe(T2);
            W = LoopScaled(T2, std::cos(a)) + LoopScaled(T1, std::sin(a));
        } else {
            // Here the colour itself is the grain direction, with 0.5 standing for zero on each
            // axis. Mid grey (0.5, 0.5, 0.5) therefore has no direction, and the test below leaves
            // the anisotropic term out.
            W = C3dVector(Kan.r - 0.5, Kan.g - 0.5, Kan.b - 0.5);
        }
        if (W.x != 0.0 || W.y != 0.0 || W.z != 0.0) {
            W.Normalize();
            const C3dVector Q = C3dVector() - Rl;
            // This is minus the cosine of the sum of the angles that V and Q make with W. Since Q
            // is -Rl, its size reaches 1 where V and Rl make the same angle with W, which draws
            // the highlight out into a band around the grain.
            const double g = SineBetween(V, W) * SineBetween(Q, W) - C3dVector::Dot(W, V) * C3dVector::Dot(W, Q);
            if (g != 0.0)
                for (int k = 0; k < 3; ++k)
                    S[k] += std::pow(std::fabs(g), kLoopExponentScale - kLoopExponentScale * kan * e[k]) * kan * c;
        }
    }
    const C3dColor& Kd = sample.diffuseColor;
    const C3dColor& Ks = sample.specularColor;
    const float kdc[3] = {Kd.r, Kd.g, Kd.b};
    const float ksc[3] = {Ks.r, Ks.g, Ks.b};
    const float cc[3] = {C.r, C.g, C.b};
    const double km = sample.metallic;
    // The metallic share is largest when the surface is seen head on and, for a positive exponent,
    // fades towards grazing views. With km = 0.5 head on, u is 0.5, and a diffuse channel of 0.2
    // scales the highlight by 1 - 0.5 * 0.8 = 0.6.
    const double u = km == 0.0 ? 0.0 : km * std::pow(std::fabs(C3dVector::Dot(V, N)), sample.metallicExponent);
    float out[3];
    for (int k = 0; k < 3; ++k) {
        double w = km == 0.0 ? sample.specular : (1.0 - u * (1.0 - kdc[k])) * sample.specular;
        w *= ksc[k];
        out[k] = float(S[k] * cc[k] * w);
    }
    return C3dColor(out[0], out[1], out[2]);
}

// One light's contribution to the accumulator.
void ShadeOneLight(SRay& ray, SSurfaceSample& sample, C3dLight& light, int32_t index, const C3dVector& N,
                   const C3dVector& V, C3dColor& A, SLightContext* list, const SShadowHint* hints, bool mt)
{
    const uint32_t code = light.TypeCode();
    const bool sunOrHdri = code == FourCC("sunl") || code == FourCC("hdri");
    // The hidden bit switches off the other light types, but a sun or an HDRI light still shines
    // with it set.
    if ((light.AttributeFlags() & kLoopHiddenBit) && !sunOrHdri)
        return;
    if (!LightGivesLight(ray, light) || !light.AffectsObject(ray.hitObject))
        return;
    // The count may be 0, in which case the light adds nothing. Passing true leaves out HDRI
    // images that indirect rays pick up by themselves.
    const int32_t n = LightSampleCount(ray, light, true);
    const C3dVector P = ray.hit.worldPoint;
    const double kd = sample.diffuse;
    const double ks = sample.specular;
    const double kt = sample.transparency;
    const uint32_t options = LightRenderOptions(ray);
    const double envH = EnvironmentShadowLightness(ray);
    for (int32_t j = 0; j < n; ++j) {
        C3dColor C;
        double Id = 0.0;
        double Is = 0.0;
        // This call has to come before LightDirection and the shadow test: it selects sample j in
        // the light, and they read the selected sample back from the light's own state.
        if (!LightSampleAt(ray, light, j, P, C, Id, Is, mt))
            continue;
        const bool diffuseOn = kd != 0.0 && Id != 0.0;
        const bool specularOn = ks != 0.0 && Is != 0.0;
        C3dVector L;
        double d = 0.0;
        uint32_t falloffBits = light.AttributeFlags();
        LightDirection(ray, light, P, L, d, falloffBits, mt);
        double c = C3dVector::Dot(L, N);
        bool back = false;
        // The light is behind the surface, so it counts only as far as the surface is transparent.
        // With c = -0.5 and kt = 0.25, c becomes 0.5 and both intensities drop to a quarter.
        if (c < 0.0) {
            if (!(kt > 0.0))
                continue;
            back = true;
            c = -c;
            Id *= kt;
            Is *= kt;
        }
        if (!(falloffBits & C3dLight::kNoFalloff)) {
            double x = d;
            // Only an image that shines from outside has its distance scaled down; one that shines
            // from the origin uses the plain distance.
            if (code == FourCC("hdri") &&
                !static_cast<C3dHDRILight&>(light).image->TestFlags(C3dHDRImage::kLightFromInside))
                x /= kLoopHdriFalloffScale;
            const double f = FalloffFactor(falloffBits, light.range, x);
            Id *= f;
            Is *= f;
            // Samples too weak to matter are dropped before the shadow ray, which is the costly
            // step.
            if (std::fabs(Id) + std::fabs(Is) < kNegligibleLight)
                continue;
        }
        const double lightH = light.shadowAmbience;
        // Where either shadow lightness is 1, a shadow would be lightened away completely, so no
        // shadow ray is spent on it.
        if (envH != 1.0 && lightH != 1.0 && (options & kLightShadowsOn) &&
            !(light.AttributeFlags() & C3dLight::kNoShadows) && !(sample.flags & kLoopNoShadowSample)) {
            C3dColor F;
            double T = 0.0;
            uint32_t state = 0;
            C3dObject* occluder = nullptr;
            // Hints exist only for the first kRecordedLights lights; a light beyond them keeps
            // state 0 and no occluder.
            if (hints && index < SLightContext::kRecordedLights) {
                state = hints[index].state;
                occluder = hints[index].occluder;
            }
            // A shadow ray is traced for these three states. With a kShadowed hint no ray is
            // traced: T stays 0 and F keeps its default, so the light counts as fully blocked.
            if (state == SLightContext::kNoneYet || state == SLightContext::kLit || state == SLightContext::kPartial) {
                C3dObject* hint = occluder;
                if (mt)
                    TestShadowMT(ray, light, index, F, T, occluder, state, hint);
                else
                    TestShadowST(ray, light, index, F, T, occluder, state, hint);
            } else if (state != SLightContext::kShadowed) {
                occluder = nullptr;
            }
            RecordLightState(index, list, nullptr, T);
            // Both lightnesses add up, capped at 1: 0.3 from the environment and 0.2 from the
            // light let half of the blocked light back in.
            const double H = std::min(envH + lightH, 1.0);
            // The call may add the light's shadow colour to A even when it returns false, so a
            // dropped sample can still change the result.
            if (!ApplyShadowResult(light, H, F, T, Id, &Is, C, A))
                continue;
        }
        C3dColor diffuseTerm;
        if (diffuseOn) {
            const C3dColor& Kd = sample.diffuseColor;
            const double k = kd * c;
            diffuseTerm = C3dColor(float(k * Kd.r), float(k * Kd.g), float(k * Kd.b));
        }
        C3dColor S;
        if (specularOn)
            S = SpecularTerm(ray, sample, N, V, L, c, back, C);
        A = C3dColor(float(A.r + (S.r * Is + diffuseTerm.r * Id) * C.r), float(A.g + (S.g * Is + diffuseTerm.g * Id) * C.g),
                     float(A.b + (S.b * Is + diffuseTerm.b * Id) * C.b));
    }
}

// Shared body of the single-threaded and per-thread entry points; mt selects which calls and which
// per-light state are used. The steps add to a local colour that starts from the ray's present
// colour.
void ShadeLights_(SRay& ray, SSurfaceSample& sample, C3dColor& out, SLightContext* list, const SShadowHint* hints,
                  bool mt)
{
    const C3dVector V = C3dVector() - ray.direction;
    // The normal is turned towards the viewer before N is copied from the hit. Copied earlier, N
    // would still face away, and lights on the viewer's side would count as being behind the
    // surface.
    if (C3dVector::Dot(V, ray.hit.normal) < 0.0)
        FlipHitNormal(ray);
    const C3dVector N = ray.hit.shadingNormal;
    C3dColor A = ray.color;
    const double kd = sample.diffuse;
    const double ks = sample.specular;
    const double ka = sample.ambient;
    // A surface with neither diffuse nor specular skips the whole loop, so no shadow ray is traced
    // and no light state is recorded for it.
    if (kd != 0.0 || ks != 0.0)
        ForEachRenderLight(ray, [&](C3dLight& light, int32_t i) {
            ShadeOneLight(ray, sample, light, i, N, V, A, list, hints, mt);
        });
    C3dSky* sky = LightRenderSky(ray);
    const C3dColor& Ka = sample.ambientColor;
    const C3dColor& Kd = sample.diffuseColor;
    if (sky) {
        const double k = sky->RenAmbientInt * ka;
        const C3dColor& a = sky->RenAmbientC;
        A += C3dColor(float(k * a.r * Ka.r), float(k * a.g * Ka.g), float(k * a.b * Ka.b));
    }
    // A light object seen by an indirect ray glows.
    C3dLight* hitLight = ray.hitObject ? ray.hitObject->AsLight() : nullptr;
    const bool indirectHitLight = hitLight && IsIndirectRay(ray) && LightIndirectPass(ray);
    // The exclusion is checked against the object the parent ray hit, because that surface
    // receives the glow, not the light object itself.
    if (indirectHitLight && hitLight->AffectsObject(ray.parent ? ray.parent->hitObject : nullptr)) {
        const double k = hitLight->Falloff(ray.hitDistance) * hitLight->intensity;
        A += C3dColor(float(k * hitLight->color.r), float(k * hitLight->color.g), float(k * hitLight->color.b));
    }
    // One sample is taken per call, and only for rays with a stratum. A light object that may glow
    // in this pass is left out, so its light is not gathered a second time. The diffuse pair
    // decides here even where the ambient pair gives the weight below.
    if ((LightRenderOptions(ray) & kLightIndirectOn) && ray.stratum >= 0 && !indirectHitLight &&
        std::fabs(kd) > kNegligibleLight && !IsBlackColor(Kd)) {
        C3dVector U;
        C3dColor G;
        if (mt)
            SampleIndirectLightMT(ray, U, G);
        else
            SampleIndirectLightST(ray, U, G);
        // A sample direction below the surface gives a negative cosine and is cut to 0 instead of
        // taking light away.
        const double w = std::max(C3dVector::Dot(U, N), 0.0);
        const bool ambientPair = ray.parameters && ray.parameters->indirectUsesAmbient;
        const double value = ambientPair ? ka : kd;
        const C3dColor& colour = ambientPair ? Ka : Kd;
        const double k = value * w;
        A += C3dColor(float(G.r * k * colour.r), float(G.g * k * colour.g), float(G.b * k * colour.b));
    }
    // The dome lights only surfaces that face upwards, in proportion to N.y. With N.y = 0.5, kd =
    // 0.8 and ka = 0.2 the weight is 0.5 * 0.5 = 0.25.
    if (sky && (sky->SkyFlags & C3dSky::kDomeColorOn) && N.y > 0.0) {
        const double k = N.y * ((kd + ka) * 0.5);
        const C3dColor& D = sky->RenDomeC;
        A += C3dColor(float(k * D.r * Kd.r), float(k * D.g * Kd.g), float(k * D.b * Kd.b));
    }
    // The output is written only at the end, so it may be the ray's own colour, which was read at
    // the start.
    out = A;
}

}  // namespace

// Number of samples the caller has to loop over. An HDRI light without a usable image gives 0,
// negative settings are raised to 0, and light types other than HDRI and cluster have exactly one
// sample.
int32_t LightSampleCount(const SRay& ray, C3dLight& light, bool skipIndirectImages)
{
    const uint32_t code = light.TypeCode();
    if (code == FourCC("hdri")) {
        const C3dHDRImage* image = static_cast<C3dHDRILight&>(light).image;
        if (!image || !image->TestFlags(C3dHDRImage::kRenderImage) || !image->HasPixels())
            return 0;
        if (skipIndirectImages && LightIndirectPass(ray) && image->TestFlags(C3dHDRImage::kSecondaryRays))
            return 0;
        return std::max(image->lightSampleCount, 0);
    }
    if (code == FourCC("clst"))
        return std::max(static_cast<C3dClusterLight&>(light).quality, 0);
    return 1;
}

// Takes sample j and returns whether it is worth shading; both intensities together below the
// negligible limit or a black colour give false. The outputs are cleared first, so they hold
// defined values on every path.
bool LightSampleAt(SRay& ray, C3dLight& light, int32_t j, const C3dVector& point, C3dColor& colour, double& diffuse,
                   double& specular, bool mt)
{
    colour = C3dColor();
    diffuse = specular = 0.0;
    const uint32_t code = light.TypeCode();
    // One branch is an object and the other a temporary, so the expression yields a copy, and the
    // reference keeps that copy alive to the end of the function.
    const SBoundingBox& context = ray.parameters ? ray.parameters->worldBounds : SBoundingBox();
    if (code == FourCC("hdri")) {
        auto& hdri = static_cast<C3dHDRILight&>(light);
        const bool ok = mt ? light.SampleMT(j, colour, diffuse, specular, ray.threadIndex)
                           : light.SampleST(j, colour, diffuse, specular);
        if (!ok)
            return false;
        // The light is marked as sampled by this thread, whose shadow ray follows the sample.
        if (!mt)
            hdri.sampleValid = 1;
        else if (ray.threadIndex >= 0 && ray.threadIndex < C3dHDRILight::kDirectionSlots)
            hdri.sampleValidMT[ray.threadIndex] = 1;
        // Without this flag the specular intensity the sampler returned is replaced: a specularity
        // of 0.5 and a diffuse of 0.8 give 0.4.
        if (!hdri.image->TestFlags(C3dHDRImage::kCompatSpecularity))
            specular = double(hdri.image->specularity) * diffuse;
    } else {
        // The sample index is stored in the cluster before it is asked for light, because the
        // illuminate calls have no parameter for it. LightSourcePoint later depends on the same
        // stored index.
        if (code == FourCC("clst")) {
            auto& cluster = static_cast<C3dClusterLight&>(light);
            if (mt)
                cluster.SetSampleIndexMT(ray.threadIndex, j);
            else
                cluster.sampleIndex = j;
        }
        if (mt)
            light.IlluminateMT(context, point, colour, diffuse, specular, ray.threadIndex);
        else
            light.IlluminateST(context, point, colour, diffuse, specular);
    }
    return !(std::fabs(diffuse) + std::fabs(specular) < kNegligibleLight || IsBlackColor(colour));
}

// For a cluster light this is the point of the sample selected last, so LightSampleAt must have
// run for the wanted sample, with the same mt, before this call.
C3dVector LightSourcePoint(const SRay& ray, C3dLight& light, bool mt)
{
    C3dVector q;
    if (light.TypeCode() == FourCC("clst")) {
        auto& cluster = static_cast<C3dClusterLight&>(light);
        if (mt)
            cluster.SamplePositionMT(ray.threadIndex, q);
        else
            cluster.SamplePositionST(q);
    } else {
        light.GetWorldPosition(q);
    }
    return q;
}

// T is the share of light that gets through and F its colour filter; H is how far the shadow is
// lightened, from 0 to 1. Returns false when nothing worth shading is left of the sample.
bool ApplyShadowResult(const C3dLight& light, double H, const C3dColor& F, double T, double& diffuse,
                       double* specular, C3dColor& C, C3dColor& accum)
{
    const double fade = light.shadowFade;
    const C3dColor& shadowColour = light.shadowAmbientColor;
    if (std::fabs(fade) >= kNegligibleLight && !IsBlackColor(shadowColour)) {
        // The shadow colour grows with the blocked share and shrinks as the shadow is lightened: H
        // = 0.25, fade = 0.8 and T = 0.5 give 0.75 * 0.8 * 0.5 = 0.3. It is added before any early
        // return, so a fully blocked light still leaves its shadow colour.
        const double k = (1.0 - H) * fade * (1.0 - T);
        accum += C3dColor(float(k * shadowColour.r), float(k * shadowColour.g), float(k * shadowColour.b));
    }
    if (H > 0.0) {
        if (T * diffuse != diffuse) {
            // H gives back that part of what the shadow took away: diffuse 1 with T = 0.2 and H =
            // 0.5 becomes 0.2 + 0.5 * 0.8 = 0.6. The colour is blended the same way below.
            diffuse = T * diffuse + H * (diffuse - T * diffuse);
            if (std::fabs(diffuse) < kNegligibleLight)
                return false;
        }
        const C3dColor FC(F.r * C.r, F.g * C.g, F.b * C.b);
        if (ColorsDiffer(FC, C)) {
            C = C3dColor(float(FC.r + H * (C.r - FC.r)), float(FC.g + H * (C.g - FC.g)),
                         float(FC.b + H * (C.b - FC.b)));
            if (IsBlackColor(C))
                return false;
        }
        return true;
    }
    if (std::fabs(T) < kNegligibleLight)
        return false;
    diffuse *= T;
    // The specular pointer may be null, for callers that track only a diffuse intensity.
    if (specular)
        *specular *= T;
    if (IsBlackColor(F))
        return false;
    C = C3dColor(C.r * F.r, C.g * F.g, C.b * F.b);
    return true;
}

void ShadeLightsST(SRay& ray, SSurfaceSample& sample, C3dColor& colour, SLightContext* list, const SShadowHint* hints)
{
    ShadeLights_(ray, sample, colour, list, hints, false);
}

void ShadeLightsMT(SRay& ray, SSurfaceSample& sample, C3dColor& colour, SLightContext* list, const SShadowHint* hints)
{
    ShadeLights_(ray, sample, colour, list, hints, true);
}

void LightLoopService(SRay& ray, SSurfaceSample& sample, C3dColor& colour, SLightContext* context,
                      const SShadowHint* hints, bool threadIndexed)
{
    ShadeLights_(ray, sample, colour, context, hints, threadIndexed);
}

// A null light excludes nothing and gives false.
bool LightExcludesObjectService(const C3dLight* light, C3dObject* object)
{
    return light && !light->AffectsObject(object);
}
