/*
 * Keeps a sliced preview render ready to start, stop and resume. Prepare derives the view and
 * scene data from the parameters, Restart rewinds the cursors, and ShouldStop tells a running pass
 * when to yield. Prepare and Restart do not call each other, so a change of camera or scene needs
 * both.
 */
#include "quarn/render/RaytracePreview.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/SpoolMem.h"
#include "platform/WinShim.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/render/PixelSampler.h"
#include "quarn/render/ProgressiveRender.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/StartInside.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/BooleanPrep.h"
#include "quarn/scene/SceneBounds.h"

C3dRaytracePreview::C3dRaytracePreview() = default;

// Touches the resume state alone: the shadow cache and the values computed by Prepare stay as they
// are.
void C3dRaytracePreview::Restart(int32_t pending)
{
    renderPending = pending;
    blockSize = startBlockSize;
    previousMask = 0;
    rowCursor = columnCursor = 0;
    antialiasRowCursor = antialiasColumnCursor = 0;
    lastBlittedRow = lastAntialiasedRowBlitted = 0;
    stopRequest = 0;
    ++restarts;
}

int32_t C3dRaytracePreview::Prepare(int32_t imageWidth, int32_t imageHeight)
{
    if (!parameters_)
        return kNoErr;
    C3dRaytraceParm& p = *parameters_;
    // Comes first because the search for enclosing objects below starts from this eye point.
    ComputeViewOrigin(p, eye, viewPlaneCorner);
    SelectFilter(p);
    const C3dViewgrid* view = p.Viewgrid();
    // The guard avoids a division by zero; without a view grid or with an empty image the size is
    // 0. A plane 4 units wide over 200 pixels gives 0.02 per pixel.
    pixelWidth = view && imageWidth > 0 ? double(view->viewPlaneWidth) / imageWidth : 0.0;
    pixelHeight = view && imageHeight > 0 ? double(view->viewPlaneHeight) / imageHeight : 0.0;
    if (p.ObjectTable()) {
        const bool collected = GetProcessorCount() < 2 ? CollectEnclosingObjectsST(p, eye)
                                                       : CollectEnclosingObjectsMT(p, eye);
        if (!collected)
            return kErrOutOfMemory;
    }
    if (!ResetShadowCache())
        return kErrOutOfMemory;
    if (C3dBaseSpoolTable* objects = p.ObjectTable()) {
        if (RefreshObjectMatrices(*objects) != kNoErr || !MarkBooleanGroups(*objects))
            return kErrOutOfMemory;
    }
    // Runs last, after the matrices and boolean marks are refreshed. With an optimizer set but no
    // object table the rebuild returns false, so Prepare reports an error.
    if (!ComputeSceneBounds(p) || !p.RebuildOptimizer())
        return kErrOutOfMemory;
    return kNoErr;
}

bool C3dRaytracePreview::ResetShadowCache()
{
    uint32_t lights = 0;
    if (C3dBaseSpoolTable* table = parameters_ ? parameters_->LightTable() : nullptr) {
        CHolder holder(table);
        if (!holder.IsHeld())
            return false;
        // The count is copied out so that the table is held for this block and no longer when the
        // cache is sized.
        lights = table->Used();
    }
    return shadowCache_.Reset(0, lights);
}

bool C3dRaytracePreview::ShouldStop()
{
    // Tested ahead of the queue, so a requested stop leaves waiting messages untouched. A request
    // set by a handler dispatched below is seen at the next call.
    if (stopRequest) {
        stopRequest = 0;
        return true;
    }
    if (HostEventsWaiting(EHostEvents::kInterruption))
        return true;
    // Key and pointer input is dropped while a preview renders; a key or button press stops
    // the pass. Everything else is handled as usual, so a host's own handlers may run from here.
    // (The display reports no title-bar clicks, so those never stop a pass.)
    MSG m;
    while (platform::PeekMessage(m, 0, 0, 0, true)) {
        if (m.message == WM_KEYDOWN || m.message == WM_LBUTTONDOWN ||
            m.message == WM_RBUTTONDOWN)
            return true;
        // Key releases, pointer moves and the middle button fall in these ranges too: they are
        // dropped without stopping the pass.
        const bool input = (m.message >= WM_KEYDOWN && m.message <= WM_KEYLAST) ||
                           (m.message >= WM_MOUSEMOVE && m.message <= WM_MOUSEWHEEL);
        if (!input) {
            platform::TranslateMessage(m);
            platform::DispatchMessage(m);
        }
    }
    return false;
}
