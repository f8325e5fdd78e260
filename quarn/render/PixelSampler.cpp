#include "quarn/render/PixelSampler.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "quarn/render/HitShading.h"
#include "quarn/render/LightFlares.h"
#include "quarn/render/ShadowPackets.h"
#include "quarn/scene/Optimizer.h"
#include "quarn/scene/RayPacket.h"
#include "quarn/scene/Ray.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/RenderMath.h"
#include "quarn/scene/ShadingOps.h"
#include "quarn/scene/StartInside.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/RenderOptionFlags.h"

namespace {

constexpr double kSamplerTwoPi = 6.283185307179586;

// The stratified table holds n x n entries only while that fits in it.
bool StratifiedTableFits(int32_t n)
{
    return n >= 1 && n <= 16;
}

// Position of sample i of the quality mode; perm is the permutation the stratified mode uses.
void SampleOffsetWith(const C3dRaytraceParm& p, int32_t* perm, double& x, double& y, int32_t& stratum, int32_t i)
{
    const int32_t n = p.aaRays;
    const double r = p.radius;
    switch (p.qualityMode) {
    case 0:
        x = y = 0.0;
        break;
    case 1:
        x = y = 0.5;
        break;
    case 2:
        x = RandomUnit() * r;
        y = RandomUnit() * r;
        break;
    case 3:
    case 5: {
        const double s = n > 0 ? r / n : r;
        const int32_t m = n > 0 ? n : 1;
        x = s / 2 + s * (i % m);
        y = s / 2 + s * (i / m);
        if (p.qualityMode == 5) {
            x += (RandomUnit() - 0.5) * s;
            y += (RandomUnit() - 0.5) * s;
        }
        break;
    }
    case 4: {
        static const double kSixX[6] = {0.333333, 0.666666, 0.25, 0.75, 0.333333, 0.666666};
        static const double kSixY[6] = {0.25, 0.25, 0.5, 0.5, 0.75, 0.75};
        const int32_t k = i >= 0 && i < 6 ? i : 0;
        x = kSixX[k];
        y = kSixY[k];
        break;
    }
    case 6:
        if (StratifiedTableFits(n) && i >= 0 && i < n * n) {
            x = p.samplePositions[i][0] + (RandomUnit() - 0.5) / n;
            y = p.samplePositions[i][1] + (RandomUnit() - 0.5) / n;
            stratum = perm[i];
        } else {
            // More rays than the table holds (a stored root above 16): jittered cells without
            // strata rather than entries past the table's end.
            const int32_t m = n > 0 ? n : 1;
            x = (i % m + RandomUnit()) / m;
            y = (i / m + RandomUnit()) / m;
        }
        break;
    case 7: {
        // Four samples: the centres of the pixel's quarters.
        static const double kFourX[4] = {0.25, 0.75, 0.25, 0.75};
        static const double kFourY[4] = {0.25, 0.25, 0.75, 0.75};
        const int32_t k = i & 3;
        x = kFourX[k];
        y = kFourY[k];
        break;
    }
    case 8: {
        const int32_t d = p.subPixelSide;
        if (d <= 1) {
            x = y = 0.5;
        } else {
            const int32_t k = p.subPixelIndex;
            x = 1.0 / (2.0 * d) + double(k % d) / d;
            y = 1.0 / (2.0 * d) + double(k / d) / d;
        }
        break;
    }
    default:
        x = y = 0.5;
        break;
    }
}

void ShuffleWith(const C3dRaytraceParm& p, int32_t* perm)
{
    const int32_t n = p.aaRays;
    if (p.qualityMode != C3dRaytraceParm::kStratifiedMode || !StratifiedTableFits(n))
        return;
    const int32_t count = n * n;
    for (int32_t k = count / 2; k > 0; --k) {
        const int32_t a = int32_t((count - 1) * RandomUnit());
        const int32_t b = int32_t((count - 1) * RandomUnit());
        const int32_t t = perm[a];
        perm[a] = perm[b];
        perm[b] = t;
    }
}

int32_t* ThreadPermutation(C3dRaytraceParm& p, int32_t threadIndex)
{
    const uint32_t slot = uint32_t(threadIndex) < C3dRaytraceParm::kThreadStacks ? uint32_t(threadIndex) : 0;
    return p.threadStratumPermutations[slot];
}

// The object sample 0 shows, for picking: the hit part (else the object) when selected,
// otherwise the nearest selected group that encloses it; a stand-in (a metaball or tree hit)
// when the hit test found what it stands for selected.
C3dObject* PickedObjectOf(const SRay& ray)
{
    C3dObject* o = ray.hitPart ? ray.hitPart : ray.hitObject;
    if (!o)
        return nullptr;
    if (o == ray.standIn)
        return ray.standInSelected ? o : nullptr;
    for (; o; o = o->Parent())
        if (o->Flags() & C3dObject::kSelected)
            return o;
    return nullptr;
}

// The positions within the pixel and the filter weights of a pixel's samples, in the quality
// modes that draw no random numbers: the same for every pixel of a pass, so formed once for a
// run of pixels rather than once a sample.
struct SFixedSamples {
    static constexpr int32_t kMost = 16;
    int32_t count = 0;
    double x[kMost];
    double y[kMost];
    double weight[kMost];
};

// Sample i of a pixel: its position within the pixel, the radius applied, its stratum and its
// filter weight; from fixed where the run formed them.
template <bool kThreaded>
void PixelSampleOf(C3dRaytraceParm& p, const SFixedSamples* fixed, int32_t i, int32_t threadIndex, double& sx,
                   double& sy, int32_t& stratum, double& w)
{
    if (fixed) {
        sx = fixed->x[i];
        sy = fixed->y[i];
        w = fixed->weight[i];
        return;
    }
    if (kThreaded)
        SampleOffsetMT(p, sx, sy, stratum, i, threadIndex);
    else
        SampleOffsetST(p, sx, sy, stratum, i);
    const double radius = p.radius;
    sx = (sx - 0.5) * radius + 0.5;
    sy = (sy - 0.5) * radius + 0.5;
    const C3dRaytraceParm::CFilterFunction filter = p.filterFunction ? p.filterFunction : BoxFilter;
    w = filter(Hypot(sx - 0.5, sy - 0.5), radius);
}

// Whether the mode's samples draw no random numbers (and leave the stratum at -1).
bool SamplesAreFixed(const C3dRaytraceParm& p)
{
    switch (p.qualityMode) {
    case 0:
    case 1:
    case 3:
    case 4:
    case 7:
    case 8:
        return true;
    default:
        return false;
    }
}

// The samples of one pixel as RenderPixelWith forms them; false (nothing formed) in a mode that
// draws random numbers or with more samples than the table holds.
bool FormFixedSamples(C3dRaytraceParm& p, int32_t samples, SFixedSamples& fixed)
{
    if (samples < 1 || samples > SFixedSamples::kMost || !SamplesAreFixed(p))
        return false;
    for (int32_t i = 0; i < samples; ++i) {
        int32_t stratum = -1;
        PixelSampleOf<false>(p, nullptr, i, 0, fixed.x[i], fixed.y[i], stratum, fixed.weight[i]);
    }
    fixed.count = samples;
    return true;
}

// fixed: the samples formed once for the pixel's run (FormFixedSamples), else null; flares:
// false where no light of the render shows a flare (RenderShowsLightFlares).
template <bool kThreaded>
void RenderPixelWith(C3dColor& colour, C3dObject** picked, C3dRaytraceParm& p, const C3dVector& origin,
                     const SPixelSize& size, int32_t x, int32_t y, int32_t samples, int32_t threadIndex,
                     const SFixedSamples* fixed = nullptr, bool flares = true)
{
    double r = 0.0, g = 0.0, b = 0.0, total = 0.0;
    double plainR = 0.0, plainG = 0.0, plainB = 0.0;
    for (int32_t i = 0; i < samples; ++i) {
        int32_t stratum = -1;
        double sx = 0.0, sy = 0.0, w = 0.0;
        PixelSampleOf<kThreaded>(p, fixed, i, threadIndex, sx, sy, stratum, w);
        URayRoom room;
        SRay& ray = room.ray;
        TracePrimaryRay(ray, p, origin, size, sx + x, sy + y, stratum, threadIndex, kThreaded, flares);
        total += w;
        r += w * ray.color.r;
        g += w * ray.color.g;
        b += w * ray.color.b;
        plainR += ray.color.r;
        plainG += ray.color.g;
        plainB += ray.color.b;
        if (i == 0 && picked)
            *picked = PickedObjectOf(ray);
    }
    if (total != 0.0 && std::isfinite(total)) {
        colour.SetRGB(float(r / total), float(g / total), float(b / total));
    } else if (samples > 0) {
        // Every sample fell where the filter weighs nothing: their plain mean rather than 0/0.
        colour.SetRGB(float(plainR / samples), float(plainG / samples), float(plainB / samples));
    } else {
        colour.Clear();
    }
    ClampColor(colour);
}

}  // namespace

