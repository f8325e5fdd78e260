// The document window's keys and the mouse in the working view: the camera turned and moved by
// the arrow keys (held keys repeat, one undo step per hold), the zoom keys, Escape between the
// working view and the image view, the Tab walk through the objects, the boolean-mode keys and
// Delete; clicks on the view's chiclets, the Space gestures (pan, trackball, zoom box) and the
// marquee selection.

#include "quarn/shell/DocWindow.h"

#include <algorithm>
#include <memory>
#include <new>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/Thread.h"
#include "platform/WinShim.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/DocSettings.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/Selection.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/SelectionCommandDispatch.h"

namespace {

// The top bit marks the same camera reason as one step of a gesture still going on.
// TurnOrMoveCamera_ sends it at each step and the plain reason once at the end. The cast makes it
// a negative int32_t, so compare it whole or mask the bit, never by size.
constexpr int32_t kInputCameraReason = 1;
constexpr int32_t kInputCameraDragReason = int32_t(0x80000001u);
constexpr int32_t kInputSelectionReason = 2;
// One degree as the keys turn the camera, five per step.
constexpr double kInputTurnStep = 5.0 * 0.01745328888889;
// How far a moving key carries the camera per step.
constexpr double kInputMoveStep = 10.24;
// A held key repeats after 500 ms, then every 10 ms (turns).
constexpr uint32_t kInputRepeatDelay = 500, kInputTurnRepeat = 10;
// The message names of Control with '1' .. '6'.
const char* const kInputWindowKeys[6] = {"create text",      "edit text",         "sky&fog text",
                                         "control palette", "time palette show", "display palette"};

bool InputKeyDown(uint32_t key)
{
    // The held-key loop in TurnOrMoveCamera_ runs without returning to the caller, so input is
    // polled before each test for the release of the key to be noticed. Without an application the
    // key counts as up, which ends that loop.
    platform::PollInput();
    CAppl* appl = CAppl::appl_;
    return appl && appl->IsKeyDown(key);
}

} // namespace

// ---- The Tab walk and the marquee ----------------------------------------------------------------

int32_t CDocWindow::SelectNextObject(bool replace, bool backwards)
{
    // Returns 1 when an object was selected, kNoErr when the table is empty or nothing in it can
    // be taken, and an error code when the table can't be held. HandleKeyDown relies on 0 and 1
    // not being errors.
    C3dObjectSpoolTable& table = document_.ObjectTable();
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    const int32_t count = int32_t(table.Used());
    if (count == 0)
        return kNoErr;
    // An entry of another type comes back as null from the cast, so both users of this lambda test
    // the pointer first.
    auto at = [&](int32_t i) { return dynamic_cast<C3dObject*>(*table[uint32_t(i)]); };
    // From the first selected object backwards, from the last one forwards.
    int32_t index = -1;
    // Forwards the loop runs to the end and keeps the last hit; backwards it stops at the first.
    // With entries 2 and 5 selected out of 8, Tab goes on from 5 and tries 6, and the backwards
    // walk goes on from 2 and tries 1.
    for (int32_t i = 0; i < count; ++i)
        if (C3dObject* o = at(i); o && (o->Flags() & C3dObject::kSelected)) {
            index = i;
            if (backwards)
                break;
        }
    // With nothing selected the walk goes on from where the last one stopped. The table may have
    // shrunk since then, hence the clamp. An index of -1 starts at entry 0 forwards and at the
    // last entry backwards.
    if (index < 0)
        index = std::clamp(tabIndex_, -1, count - 1);
    // Rejects what is already selected, invisible or not pickable. A member of a group is rejected
    // too, since the group stands for it, unless the group itself can't be picked or the member
    // carries the kHidden attribute. SelectInRect applies the same group rule.
    auto takes = [&](C3dObject* o) {
        if (!o || (o->Flags() & C3dObject::kSelected) || !o->IsVisible() || !o->IsPickable())
            return false;
        C3dObject* parent = o->Parent();
        return !parent || parent->TypeCode() != FourCC("grou") || (parent->Flags() & C3dObject::kNotPickable) ||
               C3dObject::TestAttributeFlag(o, C3dObject::kHidden);
    };
    // The bound of count + 1 steps covers the whole table from whatever start, and ends the walk
    // when no entry qualifies.
    for (int32_t n = 0; n <= count; ++n) {
        // The index moves before the test, so the starting object is not tried first. With four
        // entries, 3 is followed by 0 forwards, and 0 or -1 by 3 backwards.
        index = backwards ? (index <= 0 ? count - 1 : index - 1) : (index >= count - 1 ? 0 : index + 1);
        C3dObject* o = at(index);
        if (!takes(o))
            continue;
        // Remembered for a later walk that finds nothing selected.
        tabIndex_ = index;
        SelectObject(document_.Selection(), o, replace);
        return 1;
    }
    return kNoErr;
}

