// Bringing the document's scene into a render-ready state before a render and back after it.
// The document's own tree and grid and the noise tables come from the floors above, through the
// scene floor's services.

#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/BooleanPrep.h"
#include "quarn/scene/FloorServices.h"
#include "quarn/scene/SceneBounds.h"
#include "quarn/scene/RenderOptionFlags.h"

namespace {

constexpr uint32_t kPreparedRenderWord = 8;

// What preparation reads of the document settings.
struct SRenderPrepSettings {
    int32_t qualityPreset = 0;
    int32_t optimizerResolution = 0;
    int32_t oversamplingRays = 1;
    int32_t stratifiedGrid = 1;
};

void RenderPrepPointerReady()
{
    HostSetPointerBusy(false);
}

} // namespace

CAbstractOptimizer* C3dDocument::RenderOptimizer(uint32_t code, int32_t resolution)
{
    const auto fit = SceneFloorServices().documentOptimizer;
    return fit ? fit(bspOptimizer_, gridOptimizer_, code, resolution) : nullptr;
}

void C3dDocument::DeleteRenderOptimizers()
{
    if (const auto remove = SceneFloorServices().deleteDocumentOptimizers)
        remove(renderParms_, bspOptimizer_, gridOptimizer_);
}

int32_t C3dDocument::PrepareRender()
{
    if (int32_t err = UpdateViewGrid())
        return err;
    // An HDRI image the sky got since the scene was prepared lights this render as it lights the
    // scene opened again: its light is made and joins the tables before anything reads them.
    if (!hdriLight_ && sky_ && sSkyServices.hdrImageOf)
        if (void* image = sSkyServices.hdrImageOf(sky_)) {
            CreateHdriLightForSky(database_, image);
            if (hdriLight_) {
                if (int32_t err = RebuildSpools(false))
                    return err;
                if (int32_t err = renderParms_.RebuildIndexedObjects())
                    return err;
            }
        }
    // Procedural textures, clouds and patterns read the noise tables from the first ray on.
    if (const auto ensureNoise = SceneFloorServices().ensureNoiseState)
        ensureNoise();
    SRenderPrepSettings prep;
    {
        CHolder holder(&docSettings_);
        if (!holder.IsHeld())
            return kErrOutOfMemory;
        const SDocSettings& s = *docSettings_.Record();
        prep.qualityPreset = s.qualityPreset;
        prep.optimizerResolution = s.optimizerResolution;
        prep.oversamplingRays = s.oversamplingRays;
        prep.stratifiedGrid = s.stratifiedGrid;
    }

    renderParms_.SetCamera(currentCamera_);
    if (RefreshObjectMatrices(objectTable_) != kNoErr)
        return kErrOutOfMemory;

    HostSetPointerBusy(true);
    {
        C3dBaseSpoolTable* objects = renderParms_.ObjectTable();
        bool marked = false;
        if (objects) {
            CProgress progress(objects->Used(), nullptr, 0);
            marked = MarkBooleanGroups(*objects, &progress);
        }
        if (!marked || !ComputeSceneBounds(renderParms_)) {
            RenderPrepPointerReady();
            return kErrOutOfMemory;
        }
    }

    CAbstractOptimizer* saved = renderParms_.Optimizer();
    savedOptimizer_ = saved;
    optimizerSaved_ = 1;
    if (envParm_.flags & kRenderBuildsStructure) {
        const uint32_t code = optimizerCode_;
        if (code == FourCC("bspT") || code == FourCC("grid")) {
            CAbstractOptimizer* own = RenderOptimizer(code, prep.optimizerResolution);
            if (!own) {
                RenderPrepPointerReady();
                return kErrOutOfMemory;
            }
            renderParms_.SetOptimizer(own);
        }
        if (!renderParms_.RebuildOptimizer()) {
            renderParms_.SetOptimizer(saved);
            RenderPrepPointerReady();
            return kErrOutOfMemory;
        }
    } else if (!renderParms_.RebuildOptimizer()) {
        // The document's own structure is built around where the objects are now: an
        // evaluation at another time moved them since it was last built.
        RenderPrepPointerReady();
        return kErrOutOfMemory;
    }

    switch (prep.qualityPreset) {
    case 0:
        renderParms_.qualityMode = 1;
        renderParms_.aaRays = 1;
        break;
    case 1:
        renderParms_.qualityMode = 0;
        renderParms_.aaRays = 1;
        break;
    case 2:
        renderParms_.qualityMode = 5;
        renderParms_.aaRays = prep.oversamplingRays;
        break;
    case 3:
        renderParms_.qualityMode = 8;
        renderParms_.aaRays = 1;
        break;
    case 4:
        renderParms_.qualityMode = C3dRaytraceParm::kStratifiedMode;
        renderParms_.aaRays = prep.stratifiedGrid;
        C3dRaytraceParm::BuildStratifiedTable(renderParms_);
        break;
    default:
        break;
    }
    // The render settings' word marks a prepared render.
    if (renderParms_.settings)
        renderParms_.settings->word = kPreparedRenderWord;

    if (sky_ && sSkyServices.prepareForRender) {
        bool orthographic = false;
        for (uint32_t i = 1; i <= 6; ++i)
            if (currentCamera_ && standardCameras_[i] == currentCamera_)
                orthographic = true;
        sSkyServices.prepareForRender(sky_, orthographic, envParm_, &lightTable_, &renderParms_.cameraMatrix);
    }
    // The render reads its flags and its sky (misses, shadow rays, the atmosphere) from the
    // document's render settings.
    // A document without a sky keeps none from an earlier render.
    if (!sky_)
        envParm_.sky = nullptr;
    renderSettings_.options = envParm_.flags;
    renderSettings_.sky = envParm_.sky;
    return kNoErr;
}

int32_t C3dDocument::EndRender()
{
    if (optimizerSaved_) {
        renderParms_.SetOptimizer(savedOptimizer_);
        optimizerSaved_ = 0;
        savedOptimizer_ = nullptr;
    }
    return kNoErr;
}
