// The time room's camera preview: the room's own camera (turned, panned and zoomed by the user,
// kept in eight camera memories) or the scene camera, and the scene drawn through it by the
// document window's view-drawing object into the preview's own picture.

#include <algorithm>
#include <cmath>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/animui/TimeRoom.h"
#include "quarn/edit/DocWindowLink.h"
#include "quarn/render/PreviewRender.h"
#include "quarn/math/BoundingBox.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"

namespace {

// Draws the scene into the preview picture through one of two cameras and lets the user move the
// room's own one. usesOwnCamera_ decides which camera PreviewCamera hands to the two renderers,
// and zooming, panning and turning do nothing while the scene camera is in use. These actions
// change ownCamera_ and then call Refresh, or leave the update to playback while it is running.
// The camera memories are separate camera objects that exchange values with ownCamera_ by copying,
// so a stored view does not follow later moves.
constexpr double kTimeRoomPreviewYaw = -0.7853981633973;
// About pi / 3, which is 60 degrees in radians; the yaw above is -pi / 4, or -45 degrees.
constexpr double kTimeRoomPreviewViewAngle = 1.0471973419189453;
constexpr uint32_t kTimeRoomPreviewMainFlags = 0x4u | 0x2000u | 0x20000u | 0x8000000u | 0x80000000u;
constexpr uint32_t kTimeRoomPreviewAttributes = 0x1u | 0x400000u | 0x4000u;

// Goes from the element's root to the host and its canvas, and falls back on the static room when
// a link is missing or is of another type. The result can be null, so callers check it.
CTimeRoom* TimeRoomPreviewOf(CElement* element)
{
    if (element)
        if (CElement* root = element->Root())
            if (auto* host = dynamic_cast<CUIHostElement*>(root))
                if (auto* room = dynamic_cast<CTimeRoom*>(host->UIHoCanvas()))
                    return room;
    return CTimeRoom::sTimeRoom;
}

} // namespace

// The own camera in its starting place: a quarter turn off the axes, 3 up and 14.14 back.
C3dCamera* MakeTimeRoomCamera()
{
    // The caller owns the returned camera; null means that it could not be made.
    auto* camera = new (std::nothrow) C3dCamera();
    if (!camera)
        return nullptr;
    if (!camera->IsValid()) {
        delete camera;
        return nullptr;
    }
    camera->SetDefaults();
    // Clearing every bit first leaves exactly the flags named in the constants, whatever
    // SetDefaults had set. The attribute flags are treated the same way.
    C3dObject::SetObjectFlags(~0u, camera, false);
    C3dObject::SetObjectFlags(kTimeRoomPreviewMainFlags, camera, true);
    C3dObject::SetAttributeFlag(~0u, camera, false);
    C3dObject::SetAttributeFlag(kTimeRoomPreviewAttributes, camera, true);
    camera->yaw = kTimeRoomPreviewYaw;
    camera->pitch = 0.0;
    camera->roll = 0.0;
    // The orientation is worked out from the three angles, so it is updated after they are set.
    camera->UpdateOrientation();
    camera->SetPosition(C3dVector(0.0, 3.0, -14.1421), false);
    camera->viewAngle = kTimeRoomPreviewViewAngle;
    camera->filmScale = 1.0;
    camera->aspectFactor = 1.0;
    camera->panX = camera->panY = 0.0;
    camera->zoomX = camera->zoomY = 1.0;
    return camera;
}

// Null when the chosen camera does not exist, or when there is no document to give one. The
// renderers then draw nothing.
C3dObject* CTimeRoom::PreviewCamera() const
{
    if (usesOwnCamera_)
        return ownCamera_;
    const C3dDocument* document = Document_();
    return document ? document->CurrentCamera() : nullptr;
}

int32_t CTimeRoom::SetPreviewCamera(bool useSceneCamera, bool relayout)
{
    // The choice is stored even when there is no document or scene camera; only the flag changes
    // on the scene camera are skipped then.
    usesOwnCamera_ = !useSceneCamera;
    C3dDocument* document = Document_();
    if (C3dObject* scene = document ? document->CurrentCamera() : nullptr) {
        // The scene camera is hidden while the preview looks through it.
        C3dObject::SetAttributeFlag(C3dObject::kHidden, scene, useSceneCamera);
        C3dObject::SetAnimationFlags(scene, !useSceneCamera, C3dAnimBase::kAnimEyeShown);
    }
    if (auto* button = dynamic_cast<CImElement*>(Element("top controls|render preview")))
        button->SetImOpacity(useSceneCamera ? 1.0f : 0.0f, true);
    if (relayout)
        if (int32_t err = LayoutTracks(true, true, false))
            return err;
    return kNoErr;
}