CPrimaryRayShader gShadePrimaryRayST = ShadePrimaryRayST;
CPrimaryRayShader gShadePrimaryRayMT = ShadePrimaryRayMT;

void ShadePrimaryRayST(SRay& ray)
{
    SLightContext none;
    ShadeHitST(ray, &none, 0, nullptr, nullptr);
}

void ShadePrimaryRayMT(SRay& ray)
{
    SLightContext none;
    ShadeHitMT(ray, &none, 0, nullptr, nullptr);
}

void FindNearestHitST(SRay& ray)
{
    if (ray.parameters && ray.parameters->Optimizer())
        ray.parameters->Optimizer()->NearestHitST(ray);
}

void FindNearestHitMT(SRay& ray)
{
    const bool found = ray.nearestFound != 0;
    ray.nearestFound = 0;
    if (!found && ray.parameters && ray.parameters->Optimizer())
        ray.parameters->Optimizer()->NearestHitMT(ray);
}

double BoxFilter(double d, double r)
{
    return d < r ? 1.0 : 0.0;
}

double QuadraticFilter(double d, double r)
{
    const double c = 1.5 * d / r;
    if (c < 0.5)
        return 0.75 - c * c;
    if (c < 1.5)
        return 0.5 * (c - 1.5) * (c - 1.5);
    return 0.0;
}

