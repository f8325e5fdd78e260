// The cluster light, many point lights over a dome or through a volume of its local space, and
// the HDRI light, which lights through the light samples of the sky's HDRI image.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "fulcrum/core/Random.h"
#include "garnet/kernel/GarnetLight.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/EntityCreator.h"
#include "quarn/sky/3dHDRImage.h"
#include "quarn/sky/3dSky.h"

// ---- Cluster sample points ------------------------------------------------------------------

double C3dClusterLight::SampleHeight_(double s) const
{
    // A positive bias gathers the samples towards the top, a negative one towards the bottom.
    const double m = 2.0 * std::fabs(bias) - 1.0;
    // At bias 0 m is -1 and s spans the full height from -1 to 1. At 0.5 m is 0 and s runs from 0
    // up to 1; at -0.5 it runs from 0 down to -1, so a negative bias also reverses the order of
    // the heights.
    return bias >= 0.0 ? m + s * (1.0 - m) : (m - 1.0) * s - m;
}

void C3dClusterLight::Jitter_(C3dVector& point, int32_t index) const
{
    // The seed is the sample's index alone, so a sample gets the same offset on each call and each
    // thread, and lighting and position queries agree.
    CRndSeed seed(index);
    const double r1 = CRandom::real_(seed);
    const double r2 = CRandom::real_(seed);
    const double r3 = CRandom::real_(seed);
    // Each offset lies within randomness of 0 on its axis. The third draw goes to x and the first
    // to z, so reordering the draws would move the jittered samples.
    point = C3dVector(point.x + (2.0 * r3 - 1.0) * randomness, point.y + (2.0 * r2 - 1.0) * randomness,
                      point.z + (2.0 * r1 - 1.0) * randomness);
}

// Places sample index of quality on the surface of a unit sphere or cube in light space. Another
// shape, or a cube of fewer than 6 samples, leaves the point at the origin before the jitter.
void C3dClusterLight::DomeSamplePoint(C3dVector& point, int32_t index) const
{
    const int32_t n = quality;
    point = C3dVector();
    if (clusterShape == FourCC("sphr") && n > 0) {
        const int32_t t = std::max(1, int32_t(std::sqrt(double(n))));
        const double u = double(index) / double(n);
        // The remainder steps round the circle while u twists the rows by half a turn from first
        // to last. With 16 samples t is 4, and index 5 has u 0.3125 and angle pi/2 - 0.6875 pi =
        // -0.1875 pi; at bias 0 its height is -0.375.
        const double angle = double(index % t) * 2.0 * std::numbers::pi / double(t) + (u - 1.0) * std::numbers::pi;
        const double y = SampleHeight_(u);
        // A bias beyond 1 in size can push y outside -1..1; the max keeps the root real.
        const double w = std::sqrt(std::max(0.0, 1.0 - y * y));
        point = C3dVector(w * std::sin(angle), y, w * std::cos(angle));
    } else if (clusterShape == FourCC("cube") && n >= 6) {
        const int32_t perFace = n / 6;
        const int32_t t = std::max(1, int32_t(std::sqrt(double(perFace))));
        const int32_t face = index / perFace;
        const int32_t r = index % perFace;
        // Moves the grid off the low edges of the face, so that neighbouring faces do not share
        // points there.
        const double lead = 1.0 / double(t + 1);
        // The face is laid out flat at y = 0 in 0..1 coordinates; the switch then turns it into
        // place. With 24 samples a face has 4, t is 2 and lead 1/3: index 5 is face 1, r 1, giving
        // (0.333, 1, 0.833), and at bias 0 the point (-0.333, 1, 0.667).
        C3dVector p(double(r / t) / double(t) + lead, 0.0, double(r % t) / double(t) + lead);
        switch (face) {
        case 1: p.y = 1.0; break;
        case 2: std::swap(p.y, p.z); break;
        case 3: std::swap(p.y, p.x); break;
        case 4: std::swap(p.y, p.z); p.z = 1.0; break;
        case 5: std::swap(p.y, p.x); p.x = 1.0; break;
        default: break;
        }
        // Only the height goes through the bias, so at 0.5 face 0 moves up to y = 0 and the side
        // faces shrink to the upper half.
        point = C3dVector(2.0 * p.x - 1.0, SampleHeight_(p.y), 2.0 * p.z - 1.0);
    }
    Jitter_(point, index);
}

