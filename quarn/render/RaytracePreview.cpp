#include "quarn/render/RaytracePreview.h"

#include "fulcrum/core/SpoolMem.h"
#include "quarn/render/RaytraceParm.h"
#include "quarn/scene/3dBaseSys.h"

C3dRaytracePreview::C3dRaytracePreview() = default;

void C3dRaytracePreview::Restart(int32_t pending)
{
    renderPending = pending;
    blockSize = startBlockSize;
    previousMask = 0;
    rowCursor = columnCursor = 0;
    antialiasRowCursor = antialiasColumnCursor = 0;
    lastBlittedRow = lastAntialiasedRowBlitted = 0;
    stopRequest = 0;
}

bool C3dRaytracePreview::ResetShadowCache()
{
    uint32_t lights = 0;
    if (C3dBaseSpoolTable* table = parameters_ ? parameters_->LightTable() : nullptr) {
        CHolder holder(table);
        if (!holder.IsHeld())
            return false;
        lights = table->Used();
    }
    return shadowCache_.Reset(0, lights);
}
