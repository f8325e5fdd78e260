/*
 * Renders a sky without a scene render, either into an HDR image or into a texture that a view
 * copies. Both methods first claim one shared busy flag, then hold the parameters' tables, swap in
 * the state they need and trace the pixels one by one through the same ray helper. Local guard
 * objects put the borrowed state back on every return, so an early exit needs no clean-up of its
 * own. The HDR path asks for high range colours and encodes them with a shared exponent, while the
 * preview path clamps them to bytes.
 */
#include "quarn/sky/SkyImages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "garnet/kernel/GarnetTexture.h"
#include "quarn/scene/RaySetup.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/HDRToneMap.h"

namespace {

constexpr double kSkyImagePi = 3.14159265358979323846;
constexpr int32_t kSkyTextureSize = 512;
constexpr uint32_t kSkyImageProgressStep = 300;

std::atomic<bool> gSkyImageBusy{false};

// Marks a sky image render as running for its scope; refused while another one or a render runs.
class CSkyImageRenderScope {
public:
    CSkyImageRenderScope()
    {
        bool expected = false;
        // The exchange succeeds for one caller only, and it is not tried while a scene render
        // runs, so a refusal leaves the flag as it was.
        owns_ = !C3dObjectTransform::sRenderRunning.load() && gSkyImageBusy.compare_exchange_strong(expected, true);
    }
    ~CSkyImageRenderScope()
    {
        // A refused scope must not clear the flag, since it belongs to the render that is still
        // running.
        if (owns_)
            gSkyImageBusy.store(false);
    }
    CSkyImageRenderScope(const CSkyImageRenderScope&) = delete;
    CSkyImageRenderScope& operator=(const CSkyImageRenderScope&) = delete;
    bool Owns() const { return owns_; }

private:
    bool owns_ = false;
};

// Holds a table for reading when there is one.
std::unique_ptr<CHolder> HoldSkyImageTable(C3dBaseSpoolTable* table)
{
    // Without a table the result is an empty pointer, so callers keep it for the scope either way
    // and need no branch.
    return table ? std::make_unique<CHolder>(table) : nullptr;
}

// The sky colour of one ray from origin along direction, with the parameters as its scene.
C3dColor SkyImageRayColor(const C3dSky& sky, C3dRaytraceParm& parameters, const C3dVector& origin,
                          const C3dVector& direction, bool highRange)
{
    const SRayLimits limits{0.0, std::numeric_limits<double>::infinity()};
    const C3dColor none;
    SRay ray;
    // One test picks both the ray's set-up and the colour call below; the two must stay of the
    // same kind. The threaded set-up gets thread slot 0.
    const bool threaded = GetProcessorCount() >= 2;
    if (threaded)
        InitRayMT(origin, direction, ray, nullptr, none, none, limits, nullptr, nullptr, -1, 0);
    else
        InitRayST(origin, direction, ray, nullptr, none, none, limits, nullptr, nullptr, -1);
    ray.parameters = &parameters;
    if (threaded)
        sky.SkyColor(ray, -1.0f, highRange);
    else
        sky.SkyColorST(ray, -1.0f, highRange);
    return ray.color;
}

} // namespace

C3dHDRIColor EncodeSkyPixel(const C3dColor& colour)
{
    const float m = std::max(colour.r, std::max(colour.g, colour.b));
    // Written as a negated comparison so that a NaN in m also ends as the zero pixel instead of
    // reaching the encoder.
    if (!(m >= 1e-32f))
        return C3dHDRIColor();
    return EncodeHDRIColor(colour.r, colour.g, colour.b);
}

bool SkyImageRenderRunning()
{
    return gSkyImageBusy.load();
}