// The factor depends on the direction of v, not its length, and lies between 1 and sqrt(2), so
// FillSamplePoint can divide by it. Along an axis it is about 1.414, towards a cube corner about
// 1.291, and for a zero vector 1.
float C3dClusterLight::CubeToSphereFactor(const C3dVector& v)
{
    C3dVector a = v;
    if (a.Length() > 0.0)
        a.Normalize();
    float x = float(std::fabs(a.x)), y = float(std::fabs(a.y)), z = float(std::fabs(a.z));
    if (x < z)
        std::swap(x, z);
    // After both swaps x holds the largest of the three magnitudes.
    if (x < y)
        std::swap(x, y);
    const float s = std::sqrt(1.0f + x * x);
    return std::sqrt(y * y + s * s);
}

// Places sample index in a grid of b cells a side filling the cluster's volume, then adjusts it
// for shape, distribution and jitter. A quality below 1 counts as 1.
void C3dClusterLight::FillSamplePoint(C3dVector& point, int32_t index) const
{
    const int32_t n = std::max(1, quality);
    // Rounding up gives at least n cells, so no two indices below n share one. For 10 samples b is
    // 3: index 5 has c 0 and d 5, so p is (0.25, 0.583, 0.917), or (-0.5, 0.167, 0.833) at bias 0.
    const int32_t b = std::max(1, int32_t(std::ceil(std::pow(double(n), 1.0 / 3.0))));
    const int32_t c = index / (b * b);
    const int32_t d = index % (b * b);
    const double lead = 1.0 / double(b + 1);
    C3dVector p(double(c) / b + lead, double(d / b) / b + lead, double(d % b) / b + lead);
    p = C3dVector(2.0 * p.x - 1.0, SampleHeight_(p.y), 2.0 * p.z - 1.0);
    const bool sphere = clusterShape == FourCC("sphr");
    if (sphere)
        p.ScaleBy(1.0 / double(CubeToSphereFactor(p)));
    // The exponent reshapes the distance from the centre while keeping the direction. In a sphere,
    // 2 takes a point from 0.5 in to 0.25, and 0.5 takes it out to about 0.707.
    if (fillDistribution != 1.0) {
        double k = 1.0;
        if (sphere)
            k = std::pow(p.Length(), fillDistribution);
        else if (clusterShape == FourCC("cube"))
            k = std::pow(p.Length() / std::sqrt(3.0), fillDistribution);
        // A point at the centre has no direction to normalize.
        if (p.Length() > 0.0)
            p.Normalize();
        p.ScaleBy(k);
    }
    point = p;
    Jitter_(point, index);
}

// ---- Cluster illumination -------------------------------------------------------------------

void C3dClusterLight::IlluminateST(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                   double& diffuse, double& specular)
{
    // -1 marks the single-threaded path, which reads the shared sampleIndex.
    Illuminate_(context, point, outColor, diffuse, specular, -1);
}

void C3dClusterLight::IlluminateMT(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                   double& diffuse, double& specular, int32_t thread)
{
    // A negative thread becomes slot 0; passed on as it is, it would select the single-threaded
    // path.
    Illuminate_(context, point, outColor, diffuse, specular, thread < 0 ? 0 : thread);
}

// Lights the point by the one sample the current index selects, so the caller has to step the
// index through all quality samples to get the full light. Each exit through dark clears the
// colour and both strengths.
void C3dClusterLight::Illuminate_(const SBoundingBox& context, const C3dVector& point, C3dColor& outColor,
                                  double& diffuse, double& specular, int32_t thread)
{
    const auto dark = [&] {
        outColor = C3dColor();
        diffuse = specular = 0.0;
    };
    // Without samples the cluster lights nothing (the share would divide by 0).
    if (quality < 1)
        return dark();
    const C3dVector l = ToLightSpace(point);
    const int32_t index = thread < 0 ? sampleIndex : SampleIndexMT(thread);
    C3dVector s;
    if (layout == FourCC("dome"))
        DomeSamplePoint(s, index);
    else
        FillSamplePoint(s, index);
    // Only a dome that is not distant has a surface with an inside and an outside to test; other
    // clusters go straight to the colour.
    if (layout == FourCC("dome") && !(StateFlags() & kDistantLight) != 0) {
        const bool sphere = clusterShape == FourCC("sphr");
        // The surface lies at reach 1 in light space. A point at (0.8, 0.8, 0) is outside the
        // sphere, with reach 1.13, but inside the cube, with 0.8.
        const double reach = sphere ? l.Length() : std::max({std::fabs(l.x), std::fabs(l.y), std::fabs(l.z)});
        if (reach >= 1.0) {
            // Seen from an outside point, a sample on the sphere's far side (beyond the tangent
            // distance) is hidden by the sphere itself.
            bool blocked = false;
            if (sphere && selfShadow) {
                const C3dVector ls(l.x - s.x, l.y - s.y, l.z - s.z);
                // From a point at (2, 0, 0) the tangent distance is sqrt(3), about 1.73: the
                // sample (1, 0, 0) at distance 1 is seen, while (0, 1, 0) at 2.24 is blocked. The
                // max covers rounding for a point just on the surface.
                const double tangent = std::sqrt(std::max(0.0, C3dVector::Dot(l, l) - 1.0));
                blocked = C3dVector::Dot(s, l) < 0.0 || ls.Length() > tangent;
            }
            if (!outward || blocked)
                return dark();
        } else if (!inward) {
            return dark();
        }
    }
    outColor = color;
    // Each sample carries an equal share, so the sum does not grow with quality: intensity 2 over
    // 8 samples gives 0.25 each.
    diffuse = intensity / double(quality);
    specular = specularIntensity / double(quality);
    C3dVector w;
    // The gradient is given two world positions, so the sample leaves light space first.
    GetWorldMatrix().TransformPoint(s, w);
    ApplyDistanceGradient(outColor, diffuse, specular, point, &w);
    // A sample faded to nothing skips the gel look-up; outColor then still holds a colour, but
    // both strengths are 0.
    if (diffuse == 0.0 && specular == 0.0)
        return;
    const SElementPoint element = PlanarElement(l.x, l.z);
    ApplyGelColour(context, outColor, &element, thread);
}