int32_t CDocWindow::SelectInRect(const CiRect& r, bool shift)
{
    // The rectangle is in view coordinates, the same that ProjectPoint delivers. An object counts
    // by the projected centre of its world bounds alone: one that reaches into the rectangle with
    // its centre outside is not inside.
    C3dObjectSpoolTable& table = document_.ObjectTable();
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    // Without a current camera the eye and axis stay unused, because the test for objects behind
    // the view is skipped as well.
    C3dObject* camera = document_.CurrentCamera();
    C3dVector eye, axisZ;
    if (camera) {
        camera->GetWorldPosition(eye);
        // Row 2 of the camera's world matrix serves as the viewing direction: a negative dot
        // product with the way from the eye to an object's centre means behind.
        const C34Matrix& m = camera->GetWorldMatrix();
        axisZ = C3dVector(m.m[2][0], m.m[2][1], m.m[2][2]);
    }
    for (uint32_t i = 0; i < table.Used(); ++i) {
        auto* o = dynamic_cast<C3dObject*>(*table[i]);
        // Objects skipped here and by the two tests below keep their selection as it is, even when
        // the marquee is drawn without Shift. The camera being looked through is never a
        // candidate.
        if (!o || !o->IsPickable() || o->IsLocked(true) || o == camera)
            continue;
        // Members of a pickable group are left alone, so that a marquee doesn't take a group
        // apart.
        C3dObject* parent = o->Parent();
        if (parent && parent->TypeCode() == FourCC("grou") && !(parent->Flags() & C3dObject::kNotPickable) &&
            !C3dObject::TestAttributeFlag(o, C3dObject::kHidden))
            continue;
        const SBoundingBox& b = o->WorldBounds();
        const C3dVector c((b.min.x + b.max.x) * 0.5, (b.min.y + b.max.y) * 0.5, (b.min.z + b.max.z) * 0.5);
        // Behind the camera an object has no place in the view.
        if (camera && (c.x - eye.x) * axisZ.x + (c.y - eye.y) * axisZ.y + (c.z - eye.z) * axisZ.z < 0)
            continue;
        int32_t x = 0, y = 0;
        draw_.ProjectPoint(c, x, y);
        // The edges are outside: with left 10 and right 20, a centre at 11 or 19 is in, one at 10
        // or 20 is not.
        const bool inside = x > r.left && x < r.right && y > r.top && y < r.bottom;
        // The single test inside == shift serves both modes. With Shift it is true for a selected
        // object inside, which is dropped; without Shift it is true for a selected object outside,
        // which is dropped too. The other two selected cases stay selected.
        const bool selected = o->Flags() & C3dObject::kSelected;
        // With shift the objects inside turn over; without, those inside are selected and the others not.
        if (inside && !selected)
            SelectObject(document_.Selection(), o, false);
        else if (selected && inside == shift)
            DeselectObject(o, document_.Selection());
    }
    InvalidateViews(false, true);
    if (ShouldUpdateObjectInfo())
        NotifyObjectInfoChanged(kInfoTransform, true);
    return kNoErr;
}

// ---- The Space gestures ----------------------------------------------------------------------------

int32_t CDocWindow::PanViewCamera()
{
    CAppl* appl = CAppl::appl_;
    // With no camera to pan the press still counts as handled, so nothing else is tried with it.
    auto* camera = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    if (!appl || !camera)
        return kStatusHandled;
    CPointerHider hider;
    documentFlags_ |= kDocumentChanged;
    const C2iVector start = appl->PointerLoc();
    std::unique_ptr<CCameraAction> action;
    // The undo action is made before the first change, since CaptureAfter supplies only the state
    // at the end. The director camera's moves get no undo step.
    if (camera != DirectorCamera()) {
        action.reset(new (std::nothrow) CCameraAction(camera, &document_));
        if (!action || !action->IsValid())
            return kErrOutOfMemory;
    }
    // Set for the length of the drag. Each return below this line has to clear it again, the error
    // returns included.
    interactive_ = 1;
    // Read once, so pressing or releasing Option during the drag doesn't switch between panning
    // and resetting the pan to zero.
    const bool option = appl->OptionDown();
    C2iVector at = start;
    bool nanoShown = false, moved = false;
    // Takes the nano editor down again on every way out, early error returns included. It holds a
    // reference to nanoShown, not a copy, because the flag is set only later, inside the loop.
    // Being declared last, it is destroyed before the action and the pointer hider.
    struct SNanoAfterDrag {
        CDocWindow& window;
        bool& shown;
        ~SNanoAfterDrag()
        {
            if (shown)
                window.HideNanoEditorAfterDrag_();
        }
    } nanoAfter{*this, nanoShown};
    while (appl->TrackMouseDown(at)) {
        // The pointer is put back at the start after each step, so a position equal to the start
        // means no movement and needs no redraw.
        if (at.x == start.x && at.y == start.y)
            continue;
        // The nano editor waits for the first real movement; a press without a drag doesn't bring
        // it up.
        if (!moved) {
            moved = true;
            nanoShown = ShowNanoEditorForDrag_(at);
        }
        if (option) {
            camera->panX = camera->panY = 0.0;
        } else {
            // The distance is that since the last step, not since the press, so it is added up. A
            // step of 25 to the right and 10 up changes panX by 0.25 and panY by -0.10.
            camera->panX += (at.x - start.x) * 0.01;
            camera->panY += (at.y - start.y) * 0.01;
        }
        // Other flags already pending are kept by the OR. Only the scene camera gets them,
        // matching the RecordCameraKey call after the drag.
        if (camera == SceneCamera())
            camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingPanX | C3dCamera::kPendingPanY);
        if (IsPreviewScreenVisible())
            UpdatePreviewCamera();
        InvalidateViews(true, true);
        // Drawn here because control doesn't get back to the heartbeat before the button is
        // released.
        if (const int32_t err = UpdateViews()) {
            interactive_ = 0;
            return err;
        }
        if (ShouldUpdateObjectInfo())
            NotifyObjectInfoChanged(kInputCameraReason, false);
        // Bringing the pointer back lets the drag go on past the screen's edge. It also makes the
        // next difference relative again; without it every step would add the whole distance once
        // more.
        appl->SetPointerLoc(start);
    }
    if (action) {
        // The after state is taken once, so the whole drag is one undo step. release() hands the
        // action over, and this method must not touch it afterwards.
        action->CaptureAfter();
        if (const int32_t err = document_.UndoManager().PostAction(action.release())) {
            interactive_ = 0;
            return err;
        }
    }
    interactive_ = 0;
    // The key is recorded from the final pan values, after the interactive state has ended.
    if (camera == SceneCamera())
        RecordCameraKey(true);
    InvalidateViews(true, true);
    UpdateViews();
    NotifyObjectInfoChanged(kInputCameraReason, false);
    SyncViewToCamera();
    if (IsPreviewScreenVisible())
        UpdatePreviewCamera();
    return kStatusHandled;
}

