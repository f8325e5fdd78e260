// The document window's camera and view navigation: centring a camera on the scene or the
// selection, keying the scene camera, the camera options menu, the zoom of the render image and
// of the view camera, the switch between the working view and the image view, and the camera
// controls (trackball, the three sliding pads, banking and the field of view).

#include "quarn/shell/DocWindow.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SharedRes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "garnet/kernel/GarnetContext.h"
#include "platform/Beep.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/Selection.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/CameraCommands.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/PreviewScreen.h"

namespace {

// Reasons the palettes hear: the camera; the camera during a drag (the high bit).
constexpr int32_t kNavCameraReason = 1;
// The value does not fit a positive int32_t, so this reason is negative. A reader that wants the
// plain camera reason has to mask off the high bit, which leaves 1, the value of kNavCameraReason.
constexpr int32_t kNavCameraDragReason = int32_t(0x80000001u);
// The render image's zoom levels, and the smallest side an image may be shown at.
constexpr int32_t kNavZoomInLevel = -5, kNavZoomOutLevel = 3;
// Both sides must reach this length. A 400 pixel wide image at zoom level 3 would be 400 / 6 = 66
// pixels wide, so Zoom refuses that level and keeps the current one.
constexpr int32_t kNavMinShownSide = 80;
// The camera zoom's click factor and its bounds.
constexpr double kNavZoomStep = 1.5, kNavZoomOutStep = 0.6666667;
// The drag and the click treat these bounds differently: a drag clamps to them, while a click that
// would pass either one changes nothing.
constexpr double kNavZoomMin = 0.01, kNavZoomMax = 100.0;
// The field of view's bounds and its standard value.
constexpr double kNavFovMax = 3.14159265358979323846;
// The angles are in radians: the upper bound is pi, this lower one is about one degree, and the
// standard value below is pi / 3, or 60 degrees.
constexpr double kNavFovMin = 0.01745277777777778;
constexpr double kNavFovStandard = 1.047197551197;
// The parts-changed flag of a frame that moved.
constexpr uint32_t kNavFrameMoved = 0x2;
// Pointer ticks (1/60 s) a zoom click waits before it becomes a drag.
constexpr uint32_t kNavZoomHoldTicks = 29;

// A box counts as empty when it is inverted on any axis or when a coordinate is infinite or NaN.
// The comparisons are negated as a group so that a NaN, for which each comparison is false, also
// gives empty. The sum is a cheap test of all six coordinates at once, because one infinite or NaN
// term makes the whole sum non-finite.
bool NavBoxEmpty(const SBoundingBox& box)
{
    return !(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z) ||
           !std::isfinite(box.min.x + box.min.y + box.min.z + box.max.x + box.max.y + box.max.z);
}

// The result has a meaning only for a box that NavBoxEmpty has rejected as empty. For the start
// box of NavEmptyBox, infinity plus minus infinity would give NaN coordinates.
C3dVector NavBoxCentre(const SBoundingBox& box)
{
    return C3dVector((box.min.x + box.max.x) * 0.5, (box.min.y + box.max.y) * 0.5, (box.min.z + box.max.z) * 0.5);
}

// Merging in an inverted infinite box changes nothing, since its minimum is +infinity and its
// maximum -infinity. The accumulated value stays the first argument of std::min and std::max, so a
// NaN coordinate in the added box also leaves the accumulated one as it was.
void NavExtend(SBoundingBox& box, const SBoundingBox& by)
{
    box.min.x = std::min(box.min.x, by.min.x), box.min.y = std::min(box.min.y, by.min.y);
    box.min.z = std::min(box.min.z, by.min.z), box.max.x = std::max(box.max.x, by.max.x);
    box.max.y = std::max(box.max.y, by.max.y), box.max.z = std::max(box.max.z, by.max.z);
}

// The neutral start for NavExtend: the first real box replaces all six bounds. If nothing is
// merged, the box stays inverted and NavBoxEmpty reports it.
SBoundingBox NavEmptyBox()
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    SBoundingBox box;
    box.min = C3dVector(inf, inf, inf);
    box.max = C3dVector(-inf, -inf, -inf);
    return box;
}

// Takes a member function pointer so that one helper serves the Option and the Space test. Without
// an application object the key counts as not pressed.
bool NavKey(bool (CAppl::*test)())
{
    CAppl* appl = CAppl::appl_;
    return appl && (appl->*test)();
}

} // namespace

// ---- Cameras ---------------------------------------------------------------------------------------

C3dCamera* CDocWindow::SceneCamera() const { return dynamic_cast<C3dCamera*>(document_.StandardCamera(0)); }

C3dCamera* CDocWindow::DirectorCamera() const
{
    return dynamic_cast<C3dCamera*>(document_.StandardCamera(kDirectorCamera));
}

// Returns the slot, 1 to 6, of the view camera that is this very object, compared by address. Zero
// means none of them, which covers a null camera, the scene camera in slot 0 and the director
// camera, so callers can use the result directly as a condition.
int32_t CDocWindow::OrthoViewIndex(const C3dObject* camera) const
{
    for (uint32_t i = 1; camera && i <= 6; ++i)
        if (document_.StandardCamera(i) == camera)
            return int32_t(i);
    return 0;
}

namespace {

// An orthographic view camera takes the point's coordinates in its view's plane: top and bottom
// x and z, right and left y and z, front and back x and y; its pan is cleared.
void NavCentreOrthoView(C3dCamera& camera, int32_t view, const C3dVector& p)
{
    // The current position is read first because the switch overwrites just two coordinates. The
    // third, the camera's distance along its viewing axis, has to survive: for view 1 at (0, 10,
    // 0) and a point (3, 2, 5) the camera goes to (3, 10, 5).
    C3dVector at;
    camera.GetWorldPosition(at);
    switch (view) {
    case 1: case 6: at.x = p.x, at.z = p.z; break;
    case 2: case 4: at.y = p.y, at.z = p.z; break;
    case 3: case 5: at.x = p.x, at.y = p.y; break;
    default: return;
    }
    camera.PlaceAtWorldPosition(at, false, false);
    camera.GetTransform().validBits = 0;
    camera.panX = camera.panY = 0.0;
    camera.NotifyChanged(C3dObject::NextSerial(), 6);
}

} // namespace