double CubicBSplineFilter(double d, double r)
{
    const double c = 2.0 * d / r;
    if (c < 1.0)
        return 0.5 * c * c * c - c * c + 0.6666666666666666;
    if (c < 2.0)
        return (2.0 - c) * (2.0 - c) * (2.0 - c) / 6.0;
    return 0.0;
}

double CatmullRomFilter(double d, double r)
{
    const double c = 2.0 * d / r;
    if (c < 1.0)
        return 1.5 * c * c * c - 2.5 * c * c + 1.0;
    if (c < 2.0)
        return -0.5 * c * c * c + 2.5 * c * c - 4.0 * c + 2.0;
    return 0.0;
}

double MitchellNetravaliFilter(double d, double r)
{
    const double c = 2.0 * d / r;
    if (c < 1.0)
        return 1.1666666666666667 * c * c * c - 2.0 * c * c + 0.8888888888888888;
    if (c < 2.0)
        return -0.3888888888888889 * c * c * c + 2.0 * c * c - 3.3333333333333335 * c + 1.7777777777777777;
    return 0.0;
}

double SineFilter(double d, double r)
{
    // The sine ripple sin(2 pi c) / (2 pi c), raised by 1 so that it stays above 0.78, under a
    // cos^2 window that reaches 0 at d = r: 2 at the centre, and every sample of a pixel (d up
    // to r / sqrt 2, the antialiasing pass's corners included) weighs more than 0, so a pixel's
    // weights never cancel and no single sample stands for the pixel.
    if (!(d < r))
        return 0.0;
    const double c = 6.0 * d / r;
    if (c == 0.0)
        return 2.0;
    const double window = std::cos(0.25 * kSamplerTwoPi * d / r);
    return (1.0 + std::sin(kSamplerTwoPi * c) / (kSamplerTwoPi * c)) * window * window;
}