int32_t CDocWindow::VirtualTrackball()
{
    CAppl* appl = CAppl::appl_;
    if (!appl)
        return kNoErr;
    CPointerHider hider;
    const C2iVector start = appl->PointerLoc();
    // This gesture changes no camera itself. It sends a begin message, one track message per
    // movement and an end message to the window's own dispatcher. No return may be placed between
    // begin and end, or a listener would be left in the middle of a gesture.
    CUIMessage begin(CUIMessage::kUIMsgTrackBegin, "trackball control", nullptr, "doc window", CUIMessage::kMsgLocal);
    DispatchUIMessage(&begin);
    C2iVector at = start;
    bool nanoShown = false, moved = false;
    // Nano edit mode is the user's: a drag that found it off leaves it off.
    const bool nanoModeBefore = (documentFlags_ & kNanoEditMode) != 0;
    while (appl->TrackMouseDown(at)) {
        if (at.x == start.x && at.y == start.y)
            continue;
        if (!moved) {
            moved = true;
            nanoShown = ShowNanoEditorForDrag_(at);
        }
        // Chosen anew at each step, so the keys can change the kind of movement in mid-drag. The
        // begin and end messages carry "trackball control" whatever the steps were.
        const char* name = appl->ControlDown() ? (appl->OptionDown() ? "banking button" : "camera XZ control")
                                               : "trackball control";
        CUIMessage step(CUIMessage::kUIMsgTrack, name, nullptr, "doc window", CUIMessage::kMsgLocal);
        // XY0 holds the pointer's position and XY1 the movement since the last step. With the
        // start at (400, 300) and the pointer at (410, 300), XY1 is (10, 0).
        step.SetXY0(at);
        step.SetXY1(C2iVector(at.x - start.x, at.y - start.y));
        DispatchUIMessage(&step);
        // Back to the start before the redraw, so the next step measures only new movement.
        appl->SetPointerLoc(start);
        UpdateViews();
    }
    if (nanoShown)
        HideNanoEditorAfterDrag_();
    if (!nanoModeBefore)
        documentFlags_ &= ~kNanoEditMode;
    CUIMessage end(CUIMessage::kUIMsgTrackEnd, "trackball control", nullptr, "doc window", CUIMessage::kMsgLocal);
    DispatchUIMessage(&end);
    appl->FlushQueue();
    return kNoErr;
}

bool CDocWindow::ShowNanoEditorForDrag_(const C2iVector& pointer)
{
    // Returns true only when the editor was really put up, and the caller then owes one call of
    // HideNanoEditorAfterDrag_. A false result has changed nothing and needs no undoing.
    CAppl* appl = CAppl::appl_;
    if (!(documentFlags_ & kNanoEditMode) || !nanoEditor_ || !nanoEditorImage_ || !nanoEditorImage_->Image() || !appl)
        return false;
    // The flag is set before the views are updated below, and the editor is shown only after that
    // update.
    documentFlags_ |= kDrawToNanoEditor;
    // Centred on the pointer, inside the desktop.
    const CiRect desk = appl->FulcrumDesktop();
    const CiRect& now = nanoEditor_->Destination();
    // Copied out before MoveTo, because the destination above is held by reference.
    const int32_t w = now.Width(), h = now.Height();
    // On a desktop from 0 to 1920, an editor 400 wide and a pointer at 1900 give 1700, cut to
    // 1520. The inner max is needed when the editor is wider than the desktop: std::clamp requires
    // a lower bound not above the upper one. The editor then starts at the left edge.
    const int32_t x = std::clamp(pointer.x - w / 2, desk.left, std::max(desk.left, desk.right - w));
    const int32_t y = std::clamp(pointer.y - h / 2, desk.top, std::max(desk.top, desk.bottom - h));
    nanoEditor_->MoveTo(C2iVector(x, y));
    nanoEditorImage_->Invalidated(true);
    if (CUICmFunction* function = UICmF()) {
        // The editor gets the raised level as its own. A document window that stays on the old
        // level no longer matches, so its heartbeat and its keys do nothing until the level drops
        // again.
        function->IncreaseModality();
        nanoEditor_->SetModality(function->Modality());
    }
    InvalidateViews(true, true);
    UpdateViews();
    nanoEditor_->Show(true);
    nanoEditor_->ToFront();
    nanoEditor_->ForceUpdate();
    return true;
}

void CDocWindow::HideNanoEditorAfterDrag_()
{
    // Undoes what ShowNanoEditorForDrag_ did: editor hidden, drawing flag cleared, modality
    // lowered by one level. Call it once for each successful show, since a second call would take
    // a level that belongs to something else.
    if (nanoEditor_)
        nanoEditor_->Hide(false);
    documentFlags_ &= ~kDrawToNanoEditor;
    if (CUICmFunction* function = UICmF())
        if (function->Modality() > 0)
            function->DecreaseModality();
    // The working view is drawn at its own size again.
    InvalidateViews(true, true);
}