// Only the six orthographic views are moved onto the point. Any other camera keeps its position
// and merely loses its pan, and an object that is no camera is ignored.
void CDocWindow::CenterOrthoViewOn(const C3dVector& p, C3dObject* object)
{
    auto* camera = dynamic_cast<C3dCamera*>(object);
    if (!camera)
        return;
    if (const int32_t view = OrthoViewIndex(camera)) {
        NavCentreOrthoView(*camera, view, p);
        return;
    }
    camera->panX = camera->panY = 0.0;
    camera->NotifyChanged(C3dObject::NextSerial(), 6);
}

// Merges the world boxes of all objects except cameras and uses the middle of the result. The
// scene and director cameras are aimed at it or placed on it, depending on aimOnly; an
// orthographic view is shifted in its plane whatever aimOnly says. A null or unsuitable object, or
// a scene without a usable box, is no error and leaves everything as it is.
int32_t CDocWindow::CenterViewOnScene(bool aimOnly, C3dObject* object)
{
    auto* camera = dynamic_cast<C3dCamera*>(object);
    C3dObjectSpoolTable& table = document_.ObjectTable();
    // The object table has to stay held while the loop dereferences its entries; the holder lets
    // it go on every return path.
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    SBoundingBox box = NavEmptyBox();
    // Cameras are left out by their family code, since the camera being centred would otherwise
    // pull the centre towards itself.
    for (uint32_t i = 0; i < table.Used(); ++i)
        if (auto* o = dynamic_cast<C3dObject*>(*table[i]); o && o->FamilyCode() != FourCC("camr"))
            NavExtend(box, o->WorldBounds());
    // Nothing but cameras: there is no centre to look at.
    if (!camera || NavBoxEmpty(box))
        return kNoErr;
    const C3dVector c = NavBoxCentre(box);
    if (camera == SceneCamera() || camera == DirectorCamera()) {
        if (aimOnly)
            camera->AimAt(c, false);
        else
            camera->PlaceAtWorldPosition(c, true, false);
    } else if (const int32_t view = OrthoViewIndex(camera)) {
        NavCentreOrthoView(*camera, view, c);
    }
    return kNoErr;
}

// Works like CenterViewOnScene on the selected objects, but the two parameters come in the
// opposite order. Here only the camera being centred is skipped, so other selected cameras do
// count towards the box.
int32_t CDocWindow::CenterViewOnSelection(C3dObject* object, bool aim)
{
    auto* camera = dynamic_cast<C3dCamera*>(object);
    C3dObjectTable& selection = document_.SelectionTable();
    SBoundingBox box = NavEmptyBox();
    for (uint32_t i = 0; i < selection.Used(); ++i)
        if (C3dObject* o = *selection[i]; o && o != object)
            NavExtend(box, o->WorldBounds());
    if (!camera || NavBoxEmpty(box))
        return kNoErr;
    const C3dVector c = NavBoxCentre(box);
    if (camera == SceneCamera() || camera == DirectorCamera()) {
        if (aim)
            camera->AimAt(c, false);
        else
            camera->PlaceAtWorldPosition(c, true, false);
    } else if (const int32_t view = OrthoViewIndex(camera)) {
        NavCentreOrthoView(*camera, view, c);
    }
    return kNoErr;
}

// Keys the scene camera whichever camera is current, and does nothing outside animation mode. With
// automatic set the camera records through AutoRecordKeys; otherwise a key is set outright at the
// current time and the pending flags are cleared, since the changes they marked are now in that
// key. An error returns before the clock's duration is extended and before listeners hear of a
// key.
int32_t CDocWindow::RecordCameraKey(bool automatic)
{
    if (!document_.AnimationMode())
        return kNoErr;
    C3dCamera* camera = SceneCamera();
    if (!camera)
        return kNoErr;
    const double t = document_.CurrentKeyTime();
    uint8_t changed = 0;
    if (automatic) {
        if (const int32_t err = camera->AutoRecordKeys(&t, &changed, 1, 0))
            return err;
    } else {
        if (const int32_t err = camera->SetKeyAtTime(&t, &changed, -1))
            return err;
        camera->SetPendingKeyFlags(0);
    }
    document_.Clock().ExtendDurationToCurrent();
    NotifyKeyAdded();
    return kNoErr;
}

// Returns the handled status even for a code it does not know, after redrawing and keying as for
// the others. The two copy commands leave early and record no key.
int32_t CDocWindow::CameraOptionsCommand(uint32_t code, bool control)
{
    C3dObject* view = document_.CurrentCamera();
    if (code == FourCC("from") || code == FourCC("to__")) {
        // 'from': the other of the scene and the director camera takes the current one's view;
        // 'to__': the current one takes the other's.
        if (const int32_t err = CopyStandardCamera(CommandHost(), code == FourCC("from"), control))
            return err;
        InvalidateViews(true, true);
        NotifyObjectInfoChanged(kNavCameraReason, false);
        return kStatusHandled;
    }
    if (code == FourCC("cntr")) {
        if (const int32_t err = CenterViewOnScene(false, view))
            return err;
    } else if (code == FourCC("cnts")) {
        if (const int32_t err = CenterViewOnSelection(view, true))
            return err;
    } else if (code == FourCC("eyel")) {
        // Eye level: the camera keeps x and z and stands at 0.5 (0 with Control).
        C3dObject* camera = view == DirectorCamera() ? view : SceneCamera();
        // With the director camera current, that camera is moved; in every other view it is the
        // scene camera, even when an orthographic view is on screen.
        if (camera) {
            C3dVector at;
            camera->GetWorldPosition(at);
            at.y = control ? 0.0 : 0.5;
            camera->SetPosition(at, true);
        }
    }
    InvalidateViews(true, true);
    NotifyObjectInfoChanged(kNavCameraReason, false);
    // Moves made while the director camera is current are never keyed, because RecordCameraKey
    // would write the scene camera's state, which they did not touch.
    if (view != DirectorCamera())
        if (const int32_t err = RecordCameraKey(false))
            return err;
    return kStatusHandled;
}