// ---- Visible cluster as the background --------------------------------------------------------

void C3dClusterLight::ShadeBackgroundST(SRay& ray) { ShadeBackground_(ray, false); }

void C3dClusterLight::ShadeBackgroundMT(SRay& ray) { ShadeBackground_(ray, true); }

void C3dClusterLight::ShadeBackground_(SRay& ray, bool threadIndexed)
{
    C3dColor c;
    if (TestAttributeFlag(this, kUseGel)) {
        const C3dVector& d = ray.direction;
        SElementPoint element;
        element.local = d;
        // Maps a direction component from -1..1 to 0..1, so a ray along z looks up the middle of
        // the gel.
        element.u = (d.x + 1.0) / 2.0;
        element.v = (d.y + 1.0) / 2.0;
        // Stands in for the scene bounds when the ray has no parameters; static, so the reference
        // taken below stays valid.
        static const SBoundingBox kNoScene{};
        const SBoundingBox& context = ray.parameters ? ray.parameters->worldBounds : kNoScene;
        // Starts from white rather than the light's own colour.
        c = C3dColor(1.0f, 1.0f, 1.0f);
        ApplyGelColour(context, c, &element, threadIndexed ? (ray.threadIndex < 0 ? 0 : ray.threadIndex) : -1);
    }
    ray.color = C3dColor(ray.color.r + c.r, ray.color.g + c.g, ray.color.b + c.b);
    // The cluster stands in for the dome's base gradient; the rest of the sky still shows.
    const C3dSky* sky = ray.parameters && ray.parameters->EnvParm() ? ray.parameters->EnvParm()->sky : nullptr;
    if (sky) {
        const C3dColor black;
        if (threadIndexed)
            sky->SkyColor(ray, -1.0f, false, &black);
        else
            sky->SkyColorST(ray, -1.0f, false, &black);
    }
}

// ---- HDRI light -------------------------------------------------------------------------------

void (*gPrepareHdriLighting)(C3dHDRImage* image) = nullptr;

// Keeps a pointer to the image but copies its exclusion names, so a later change to those names
// needs another call. Null detaches the image and leaves the earlier names in place.
void C3dHDRILight::SetHDRImage(C3dHDRImage* hdrImage)
{
    image = hdrImage;
    if (!hdrImage)
        return;
    excludeListed = hdrImage->excludeMode;
    excludedNames.clear();
    for (const std::string& name : hdrImage->objectNames.Names())
        excludedNames.insert(name);
}

bool C3dHDRILight::Sample_(int32_t index, C3dColor& outColor, double& diffuse, double& specular,
                           C3dVector& direction)
{
    // The index comes from the light loop, which counts up to the image's sample count; one the
    // arrays do not hold is refused rather than read.
    if (!image || index < 0)
        return false;
    const auto i = size_t(index);
    // The weights go into locals first, so a refused sample leaves all the caller's outputs
    // unchanged.
    double d = 0.0, s = 0.0;
    if (i >= image->lightColors.size() || i >= image->lightDirections.size() || !image->LightDiffuseWeight(index, d) ||
        !image->LightSpecularWeight(index, s))
        return false;
    outColor = image->lightColors[i];
    direction = image->lightDirections[i];
    diffuse = d;
    specular = s;
    return true;
}

