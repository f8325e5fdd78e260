/*
 * Gives the lights their creators, default values, animated channels and evaluation, and adds the
 * cluster light's sample counts and the ray tests of the lights shown as spheres. A class handles
 * its own channel numbers, 16 and up, and passes the others to C3dLight. CreateChannelTimeline and
 * BindTimelines have to pair the same number with the same field, since evaluation reaches the
 * values through those timelines. Evaluation is skipped without timelines or while its switch is
 * off, and vectors that must stay unit length are normalised after it. A cluster's layout and
 * shape must be set before its sample count is fitted.
 */
#include "quarn/light/Lights.h"

#include <cmath>

#include "quarn/geometry/3dSphere.h"
#include "quarn/geometry/UnitSphereRays.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/EntityCreator.h"

namespace {

// An empty hook counts as on, so lights still evaluate when nothing has been installed.
bool LightEvaluationOn_() { return !gLightEvaluationEnabled || gLightEvaluationEnabled(); }

// The evaluation of the lights that follow the clock's evaluation flag.
int32_t EvaluateFlaggedLight_(C3dLight& light, const double* t, uint8_t* changed, int32_t channel)
{
    // A skipped evaluation is reported as success, and neither the light nor the changed flags are
    // touched.
    if (!LightEvaluationOn_() || light.Timelines().Count() == 0)
        return kNoErr;
    // The qualified name bypasses virtual dispatch. The overrides call this helper, so a plain
    // light.EvaluateAtTime would come straight back here and recurse without end.
    return light.C3dLight::EvaluateAtTime(t, changed, channel);
}

C3dVector NormalizedLightVector_(double x, double y, double z)
{
    C3dVector v(x, y, z);
    v.Normalize();
    return v;
}

} // namespace

// ---- Creators -------------------------------------------------------------------------------

C3dObject* C3dParallelLight::CreatorCallback() const { return NewValidEntity<C3dParallelLight>(); }
C3dObject* C3dDistantLight::CreatorCallback() const { return NewValidEntity<C3dDistantLight>(); }
C3dObject* C3dPyramidLight::CreatorCallback() const { return NewValidEntity<C3dPyramidLight>(); }
C3dObject* C3dCubeLight::CreatorCallback() const { return NewValidEntity<C3dCubeLight>(); }
C3dObject* C3dCylinderLight::CreatorCallback() const { return NewValidEntity<C3dCylinderLight>(); }
C3dObject* C3dConeLight::CreatorCallback() const { return NewValidEntity<C3dConeLight>(); }
C3dObject* C3dSphereLight::CreatorCallback() const { return NewValidEntity<C3dSphereLight>(); }
C3dObject* C3dClusterLight::CreatorCallback() const { return NewValidEntity<C3dClusterLight>(); }
C3dObject* C3dSunLight::CreatorCallback() const { return NewValidEntity<C3dSunLight>(); }
C3dObject* C3dHDRILight::CreatorCallback() const { return NewValidEntity<C3dHDRILight>(); }

// ---- Parallel light -------------------------------------------------------------------------

uint32_t C3dParallelLight::SubTypeCode() const
{
    // Any other shape, including the initial 0, has no subtype and answers 0.
    if (shape == FourCC("roun"))
        return FourCC("ronp");
    if (shape == FourCC("sqre"))
        return FourCC("squp");
    return 0;
}

// The shape and the stored direction are not set here. A new light keeps shape 0 until someone
// assigns it.
void C3dParallelLight::SetDefaults()
{
    color = C3dColor(1.0f, 1.0f, 1.0f);
    intensity = 1.0;
    specularIntensity = 1.0;
    edgeSoftness = 0.0f;
    useDirection = 0;
    infiniteWidth = 0;
}

int32_t C3dParallelLight::CreateChannelTimeline(uint32_t channel)
{
    // 17 is this class's one channel, matching its channel mask; 16 goes to the base class like
    // the lower numbers.
    if (channel == 17)
        return AddChannel(Timelines(), 17, &edgeSoftness);
    return C3dLight::CreateChannelTimeline(channel);
}

void C3dParallelLight::BindTimelines()
{
    C3dLight::BindTimelines();
    BindChannel(Timelines(), 17, &edgeSoftness);
}