// ---- Zoom ------------------------------------------------------------------------------------------

int32_t CDocWindow::Zoom(bool in, bool option, bool keepCentred)
{
    // In the image state the zoom changes only how the finished picture is shown; the camera, the
    // undo list and the keys stay out of it, so this branch returns before any of them is reached.
    if (displayFlags_ & kDocStateImage) {
        CImage* render = document_.RenderImage();
        if (!render)
            return kStatusHandled;
        const int32_t level =
            option ? 0 : std::clamp(zoomCounter_ + (in ? -1 : 1), kNavZoomInLevel, kNavZoomOutLevel);
        // With option held the block runs even at level 0, so the layout is computed afresh at
        // full size.
        if (level != zoomCounter_ || option) {
            // Negative levels enlarge and positive ones reduce, by twice the level: -1 shows the
            // image at 2, -5 at 10, 1 at a half and 3 at a sixth. Level 0 needs its own case, as
            // the formula would divide by zero.
            const double scale = level < 0 ? 2.0 * -level : level > 0 ? 1.0 / (2.0 * level) : 1.0;
            const int32_t w = int32_t(render->UnitsPerRow()), h = int32_t(render->TotalRows());
            const C2iVector shown(int32_t(w * scale), int32_t(h * scale));
            if (shown.x >= kNavMinShownSide && shown.y >= kNavMinShownSide) {
                // The part shown keeps its centre (or its corner), at the size the area holds.
                const int32_t areaW = std::max(workingRect_.Width(), 1), areaH = std::max(workingRect_.Height(), 1);
                // The part is measured in image pixels, so the area is divided by the scale. An
                // 800 pixel wide image in a 600 pixel area at scale 2 shows 300 of its pixels; at
                // scale 0.5 the area could hold 1200, and the part is cut to 800.
                const int32_t partW = std::min(w, int32_t(areaW / scale)), partH = std::min(h, int32_t(areaH / scale));
                const C2iVector old(imagePlacement_.left, imagePlacement_.top);
                // The left edge is the old centre less half the new part. If 100 to 700 was shown
                // and the part is now 300 wide, it starts at (800 - 300) / 2 = 250 and ends at
                // 550.
                C2iVector at = keepCentred ? C2iVector((imagePlacement_.left + imagePlacement_.right - partW) / 2,
                                                       (imagePlacement_.top + imagePlacement_.bottom - partH) / 2)
                                           : old;
                // Keeps the part inside the image, so near an edge the centre gives way. The
                // std::max holds the upper limit at zero or more, which std::clamp needs for a
                // valid range.
                at.x = std::clamp(at.x, 0, std::max(w - partW, 0));
                at.y = std::clamp(at.y, 0, std::max(h - partH, 0));
                imagePlacement_ = CiRect(at.y, at.x, at.y + partH, at.x + partW);
                viewSize_ = shown;
                zoomCounter_ = level;
                // The marquee is hidden before the layout changes, as its place on screen belongs
                // to the old zoom.
                if (patchMarquee_)
                    patchMarquee_->Hide(true);
                LayoutView(false);
                redrawFlags_ |= kRedrawBlit;
                UpdateViews();
                Invalidate(nullptr);
            }
        }
        return kStatusHandled;
    }

    auto* camera = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    if (!camera)
        return kStatusHandled;
    // The undo action is made before anything on the camera changes, so that it can hold the state
    // to go back to. The director camera gets none, and its zooms therefore cannot be undone.
    std::unique_ptr<CCameraAction> action;
    if (camera != DirectorCamera()) {
        action.reset(new (std::nothrow) CCameraAction(camera, &document_));
        if (!action || !action->IsValid())
            return kErrOutOfMemory;
    }
    documentFlags_ |= kDocumentChanged;
    // An orthographic view is first centred on the selection, which also clears its pan. With
    // nothing selected CenterViewOnSelection returns early and the view stays where it is.
    if (camera != SceneCamera() && camera != DirectorCamera() && OrthoViewIndex(camera))
        CenterViewOnSelection(camera, false);
    // A click computes from these saved values, while a drag works on the camera's fields step by
    // step.
    const double oldX = camera->zoomX, oldY = camera->zoomY;
    CAppl* appl = CAppl::appl_;
    bool dragged = false;
    if (option) {
        camera->zoomX = camera->zoomY = 1.0;
    } else if (appl && appl->ButtonStillDown()) {
        // Held: after a moment each horizontal move of the pointer zooms on.
        const C2iVector start = appl->PointerLoc();
        // Waits up to 29 ticks, about half a second, to tell a click from a drag. The pointer is
        // put back at the start the whole time, so that movement during the wait does not count as
        // the first drag step.
        CTimer held;
        held.RememberTicks();
        while (appl->ButtonStillDown() && held.DeltaTicks() < kNavZoomHoldTicks)
            appl->SetPointerLoc(start);
        if (appl->ButtonStillDown()) {
            CPointerHider hider;
            interactive_ = 1;
            C2iVector at = start;
            while (appl->TrackMouseDown(at)) {
                // Since the pointer returns to the start after each step, dx is the movement since
                // the last step and not since the press. Vertical movement alone is skipped, so a
                // button held without any sideways move still ends as a click.
                const int32_t dx = at.x - start.x;
                if (dx == 0)
                    continue;
                dragged = true;
                // The factors multiply up over the drag: 10 pixels to the right give 1.05 with in
                // set and 0.95 without. A very large step can make the factor zero or negative,
                // and the clamp below then puts the zoom at its lower bound.
                const double f = in ? 1.0 + 0.005 * dx : 1.0 - 0.005 * dx;
                camera->zoomX = std::clamp(camera->zoomX * f, kNavZoomMin, kNavZoomMax);
                camera->zoomY = std::clamp(camera->zoomY * f, kNavZoomMin, kNavZoomMax);
                appl->SetPointerLoc(start);
                InvalidateViews(true, true);
                UpdateViews();
            }
            interactive_ = 0;
        }
    }
    if (!option && !dragged) {
        // A click; beyond the bounds the zoom stays.
        const double f = in ? kNavZoomStep : kNavZoomOutStep;
        // Both axes must stay within the bounds, or neither is changed. From 80 with in set the
        // result would be 120, so the zoom remains 80.
        const double x = oldX * f, y = oldY * f;
        if (x >= kNavZoomMin && x <= kNavZoomMax && y >= kNavZoomMin && y <= kNavZoomMax) {
            camera->zoomX = x, camera->zoomY = y;
            if (in) {
                // A pan whose zoom stays at or below 1 is scaled with it, else dropped.
                camera->panX = x <= 1.0 ? camera->panX * (oldX / x) : 0.0;
                camera->panY = y <= 1.0 ? camera->panY * (oldY / y) : 0.0;
                camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingPanX | C3dCamera::kPendingPanY);
            }
        }
    }
    camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingZoomX | C3dCamera::kPendingZoomY);
    if (action) {
        // The after state is taken once every change to the camera is done. release gives the
        // action up to the undo manager, so it must not be used here afterwards.
        action->CaptureAfter();
        if (const int32_t err = document_.UndoManager().PostAction(action.release()))
            return err;
    }
    InvalidateViews(true, true);
    SyncViewToCamera();
    if (IsPreviewScreenVisible())
        UpdatePreviewCamera();
    // Only the scene camera is keyed. This comes after the pending flags are set and after the
    // undo step is posted.
    if (camera == SceneCamera())
        RecordCameraKey(true);
    NotifyObjectInfoChanged(kNavCameraReason, false);
    return kStatusHandled;
}