void SelectFilter(C3dRaytraceParm& parameters)
{
    switch (parameters.filterType) {
    case 2: parameters.filterFunction = QuadraticFilter; break;
    case 3: parameters.filterFunction = CubicBSplineFilter; break;
    case 5: parameters.filterFunction = CatmullRomFilter; break;
    case 6: parameters.filterFunction = MitchellNetravaliFilter; break;
    case 7: parameters.filterFunction = SineFilter; break;
    default: parameters.filterFunction = BoxFilter; break;
    }
}

void SampleOffsetST(C3dRaytraceParm& p, double& x, double& y, int32_t& stratum, int32_t i)
{
    if (p.qualityMode == C3dRaytraceParm::kStratifiedMode && i == 0)
        ShuffleStrataST(p);
    SampleOffsetWith(p, p.stratumPermutation, x, y, stratum, i);
}

void SampleOffsetMT(C3dRaytraceParm& p, double& x, double& y, int32_t& stratum, int32_t i, int32_t threadIndex)
{
    if (p.qualityMode == C3dRaytraceParm::kStratifiedMode && i == 0)
        ShuffleStrataMT(p, threadIndex);
    SampleOffsetWith(p, ThreadPermutation(p, threadIndex), x, y, stratum, i);
}

void InitStratifiedSamples(C3dRaytraceParm& p)
{
    const int32_t n = p.aaRays;
    if (!StratifiedTableFits(n))
        return;
    const uint32_t threads = GetProcessorCount();
    for (int32_t i = 0; i < n * n; ++i) {
        p.stratumPermutation[i] = i;
        for (uint32_t t = 0; t < threads && t < C3dRaytraceParm::kThreadStacks; ++t)
            p.threadStratumPermutations[t][i] = i;
    }
}

void ShuffleStrataST(C3dRaytraceParm& p)
{
    ShuffleWith(p, p.stratumPermutation);
}

void ShuffleStrataMT(C3dRaytraceParm& p, int32_t threadIndex)
{
    ShuffleWith(p, ThreadPermutation(p, threadIndex));
}

void CameraRayDirection(const C3dViewgrid& view, C3dVector& origin, C3dVector& direction, double u, double v)
{
    const double* R = view.frame.m[0];
    const double* U = view.frame.m[1];
    const double* F = view.frame.m[2];
    const double* P = view.frame.m[3];
    const double w = view.viewPlaneWidth, h = view.viewPlaneHeight;
    if (view.IsPanorama()) {
        const double a = (u - view.horizontalOffset / w) * kSamplerTwoPi;
        const double t = kSamplerTwoPi * (v + view.verticalOffset / h) / view.panoramaScale;
        origin = C3dVector(P[0], P[1], P[2]);
        const double s = std::sin(a), c = std::cos(a);
        direction = C3dVector(t * U[0] + s * R[0] + c * F[0], t * U[1] + s * R[1] + c * F[1],
                              t * U[2] + s * R[2] + c * F[2]);
        return;
    }
    // The frame's position row is the eye; the flat projection's rays go from the origin
    // through the view plane, which lies the eye distance along the view axis.
    const C3dVector& C = view.viewPlaneCentre;
    const double e = view.verticalOffset + v * h;
    const double f = u * w - view.horizontalOffset;
    direction = C3dVector(C.x + f * R[0] + e * U[0] - origin.x, C.y + f * R[1] + e * U[1] - origin.y,
                          C.z + f * R[2] + e * U[2] - origin.z);
}