void ClearViewImage(C3dDraw& draw, CImage* picture)
{
    if (draw.noBackgroundPicture) {
        draw.FillBackground();
        return;
    }
    draw.CopyBackground(picture);
}

int32_t CTimeRoom::RenderPreview([[maybe_unused]] bool blit)
{
    if (!previewArea_)
        return kNoErr;
    C3dDocument* document = Document_();
    CDocWindowLink* link = Link_();
    C3dDraw* draw = link ? link->ViewDrawing() : nullptr;
    C3dObject* camera = PreviewCamera();
    if (!previewImage_ || !document || !draw || !camera)
        return kNoErr;
    const CiRect all = previewImage_->TotalArea();
    CImNavigator navigator(previewImage_, &all, true, true);
    if (!navigator.IsValid())
        return kErrOutOfMemory;
    // The drawing object belongs to the document window and is only borrowed here. From this point
    // there is no early return: errors are kept in err, so the target is detached and the window's
    // camera put back on failure too.
    C3dObject* kept = draw->camera;
    draw->SetTargetImage(&navigator);
    draw->camera = camera;
    int32_t err = draw->SetupView();
    if (err == kNoErr) {
        ClearViewImage(*draw, previewImage_);
        C3dObjectSpoolTable& objects = document->ObjectTable();
        // The object table is held while the scene is drawn, and the holder goes out of scope
        // before the target is detached.
        CHolder held(&objects);
        if (!held.IsHeld())
            err = kErrOutOfMemory;
        else
            draw->DrawScene(false);
    }
    draw->DetachTarget();
    draw->camera = kept;
    // The document window's own view is set up again before it next draws.
    link->InvalidateViews(true, false);
    previewArea_->Invalidated(true);
    // A result of 16 from SetupView skips the drawing but is not reported as an error.
    return err == 16 ? kNoErr : err;
}

int32_t CTimeRoom::RaytracePreview()
{
    C3dDocument* document = Document_();
    C3dObject* camera = PreviewCamera();
    if (!document || !previewImage_ || !camera || !previewArea_)
        return kHandled;
    CAppl* appl = appl_;
    if (appl)
        appl->SetPointerBusy();
    // The scene as it stands at the current time, through the preview's camera.
    int32_t err = RenderDocumentPreview(*document, previewImage_, camera);
    // The render leaves its sample marks in the top byte; the picture is shown opaque.
    if (err == kNoErr && !previewImage_->SetIVsA(0xFF))
        err = kErrOutOfMemory;
    // Reached after a failed render as well, so the pointer does not stay busy.
    if (appl)
        appl->SetPointerReady();
    previewArea_->Invalidated(true);
    return err == kNoErr ? kHandled : err;
}

int32_t CTimeRoom::ZoomPreview(bool in)
{
    if (!usesOwnCamera_ || !ownCamera_)
        return kHandled;
    // A smaller zoom value is closer in. The factors are near inverses, so one step in and one
    // step out come back to almost the same zoom.
    const double factor = in ? 0.6666667 : 1.5;
    const double x = ownCamera_->zoomX * factor, y = ownCamera_->zoomY * factor;
    // A step that would leave the range 0.01 to 100 is refused whole, not clamped. From 1.0,
    // eleven steps in give about 0.0116; the twelfth would give about 0.0077 and changes nothing.
    if (x < 0.01 || x > 100.0 || y < 0.01 || y > 100.0)
        return kHandled;
    ownCamera_->zoomX = x;
    ownCamera_->zoomY = y;
    if (!playing)
        if (int32_t err = Refresh(false, true))
            return err;
    return kHandled;
}