// Turns a rectangle of the view into a zoom and pan for the current camera. It needs a rendered
// image, whose size is the unit of the calculation, and does nothing without one.
int32_t CDocWindow::ZoomToRect(const CiRect& r)
{
    auto* camera = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    CImage* render = document_.RenderImage();
    if (!camera || !render)
        return kNoErr;
    std::unique_ptr<CCameraAction> action;
    if (camera != DirectorCamera()) {
        action.reset(new (std::nothrow) CCameraAction(camera, &document_));
        if (!action || !action->IsValid())
            return kErrOutOfMemory;
    }
    const double W = double(render->UnitsPerRow()), H = double(render->TotalRows());
    // The guard keeps the divisions by W, H and the new zoom sound. When it fails, for instance on
    // an empty rectangle, zoom and pan stay as they are and the steps after the block still run.
    if (camera->zoomX > 1.0 / 150.0 && camera->zoomY > 1.0 / 150.0 && W > 0 && H > 0 && r.NotEmpty()) {
        const double cx = W / 2, cy = H / 2;
        // The point (e, h) is the centre of the present view on the unzoomed image. The edges of
        // the rectangle are then carried over to that image by scaling their distance from the
        // middle with the present zoom, so repeated calls build on one another.
        const double e = cx - camera->panX * W * camera->zoomX, h = cy - camera->panY * H * camera->zoomY;
        const double left = e - camera->zoomX * (cx - r.left), right = e - camera->zoomX * (cx - r.right);
        const double top = h - camera->zoomY * (cy - r.top), bottom = h - camera->zoomY * (cy - r.bottom);
        // The larger of the two ratios is used for both axes, so the whole rectangle fits and the
        // image keeps its proportions.
        const double w = std::max((bottom - top) / H, (right - left) / W);
        if (w > 0) {
            camera->zoomX = camera->zoomY = w;
            // The pan is the offset of the rectangle's centre as a fraction of the image, divided
            // by the new zoom and negated. On an 800 by 600 image at zoom 1 without pan, the
            // rectangle from x 400 to 800 and y 0 to 300 gives w = 0.5, panX = -(200 / 800) / 0.5
            // = -0.5 and panY = 0.5. Put back into the formula for e, this gives 600, the
            // rectangle's middle.
            camera->panX = -(((left + right) / 2 - cx) / W) / w;
            camera->panY = -(((top + bottom) / 2 - cy) / H) / w;
            camera->SetPendingKeyFlags(camera->PendingKeyFlags() | 0x3C00u);
        }
    }
    SyncViewToCamera();
    InvalidateViews(true, true);
    NotifyObjectInfoChanged(kNavCameraReason, false);
    if (action) {
        action->CaptureAfter();
        if (const int32_t err = document_.UndoManager().PostAction(action.release()))
            return err;
    }
    if (camera == SceneCamera())
        if (const int32_t err = RecordCameraKey(true))
            return err;
    if (UICmF()) {
        CUIMessage cancel(CUIMessage::kUIMsgNotify, "cancel selected view dot", nullptr, "control palette",
                          CUIMessage::kMsgLocal);
        UICmF()->SendUIMessage(&cancel);
    }
    return kNoErr;
}

// ---- The working view and the image view -----------------------------------------------------------

