#pragma once
// C3dRaytracePreview: the state of a small ray-traced preview that is drawn on the
// user-interface thread in slices, stopped by user input and resumed where it stopped. A host
// restarts it after any change (render pending set, cursors back to the start), usually right
// after resetting its shadow cache, then runs passes until one completes.

#include <cstdint>

#include "fulcrum/core/BaseRecord.h"
#include "quarn/math/3dVector.h"
#include "quarn/scene/ShadowCacheTree.h"

class C3dRaytraceParm;
class CUICmFunction;

class C3dRaytracePreview : public CBaseObject {
public:
    C3dRaytracePreview();
    ~C3dRaytracePreview() override = default;
    C3dRaytracePreview(const C3dRaytracePreview&) = delete;
    C3dRaytracePreview& operator=(const C3dRaytracePreview&) = delete;

    // Valid once its shadow cache was built.
    bool IsValid() const { return shadowCache_.IsValid(); }
    // Render pending takes the value; the next pass starts from the first block size and the
    // top-left pixel, and a pending stop request is dropped.
    void Restart(int32_t pending);
    // Empties the shadow cache and sizes it for the lights of the parameters' light table
    // (none without parameters or table); false when the cache cannot be sized or the light
    // table cannot be held.
    bool ResetShadowCache();
    // The yield test of a pass: true once for a stop request, or when a key or button press
    // waits. Other key and pointer input is dropped, other messages are dispatched, so a
    // host's handlers may run (and must not free the preview or its image meanwhile).
    bool ShouldStop();

    // Readies a render of the parameters' scene into an image of that size; called whenever the
    // image size, the camera or the scene changes: the eye, the view-plane corner and the pixel
    // size of the parameters' view, the reconstruction filter, the objects that enclose the eye,
    // an emptied shadow cache, the object matrices, the boolean marks, the scene bounds and the
    // acceleration structure. 0; 9 when the shadow cache cannot be sized, a table cannot be held
    // or the structure cannot be built. Without parameters nothing is done (0).
    int32_t Prepare(int32_t imageWidth, int32_t imageHeight);

    C3dRaytraceParm* Parameters() const { return parameters_; }
    void SetParameters(C3dRaytraceParm* parameters) { parameters_ = parameters; }
    CShadowCacheTree& ShadowCache() { return shadowCache_; }

    // Where a completed resumable pass posts "RayTracePreviewFinished" (both must be set).
    CUICmFunction* finishTarget = nullptr;
    const char* finishGroup = nullptr;
    uint8_t antialias = 0;
    uint8_t rowMarker = 0;
    // 1: progressive passes; other values: block subdivision with this block size.
    int32_t mode = 4;
    int32_t startBlockSize = 16;
    int32_t renderPending = 0;
    // Block size of the progressive pass under way (0: none); -1 disables the threaded form.
    int32_t blockSize = 0;
    int32_t previousMask = 0;
    uint32_t rowCursor = 0;
    uint32_t columnCursor = 0;
    uint32_t antialiasRowCursor = 0;
    uint32_t antialiasColumnCursor = 0;
    int32_t lastBlittedRow = 0;
    int32_t lastAntialiasedRowBlitted = 0;
    // The origin of every preview ray, the top-left corner of the view plane and the size of
    // one pixel on it (Prepare).
    C3dVector eye;
    C3dVector viewPlaneCorner;
    double pixelWidth = 0.0;
    double pixelHeight = 0.0;
    uint32_t elapsedTicks = 0;
    // Set by a host to make the running pass yield at its next test.
    uint8_t stopRequest = 0;
    // Counts the restarts: a pass that sees it change (a handler it dispatched restarted the
    // preview) yields without saving its cursors, so that the next pass starts the new picture.
    uint32_t restarts = 0;

private:
    C3dRaytraceParm* parameters_ = nullptr;
    CShadowCacheTree shadowCache_{0, 0};
};