// ---- Clicks in the working view --------------------------------------------------------------------

int32_t CDocWindow::HandleViewButtonDown(CPlatformData* data, const C2iVector&)
{
    // The press goes to the first taker in a fixed order: preview movie, chiclets, Space gestures,
    // the aim line, the manipulation object, and last the marquee. Moving a step changes which of
    // two overlapping targets gets the click.
    CAppl* appl = CAppl::appl_;
    if (!data || !viewElement_ || !appl)
        return data ? CUIHostCanvas::HandleButtonDown(*data) : kNoErr;
    // A shown preview movie takes the press.
    if (nanoMovieShown_) {
        // Success is turned into kStatusHandled so the caller sees the press as taken; an error
        // passes through unchanged.
        const int32_t err = TrackPreviewMovie(data->PointerLoc());
        return err != kNoErr ? err : int32_t(kStatusHandled);
    }
    renderRequest_ &= ~kRenderStart;
    // Makes the next heartbeat write the object information into the status lines again.
    statusLinesCurrent_ = 0;
    const CiRect view = viewElement_->Translate(viewElement_->LocalLocation(), nullptr);
    const C2iVector local = FulcrumDesktopToLocal(data->PointerLoc());
    // Only a click strictly inside the view counts; one on its edge does nothing.
    if (!(local.x > view.left && local.x < view.right - 1 && local.y > view.top && local.y < view.bottom - 1))
        return kStatusHandled;
    // From here on positions are relative to the view's top left corner, as the chiclets'
    // locations, the aim line and the marquee expect.
    const C2iVector inView(local.x - view.left, local.y - view.top);
    // The chiclets and the view's other elements first; the patch marquee counts as the scene.
    for (CElement* child : chiclets_) {
        if (!child || !child->Visible())
            continue;
        // The right and bottom edges are outside, so neighbouring chiclets never both claim a
        // point. The first visible one in list order wins.
        const CiRect& r = child->Location();
        if (inView.x < r.left || inView.x >= r.right || inView.y < r.top || inView.y >= r.bottom)
            continue;
        CElement* hit = nullptr;
        const C2iVector at(inView.x - child->Location().left, inView.y - child->Location().top);
        // The press counts as handled whatever the chiclet makes of it; it doesn't fall through to
        // the scene behind.
        child->Button(hit, at, *data);
        return kStatusHandled;
    }

    C3dObjectSpoolTable& table = document_.ObjectTable();
    // Holds the object table until this method returns, through the gestures and the selection
    // work below.
    CHolder holder(&table);
    if (!holder.IsHeld())
        return kErrOutOfMemory;
    // The gestures below mark the document changed themselves, when they change it.
    const bool space = appl->SpaceDown(), option = appl->OptionDown(), command = appl->CommandDown(),
               shift = appl->ShiftDown();
    if (space) {
        // The combination is tested before the single keys, otherwise the Command branch would
        // take it. The first argument false zooms out, as with the minus key.
        if (command && option)
            return Zoom(false, false, true);
        if (command) {
            CiRect r;
            if (!TrackMarquee(r, this, inView)) {
                // A click: two thirds of the view around it.
                const int32_t w = int32_t(view.Width() * 0.66667) / 2, h = int32_t(view.Height() * 0.66667) / 2;
                // CiRect takes top, left, bottom, right. In a view of 600 by 300 the half sizes
                // are 200 and 100, so a click at x 300, y 150 gives x from 100 to 500 and y from
                // 50 to 250.
                r = CiRect(inView.y - h, inView.x - w, inView.y + h, inView.x + w);
            }
            const int32_t err = ZoomToRect(r);
            return err != kNoErr ? err : int32_t(kStatusHandled);
        }
        if (option) {
            // Only the scene camera and the director camera can be turned this way; in any other
            // view the press is swallowed without effect.
            C3dObject* camera = document_.CurrentCamera();
            if (camera == SceneCamera() || camera == DirectorCamera())
                VirtualTrackball();
            return kStatusHandled;
        }
        return PanViewCamera();
    }
    // The scene camera's aim line.
    if (AimLineUnder_(inView))
        return AimLineDrag_();
    // The selection's handles and objects: a press the manipulation object takes is its gesture.
    int32_t handled = kNoErr;
    // The boolean tells whether the press was taken, and handled carries the result to return. The
    // two are separate because a taken press may also end in an error.
    if (ManipulationPress_(inView, handled))
        return handled;
    // The marquee, or a plain click that empties the selection.
    CiRect r;
    // TrackMarquee returns false for a click without a drag. Such a click empties the selection,
    // but with Shift held it leaves the selection alone.
    if (TrackMarquee(r, this, inView)) {
        SelectInRect(r, shift);
    } else if (!shift && document_.SelectionTable().Used() > 0) {
        ClearSelection(document_.Selection());
        InvalidateViews(false, true);
        if (ShouldUpdateObjectInfo())
            NotifyObjectInfoChanged(kInfoSelection, true);
    }
    return kStatusHandled;
}