// Resets the own camera to the values MakeTimeRoomCamera gives it, then aims it at the middle of
// the scene. It does so even while the preview shows the scene camera. Only the centre of the
// bounds is used, not their size.
int32_t CTimeRoom::FitInView()
{
    C3dCamera* camera = ownCamera_;
    if (!camera)
        return kNoErr;
    C3dObjectTransform& transform = camera->GetTransform();
    transform.Reset();
    camera->yaw = kTimeRoomPreviewYaw;
    camera->pitch = 0.0;
    camera->roll = 0.0;
    camera->UpdateOrientation();
    // Row 3 of the origin matrix holds the position. It is written after Reset, which would
    // otherwise undo it.
    transform.originMatrix.m[3][0] = 0.0;
    transform.originMatrix.m[3][1] = 3.0;
    transform.originMatrix.m[3][2] = -14.1421;
    transform.validBits = 0;
    C3dObject::SetObjectFlags(C3dCamera::kTransformChanged, camera, true);
    camera->viewAngle = kTimeRoomPreviewViewAngle;
    camera->filmScale = 1.0;
    camera->aspectFactor = 1.0;
    camera->panX = camera->panY = 0.0;
    camera->zoomX = camera->zoomY = 1.0;
    camera->MarkDirty();

    if (C3dDocument* document = Document_()) {
        C3dObjectSpoolTable& objects = document->ObjectTable();
        CHolder held(&objects);
        if (!held.IsHeld())
            return kErrOutOfMemory;
        SBoundingBox bounds;
        InitEmptyBox(bounds);
        C3dObject* const current = document->CurrentCamera();
        for (uint32_t i = 0; i < objects.Used(); ++i) {
            auto* object = dynamic_cast<C3dObject*>(*objects[i]);
            if (!object || object == camera || object->TypeCode() == FourCC("sunl"))
                continue;
            // Other cameras would stretch the box without being part of the visible scene. The own
            // camera is left out above, since it is the one being aimed.
            if (object->FamilyCode() == FourCC("camr") && object != current)
                continue;
            ExtendBoundsByBox(object->WorldBounds(), bounds);
        }
        // The current camera counts wherever it is kept: of the cameras, the object table holds
        // only the scene camera.
        if (current && current != camera)
            ExtendBoundsByBox(current->WorldBounds(), bounds);
        // With nothing that has bounds the box stays infinite: the camera looks at the origin.
        const bool empty = !(bounds.min.x <= bounds.max.x && bounds.min.y <= bounds.max.y &&
                             bounds.min.z <= bounds.max.z);
        // One axis with min above max is enough to make the box empty. A NaN bound fails the
        // comparison as well and also leads to the origin.
        const C3dVector centre = empty ? C3dVector(0.0, 0.0, 0.0) : GetBoxCenter(bounds);
        if (int32_t err = camera->AimAt(centre, false))
            return err;
    }
    if (!playing)
        if (int32_t err = Refresh(false, true))
            return err;
    return kNoErr;
}

int32_t CTimeRoom::PanPreviewCamera()
{
    CAppl* appl = appl_;
    if (!usesOwnCamera_ || !ownCamera_ || !appl)
        return kHandled;
    const C2iVector start = appl->PointerLoc();
    appl->HidePointer();
    C2iVector at = start;
    while (appl->TrackMouseDown(at)) {
        const int32_t dx = at.x - start.x, dy = at.y - start.y;
        if (dx == 0 && dy == 0)
            continue;
        // The pointer returns to its start after each step, so dx and dy are the motion of that
        // step alone and the screen edge does not stop a long drag. A step of 25 pixels adds 0.25
        // to the pan.
        appl->SetPointerLoc(start);
        at = start;
        if (appl->OptionDown()) {
            ownCamera_->panX = ownCamera_->panY = 0.0;
        } else {
            ownCamera_->panX += double(dx) * 0.01;
            ownCamera_->panY += double(dy) * 0.01;
        }
        if (int32_t err = Refresh(false, true)) {
            // The pointer was hidden before the loop, so this exit has to show it again too.
            appl->ShowPointer();
            return err;
        }
    }
    appl->ShowPointer();
    return kHandled;
}

// Takes the motion of one step, not the distance from the press. Without Control, 50 pixels across
// turn the yaw by 0.5.
int32_t CTimeRoom::TrackballStep(const C2iVector& delta)
{
    if (!usesOwnCamera_ || !ownCamera_)
        return 0;
    CAppl* appl = appl_;
    if (appl && appl->ControlDown()) {
        // Control moves the camera's origin across the ground.
        C3dObjectTransform& transform = ownCamera_->GetTransform();
        C3dVector& at = transform.originComponents.Position.position;
        // A step of (50, -10) lowers x by 1.0 and z by 0.2; the height y stays as it is. The
        // changed parts reach the matrix only through OriginPartsToMatrix.
        at.x -= double(delta.x) * 0.02;
        at.z += double(delta.y) * 0.02;
        transform.OriginPartsToMatrix();
        transform.validBits = 0;
        C3dObject::SetStateFlags(0x80000000u, ownCamera_, true);
    } else {
        ownCamera_->AddYaw(double(delta.x) * 0.01);
        ownCamera_->AddPitch(double(delta.y) * 0.01);
        ownCamera_->UpdateOrientation();
    }
    return 0;
}