void ApplyDepthOfField(SRay& ray, int32_t stratum, double b, double c)
{
    if (stratum < 0 || b == 0.0 || c == 0.0 || !ray.parameters || !ray.parameters->Viewgrid())
        return;
    const C3dViewgrid& view = *ray.parameters->Viewgrid();
    const double* R = view.frame.m[0];
    const double* U = view.frame.m[1];
    const double* F = view.frame.m[2];
    const double* P = view.frame.m[3];
    double t = b;
    if (!view.IsPanorama()) {
        const C3dVector fw(F[0], F[1], F[2]);
        const double g = C3dVector::Dot(ray.direction, fw);
        if (std::fabs(g) < 1e-10)
            return;
        const C3dVector toPlane(P[0] + b * F[0] - ray.origin.x, P[1] + b * F[1] - ray.origin.y,
                                P[2] + b * F[2] - ray.origin.z);
        t = C3dVector::Dot(toPlane, fw) / g;
    }
    const C3dVector q(ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y,
                      ray.origin.z + t * ray.direction.z);
    double lx = 0.0, ly = 0.0;
    DiskSample(*ray.parameters, stratum, c, lx, ly);
    ray.lensOffset = C3dVector(lx * R[0] + ly * U[0], lx * R[1] + ly * U[1], lx * R[2] + ly * U[2]);
    ray.origin = C3dVector(ray.origin.x + ray.lensOffset.x, ray.origin.y + ray.lensOffset.y,
                           ray.origin.z + ray.lensOffset.z);
    ray.direction = q - ray.origin;
    ray.direction.Normalize();
}

namespace {

// The first part of TracePrimaryRay: the ray through (px, py) set up, with its counter of the
// ray tree's budget, up to its search.
void SetUpPrimaryRay(SRay& ray, C3dRaytraceParm& p, const C3dVector& cameraOrigin, const SPixelSize& size, double px,
                     double py, int32_t stratum, int32_t threadIndex, bool threaded, uint32_t& budget)
{
    C3dVector origin = cameraOrigin;
    C3dVector direction;
    const double u = px / size.width - 0.5;
    const double v = -(py / size.height - 0.5);
    const C3dViewgrid* view = p.Viewgrid();
    if (view)
        CameraRayDirection(*view, origin, direction, u, v);
    else
        direction = C3dVector(u, v, 1.0);
    SRayLimits limits;
    // One root for the near limit and the normalization (Normalize's 1 / length).
    const double length = direction.Length();
    limits.nearLimit = view && (view->projectionFlags & C3dViewgrid::kRaysFromEye) ? 0.0 : length;
    limits.farLimit = std::numeric_limits<double>::infinity();
    const double inverse = 1.0 / length;
    direction = C3dVector(direction.x * inverse, direction.y * inverse, direction.z * inverse);
    const C3dColor white(1.0f, 1.0f, 1.0f);
    budget = 0;
    if (threaded)
        InitRayMT(origin, direction, ray, nullptr, white, white, limits, nullptr, nullptr, stratum, threadIndex);
    else
        InitRayST(origin, direction, ray, nullptr, white, white, limits, nullptr, nullptr, stratum);
    ray.parameters = &p;
    // Threads count into their own record: no shared counter on the per-ray path.
    ray.statistics = threaded && uint32_t(threadIndex) < C3dRaytraceParm::kThreadStacks
                         ? &p.threadStatistics[threadIndex].counts
                         : &p.statistics;
    ray.shadowCacheNode = &p.shadowCacheRoot;
    ray.rayBudget = &budget;
    if ((p.settings && (p.settings->options & kRenderDepthOfField)) && stratum >= 0)
        ApplyDepthOfField(ray, stratum, p.focalDistance, p.aperture);
}

// The rest: the medium, the shading (which searches the nearest hit unless the ray has it),
// the flares (unless no light shows one), the filter and the clamp.
void FinishPrimaryRay(SRay& ray, C3dRaytraceParm& p, bool threaded, bool flares)
{
    if (threaded) {
        StartInsideObjectsMT(p, ray);
        gShadePrimaryRayMT(ray);
    } else {
        StartInsideObjectsST(ray);
        gShadePrimaryRayST(ray);
    }
    ray.rayBudget = nullptr;  // the counter lives on its caller's frame only
    if (flares)
        AddLightFlares(ray);
    ApplyRayFilter(ray);
    if (!p.noClamp)
        ClampColor(ray.color);
}

std::atomic<bool> gPrimaryRayPackets{true};

// The calling render thread's room for the shadow answers of one packet, made on its first use;
// null when it cannot be had.
SShadowAnswers* ThreadShadowAnswers()
{
    thread_local std::unique_ptr<SShadowAnswers> answers;
    if (!answers)
        answers.reset(new (std::nothrow) SShadowAnswers);
    return answers.get();
}

// Whether a render thread's camera rays may be traced in packets with every pixel as the
// single rays give it: sample positions that draw no random numbers (the single path draws
// them between the rays' shading), no depth of field (only the stratified mode has strata), the
// standard shading or the plain search, a camera outside every object, and a structure that
// traces a packet's lanes together (one that queries them one by one only adds the packet's
// bookkeeping: the lights' shadow rays traced ahead, their records copied and compared).
bool PrimaryPacketsFit(C3dRaytraceParm& p, int32_t threadIndex)
{
    if (!gPrimaryRayPackets.load(std::memory_order_relaxed) || !p.Optimizer() ||
        !p.Optimizer()->TracesPacketsTogether() || !CameraStartsOutsideEveryObjectMT(p, threadIndex))
        return false;
    if (gShadePrimaryRayMT != ShadePrimaryRayMT && gShadePrimaryRayMT != FindNearestHitMT)
        return false;
    return SamplesAreFixed(p);
}

}  // namespace

