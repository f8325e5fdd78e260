/*
 * Draws a preview frame by driving the host through a fixed sequence. The scene's world bounds and
 * the view matrix give a depth range, which becomes the kernel camera's planes; clear colour,
 * camera placement, lights and ambient light follow, all before the camera render is opened.
 * Inside it come the background, the objects in one or two passes, and then overlays and editing
 * aids unless the frame is being captured. SPreviewFrameState carries the last clear colour and
 * the sky's changed mark from frame to frame, so that work is repeated only when needed.
 */
#include "quarn/shell/PreviewFrame.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/Traversal.h"
#include "quarn/sky/3dSky.h"
#include "quarn/view/PreviewScreen.h"

namespace {

constexpr double kPreviewFrameNear = 0.5;
constexpr double kPreviewFrameFar = 2000.0;
// Main flag bit of an object left out of the preview's editing aids.
constexpr uint32_t kPreviewFrameHidden = 0x4;

double PreviewFrameDepth(const C34Matrix& m, double x, double y, double z)
{
    // The third column of the matrix with points as row vectors: row 3 holds the translation, so
    // its z is added unscaled.
    return x * m.m[0][2] + y * m.m[1][2] + z * m.m[2][2] + m.m[3][2];
}

float PreviewFrameUnit(double v)
{
    return float(std::clamp(v, 0.0, 1.0));
}

} // namespace