int32_t CreateHdriLight(C3dBaseSys* database, void* hdrImage, C3dObject*& out)
{
    out = nullptr;
    auto* light = NewValidEntity<C3dHDRILight>();
    if (!light)
        return kErrOutOfMemory;
    if (database) {
        // A light the database refuses is disposed of here, and out stays null.
        if (const int32_t err = database->Add(light)) {
            DisposeObject(light);
            return err;
        }
    }
    light->SetHDRImage(static_cast<C3dHDRImage*>(hdrImage));
    out = light;
    return kNoErr;
}

bool C3dHDRILight::SampleST(int32_t index, C3dColor& outColor, double& diffuse, double& specular)
{
    // The direction goes to the single shared slot, so each call replaces the last sample's;
    // SampleMT uses one slot per thread instead.
    return Sample_(index, outColor, diffuse, specular, currentDirection);
}

bool C3dHDRILight::SampleMT(int32_t index, C3dColor& outColor, double& diffuse, double& specular, int32_t thread)
{
    // A thread without a slot is refused, not moved to slot 0 as the cluster light does with a
    // negative one.
    if (thread < 0 || thread >= kDirectionSlots)
        return false;
    return Sample_(index, outColor, diffuse, specular, currentDirectionMT[thread]);
}

// Reduces all the image's samples to one preview light: the summed colour, coming from the
// brightness-weighted mean direction.
void C3dHDRILight::SetupPreviewLight(CGarnetLight& light)
{
    if (!image || !image->HasPixels() || !image->TestFlags(C3dHDRImage::kRenderImage)) {
        light.SetState(0);
        return;
    }
    // The samples are built on first need, through the hook if one is installed.
    if (!image->lightingPrepared && gPrepareHdriLighting)
        gPrepareHdriLighting(image);
    // The smallest of the three sizes keeps the loop inside both arrays; a negative count is taken
    // as 0.
    const size_t n = std::min({size_t(std::max(0, image->lightSampleCount)), image->lightColors.size(),
                               image->lightDirections.size()});
    if (n < 1)
        return;
    C3dVector d;
    double r = 0.0, g = 0.0, b = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const C3dColor& c = image->lightColors[i];
        // Bright samples pull the direction harder: a grey sample of 0.3 adds 0.3 of its
        // direction, and 0.9 to each colour sum.
        const double w = (double(c.r) + double(c.g) + double(c.b)) / 3.0;
        const C3dVector& v = image->lightDirections[i];
        d = C3dVector(d.x + v.x * w, d.y + v.y * w, d.z + v.z * w);
        r += 3.0 * c.r;
        g += 3.0 * c.g;
        b += 3.0 * c.b;
    }
    // Opposed samples can cancel to a zero vector, which has no direction.
    if (d.Length() > 0.0)
        d.Normalize();
    const double k = std::clamp(image->intensity, 0.0, 1.0);
    light.SetState(1);
    light.SetSpotLight(0);
    light.SetPosition(float(d.x), float(d.y), float(d.z));
    light.SetDirection(float(d.x), float(d.y), float(d.z));
    const CRGBAColor colour{float(k * r), float(k * g), float(k * b), 1.0f};
    light.SetDiffuse(colour);
    light.SetSpecular(colour);
    // The light's own switch has the last word over the state set above.
    light.SetState(TestAttributeFlag(this, kLightOn) ? 1 : 0);
}

namespace {

// The sample's position: on the dome or in the fill of the cluster, placed in the world unless
// the light is distant (its sample is then a direction).
void ClusterSamplePosition(C3dClusterLight& light, int32_t index, C3dVector& out)
{
    C3dVector s;
    // Has to choose the layout as Illuminate_ does, so that the position belongs to the sample
    // that lights the point.
    if (light.layout == FourCC("dome"))
        light.DomeSamplePoint(s, index);
    else
        light.FillSamplePoint(s, index);
    if (light.StateFlags() & C3dLight::kDistantLight)
        out = s;
    else
        light.GetWorldMatrix().TransformPoint(s, out);
}

}  // namespace

void C3dClusterLight::SamplePositionST(C3dVector& out)
{
    ClusterSamplePosition(*this, sampleIndex, out);
}

void C3dClusterLight::SamplePositionMT(int32_t thread, C3dVector& out)
{
    ClusterSamplePosition(*this, SampleIndexMT(thread), out);
}