namespace {

// Limits the marquee to about twenty updates a second and keeps its loop from using the processor
// all the time.
constexpr uint32_t kMarqueePollMilliseconds = 50;

// Flips a one-pixel dotted frame (every other pixel, white in exclusive-or) from corner a to
// corner b, both inclusive, cut to the image; drawn twice it leaves the image as it was.
void MarqueeXorFrame(CImage* image, const C2iVector& a, const C2iVector& b)
{
    if (!image)
        return;
    CImNavigator navigator(image);
    if (!navigator.IsValid())
        return;
    const int32_t w = navigator.TotalX(), h = navigator.TotalY();
    const int32_t x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x), y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    // The dots depend on the pixel's place in the image, not on the frame's corner, so a second
    // pass meets exactly the same pixels. The exclusive-or turns 0x112233 into 0xEEDDCC and back,
    // and leaves the top byte alone. The bounds test covers sides that lie off the image.
    const auto flip = [&](int32_t x, int32_t y) {
        if (x < 0 || y < 0 || x >= w || y >= h || ((x + y) & 1))
            return;
        CImVector* p = navigator.AtAbs(x, y);
        p->Set(p->Get() ^ 0x00FFFFFFu);
    };
    // The range is cut to the image first, so a corner dragged far outside costs no extra steps. A
    // frame of height zero has one row only; flipping it twice would erase it at once.
    for (int32_t x = std::max(x0, 0); x <= std::min(x1, w - 1); ++x) {
        flip(x, y0);
        if (y1 != y0)
            flip(x, y1);
    }
    // The rows y0 and y1 are left out because the horizontal sides have already flipped the
    // corners. A second flip would remove them.
    for (int32_t y = std::max(y0 + 1, 0); y <= std::min(y1 - 1, h - 1); ++y) {
        flip(x0, y);
        if (x1 != x0)
            flip(x1, y);
    }
}

// The band shown at once: the view element's picture changed and the view's area of the window
// painted again.
void MarqueeShow(CDocWindow& window, CImElement* view, const CiRect& area)
{
    view->ImChanged(false, false, true);
    window.Repaint(&area);
}

} // namespace

// Runs its own loop until the button is released, with point as the press in view coordinates. The
// result is in view coordinates too, cut to the view. False means no area was drawn, and callers
// treat that as a click.
bool TrackMarquee(CiRect& out, CDocWindow* window, const C2iVector& point)
{
    CAppl* appl = CAppl::appl_;
    CImElement* viewElement = window ? window->ViewElement() : nullptr;
    // When the button is already up there is nothing to track, and out keeps the value the caller
    // gave it.
    if (!appl || !viewElement || !appl->ButtonStillDown())
        return false;
    const CiRect view = viewElement->Translate(viewElement->LocalLocation(), nullptr);
    const auto inView = [&](const C2iVector& desktop) {
        const C2iVector local = window->FulcrumDesktopToLocal(desktop);
        return C2iVector(local.x - view.left, local.y - view.top);
    };
    // The band is drawn into the picture the view shows, from the press to the pointer, and
    // drawn again (which erases it) before it moves.
    CImage* picture = viewElement->Image();
    C2iVector at = appl->PointerLoc();
    C2iVector drawn = point;
    bool shown = false;
    while (appl->TrackMouseDown(at)) {
        const C2iVector to = inView(at);
        // The first pass draws even without movement; after that only a changed corner costs a
        // redraw.
        if (!shown || to.x != drawn.x || to.y != drawn.y) {
            if (shown)
                MarqueeXorFrame(picture, point, drawn);
            MarqueeXorFrame(picture, point, to);
            drawn = to;
            shown = true;
            MarqueeShow(*window, viewElement, view);
        }
        platform::SleepMilliseconds(kMarqueePollMilliseconds);
    }
    // The last band is still in the picture and has to be flipped away before returning.
    if (shown) {
        MarqueeXorFrame(picture, point, drawn);
        MarqueeShow(*window, viewElement, view);
    }
    const C2iVector to = inView(at);
    // Ordering the corners lets the drag go in any direction. A press at x 120, y 80 released at x
    // 40, y 200 gives top 80, left 40, bottom 200, right 120.
    const CiRect r(std::min(point.y, to.y), std::min(point.x, to.x), std::max(point.y, to.y), std::max(point.x, to.x));
    out = CiRect::Intersection(r, CiRect(0, 0, view.Height(), view.Width()));
    return out.NotEmpty();
}

// ---- Keys ------------------------------------------------------------------------------------------

