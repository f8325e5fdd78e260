#include "quarn/edit/CameraAction.h"

#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"

CCameraAction::CCameraAction(C3dCamera* camera, C3dDocument* document)
    : CMatrixAction(document ? document : GetCurrentDocument()), camera_(camera)
{
    if (!camera_) {
        valid = 0;
        return;
    }
    // AddObject also takes the document's key time and animation mode.
    if (AddObject(camera_, false) != 0)
        valid = 0;
    before_ = StateOf(*camera_);
}

CCameraAction::SCameraState CCameraAction::StateOf(const C3dCamera& c)
{
    return SCameraState{{c.angles.x, c.angles.y, c.angles.z, c.roll, c.viewAngle, c.panX, c.panY, c.zoomX, c.zoomY}};
}

void CCameraAction::CaptureAfter()
{
    CaptureChangedChannels();
    if (camera_)
        after_ = StateOf(*camera_);
}

int32_t CCameraAction::Replay_(const SCameraState& state)
{
    if (!camera_)
        return 1;
    // The flag is put back however this returns.
    struct SModeKeeper {
        uint8_t& flag;
        const uint8_t kept;
        ~SModeKeeper() { flag = kept; }
    } keeper{animationMode, animationMode};
    // Only the main camera carries keys.
    C3dDocument* document = Document();
    if (!document || document->StandardCamera(0) != camera_)
        animationMode = 0;

    keepDocumentTime = 1;
    const int32_t swapped = CMatrixAction::Undo();  // one exchange serves undo and redo
    keepDocumentTime = 0;
    if (swapped)
        return swapped;

    C3dCamera& c = *camera_;
    double* const targets[9] = {&c.angles.x, &c.angles.y, &c.angles.z, &c.roll,  &c.viewAngle,
                                &c.panX,     &c.panY,     &c.zoomX,    &c.zoomY};
    // The values in channel order: the angles (7), bank (8), field of view (9) and on.
    static constexpr int32_t kFirstValue[C3dCamera::kLensChannels] = {0, 3, 4, 5, 6, 7, 8};
    static constexpr int32_t kValueCount[C3dCamera::kLensChannels] = {3, 1, 1, 1, 1, 1, 1};
    for (uint32_t k = 0; k < C3dCamera::kLensChannels; ++k) {
        for (int32_t v = kFirstValue[k]; v < kFirstValue[k] + kValueCount[k]; ++v)
            *targets[v] = state.values[v];
        if (!animationMode)
            continue;
        uint8_t changed = 0;
        if (int32_t err = c.SetKeyAtTime(&recordedTime, &changed, int32_t(C3dCamera::kFirstCameraChannel + k)))
            return err;
    }
    return SwapDocumentTime();
}