bool UsePrimaryRayPackets(bool on)
{
    return gPrimaryRayPackets.exchange(on, std::memory_order_relaxed);
}

void TracePrimaryRay(SRay& ray, C3dRaytraceParm& p, const C3dVector& cameraOrigin, const SPixelSize& size, double px,
                     double py, int32_t stratum, int32_t threadIndex, bool threaded, bool flares)
{
    uint32_t budget = 0;
    SetUpPrimaryRay(ray, p, cameraOrigin, size, px, py, stratum, threadIndex, threaded, budget);
    FinishPrimaryRay(ray, p, threaded, flares);
}

void RenderPixelST(C3dColor& colour, C3dObject** picked, C3dRaytraceParm& parameters, const C3dVector& cameraOrigin,
                   const SPixelSize& size, int32_t x, int32_t y, int32_t samples)
{
    RenderPixelWith<false>(colour, picked, parameters, cameraOrigin, size, x, y, samples, 0);
}

void RenderPixelMT(const SPixelSize& size, C3dColor& colour, C3dObject** picked, C3dRaytraceParm& parameters,
                   const C3dVector& cameraOrigin, int32_t x, int32_t y, int32_t samples, int32_t threadIndex)
{
    RenderPixelWith<true>(colour, picked, parameters, cameraOrigin, size, x, y, samples, threadIndex);
}