int32_t CDocWindow::TurnOrMoveCamera_(uint32_t key, bool move)
{
    CAppl* appl = CAppl::appl_;
    auto* camera = dynamic_cast<C3dCamera*>(document_.CurrentCamera());
    if (!appl || !camera)
        return kStatusHandled;
    // One action spans the whole hold, made before the first step and completed after the last.
    // The director camera moves without undo here as well.
    std::unique_ptr<CCameraAction> action;
    if (camera != DirectorCamera()) {
        action.reset(new (std::nothrow) CCameraAction(camera, &document_));
        if (!action || !action->IsValid())
            return kErrOutOfMemory;
    }
    interactive_ = 1;
    auto step = [&] {
        // Left and right work along row 0 of the camera's matrix, up and down along row 2. The
        // factor 0.1 below reduces the step: the right key gives d as 10.24 times row 0, and the
        // position changes by -1.024 times that row.
        if (move) {
            const double x = key == VK_LEFT ? -kInputMoveStep : key == VK_RIGHT ? kInputMoveStep : 0.0;
            const double y = key == VK_UP ? -kInputMoveStep : key == VK_DOWN ? kInputMoveStep : 0.0;
            const C34Matrix& m = camera->GetWorldMatrix();
            const C3dVector d(x * m.m[0][0] - y * m.m[2][0], x * m.m[0][1] - y * m.m[2][1],
                              x * m.m[0][2] - y * m.m[2][2]);
            C3dVector at;
            camera->GetWorldPosition(at);
            camera->PlaceAtWorldPosition(C3dVector(at.x - 0.1 * d.x, at.y - 0.1 * d.y, at.z - 0.1 * d.z),
                                         false, false);
        } else {
            camera->AddYaw(key == VK_LEFT ? -kInputTurnStep : key == VK_RIGHT ? kInputTurnStep : 0.0);
            camera->AddPitch(key == VK_UP ? kInputTurnStep : key == VK_DOWN ? -kInputTurnStep : 0.0);
            // The yaw and pitch are both changed first, then the orientation is brought up to date
            // once for the two.
            camera->UpdateOrientation();
            camera->SetPendingKeyFlags(camera->PendingKeyFlags() | C3dCamera::kPendingAngles);
        }
        camera->NotifyChanged(C3dObject::NextSerial(), 7);
        InvalidateViews(true, true);
        UpdateViews();
        if (ShouldUpdateObjectInfo())
            NotifyObjectInfoChanged(kInputCameraDragReason, false);
    };
    // One step at once; a held key repeats after a pause, turns every 10 ms, moves at once.
    step();
    CTimer last;
    last.RememberMilliSeconds();
    bool repeating = false;
    while (InputKeyDown(key)) {
        // A turn steps at 0 ms, at 500 ms and then about every 10 ms, or slower when drawing takes
        // longer. Until the wait is over the loop only polls the key again. A move has no wait, so
        // its pace is set by the time each redraw takes.
        if (!move) {
            const uint32_t wait = repeating ? kInputTurnRepeat : kInputRepeatDelay;
            if (last.DeltaMilliSeconds() < wait)
                continue;
            last.RememberMilliSeconds();
            repeating = true;
        }
        step();
    }
    appl->FlushQueue();
    int32_t result = kStatusHandled;
    if (action) {
        action->CaptureAfter();
        // An error is kept for the return value only; the clean-up below must still run to clear
        // interactive_ and match the view to the camera.
        if (const int32_t err = document_.UndoManager().PostAction(action.release()))
            result = err;
    }
    interactive_ = 0;
    InvalidateViews(true, true);
    SyncViewToCamera();
    NotifyObjectInfoChanged(kInputCameraReason, false);
    return result;
}

int32_t CDocWindow::HandleKeyDown(CPlatformData& data)
{
    if (!Visible())
        return CUIHostCanvas::HandleKeyDown(data);
    // While something else holds the modality, the key is dropped rather than passed to the base
    // class.
    if (UICmF() && UICmF()->Modality() != Modality())
        return kNoErr;
    // The modifiers come from the event itself, as they were at the press, not from the keyboard's
    // present state.
    const bool control = data.ControlWasDown(), option = data.OptionWasDown(), shift = data.ShiftWasDown();
    const uint32_t key = data.KeyCode();
    const bool character = data.IsCharMsg();
    const bool arrow = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN;
    // Typed characters skip all the shortcuts and go to the base class, so a press that also
    // arrives as a character doesn't act twice.
    if (!character) {
        if (control && (key == VK_OEM_PLUS || key == VK_OEM_MINUS))
            return Zoom(key == VK_OEM_PLUS, option, false);
        // Option decides between moving and turning: Control with Option and an arrow moves the
        // camera, Control alone turns it. With Shift added neither applies.
        if (control && option && !shift && arrow)
            return TurnOrMoveCamera_(key, true);
        if (control && !option && !shift) {
            if (arrow)
                return TurnOrMoveCamera_(key, false);
            // Digit keys have their character as key code, so '4' minus '1' gives index 3,
            // "control palette". The range test keeps the index within the six names.
            if (key >= '1' && key <= '6') {
                CUIMessage message(CUIMessage::kUIMsgNotify, kInputWindowKeys[key - '1'], nullptr, nullptr,
                                   CUIMessage::kMsgLocal);
                return HoElement() ? HoElement()->Notification(message, HoElement()) : kNoErr;
            }
        }
        if (!control) {
            if (key == VK_ESCAPE && !shift) {
                // Over a shown preview movie Escape only brings the OpenGL preview back.
                if (PreviewShown()) {
                    RestorePreviewScreen();
                    UpdateImageModeIndicator();
                    return kNoErr;
                }
                return ToggleInterface(true);
            }
            if (key == VK_TAB) {
                // Shift adds the next object to the selection instead of replacing it, and Space
                // held walks backwards.
                const int32_t r = SelectNextObject(!shift, CAppl::appl_ && CAppl::appl_->SpaceDown());
                // Values other than 0 and 1 are errors. A walk that found nothing still goes on to
                // the redraw and the notification.
                if (r < 0 || r > 1)
                    return r;
                statusLinesCurrent_ = 0;
                InvalidateViews(false, true);
                NotifySelectionChanged(kInputSelectionReason, true);
                return kStatusHandled;
            }
            // The plus key of the main keyboard counts only with Shift and the minus key only
            // without it; the numeric keypad needs neither.
            if (key == VK_ADD || (shift && key == VK_OEM_PLUS))
                return Zoom(true, option, false);
            if (key == VK_SUBTRACT || (!shift && key == VK_OEM_MINUS))
                return Zoom(false, option, false);
        }
        {
            // The edited flag, not the result, tells whether the key was used, because a used key
            // may return an error or plain success. This comes before the letter keys, so editing
            // has first claim on them.
            bool edited = false;
            const int32_t result = HandleSelectionEditKey(key, control, option, shift, edited);
            if (edited)
                return result;
        }
        if (!control && !option) {
            uint32_t mode = 0;
            // A flag of its own is needed because 0 is a valid mode, the one 'O' sets, and can't
            // stand for "no mode key".
            bool boolean = true;
            switch (key) {
            case 'P': mode = C3dObject::kPositiveRole; break;
            case 'N': mode = C3dObject::kNegativeRole; break;
            case 'I': mode = C3dObject::kIntersectingRole; break;
            case 'O': mode = 0; break;
            default: boolean = false; break;
            }
            if (boolean) {
                const int32_t err = SetSelectionBooleanMode(mode, shift);
                return err == kNoErr ? kStatusHandled : err;
            }
        }
        if (!control && !option && !shift) {
            int32_t err = kNoErr;
            // The return value tells whether the key belonged to a command; err tells how it went.
            if (RunSelectionKey(CommandHost(), int32_t(key), err)) {
                statusLinesCurrent_ = 0;
                CommandHost().MarkWindowChanged();
                const int32_t marked = CommandHost().MarkModified(CDocWindowLink::kInfoAttributes);
                InvalidateViews(false, true);
                // The command's own error takes precedence, and a failure to mark the document is
                // reported only when the command succeeded.
                if (err == kNoErr)
                    err = marked;
                return err == kNoErr ? kStatusHandled : err;
            }
        }
    }
    return CUIHostCanvas::HandleKeyDown(data);
}