int32_t CDocWindow::ToggleInterface(bool force)
{
    // The upper half of displayFlags_ holds the style, and styles 1 and 2 act as if the caller had
    // asked for force.
    const uint32_t style = (displayFlags_ >> 16) & 0xFFFF;
    force = force || style == 1 || style == 2;
    auto showChiclets = [this](bool show) {
        for (CElement* chiclet : chiclets_)
            if (chiclet)
                chiclet->SetShown(show, true);
    };
    bool layout = true;
    if (displayFlags_ & kDocStateImage) {
        if ((displayFlags_ & kDocStateBackToRender) && force) {
            displayFlags_ = (displayFlags_ & ~(kDocStateWorking | kDocStateImage)) | kDocStateRenderInView;
            redrawFlags_ |= kRedrawScene | kRedrawBlit;
            SetWorkingRect(workingRect_);
            InvalidateViews(false, true);
        } else {
            const bool wasRender = displayFlags_ & kDocStateRenderInView;
            displayFlags_ = (displayFlags_ & ~(kDocStateRenderInView | kDocStateImage)) | kDocStateWorking;
            showChiclets(true);
            if (wasRender)
                redrawFlags_ |= kRedrawScene;
            redrawFlags_ |= kRedrawBlit;
            Invalidate(nullptr);
            // Counterpart of the forced step to the image below, which hides the preview screen
            // and sets this flag. Clearing it here means the screen comes back once.
            if (PreviewScreenRestore()) {
                ShowPreviewScreen();
                SetPreviewScreenRestore(false);
                ShowTimePalette();
                ShowDisplayPalette();
            }
        }
    } else if (displayFlags_ & kDocStateWorking) {
        if (force) {
            displayFlags_ = (displayFlags_ & ~0xFu) | kDocStateImage;
            showChiclets(false);
            if (IsPreviewScreenVisible()) {
                HidePreviewScreen();
                SetPreviewScreenRestore(true);
            }
            // The marquee's visibility is noted before the working rectangle is set again, and it
            // is shown afterwards if it was visible before.
            const bool marquee = patchMarquee_ && patchMarquee_->Visible();
            SetWorkingRect(workingRect_);
            if (marquee)
                patchMarquee_->Show(true);
            // This case does its own layout with a different argument, so the common one at the
            // end has to be skipped.
            layout = false;
            LayoutView(true);
            Invalidate(nullptr);
        } else {
            displayFlags_ = (displayFlags_ & ~kDocStateWorking) | kDocStateRenderInView | kDocStateBackToRender;
            SetWorkingRect(workingRect_);
            InvalidateViews(false, true);
        }
    } else if (displayFlags_ & kDocStateRenderInView) {
        redrawFlags_ |= kRedrawScene;
        displayFlags_ &= ~(kDocStateWorking | kDocStateRenderInView | kDocStateImage);
        // An unforced step forgets the way back to the render, so the next step from the image
        // leads to the working view. A forced one keeps the flag for the return trip.
        if (!force)
            displayFlags_ &= ~kDocStateBackToRender;
        displayFlags_ |= kDocStateImage;
        showChiclets(false);
        Invalidate(nullptr);
    } else {
        displayFlags_ = (displayFlags_ & ~(kDocStateRenderInView | kDocStateImage | kDocStateBackToRender)) |
                        kDocStateWorking;
        InvalidateViews(false, true);
    }
    UpdateImageModeIndicator();
    if (layout)
        LayoutView(false);
    statusLinesCurrent_ = 0;
    return kStatusHandled;
}

// ---- The camera controls ---------------------------------------------------------------------------

namespace {

// The match is exact and case sensitive, and a null name matches nothing.
bool NavIsControl(const char* name)
{
    static const char* const kNames[] = {"trackball control", "banking button",   "field of view button",
                                         "camera XZ control", "camera YZ control", "camera XY control"};
    for (const char* n : kNames)
        if (name && std::strcmp(name, n) == 0)
            return true;
    return false;
}

} // namespace