SPreviewClipping PreviewClippingRange(const SBoundingBox* bounds, const C34Matrix& view, bool automatic)
{
    SPreviewClipping range{kPreviewFrameNear, kPreviewFrameFar};
    if (!automatic || !bounds)
        return range;
    const C3dVector& lo = bounds->min;
    const C3dVector& hi = bounds->max;
    // The three bits of corner choose between low and high on x, y and z: corner 5 (binary 101) is
    // hi.x, lo.y, hi.z. All eight are needed because a turned view can put any of them nearest or
    // farthest.
    for (int corner = 0; corner < 8; ++corner) {
        const double depth = PreviewFrameDepth(view, (corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y,
                                               (corner & 4) ? hi.z : lo.z);
        // Corner 0 replaces the fixed range outright. Otherwise a scene lying between depths 10
        // and 40 would keep 0.5 and 2000.
        if (corner == 0 || depth < range.nearPlane)
            range.nearPlane = depth;
        if (corner == 0 || depth > range.farPlane)
            range.farPlane = depth;
    }
    return range;
}

SPreviewClipping KernelCameraPlanes(const SPreviewClipping& range)
{
    // Near 10 becomes 5, while near 0.6 would become 0.3 and is raised to 0.5. A negative near,
    // from bounds reaching behind the camera, also ends at 0.5.
    SPreviewClipping planes{std::max(range.nearPlane / 2.0, kPreviewFrameNear), range.farPlane};
    // A far plane of 0.2 becomes 1, -0.2 becomes -1, and exactly 0 becomes 1.
    if (std::fabs(planes.farPlane) < 1.0)
        planes.farPlane = planes.farPlane < 0.0 ? -1.0 : 1.0;
    return planes;
}

void UpdatePreviewAmbient(C3dDocument& document, CPreviewFrameHost& host, SPreviewFrameState& state)
{
    // With no sky, or one of another class, the kernel's ambient light and the changed mark stay
    // as they are.
    auto* sky = dynamic_cast<C3dSky*>(document.Sky());
    if (!sky)
        return;
    const C3dObject* camera = document.CurrentCamera();
    const C34Matrix* view = camera ? &const_cast<C3dObject*>(camera)->GetInverseWorldMatrix() : nullptr;
    sky->PrepareForRender(&document.ObjectTable(), view);
    const double intensity = std::clamp(sky->AmbientInt, 0.0, 1.0);
    // The product is clamped again because a colour component may exceed 1: 3.0 at intensity 0.5
    // gives 1.5 and is sent as 1.
    host.SetAmbientLight(PreviewFrameUnit(sky->AmbientC.r * intensity), PreviewFrameUnit(sky->AmbientC.g * intensity),
                         PreviewFrameUnit(sky->AmbientC.b * intensity), 1.0f);
    if (state.skyChanged) {
        host.RebuildSkyBackdrop();
        state.skyChanged = 0;
    }
}

int32_t RenderPreviewFrame(C3dDocument& document, CPreviewFrameHost& host, SPreviewFrameState& state, bool quick)
{
    if (!host.PreviewVisible())
        return kNoErr;
    C3dObjectSpoolTable& table = document.ObjectTable();
    // Keeps the object table held until the function returns; both the bounds walk and the
    // editing-aid loop read from it.
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;

    CMatrixStack stack;
    CWorldBoundsTraversal bounds(false, stack);
    // A failed walk or a scene without bounds does not stop the frame; it falls back to the fixed
    // range.
    const bool haveBounds = bounds.WalkTable(table) == kNoErr && bounds.hasBounds;
    const SPreviewClipping range =
        PreviewClippingRange(haveBounds ? &bounds.box : nullptr, host.ViewMatrix(), host.AutomaticClipping());

    if (int32_t err = host.MakeKernelCamera())
        return err;
    const SPreviewClipping planes = KernelCameraPlanes(range);
    host.SetKernelPlanes(planes.nearPlane, planes.farPlane);

    const uint32_t background = host.BackgroundColor();
    if (background != state.clearColor) {
        state.clearColor = background;
        // Red is the high byte: 0x336699 is sent as 0.2, 0.4, 0.6.
        host.SetClearColor(float((background >> 16) & 0xFF) / 255.0f, float((background >> 8) & 0xFF) / 255.0f,
                           float(background & 0xFF) / 255.0f, 1.0f);
    }

    host.UpdatePreviewCamera();
    // Without a current camera the eye stays at the origin for the background, and the kernel
    // camera keeps its last placement.
    C3dVector eye{0.0, 0.0, 0.0};
    if (C3dObject* camera = document.CurrentCamera()) {
        const C34Matrix& world = camera->GetWorldMatrix();
        C3dVector euler;
        world.GetEulerAnglesXYZ(euler);
        eye = C3dVector{world.m[3][0], world.m[3][1], world.m[3][2]};
        host.SetKernelCameraPlacement(euler, eye);
    }

    host.ClearFrameObjects();
    host.ResetStates();
    host.SetUpLights(quick);
    UpdatePreviewAmbient(document, host, state);
    host.HandLightsToKernel();

    host.BeginCameraRender();
    host.DrawBackground(eye, planes.farPlane);
    host.RenderLights();

    const int32_t mode = host.RenderMode();
    // In these two modes the objects are drawn twice, once after each pass is selected; other
    // modes draw them once with no pass set.
    if (mode == 0 || mode == 6) {
        host.OpaquePass();
        if (int32_t err = host.DrawObjects())
            return err;
        host.TransparentPass();
        if (int32_t err = host.DrawObjects())
            return err;
        host.EndRenderPass();
    } else if (int32_t err = host.DrawObjects()) {
        return err;
    }

    host.EndRenderLights();
    // A captured frame (a wireframe movie's) shows the scene alone.
    const bool capture = CPreviewScreenFrame::sCurrent && CPreviewScreenFrame::sCurrent->captureMode;
    if (!capture)
        host.DrawOverlays();
    // A count of 0 skips the loop for a captured frame.
    const uint32_t count = capture ? 0 : table.Used();
    for (uint32_t i = 0; i < count; ++i) {
        auto* object = dynamic_cast<C3dObject*>(*table.Item_(i));
        // Only top-level objects are handed over here; children are passed by.
        if (!object || object->Parent())
            continue;
        // The hidden flag does not keep a group out: groups are handed over whether it is set or
        // not.
        if (!(object->Flags() & kPreviewFrameHidden) || dynamic_cast<C3dGroup*>(object))
            host.AddEditingAids(object);
    }
    if (!capture)
        host.DrawLastOverlays();
    if (!quick && !host.FrameObjectsEmpty() && !host.FollowUpSuppressed())
        host.RunFollowUp();

    host.EndCameraRender();
    return kNoErr;
}
