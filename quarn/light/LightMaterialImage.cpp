// The material map a light offers: its own material (the gel) drawn over the light's surface.

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/light/3dLight.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialHit.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/SurfaceSample.h"
#include "quarn/scene/MapList.h"

namespace {

// Turns a light's gel into an image. ClearMapList announces a map of this side length in entry 0
// when the light uses its gel, and GetAttribute renders one at whatever size the request gives, by
// evaluating the material at a made-up hit for each pixel. The finished image passes to the
// request.
constexpr uint32_t kLightMapSide_ = 512;

// Clamped before the cast, because converting a double outside the byte range is undefined. The
// fraction is cut, not rounded: 0.5 gives 127.5 and so 127, while 1.2 gives 306 and so 255.
uint8_t LightMapByte_(double x)
{
    const double v = x * 255.0;
    return uint8_t(v <= 0.0 ? 0.0 : (v >= 255.0 ? 255.0 : v));
}

CImVector LightMapPixel_(const C3dColor& c, uint8_t alpha)
{
    return CImVector(alpha, LightMapByte_(c.r), LightMapByte_(c.g), LightMapByte_(c.b));
}

} // namespace

int32_t C3dLight::ClearMapList(SMapList* list)
{
    if (int32_t err = C3dObject::ClearMapList(list))
        return err;
    if (TestAttributeFlag(this, kUseGel)) {
        list->entries[0].flag = 1;
        list->entries[0].words[0] = kLightMapSide_;
        list->entries[0].words[1] = kLightMapSide_;
    }
    return kNoErr;
}

int32_t C3dLight::GetAttribute(SLightAttributeRequest* request, int32_t, int32_t)
{
    // A missing request or one that wants nothing counts as success and is left untouched. Past
    // this point a failure returns 1 with the image null.
    if (!request || !request->wanted)
        return kNoErr;
    request->image = nullptr;
    CSpoolEnv* scratch = HostScratchSpool();
    auto* material = dynamic_cast<C3dMaterial*>(Material());
    if (!scratch || !material || request->width <= 0 || request->height <= 0)
        return 1;
    const int32_t width = request->width;
    const int32_t height = request->height;
    // An image resource reference and the spool system's storage procedures.
    CImParms parms;
    std::unique_ptr<CImage> image(new (std::nothrow) CImage(
        CImCreation(scratch, uint32_t(width), uint32_t(height)), parms));
    if (!image || !image->IsValid())
        return 1;
    {
        CImNavigator out(image.get(), nullptr, true, true);
        if (!out.IsValid())
            return 1;
        const bool textured = material->IsTextured();
        const C3dColor constant = material->ColorChannel(kMatDiffuseC).constantA;
        static const SBoundingBox kMapContext{{-10, -2, -10}, {10, 10, 10}};
        // This picks only the evaluation routine; the loop itself runs on the calling thread, so
        // the hit's thread index stays 0.
        const bool threadIndexed = GetProcessorCount() >= 2;
        for (int32_t y = 0; y < height; ++y) {
            CImVector* row = out.AtAbs(0, y);
            for (int32_t x = 0; x < width; ++x) {
                // Sampled at the pixel's edge, not its middle: u starts at 0 and never reaches 1.
                // At width 512 the last column has u = 511/512.
                const double u = double(x) / double(width);
                const double v = double(y) / double(height);
                if (!textured) {
                    // Without a texture each pixel is the same constant diffuse colour, so the
                    // material is never evaluated.
                    row[x] = LightMapPixel_(constant, 128);
                    continue;
                }
                C3dVector p;
                UVToPoint(u, v, p, 1);
                SSurfaceSample sample;
                sample.ClearColors();
                sample.InitFromMaterial(*material);
                SHitPoint hit;
                ClearLightSample(hit);
                GetWorldMatrix().TransformPoint(p, hit.worldPoint);
                hit.objectPoint = p;
                // Normals go through the transposed inverse, which keeps them perpendicular to the
                // surface under uneven scaling. The object-space normal is the same for each
                // pixel, wherever the point lies. The result is the first argument here but the
                // second in TransformPoint above.
                GetInverseWorldMatrix().TransposeTransformVector(hit.normal, C3dVector(0.0, -1.0, 0.0));
                hit.u = u;
                hit.v = v;
                hit.object = this;
                hit.shadingNormal = hit.normal;
                hit.threadIndex = 0;
                if (threadIndexed)
                    material->EvaluateHitMT(hit, sample, kMapContext);
                else
                    material->EvaluateHitST(hit, sample, kMapContext);
                // Alpha holds opacity: a transparency of 0.25 gives 191.25, stored as 191.
                row[x] = LightMapPixel_(sample.diffuseColor, uint8_t((1.0 - sample.transparency) * 255.0));
            }
        }
    }
    // Ownership leaves the unique_ptr here, after the navigator over the image has gone out of
    // scope.
    request->image = image.release();
    return kNoErr;
}