// Handles one drag on a camera control in three phases. The press opens an undo action in
// pendingCameraAction_, each track message changes the camera by its own step, and the release
// closes the action and records the key. Messages of another kind or from another control return
// kNoErr, which tells the caller that they were not taken.
int32_t CDocWindow::HandleCameraControl(CUIMessage* message)
{
    const int32_t kind = message ? message->MsgType() : 0;
    const char* name = message ? message->IDName() : nullptr;
    if (kind < CUIMessage::kUIMsgTrackBegin || kind > CUIMessage::kUIMsgTrackEnd || !NavIsControl(name))
        return kNoErr;
    auto* camera = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    if (!camera)
        return kStatusHandled;
    const uint32_t mode = camera->Flags() & C3dCamera::kCentreModes;

    if (kind == CUIMessage::kUIMsgTrackBegin) {
        // An action left open by an earlier press is kept, so its older starting state remains the
        // one an undo returns to. One that could not be set up is dropped, so that the release
        // does not post it.
        if (!pendingCameraAction_ && camera != DirectorCamera()) {
            pendingCameraAction_.reset(new (std::nothrow) CCameraAction(camera, &document_));
            if (!pendingCameraAction_ || !pendingCameraAction_->IsValid()) {
                pendingCameraAction_.reset();
                return kErrOutOfMemory;
            }
        }
        documentFlags_ |= kDocumentChanged;
        interactive_ = 1;
        // Only the trackball recentres on the press, before the first turn, so that the rotation
        // goes around the centre the camera's mode asks for.
        if (UINameIs(name, "trackball control") && (camera->Flags() & C3dCamera::kCentred)) {
            C3dVector at;
            if (mode == C3dCamera::kCentreOnItself)
                camera->PlaceAtWorldPosition(camera->GetWorldPosition(at), true, false);
            else if (mode == C3dCamera::kCentreOnScene) {
                if (const int32_t err = CenterViewOnScene(false, camera))
                    return err;
            } else if (mode == C3dCamera::kCentreOnSelection) {
                if (const int32_t err = CenterViewOnSelection(camera, false))
                    return err;
            }
            camera->NotifyChanged(C3dObject::NextSerial(), 6);
        }
        // Option with a press on either button resets the value instead of starting from it: the
        // roll goes to zero or the field of view to its standard. The reset is drawn and keyed at
        // once, without waiting for the release.
        if (NavKey(&CAppl::OptionDown) && (UINameIs(name, "banking button") || UINameIs(name, "field of view button"))) {
            if (UINameIs(name, "banking button")) {
                camera->roll = 0.0;
                camera->ApplyBank();
                camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingBank);
                camera->NotifyChanged(C3dObject::NextSerial(), 6);
                C3dObject::SetObjectFlags(C3dCamera::kTransformChanged, camera, true);
            } else {
                camera->viewAngle = kNavFovStandard;
                camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingFieldOfView);
            }
            SyncViewToCamera();
            if (camera == SceneCamera())
                if (const int32_t err = RecordCameraKey(true))
                    return err;
            InvalidateViews(true, true);
            if (const int32_t err = UpdateViews())
                return err;
            NotifyObjectInfoChanged(kNavCameraReason, false);
            interactive_ = 0;
        }
        // The camera's effect cannot be seen on the finished picture, so the window leaves the
        // image state before the drag begins.
        if (displayFlags_ & kDocStateImage) {
            ToggleInterface(false);
            LayoutView(false);
            Invalidate(nullptr);
            ForceUpdate();
            if (const int32_t err = UpdateViews())
                return err;
            UpdateImageModeIndicator();
        }
        message->CCFEntryParms::SetPar2(reinterpret_cast<intptr_t>(this));
        return kStatusHandled;
    }

    if (kind == CUIMessage::kUIMsgTrack) {
        const double dx = message->XY1().x, dy = message->XY1().y;
        if (UINameIs(name, "trackball control")) {
            // A camera turning about itself moves at half the rate: a step of 20 adds 0.1 to the
            // yaw there and 0.2 in the other modes.
            const double k = mode == C3dCamera::kCentreOnItself ? 0.005 : 0.01;
            camera->AddYaw(dx * k);
            camera->AddPitch(dy * k);
            camera->UpdateOrientation();
            camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingAngles);
            camera->NotifyChanged(C3dObject::NextSerial(), 7);
        } else if (UINameIs(name, "banking button")) {
            interactive_ = 1;
            // A nonzero second parameter leaves the roll alone; only the transform below is then
            // marked for recomputing.
            if (message->Par2() == 0) {
                camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingBank);
                camera->roll += dx * 0.01;
                camera->ApplyBank();
                C3dObject::SetObjectFlags(C3dCamera::kTransformChanged, camera, true);
            }
            camera->GetTransform().validBits = 0;
        } else if (UINameIs(name, "field of view button")) {
            camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingFieldOfView);
            interactive_ = 1;
            // A nonzero second parameter sets the standard angle. Otherwise the sign of dx picks
            // the bound that applies: at 3.10 a step of 10 would give 3.20 and stops at pi. A step
            // of zero changes nothing.
            if (message->Par2() != 0)
                camera->viewAngle = kNavFovStandard;
            else if (dx > 0 && camera->viewAngle < kNavFovMax)
                camera->viewAngle = std::min(camera->viewAngle + dx * 0.01, kNavFovMax);
            else if (dx < 0 && camera->viewAngle > kNavFovMin)
                camera->viewAngle = std::max(camera->viewAngle + dx * 0.01, kNavFovMin);
            if (IsPreviewScreenVisible())
                UpdatePreviewCamera();
        } else {
            // The sliding pads move along the camera's own axes (its combined matrix's rows).
            const double fx = dx * 0.02, fy = dy * 0.02;
            const C34Matrix& m = camera->GetWorldMatrix();
            // The axes are copied out of the matrix, which is held by reference, before the camera
            // is moved.
            const C3dVector X(m.m[0][0], m.m[0][1], m.m[0][2]), Y(m.m[1][0], m.m[1][1], m.m[1][2]),
                Z(m.m[2][0], m.m[2][1], m.m[2][2]);
            // Each pad maps its horizontal and vertical movement to two axes, the vertical one
            // negated. On the XZ pad, dx = 10 and dy = 5 give 0.2 along X and -0.1 along Z; the
            // last case is the YZ pad, whose horizontal movement runs along Z.
            C3dVector d;
            if (UINameIs(name, "camera XZ control"))
                d = C3dVector(fx * X.x - fy * Z.x, fx * X.y - fy * Z.y, fx * X.z - fy * Z.z);
            else if (UINameIs(name, "camera XY control"))
                d = C3dVector(fx * X.x - fy * Y.x, fx * X.y - fy * Y.y, fx * X.z - fy * Y.z);
            else
                d = C3dVector(fx * Z.x - fy * Y.x, fx * Z.y - fy * Y.y, fx * Z.z - fy * Y.z);
            // True when the camera is centred on itself or on nothing and Space is up. Any other
            // centring mode, or Space held down, gives MoveBy the other value of its last argument
            // and also keeps a camera on a path from sliding along it.
            const bool whole = (mode == C3dCamera::kCentreOnItself || mode == C3dCamera::kCentreNone) &&
                               !NavKey(&CAppl::SpaceDown);
            if (whole && (camera->Flags() & C3dObject::kFollowPath)) {
                // A camera on a path slides along it, its frame kept.
                C34Matrix frame;
                // The frame must be read before the path parameter changes, as it is put back
                // after the slide. Only horizontal movement counts here: a dx of 10 gives fx = 0.2
                // and advances the parameter by 0.06.
                camera->FrameMatrixFor(nullptr, frame);
                camera->SetPathParameter(camera->PathParameter() + float(fx * 0.3));
                camera->SetFrameMatrix(frame);
                camera->SetPendingKeyFlags(camera->PendingKeyFlags() | kNavFrameMoved);
            } else {
                // The offset is negated, so the camera moves against the drag.
                C3dObject::MoveBy(C3dVector(-d.x, -d.y, -d.z), camera, !whole);
            }
            camera->NotifyChanged(C3dObject::NextSerial(), 7);
        }
        InvalidateViews(true, true);
        // Listeners hear of the drag with its own reason, and only when ShouldUpdateObjectInfo
        // allows it; the release sends the plain camera reason in any case where it gets that far.
        if (ShouldUpdateObjectInfo())
            NotifyObjectInfoChanged(kNavCameraDragReason, false);
        return kStatusHandled;
    }

    // Released: the whole press-to-release is one undo step.
    if (pendingCameraAction_) {
        pendingCameraAction_->CaptureAfter();
        if (const int32_t err = document_.UndoManager().PostAction(pendingCameraAction_.release()))
            return err;
    }
    interactive_ = 0;
    InvalidateViews(true, true);
    SyncViewToCamera();
    NotifyObjectInfoChanged(kNavCameraReason, false);
    if (const int32_t err = UpdateViews())
        return err;
    if (camera != DirectorCamera())
        if (const int32_t err = RecordCameraKey(true))
            return err;
    return kStatusHandled;
}

// ---- The view commands of the group "doc window" ---------------------------------------------------