int32_t C3dParallelLight::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    return EvaluateFlaggedLight_(*this, t, changed, channel);
}

// ---- Distant light --------------------------------------------------------------------------

C3dDistantLight::C3dDistantLight() { SetStateFlags(kDistantLight, this, true); }

void C3dDistantLight::SetDefaults()
{
    color = C3dColor(1.0f, 1.0f, 1.0f);
    skyInteractionColor = C3dColor(1.0f, 1.0f, 1.0f);
    intensity = 1.0;
    specularIntensity = 1.0;
    // The falloff bits are set as a group: no falloff on, squared and ranged off, so that none of
    // them contradicts another.
    SetAttributeFlag(kNoFalloff, this, true);
    SetAttributeFlag(kSquaredFalloff | kRangedFalloff, this, false);
    // The vector has length 0.539, so the stored direction is about (0.743, 0.557, -0.371).
    direction = NormalizedLightVector_(0.4, 0.3, -0.2);
    skyInteraction = 0.0;
    // A negative softness selects the radial light; zero or more would make it a spot.
    spotSoftness = -1.0f;
}

int32_t C3dDistantLight::CreateChannelTimeline(uint32_t channel)
{
    w3dCTimelineList& list = Timelines();
    // These four numbers have to agree with ClassChannelMask, ChannelCount and BindTimelines when
    // a channel is added or moved.
    switch (channel) {
    case 16: return AddChannel(list, 16, &direction);
    case 17: return AddChannel(list, 17, &skyInteraction);
    case 18: return AddChannel(list, 18, &skyInteractionColor);
    case 19: return AddChannel(list, 19, &spotSoftness);
    default: return C3dLight::CreateChannelTimeline(channel);
    }
}

void C3dDistantLight::BindTimelines()
{
    C3dLight::BindTimelines();
    w3dCTimelineList& list = Timelines();
    BindChannel(list, 17, &skyInteraction);
    BindChannel(list, 16, &direction);
    BindChannel(list, 18, &skyInteractionColor);
    BindChannel(list, 19, &spotSoftness);
}

int32_t C3dDistantLight::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    // The helper makes the same test but answers kNoErr for a skipped evaluation too. Without this
    // early return, the ChannelChanged check below would run although nothing had been evaluated.
    if (!LightEvaluationOn_() || Timelines().Count() == 0)
        return kNoErr;
    if (int32_t err = EvaluateFlaggedLight_(*this, t, changed, channel))
        return err;
    // Channel 16 exists only when the list holds at least 17 timelines, so the count is tested
    // first. Blended unit vectors lose length: halfway between (1, 0, 0) and (0, 1, 0) the length
    // is 0.707.
    if (Timelines().Count() > 16 && Timelines().ChannelChanged(16))
        direction.Normalize();
    return kNoErr;
}

// ---- Pyramid and cube lights ----------------------------------------------------------------

int32_t C3dSquareBeamLight::CreateChannelTimeline(uint32_t channel)
{
    if (channel == 16)
        return AddChannel(Timelines(), 16, &falloffX);
    if (channel == 17)
        return AddChannel(Timelines(), 17, &falloffY);
    return C3dLight::CreateChannelTimeline(channel);
}

void C3dSquareBeamLight::BindTimelines()
{
    C3dLight::BindTimelines();
    BindChannel(Timelines(), 16, &falloffX);
    BindChannel(Timelines(), 17, &falloffY);
}