// ---- Clicks in the image view ----------------------------------------------------------------------

int32_t CDocWindow::PatchBadgeProc(const C2iVector& inRender) const
{
    // Returns 0 when the point misses the badge or no patch is shown, otherwise the zone from 1 to
    // 3. The point must be in the render image's coordinates, not the view's.
    if (!patchMarquee_ || !patchMarquee_->Visible() || !patchBadge_.NotEmpty())
        return 0;
    const CiRect& b = patchBadge_;
    if (inRender.x < b.left || inRender.x > b.right || inRender.y < b.top || inRender.y > b.bottom)
        return 0;
    const int32_t dy = inRender.y - b.top;
    // Rows 0 to 19 from the badge's top are zone 1, rows 20 to 33 zone 2, everything below zone 3.
    // Row 25, for example, gives 2.
    return (dy <= 19 ? 0 : dy <= 33 ? 1 : 2) + 1;
}

int32_t CDocWindow::PatchMenuItem(uint32_t item)
{
    CDocSettings* settings = document_.GetDocSettings();
    switch (item) {
    case 1: {
        CUIMessage zoom(CUIMessage::kUIMsgNotify, "zoom to selection", nullptr, "doc window", CUIMessage::kMsgLocal);
        return HoElement() ? HoElement()->Notification(zoom, HoElement()) : kNoErr;
    }
    // Only hides the marquee; the render rectangle in the settings stays as it was, unlike the
    // next item, which sets it back to the whole image.
    case 2:
        if (patchMarquee_)
            patchMarquee_->Hide(true);
        Invalidate(nullptr);
        return kNoErr;
    case 3:
        if (settings && settings->Record()) {
            SDocSettings& s = *settings->Record();
            s.renderTop = 0, s.renderLeft = 0, s.renderBottom = s.renderHeight, s.renderRight = s.renderWidth;
        }
        if (patchMarquee_) {
            patchMarquee_->Hide(true);
            // Top, left, bottom, right: the marquee goes back to 42 wide and 48 high in the
            // corner.
            patchMarquee_->SetLocation(CiRect(0, 0, 48, 42), false);
        }
        Invalidate(nullptr);
        // Saved progress belongs to the previous rectangle and can't be continued in a different
        // one.
        document_.GetRaytraceParm()->ResetProgress();
        return kNoErr;
    default:
        return kNoErr;
    }
}

int32_t CDocWindow::PatchMenu()
{
    CAppl* appl = CAppl::appl_;
    CMenu* menu = nullptr;
    if (const int32_t err = CMenu::GetResMenu(ResEnv(), 150, menu, DestWindow()))
        return err;
    intptr_t chosen = 0;
    uint32_t item = 0;
    bool inSub = false;
    const C2iVector at = appl ? appl->PointerLoc() : C2iVector(0, 0);
    // Blocks until the user picks an item or dismisses the menu. The item number is copied out, so
    // the menu can be deleted before the choice is carried out.
    const bool picked = menu->TrackPopup(at, DestWindow(), &chosen, &item, &inSub, true);
    delete menu;
    if (picked)
        PatchMenuItem(item);
    return kNoErr;
}

int32_t CDocWindow::PanImage()
{
    CAppl* appl = CAppl::appl_;
    CImage* render = document_.RenderImage();
    if (!appl || !render)
        return kStatusHandled;
    CPointerHider hider;
    const C2iVector start = appl->PointerLoc();
    // A copy of the placement at the press. Each step is worked out from it and the whole distance
    // dragged, so the pointer isn't put back as in PanViewCamera.
    const CiRect placed = imagePlacement_;
    const int32_t w = int32_t(render->UnitsPerRow()), h = int32_t(render->TotalRows());
    C2iVector at = start;
    while (appl->TrackMouseDown(at)) {
        // The image moves with the pointer: the part shown the other way, kept inside the image.
        const int32_t x = std::clamp(placed.left - (at.x - start.x), 0, std::max(w - placed.Width(), 0));
        // With an image 800 high and a shown part of 300 starting at 100, dragging down by 30
        // gives 70, and by 150 gives -50, held at 0. The largest value is 500. The max keeps the
        // range valid when the image is smaller than the part shown.
        const int32_t y = std::clamp(placed.top - (at.y - start.y), 0, std::max(h - placed.Height(), 0));
        imagePlacement_ = CiRect(y, x, y + placed.Height(), x + placed.Width());
        // The image view is composed here: the heartbeat draws only the working view.
        redrawFlags_ |= kRedrawBlit;
        UpdateViews();
        Repaint(nullptr);
    }
    if (patchMarquee_ && patchMarquee_->Visible()) {
        CiRect m = patchMarquee_->Location();
        // The marquee's location belongs to the view, so it shifts the opposite way to the
        // placement: when the left side goes from 100 to 70, the marquee moves 30 to the right and
        // stays over the same part of the image.
        m.Offset(placed.left - imagePlacement_.left, placed.top - imagePlacement_.top);
        patchMarquee_->SetLocation(m, false);
        redrawFlags_ |= kRedrawBlit;
        UpdateViews();
    }
    Invalidate(nullptr);
    return kStatusHandled;
}