int32_t CDocWindow::HandleViewCommand(CUIMessage* message)
{
    const char* name = message ? message->IDName() : nullptr;
    if (!name)
        return kNoErr;
    const int32_t par2 = message->Par2();
    if (UINameIs(name, "zoom to selection")) {
        // The view zooms onto the patch rectangle, in view pixels.
        const CDocSettings* settings = document_.GetDocSettings();
        CImage* render = document_.RenderImage();
        if (!settings || !settings->Record() || !render)
            return kStatusHandled;
        const SDocSettings& s = *settings->Record();
        // The patch rectangle is kept in image pixels and is scaled to the size shown: with an 800
        // pixel wide render shown at 1600, a left edge of 100 becomes 200. An image without width
        // or height uses a scale of 1 to avoid dividing by zero.
        const double sx = render->UnitsPerRow() ? double(viewSize_.x) / double(render->UnitsPerRow()) : 1.0;
        const double sy = render->TotalRows() ? double(viewSize_.y) / double(render->TotalRows()) : 1.0;
        const CiRect r(int32_t(s.renderTop * sy), int32_t(s.renderLeft * sx), int32_t(s.renderBottom * sy),
                       int32_t(s.renderRight * sx));
        const int32_t err = ZoomToRect(r);
        // Success has to become the handled status, as ZoomToRect reports it with kNoErr.
        return err != kNoErr ? err : int32_t(kStatusHandled);
    }
    if (UINameIs(name, "textures on/off button")) {
        // The render flag 0x200 turns over: a textured preview goes untextured, and back.
        const bool textured = (optionCommands_.RenderFlags() & kRenderTextures) != 0;
        return SetTexturedPreview(!textured);
    }
    if (UINameIs(name, "preview mode button"))
        return SetPreviewMode(par2);
    if (UINameIs(name, "reset camera")) {
        if (const int32_t err = document_.SetUpStandardCamera(int32_t(par2)))
            return err;
        SyncViewToCamera();
        InvalidateViews(true, true);
        NotifyObjectInfoChanged(kNavCameraReason, false);
        // Slot 0 is the scene camera, the only one that RecordCameraKey keys, so resetting another
        // view records nothing.
        if (par2 == 0)
            if (const int32_t err = RecordCameraKey(false))
                return err;
        return kStatusHandled;
    }
    if (UINameIs(name, "view control")) {
        if (par2 < 0 || par2 > 8)
            return kNoErr;
        // The palette's item 8 stands for the director camera; items 0 to 7 are used as slot
        // numbers directly. Item 8 also sets all eight cameras listed below back up and keys the
        // scene camera.
        const uint32_t index = par2 == 8 ? kDirectorCamera : uint32_t(par2);
        LookThroughEntry_(index);
        if (par2 == 8) {
            for (const int32_t view : {0, 7, 1, 3, 4, 2, 5, 6})
                if (const int32_t err = document_.SetUpStandardCamera(view))
                    return err;
            if (const int32_t err = RecordCameraKey(false))
                return err;
        }
        SyncViewToCamera();
        MarkCurrentCameraChanged();
        InvalidateViews(true, true);
        return kStatusHandled;
    }
    if (UINameIs(name, "view dot"))
        return ViewDot_(par2, message->Par3(), message->Par4());
    if (UINameIs(name, "background selector")) {
        // A nonzero third parameter is the number of a picture. Otherwise the second one is a
        // colour, of which the low 24 bits are kept: 0xFF102030 is stored as 0x102030.
        if (message->Par3() != 0) {
            SetBackgroundImage(message->Par3());
        } else {
            draw_.backgroundColour = uint32_t(par2) & 0xFFFFFFu;
            draw_.noBackgroundPicture = 1;
        }
        InvalidateViews(false, true);
        Invalidate(nullptr);
        if (const int32_t err = UpdateViews())
            return err;
        NotifyObjectInfoChanged(kInfoTransform, false);
        return kNoErr;
    }
    if (UINameIs(name, "edit space")) {
        // The palette's items 1, 2 and 3 are object, world and camera space.
        if (par2 >= 1 && par2 <= 3)
            document_.SetEditSpace(par2 == 1 ? 1 : par2 == 2 ? 0 : 2);
        InvalidateViews(false, true);
        return kNoErr;
    }
    if (UINameIs(name, "size document")) {
        InvalidateViews(true, true);
        return SetDocumentSize(message->XY0(), message->XY1());
    }
    return kNoErr;
}

int32_t CDocWindow::SetTexturedPreview(bool on)
{
    // The option is stored as textures off, hence the negation.
    return optionCommands_.SetTexturesOff(!on);
}

int32_t CDocWindow::SetPreviewMode(int32_t index)
{
    // Only index 2 turns the subdivision render on; every other index turns it off.
    return optionCommands_.SetSubdivisionRender(index == 2);
}

// ---- The preview's render style --------------------------------------------------------------------

int32_t CDocWindow::SetPreviewRenderType(int32_t type)
{
    CPreviewScreen* screen = CPreviewScreen::sScreen;
    CGarnetContext* context = CGarnetContext::m_pGarnetContext;
    if (!screen || !context)
        return kErrNotFound;
    // Translates a preview type to the kernel's poly mode, where types 0 and 2 share mode 0.
    // Values outside the table also fall back to 0.
    static constexpr int32_t kKernelStyle[8] = {0, 1, 0, 3, 6, 2, 5, 4};
    context->GetRenderStyle().SetPolyMode(type >= 0 && type < 8 ? kKernelStyle[type] : 0);
    redrawFlags_ |= kRedrawScene;
    UpdateViews();
    return kNoErr;
}

int32_t CDocWindow::PreviewRenderTypeOfStyle(uint32_t style)
{
    static constexpr int32_t kType[8] = {0, 2, 1, 5, 3, 7, 6, 4};
    // The style sits in the upper 16 bits and the lower ones are ignored. Style 0x00030000 gives
    // index 3 and so type 5, which SetPreviewRenderType then turns into poly mode 2.
    const uint32_t index = style >> 16;
    return index < 8 ? kType[index] : 0;
}

int32_t CDocWindow::SetPreviewStyle(bool toggle, uint32_t style)
{
    // When toggling, the style is not looked at; only the window's state changes.
    if (toggle)
        return ToggleInterface(false);
    return ApplyPreviewStyle(style);
}