const SBoundingBox& C3dSquareBeamLight::LocalBounds()
{
    // Pyramid and cube both fill this box, so one constant serves the two classes. It is built on
    // the first call and the returned reference stays valid afterwards.
    static const SBoundingBox kBox{{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};
    return kBox;
}

// ---- Cylinder and cone lights ---------------------------------------------------------------

int32_t C3dRoundBeamLight::CreateChannelTimeline(uint32_t channel)
{
    if (channel == 16)
        return AddChannel(Timelines(), 16, &falloff);
    return C3dLight::CreateChannelTimeline(channel);
}

void C3dRoundBeamLight::BindTimelines()
{
    C3dLight::BindTimelines();
    BindChannel(Timelines(), 16, &falloff);
}

// ---- Cluster light --------------------------------------------------------------------------

uint32_t C3dClusterLight::SubTypeCode() const
{
    // Every shape other than 'sphr' is reported as a cube. An unknown layout answers 0 whatever
    // the shape is.
    const bool sphere = clusterShape == FourCC("sphr");
    if (layout == FourCC("3dfl"))
        return sphere ? FourCC("sphf") : FourCC("cubf");
    if (layout == FourCC("dome"))
        return sphere ? FourCC("sphd") : FourCC("cubd");
    return 0;
}

void C3dClusterLight::SetDefaults()
{
    color = C3dColor(1.0f, 1.0f, 1.0f);
    intensity = 1.0;
    specularIntensity = 1.0;
    // 16 is 4 squared, so it is already a fitted count for the dome and sphere set below.
    quality = 16;
    clusterDirection = C3dVector(0.0, 1.0, 0.0);
    bias = 0.0;
    randomness = 0.0;
    fillDistribution = 1.0;
    inward = 1;
    outward = 1;
    selfShadow = 0;
    layout = FourCC("dome");
    clusterShape = FourCC("sphr");
}

namespace {

// The least k >= 1 with k^power >= n (power 2 or 3).
int32_t SmallestSideFor(int32_t n, int32_t power)
{
    int32_t k = 1;
    // The products are taken in 64 bits because they can pass the int32_t range before reaching a
    // large n: 1291 cubed is 2151685171. For n = 100 the side is 5 with power 3 and 10 with power
    // 2; n of 1 or less gives 1.
    while ((power == 3 ? int64_t(k) * k * k : int64_t(k) * k) < n)
        ++k;
    return k;
}

} // namespace

int32_t FitLightSampleCount(const C3dClusterLight& light, int32_t requested)
{
    const int32_t n = requested < 16 ? 16 : requested;
    const bool cube = light.clusterShape == FourCC("cube");
    const bool sphere = light.clusterShape == FourCC("sphr");
    if (light.layout == FourCC("3dfl") && (cube || sphere)) {
        // A request of 100 becomes 5 cubed, 125, and the minimum of 16 becomes 27.
        const int32_t k = SmallestSideFor(n, 3);
        return k * k * k;
    }
    if (light.layout == FourCC("dome") && cube) {
        // Whole samples per face: the division by the six faces is an integer one.
        const int32_t k = SmallestSideFor((n < 24 ? 24 : n) / 6, 2);
        // The result can be lower than the request: 100 / 6 is 16 per face, k is 4 and the count
        // is 96. The floor of 24 gives at least 2 by 2 samples on a face.
        return 6 * k * k;
    }
    if (light.layout == FourCC("dome") && sphere) {
        const int32_t k = SmallestSideFor(n, 2);
        return k * k;
    }
    // Other layouts and shapes have no grid to fill, so only the minimum of 16 applies.
    return n;
}

int32_t SetLightSampleCount(int32_t requested, C3dClusterLight& light)
{
    light.quality = FitLightSampleCount(light, requested);
    return light.quality;
}

int32_t C3dClusterLight::NormalizeQuality(const C3dClusterLight& light, int32_t count)
{
    return FitLightSampleCount(light, count);
}

int32_t C3dClusterLight::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    return EvaluateFlaggedLight_(*this, t, changed, channel);
}

void C3dClusterLight::SetShape(uint32_t code)
{
    // The shape is stored first because the fitting reads it from the light. On a dome, changing a
    // sphere of 100 samples to a cube gives 96. Setting the same shape again leaves a fitted count
    // unchanged.
    clusterShape = code;
    quality = NormalizeQuality(*this, quality);
}

// Replaces the base class's single shared field with the entry of the ray's thread, which is why
// the constructor asks for at least one entry.
double* C3dClusterLight::KeptDistanceST(const SRay& ray) { return SavedHitDistanceMT(ray.threadIndex); }

// ---- Sun light ------------------------------------------------------------------------------

void C3dSunLight::SetDefaults()
{
    intensity = 1.0;
    specularIntensity = 1.0;
    color = discColor = haloColor = previewColor = C3dColor(1.0f, 1.0f, 1.0f);
    // The sun vector keeps its given length of about 0.539, while sunDirection holds the same
    // direction at unit length.
    sunVector = C3dVector(0.4, 0.3, -0.2);
    sunDirection = NormalizedLightVector_(0.4, 0.3, -0.2);
}