int32_t C3dSky::RenderToHdrImage(int32_t size, C3dHDRImage* image, C3dRaytraceParm& parameters, bool upperHalfOnly,
                                 CAbstractOptimizer* structure)
{
    if (!image || size <= 0)
        return kErrInvalidParameter;
    CSkyImageRenderScope scope;
    if (!scope.Owns())
        return kErrBusy;
    const std::unique_ptr<CHolder> hold = HoldSkyImageTable(parameters.ObjectTable());

    // The environment shows this sky and the structure holds the parameters' objects until the
    // end, whatever way the render ends.
    C3dEnvParm* const env = parameters.EnvParm();
    C3dSky* const oldSky = env ? env->sky : nullptr;
    CAbstractOptimizer* const oldStructure = parameters.Optimizer();
    // Declared after the table hold, so it is destroyed first: the old sky and structure are back
    // before the table is released.
    struct SRestore {
        C3dEnvParm* env;
        C3dSky* sky;
        C3dRaytraceParm& parameters;
        CAbstractOptimizer* structure;
        ~SRestore()
        {
            if (env)
                env->sky = sky;
            parameters.SetOptimizer(structure);
        }
    } restore{env, oldSky, parameters, oldStructure};
    if (env)
        env->sky = this;
    parameters.SetOptimizer(structure ? structure : parameters.OwnOptimizer());
    parameters.RebuildOptimizer();

    const uint32_t n = uint32_t(size);
    std::shared_ptr<C3dHDRImage::CPixels> pixels;
    try {
        // The product is taken in size_t because a 32-bit one would wrap from a size of 65536 on.
        // The image is still untouched here, so a failed allocation leaves its old contents.
        pixels = std::make_shared<C3dHDRImage::CPixels>(size_t(n) * n);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // Stays 0 until the last pixel is done, so a cancelled render leaves an image that is not
    // marked as rendered.
    image->renderedFromSky = 0;
    image->width = size;
    image->height = size;
    image->pixels = pixels;
    C3dHDRImage::CPixels& out = *pixels;

    const C3dVector origin(0.0, 1.0, 0.0);
    for (uint32_t x = 0; x < n; ++x) {
        for (uint32_t y = 0; y < n; ++y) {
            // Pixels are counted down the columns, before any are skipped, so the reports come at
            // even steps: at size 512 the third falls on x = 1, y = 88, which is pixel 600. A
            // nonzero answer cancels the render.
            if ((y + x * n) % kSkyImageProgressStep == 0 &&
                ReportProgress("Scanlines...", int32_t(x), size - 1) != 0)
                return kNoErr;
            const double u = 2.0 * x / size - 1.0;
            const double v = 2.0 * y / size - 1.0;
            // Positive v gives a direction with y below 0, so these rows look downward and keep
            // their initial pixels.
            if (upperHalfOnly && v > 0.0)
                continue;
            const double r = std::sqrt(u * u + v * v);
            if (r > 1.0)
                continue;
            // The angle from +z grows evenly with the radius, up to 180 degrees at the rim. At
            // size 512, x = 384 and y = 256 give u = 0.5 and v = 0, so theta is 90 degrees and the
            // ray looks along +x.
            const double theta = r * kSkyImagePi;
            const double phi = std::atan2(v, u);
            const C3dVector direction(std::cos(phi) * std::sin(theta), -std::sin(phi) * std::sin(theta),
                                      std::cos(theta));
            out[size_t(y) * n + x] = EncodeSkyPixel(SkyImageRayColor(*this, parameters, origin, direction, true));
        }
    }
    image->renderedFromSky = 1;
    return kNoErr;
}

int32_t C3dSky::RenderPreviewTexture(CSkyTextureView* view, C3dRaytraceParm& parameters,
                                     CAbstractOptimizer* previewStructure)
{
    CSkyImageRenderScope scope;
    if (!scope.Owns())
        return kErrBusy;
    std::unique_ptr<CGarnetTexture> texture;
    try {
        texture = std::make_unique<CGarnetTexture>();
        texture->AllocTexture(kSkyTextureSize, kSkyTextureSize);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    const std::unique_ptr<CHolder> holdObjects = HoldSkyImageTable(parameters.ObjectTable());
    const std::unique_ptr<CHolder> holdLights = HoldSkyImageTable(parameters.LightTable());

    // Visible air and the atmosphere model stay out of the preview's dome.
    constexpr uint32_t kVisibleAir = 0x800000, kAtmosphereModel = 0x1000000;
    // Both flags are read before they are cleared below; the guard needs the old values.
    const bool hadAir = (SkyFlags & kVisibleAir) != 0, hadModel = (SkyFlags & kAtmosphereModel) != 0;
    CAbstractOptimizer* const oldStructure = parameters.Optimizer();
    struct SRestore {
        C3dSky& sky;
        bool air, model;
        C3dRaytraceParm& parameters;
        CAbstractOptimizer* structure;
        ~SRestore()
        {
            sky.SetFlag(kVisibleAir, air);
            sky.SetFlag(kAtmosphereModel, model);
            parameters.SetOptimizer(structure);
        }
    } restore{*this, hadAir, hadModel, parameters, oldStructure};
    SetFlag(kVisibleAir | kAtmosphereModel, false);
    if (previewStructure)
        parameters.SetOptimizer(previewStructure);

    uint32_t objects = 0;
    if (C3dBaseSpoolTable* table = parameters.ObjectTable())
        objects = table->Used();
    if (!parameters.shadowCacheRoot.Reset(0, objects))
        return kNoErr;

    const C3dVector origin(0.0, 0.0, 0.0);
    for (int32_t i = 0; i < kSkyTextureSize; ++i) {
        const double phi = 2.0 * kSkyImagePi * i / kSkyTextureSize;
        for (int32_t j = 0; j < kSkyTextureSize; ++j) {
            // Row j = 0 looks straight up and j = 256 at the horizon; j = 511 stops just short of
            // straight down.
            const double theta = kSkyImagePi * j / kSkyTextureSize;
            const C3dVector direction(std::cos(phi) * std::sin(theta), std::cos(theta),
                                      std::sin(phi) * std::sin(theta));
            const C3dColor c = SkyImageRayColor(*this, parameters, origin, direction, false);
            // The clamp comes first because converting an out-of-range float to a byte is
            // undefined. The fraction is dropped, so 0.5 becomes 127.
            const auto byte = [](float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f); };
            const uint8_t texel[4] = {byte(c.r), byte(c.g), byte(c.b), 255};
            texture->SetTexel(uint32_t(j), uint32_t(i), texel);
        }
    }
    if (view)
        view->CopySkyTexture(*texture);
    return kNoErr;
}