int32_t CTimeRoom::TrackPreviewDrag()
{
    CAppl* appl = appl_;
    if (!appl)
        return kHandled;
    const C2iVector press = appl->PointerLoc();
    appl->HidePointer();
    C2iVector at = press;
    int32_t result = kNoErr;
    while (result == kNoErr && appl->TrackMouseDown(at)) {
        if (at.x != press.x || at.y != press.y) {
            // The motion since the last step: the pointer goes back to where it was each time.
            TrackballStep(C2iVector(at.x - press.x, at.y - press.y));
            appl->SetPointerLoc(press);
            at = press;
            // During playback the tick takes the place of Refresh. It also runs when the pointer
            // rests, so the animation goes on while the button is held.
            if (playing) {
                result = PlaybackTick();
            } else {
                result = Refresh(false, true);
                // playing is read again because it may have changed during Refresh.
                if (result == kNoErr && playing)
                    result = PlaybackTick();
            }
        } else if (playing) {
            result = PlaybackTick();
        }
    }
    // Runs after errors too, so the pointer comes back visible at the place of the press.
    appl->SetPointerLoc(press);
    appl->ShowPointer();
    if (result != kNoErr)
        return result;
    if (!playing)
        if (int32_t err = Refresh(false, true))
            return err;
    return kHandled;
}

int32_t CTimeRoom::StoreCameraMemory(int32_t index)
{
    if (index < 0 || index >= 8 || !ownCamera_)
        return kErrInvalidParameter;
    try {
        // The list grows only as far as needed: storing index 5 in an empty list makes six
        // entries, of which 0 to 4 stay null. Readers must therefore check both the size and the
        // pointer.
        if (cameraMemories_.size() < size_t(index) + 1)
            cameraMemories_.resize(size_t(index) + 1, nullptr);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // A reference to the entry itself, so a new camera goes straight into the list and a failed
    // one is reset to null there. An existing camera is reused and overwritten.
    C3dCamera*& memory = cameraMemories_[size_t(index)];
    if (!memory) {
        memory = new (std::nothrow) C3dCamera();
        if (!memory)
            return kErrOutOfMemory;
        if (!memory->IsValid()) {
            delete memory;
            memory = nullptr;
            return kErrOutOfMemory;
        }
    }
    return ownCamera_->CopyValuesTo(memory);
}

int32_t CTimeRoom::RecallCameraMemory(int32_t index)
{
    // An empty or out-of-range memory is not an error; the camera just stays where it is.
    if (index < 0 || size_t(index) >= cameraMemories_.size() || !cameraMemories_[size_t(index)] || !ownCamera_)
        return kNoErr;
    if (int32_t err = cameraMemories_[size_t(index)]->CopyValuesTo(ownCamera_))
        return err;
    if (!playing)
        return Refresh(false, true);
    return kNoErr;
}

// A click on an empty memory stores the current view, with or without Option. On a filled one a
// plain click recalls it and an Option click deletes it.
int32_t CTimeRoom::CameraMemoryButton(CElement* element, CElement*& hit, const C2iVector&, CPlatformData& event)
{
    auto* dot = dynamic_cast<CImElement*>(element);
    CTimeRoom* room = TimeRoomPreviewOf(element);
    if (!dot || !room)
        return 0;
    hit = element;
    // The click still counts as handled while the scene camera is shown, but the memories are left
    // alone.
    if (!room->usesOwnCamera_)
        return kHandled;
    const int32_t i = int32_t(dot->UserData0());
    // A negative number turns into a huge size_t here and fails the size test, so it never indexes
    // the list.
    const bool stored = size_t(i) < room->cameraMemories_.size() && room->cameraMemories_[size_t(i)] &&
                        dot->UserData2() != 0;
    CAppl* appl = room->appl_;
    const bool option = event.OptionWasDown() || (appl && appl->OptionDown());
    int32_t err = kNoErr;
    if (stored && option) {
        delete room->cameraMemories_[size_t(i)];
        // The entry is set to null and not erased, so the memories after it keep their numbers.
        room->cameraMemories_[size_t(i)] = nullptr;
        SetImage(dot, 0u, true);
        return kHandled;
    }
    if (stored) {
        err = room->RecallCameraMemory(i);
    } else {
        SetImage(dot, 1u, true);
        err = room->StoreCameraMemory(i);
    }
    return err ? err : kHandled;
}