int32_t CDocWindow::HandleImageButtonDown(CPlatformData* data, const C2iVector&)
{
    CAppl* appl = CAppl::appl_;
    CImage* render = document_.RenderImage();
    if (!data || !appl || !viewElement_ || !render)
        return data ? CUIHostCanvas::HandleButtonDown(*data) : kNoErr;
    if (appl->SpaceDown()) {
        // Command zooms in, and Option with it zooms out. Space without Command pans, whether or
        // not Option is held.
        if (appl->CommandDown())
            return Zoom(!appl->OptionDown(), false, true);
        return PanImage();
    }
    const CiRect view = viewElement_->Translate(viewElement_->LocalLocation(), nullptr);
    const C2iVector local = FulcrumDesktopToLocal(data->PointerLoc());
    const C2iVector inView(local.x - view.left, local.y - view.top);
    const int32_t w = int32_t(render->UnitsPerRow()), h = int32_t(render->TotalRows());
    // Image pixels per view pixel: a render 1600 wide in a view 800 wide gives 2.0. A view size of
    // zero falls back to 1.0 instead of dividing by zero.
    const double toImageX = viewSize_.x > 0 ? double(w) / viewSize_.x : 1.0;
    const double toImageY = viewSize_.y > 0 ? double(h) / viewSize_.y : 1.0;
    // The badge beside the patch: its first two zones render the patch, the third has a menu.
    const C2iVector inRender(int32_t(inView.x * toImageX) + imagePlacement_.left,
                             int32_t(inView.y * toImageY) + imagePlacement_.top);
    if (const int32_t zone = PatchBadgeProc(inRender)) {
        if (patchImages_)
            patchImages_->SetIndex(uint32_t(zone - 1));
        if (zone == 3) {
            if (const int32_t err = PatchMenu())
                return err;
            return kStatusHandled;
        }
        // Inside this block the name render means the message and hides the image pointer declared
        // above. The message carries the zone as 0 or 1.
        CUIMessage render(CUIMessage::kUIMsgNotify, "patch render", nullptr, "doc image", CUIMessage::kMsgLocal);
        render.SetXY0(zone - 1, zone - 1);
        DispatchUIMessage(&render);
        return kStatusHandled;
    }
    // A rubber band: the patch the next render limits itself to.
    CiRect r;
    // A click without a band leaves the present patch as it is.
    if (!TrackMarquee(r, this, inView))
        return kNoErr;
    CiRect patch(int32_t(r.top * toImageY), int32_t(r.left * toImageX), int32_t(r.bottom * toImageY),
                 int32_t(r.right * toImageX));
    // First scaled, then offset, because the placement is in image pixels. With a scale of 2.0 and
    // a placement starting at x 100, a band from x 10 to 110 becomes 20 to 220, then 120 to 320.
    patch.Offset(imagePlacement_.left, imagePlacement_.top);
    patch = CiRect::Intersection(patch, CiRect(0, 0, h, w));
    CDocSettings* settings = document_.GetDocSettings();
    SDocSettings* s = settings ? settings->Record() : nullptr;
    // Does nothing when there is no settings record; the marquee is still updated in that case.
    auto store = [&](const CiRect& p) {
        if (s)
            s->renderTop = p.top, s->renderLeft = p.left, s->renderBottom = p.bottom, s->renderRight = p.right;
    };
    // A band that lies entirely off the image selects no patch, so the whole image is stored
    // instead.
    if (!patch.NotEmpty()) {
        store(CiRect(0, 0, h, w));
        return kNoErr;
    }
    store(patch);
    document_.GetRaytraceParm()->ResetProgress();
    // Worked back from the clipped patch rather than taken from the band, so the marquee outlines
    // what was stored. The steps run in reverse: the offset is removed first, then the scale.
    CiRect shown = patch;
    shown.Offset(-imagePlacement_.left, -imagePlacement_.top);
    shown = CiRect(int32_t(shown.top / toImageY), int32_t(shown.left / toImageX), int32_t(shown.bottom / toImageY),
                   int32_t(shown.right / toImageX));
    if (patchMarquee_) {
        patchMarquee_->SetLocation(shown, false);
        // The display palette holds the plop toggle: the question goes to every window.
        CUIMessage plop(CUIMessage::kUIMsgNotify, "is plopmode off?", nullptr, "display palette", CUIMessage::kMsgGlobal);
        // The marquee appears only when no receiver answers with a non-zero value, or when there
        // is no host to ask. Its location is set in either case.
        if (!HoElement() || HoElement()->Notification(plop, HoElement()) == 0)
            patchMarquee_->Show(true);
    }
    // Composed and painted here for the same reason as in PanImage.
    redrawFlags_ |= kRedrawBlit;
    UpdateViews();
    Invalidate(nullptr);
    ForceUpdate();
    return kNoErr;
}