void RenderPixelsMT(const SPixelSize& size, C3dColor* colours, C3dObject** picked, C3dRaytraceParm& p,
                    const C3dVector& cameraOrigin, const int32_t* xs, int32_t count, int32_t y, int32_t samples,
                    int32_t threadIndex)
{
    // What stays the same over the run: the samples' positions and weights, and whether any
    // light shows a flare (that asks the light list for a hold and every light for its flags).
    SFixedSamples fixedSamples;
    const SFixedSamples* const fixed = FormFixedSamples(p, samples, fixedSamples) ? &fixedSamples : nullptr;
    const bool flares = RenderShowsLightFlares(p);
    if (count <= 1 || samples < 1 || !PrimaryPacketsFit(p, threadIndex)) {
        for (int32_t k = 0; k < count; ++k)
            RenderPixelWith<true>(colours[k], picked ? &picked[k] : nullptr, p, cameraOrigin, size, xs[k], y,
                                  samples, threadIndex, fixed, flares);
        return;
    }
    // The samples of the pixels in order, eight to a packet: each set up as RenderPixelMT sets it
    // up, the packet's nearest hits found together, then each shaded and weighed in order, with
    // the sums of RenderPixelWith.
    struct SPixelSums {
        double r = 0.0, g = 0.0, b = 0.0, total = 0.0;
        double plainR = 0.0, plainG = 0.0, plainB = 0.0;
    };
    constexpr int32_t kMostPixels = 64;
    SPixelSums sums[kMostPixels];
    if (count > kMostPixels) {
        RenderPixelsMT(size, colours + kMostPixels, picked ? picked + kMostPixels : nullptr, p, cameraOrigin,
                       xs + kMostPixels, count - kMostPixels, y, samples, threadIndex);
        count = kMostPixels;
    }
    // Each lane's record is built by its set-up.
    URayRoom rooms[SRayPacket::kLanes];
    SRay* rays[SRayPacket::kLanes];
    for (uint32_t k = 0; k < SRayPacket::kLanes; ++k)
        rays[k] = &rooms[k].ray;
    uint32_t budgets[SRayPacket::kLanes];
    double weights[SRayPacket::kLanes];
    int32_t owners[SRayPacket::kLanes], sampleOf[SRayPacket::kLanes];
    SRayPacket packet;
    const bool shaded = gShadePrimaryRayMT == ShadePrimaryRayMT;
    const auto flush = [&] {
        if (packet.count == 0)
            return;
        p.Optimizer()->NearestHitPacketMT(packet);
        // Their shadow rays towards each light, light by light, as packets too; the shading
        // takes the answers in order.
        SShadowAnswers* answers = shaded ? ThreadShadowAnswers() : nullptr;
        if (answers)
            TraceShadowPacketsMT(p, packet, *answers);
        SShadowAnswers* const offeredBefore = OfferShadowAnswersMT(answers && answers->lanes ? answers : nullptr);
        for (uint32_t k = 0; k < packet.count; ++k) {
            SRay& ray = *rays[k];
            ray.nearestFound = 1;
            FinishPrimaryRay(ray, p, true, flares);
            SPixelSums& s = sums[owners[k]];
            const double w = weights[k];
            s.total += w;
            s.r += w * ray.color.r;
            s.g += w * ray.color.g;
            s.b += w * ray.color.b;
            s.plainR += ray.color.r;
            s.plainG += ray.color.g;
            s.plainB += ray.color.b;
            if (sampleOf[k] == 0 && picked)
                picked[owners[k]] = PickedObjectOf(ray);
        }
        OfferShadowAnswersMT(offeredBefore);
        packet.count = 0;
    };
    for (int32_t n = 0; n < count; ++n) {
        for (int32_t i = 0; i < samples; ++i) {
            int32_t stratum = -1;
            double sx = 0.0, sy = 0.0, w = 0.0;
            PixelSampleOf<true>(p, fixed, i, threadIndex, sx, sy, stratum, w);
            const uint32_t k = packet.count;
            SetUpPrimaryRay(*rays[k], p, cameraOrigin, size, sx + xs[n], sy + y, stratum, threadIndex, true, budgets[k]);
            weights[k] = w;
            owners[k] = n;
            sampleOf[k] = i;
            packet.lanes[k] = rays[k];
            if (++packet.count == SRayPacket::kLanes)
                flush();
        }
    }
    flush();
    for (int32_t n = 0; n < count; ++n) {
        const SPixelSums& s = sums[n];
        C3dColor& colour = colours[n];
        if (s.total != 0.0 && std::isfinite(s.total)) {
            colour.SetRGB(float(s.r / s.total), float(s.g / s.total), float(s.b / s.total));
        } else {
            colour.SetRGB(float(s.plainR / samples), float(s.plainG / samples), float(s.plainB / samples));
        }
        ClampColor(colour);
    }
}