int32_t CDocWindow::ApplyPreviewStyle(uint32_t style)
{
    const int32_t result = SetPreviewRenderType(PreviewRenderTypeOfStyle(style));
    UpdateImageModeIndicator();
    return result;
}

// ---- The view dots ---------------------------------------------------------------------------------

void CDocWindow::LookThroughEntry_(uint32_t index)
{
    C3dCamera* scene = SceneCamera();
    C3dObject* current = document_.CurrentCamera();
    // Looking through the scene camera hides it; looking through another shows it again.
    constexpr uint32_t kWasSelected = 0x20, kHiddenMain = 0x4, kHiddenAttribute = 0x2;
    // Nothing is done if the scene camera is already current, since its selection was saved on the
    // way in and a second pass would overwrite that with the deselected state.
    if (scene && index == 0 && current != scene) {
        // The selection is remembered in a flag on the camera itself, and this has to come before
        // DeselectObject, which would leave nothing to remember.
        C3dObject::SetObjectFlags(kWasSelected, scene, (scene->Flags() & C3dObject::kSelected) != 0);
        DeselectObject(scene, document_.Selection());
        C3dObject::SetObjectFlags(kHiddenMain, scene, true);
        C3dObject::SetAttributeFlag(kHiddenAttribute, scene, true);
    } else if (scene && index != 0 && (scene->Flags() & kHiddenMain)) {
        C3dObject::SetObjectFlags(kHiddenMain, scene, false);
        C3dObject::SetAttributeFlag(kHiddenAttribute, scene, false);
        // The selection is restored only on leaving the scene camera itself, and only if it was
        // selected when the user began to look through it.
        if (current == scene && (scene->Flags() & kWasSelected))
            SelectObject(document_.Selection(), scene, false);
    }
    // The switch comes last, because the code above compares with the camera that was current on
    // entry. An empty slot leaves the current camera in place.
    if (C3dObject* camera = document_.StandardCamera(index))
        document_.SetCurrentCamera(camera);
}

// Dot 0 sets up the director camera and looks through it, whatever the action and mode. For the
// other dots mode 0 clears the saved mark, mode 2 with action 0 stores the current view, and mode
// 2 with action 1 or 2 brings the stored one back. Other combinations change no camera and still
// run the refresh at the end.
int32_t CDocWindow::ViewDot_(int32_t dot, int32_t action, int32_t mode)
{
    // The saved views: dot i keeps its camera, the view it was taken from in its view index.
    auto* saved = dot >= 0 && dot < 8 ? dynamic_cast<C3dCamera*>(document_.DotCamera(uint32_t(dot))) : nullptr;
    if (!saved || !saved->IsValid())
        return kErrGeneric;
    if (dot == 0) {
        document_.SetCurrentCamera(DirectorCamera());
        if (const int32_t err = document_.SetUpStandardCamera(int32_t(kDirectorCamera)))
            return err;
        LookThroughEntry_(kDirectorCamera);
    } else if (mode == 0) {
        C3dObject::SetAttributeFlag(C3dObject::kSavedView, saved, false);
    } else if (mode == 2 && action == 0) {
        C3dObject* current = document_.CurrentCamera();
        if (!current)
            return kErrGeneric;
        if (const int32_t err = current->CopyValuesTo(saved))
            return err;
        // The name is set after the values are copied, so that a name brought along by the copy
        // cannot stay. The restoring branch keeps the same order for the standard camera's name.
        saved->SetName(C3dDocument::kDotCameraNames[dot]);
        // A current camera found in none of the named slots is recorded as slot 0, the scene
        // camera.
        int32_t from = 0;
        for (uint32_t i = 0; i < C3dDocument::kNamedCameras; ++i)
            if (document_.StandardCamera(i) == current)
                from = int32_t(i);
        saved->viewIndex = from;
        C3dObject::SetAttributeFlag(C3dObject::kSavedView, saved, true);
    } else if (mode == 2 && (action == 1 || action == 2)) {
        // The stored index is clamped before it is used for the camera and its name, so a value
        // out of range picks the first or the last named slot.
        const uint32_t from = uint32_t(std::clamp(saved->viewIndex, 0, int32_t(C3dDocument::kNamedCameras) - 1));
        C3dObject* target = document_.StandardCamera(from);
        if (!target)
            return kErrGeneric;
        if (const int32_t err = saved->CopyValuesTo(target))
            return err;
        C3dObject::SetAttributeFlag(C3dObject::kSavedView, target, false);
        target->SetName(C3dDocument::kStandardCameraNames[from]);
        LookThroughEntry_(from);
    }
    SyncViewToCamera();
    MarkCurrentCameraChanged();
    if (document_.CurrentCamera() == SceneCamera())
        if (const int32_t err = RecordCameraKey(false))
            return err;
    if (C3dObject* current = document_.CurrentCamera())
        current->NotifyChanged(C3dObject::NextSerial(), 6);
    InvalidateViews(true, true);
    if (const int32_t err = UpdateViews())
        return err;
    // The view looked through is kept with the scene.
    documentFlags_ |= kDocumentChanged;
    NotifyObjectInfoChanged(kInfoSelection, false);
    return kStatusHandled;
}

// ---- The border's background picture ---------------------------------------------------------------

int32_t CDocWindow::SetBackgroundImage(int32_t number)
{
    CResourceEnv* env = ResEnv();
    if (!env)
        return kNoErr;
    // The picture is read from the window's file, copied into the drawing context and let go.
    CImParms parms(true, CImResRef(number, true), CSmRef(), &CImage::StorageP, &CSpoolSys::SSCFProc,
                   CSuParms::kDefaultPriority);
    CImage* picture = nullptr;
    if (SubscribeNew<CImage>(CImCreation(env, 0, 0), picture, parms) != kNoErr || !picture)
        return kNoErr;
    {
        // The inner block ends the hold before the picture is deleted; without it the holder would
        // outlive the object it refers to.
        CHolder hold(picture, true);
        if (hold.IsHeld())
            draw_.SetBackgroundPicture(picture);
    }
    delete picture;
    return kNoErr;
}