int32_t C3dSunLight::CreateChannelTimeline(uint32_t channel)
{
    w3dCTimelineList& list = Timelines();
    switch (channel) {
    case 16: return AddChannel(list, 16, &discColor);
    case 17: return AddChannel(list, 17, &haloColor);
    case 18: return AddChannel(list, 18, &sunVector);
    default: return C3dLight::CreateChannelTimeline(channel);
    }
}

void C3dSunLight::BindTimelines()
{
    C3dLight::BindTimelines();
    w3dCTimelineList& list = Timelines();
    BindChannel(list, 16, &discColor);
    BindChannel(list, 17, &haloColor);
    BindChannel(list, 18, &sunVector);
}

int32_t C3dSunLight::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    // The sun does not use the evaluation hook of the other lights. It evaluates only while a
    // current companion host is in animation mode, so without a host its values stay put.
    const bool animating = C3dCompanionHost::sCurrent && C3dCompanionHost::sCurrent->AnimationMode();
    if (!animating || Timelines().Count() == 0)
        return kNoErr;
    if (int32_t err = C3dLight::EvaluateAtTime(t, changed, channel))
        return err;
    // As with the distant light, the count is tested before channel 18 is asked for. Only
    // sunVector is normalised; sunDirection is not updated here.
    if (Timelines().Count() > 18 && Timelines().ChannelChanged(18))
        sunVector.Normalize();
    return kNoErr;
}

// ---- Spherical volumes ----------------------------------------------------------------------

bool C3dSphericalVolumeLight::IntersectNearest(SRay& ray)
{
    const STextureValues none;
    // Thread -1 marks the single-thread path. A null last argument lets the hit carry the sphere
    // mapping, while the empty values replace it for lights that do not map their hits.
    return UnitSphereNearestHit(*this, ray, -1, KeptDistanceST(ray), MapsHits() ? nullptr : &none);
}

bool C3dSphericalVolumeLight::IntersectNearestMT(SRay& ray)
{
    const STextureValues none;
    return UnitSphereNearestHit(*this, ray, ray.threadIndex, keptMT_.At(ray.threadIndex),
                                MapsHits() ? nullptr : &none);
}

// Adds the entry and exit crossings as a pair, nearer first. It answers true for a miss as well,
// so the result does not tell whether anything was added.
bool C3dSphericalVolumeLight::SphereCrossings_(SRay& ray, int32_t thread)
{
    SCrossing crossings[2];
    if (!UnitSphereCrossingPair(*this, ray, crossings))
        return true;
    for (SCrossing& c : crossings)
        c.valid = CrossingSurfaceByte(ray);
    AddCrossingsAscending(*this, ray, thread, crossings, 2);
    return true;
}

bool C3dSphereLight::PointToUV(const C3dVector& p, double& u, double& v, C3dVector& tangentU, C3dVector& tangentV,
                               int32_t side)
{
    return UnpackTextureValues(SphereTextureValues(p, side), u, v, tangentU, tangentV);
}

bool C3dSphereLight::UVToPoint(double u, double v, C3dVector& point, int32_t side)
{
    point = SpherePointOfUV(u, v, side);
    return true;
}

double C3dSphereLight::LightVolumeValue(SRay& ray)
{
    // This has to come first, because it fills the object-space origin and direction that the
    // references below read.
    TakeRayIntoObjectSpace(*this, ray);
    const C3dVector& o = ray.objectOrigin;
    const C3dVector& d = ray.objectDirection;
    // b is the distance along the ray to the point nearest the centre. Scaling by the inverse
    // length is needed since the object-space direction need not be a unit vector.
    const double b = d.InverseLength() * -C3dVector::Dot(d, o);
    // m2 is the squared distance of the ray's line from the centre. With origin (0.6, 0, -5) and
    // direction (0, 0, 2), b is 5, m2 is 25.36 - 25 = 0.36, and the glow is exp(6 * 0.8 - 6),
    // about 0.30.
    const double m2 = C3dVector::Dot(o, o) - b * b;
    // A line that passes outside the sphere leaves here, which also keeps a negative number out of
    // the square root.
    if (1.0 - m2 < 0.0)
        return 1.0;
    return std::exp(6.0 * std::sqrt(1.0 - m2) - 6.0);
}
