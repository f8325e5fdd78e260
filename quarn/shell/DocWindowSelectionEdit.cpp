// The document window's edits of the selection through the bounds manipulation: the nudge,
// scale, unity and snap keys, the origin key, and the transform commands of the options menus
// (reposition, rotate, resize, align and land), each one undo step.

#include "quarn/shell/DocWindow.h"

#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/UIMessage.h"
#include "fulcrum/ui/UINameTable.h"
#include "platform/WinShim.h"
#include "quarn/edit/Manipulation.h"
#include "quarn/edit/ManipulationObjects.h"
#include "quarn/edit/SetToUnity.h"
#include "quarn/math/TransformComponents.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTransform.h"
#include "quarn/shell/DocWindowCommandHost.h"
#include "quarn/shell/LandSelection.h"

namespace {

constexpr int32_t kSelEditDragReason = int32_t(0x80000001u);
constexpr int32_t kSelEditInfoSelection = 2;
constexpr int32_t kSelEditInfoTransform = 4;
// A held nudge key repeats after 500 ms, then every 50 ms.
constexpr uint32_t kSelEditRepeatDelay = 500, kSelEditRepeat = 50;
// Main flag: the object's origin is shown.
constexpr uint32_t kSelEditShowOrigin = 0x1000;
// Pending key flags of the orientation, the scale and the shears.
constexpr uint32_t kSelEditFrameChannels = 0x38;
// Snap codes of the bounds manipulation: centre on the grid, on the ground, at the origin.
constexpr int32_t kSelEditSnapGrid = 9, kSelEditSnapGround = 10, kSelEditSnapOrigin = 11;

bool SelEditKeyDown(uint32_t key)
{
    platform::PollInput();
    CAppl* appl = CAppl::appl_;
    return appl && appl->IsKeyDown(key);
}

// The frame with the axis's column of its linear part turned over.
void SelEditMirror(C3dObject* o, int axis)
{
    C34Matrix m = o->FrameMatrix();
    for (int row = 0; row < 3; ++row)
        m.m[row][axis] = -m.m[row][axis];
    o->SetFrameMatrix(m);
}

// The frame's scale 1 and shears 0, its rotation and position kept.
void SelEditUnscale(C3dObject* o)
{
    STransformComponents parts;
    ResetTransformComponents(parts);
    o->FrameMatrix().Decompose(parts);
    parts.Scale = C3dVector(1.0, 1.0, 1.0);
    parts.ShearYX = parts.ShearZX = parts.ShearZY = 0.0;
    C34Matrix m;
    BuildTransformMatrix(m, parts);
    o->SetFrameMatrix(m);
}

} // namespace

int32_t CDocWindow::HandleSelectionEditKey(uint32_t key, bool control, bool option, bool shift, bool& handled)
{
    handled = false;
    const bool nudge = key == VK_LEFT || key == VK_RIGHT || key == VK_UP || key == VK_DOWN || key == VK_PRIOR ||
                       key == VK_NEXT;
    const bool divide = key == VK_DIVIDE || (key == VK_OEM_2 && !shift);
    const bool scale = key == VK_MULTIPLY || divide || (shift && key == '8');
    const bool unity = key == VK_OEM_PLUS && !shift;
    const bool origin = key == 'O' && option && !shift && !control;
    const bool enter = key == VK_RETURN;
    if ((control && !shift) || !(nudge || scale || unity || origin || enter))
        return kNoErr;
    if (control && !nudge)
        return kNoErr;
    handled = true;
    if (!boundsManipulation_)
        if (const int32_t err = BuildManipulators())
            return err;
    CBoundsManipObj* manipulation = boundsManipulation_.get();
    CAppl* appl = CAppl::appl_;

    if (enter) {
        manipulationKind_ = manipulationKind_ ? 0 : 1;
        currentManipulator_ = manipulation;
        UpdateViews();
        InvalidateViews(true, true);
        NotifyObjectInfoChanged(kSelEditInfoSelection, true);
        return kStatusHandled;
    }

    if (origin) {
        C3dObjectTable& selection = document_.SelectionTable();
        for (uint32_t i = 0; i < selection.Used(); ++i)
            if (C3dObject* o = *selection[i]) {
                C3dObject::SetObjectFlags(kSelEditShowOrigin, o, !(o->Flags() & kSelEditShowOrigin));
                o->ShowHandles();
            }
        UpdateViews();
        InvalidateViews(true, true);
        NotifyObjectInfoChanged(kSelEditInfoSelection, true);
        return kStatusHandled;
    }
    if (unity) {
        if (option) {
            const int32_t snapped = manipulation->SnapToPosition(kSelEditSnapGrid);
            if (snapped != kStatusHandled && snapped != kNoErr)
                return snapped;
        } else {
            if (const int32_t err = manipulation->BeginEdit())
                return err;
            CSetToUnity reset;
            reset.table = &manipulation->startRecords;
            const int32_t applied = manipulation->ApplyManipulation(&reset, false);
            if (const int32_t err = manipulation->EndEdit())
                return err;
            if (applied != kNoErr)
                return applied;
        }
        InvalidateViews(false, true);
        NotifyObjectInfoChanged(kSelEditInfoSelection, true);
        return kStatusHandled;
    }
    if (scale) {
        const double f = divide ? 0.5 : 2.0;
        if (const int32_t err = manipulation->BeginEdit())
            return err;
        const int32_t scaled = manipulation->ScaleBy(draw_, 0, 14, C3dVector(f, f, f));
        if (const int32_t err = manipulation->EndEdit())
            return err;
        if (scaled != kNoErr)
            return scaled;
        InvalidateViews(false, true);
        NotifyObjectInfoChanged(kSelEditInfoTransform, true);
        return kStatusHandled;
    }

    // A nudge: one step at once, then while the key stays down.
    const float amount = option && shift ? 0.25f : option ? 0.0078125f : shift ? 1.0f : 0.5f;
    const int32_t axis = key == VK_LEFT || key == VK_RIGHT ? 0 : key == VK_PRIOR || key == VK_NEXT ? 1 : 2;
    const float step = key == VK_LEFT || key == VK_NEXT || key == VK_DOWN ? -amount : amount;
    if (const int32_t err = manipulation->BeginEdit())
        return err;
    int32_t result = kStatusHandled;
    auto move = [&] {
        interactive_ = 1;
        const int32_t moved = manipulation->MoveBy(draw_, 0, axis, step, true);
        InvalidateViews(true, true);
        UpdateViews();
        if (ShouldUpdateObjectInfo())
            NotifyObjectInfoChanged(kSelEditDragReason, false);
        return moved;
    };
    if (const int32_t err = move())
        result = err;
    CTimer last;
    last.RememberMilliSeconds();
    bool repeating = false;
    while (result == kStatusHandled && SelEditKeyDown(key)) {
        if (last.DeltaMilliSeconds() < (repeating ? kSelEditRepeat : kSelEditRepeatDelay))
            continue;
        last.RememberMilliSeconds();
        repeating = true;
        if (const int32_t err = move())
            result = err;
    }
    interactive_ = 0;
    InvalidateViews(true, true);
    UpdateViews();
    if (ShouldUpdateObjectInfo())
        NotifyObjectInfoChanged(kSelEditDragReason, false);
    // The whole hold is one undo step.
    if (const int32_t err = manipulation->EndEdit(); err != kNoErr && result == kStatusHandled)
        result = err;
    if (appl)
        appl->FlushQueue();
    NotifyObjectInfoChanged(kSelEditInfoTransform, true);
    return result;
}

int32_t CDocWindow::HandleTransformOption(CUIMessage* message, bool& handled)
{
    handled = false;
    const char* name = message ? message->IDName() : nullptr;
    const bool reposition = UINameIs(name, "reposition options"), rotate = UINameIs(name, "rotate options"),
               resize = UINameIs(name, "resize options"), align = UINameIs(name, "align options");
    if (!(reposition || rotate || resize || align))
        return kNoErr;
    const uint32_t code = uint32_t(message->Par2());
    if (!boundsManipulation_) {
        handled = true;
        if (const int32_t err = BuildManipulators())
            return err;
    }
    CBoundsManipObj* manipulation = boundsManipulation_.get();

    if (align) {
        handled = true;
        switch (code) {
        case FourCC("grid"): return manipulation->SnapToPosition(kSelEditSnapGrid);
        case FourCC("grnd"): return manipulation->SnapToPosition(kSelEditSnapGround);
        case FourCC("wrld"): return manipulation->SnapToPosition(kSelEditSnapOrigin);
        case FourCC("toge"): return manipulation->Align(11);
        case FourCC("land"): return LandSelection(this, true) != kNoErr ? kErrOutOfMemory : int32_t(kStatusHandled);
        default: handled = false; return kNoErr;
        }
    }
    const bool known = (reposition && code == FourCC("urep")) || (rotate && code == FourCC("urot")) ||
                       (resize && (code == FourCC("flpx") || code == FourCC("flpy") || code == FourCC("flpz") ||
                                   code == FourCC("uscl")));
    handled = true;
    if (!known)
        return kStatusHandled;
    if (const int32_t err = manipulation->BeginEdit())
        return err;
    bool touched = false;
    CDynTable<SOrigObjInfo>& edit = manipulation->startRecords;
    for (uint32_t i = 0; i < edit.Used(); ++i) {
        C3dObject* o = edit[i]->object;
        if (!o)
            continue;
        const bool mirror = resize && code != FourCC("uscl");
        // Mirroring takes every object of the edit; the other commands leave locked ones alone.
        if (!mirror && o->IsLocked(false))
            continue;
        touched = true;
        if (reposition) {
            const bool tree = o->TypeCode() == FourCC("tree");
            const C3dVector at = tree ? C3dVector(0.0, -2.0 * o->LocalBounds().min.y, 0.0) : C3dVector(0.0, 1.0, 0.0);
            o->SetPosition(at, tree);
            o->MarkDirty();
            continue;
        }
        if (rotate) {
            o->ReapplyPlacement(C3dVector(0.0, 0.0, 0.0));
            o->MarkDirty();
            continue;
        }
        if (mirror)
            SelEditMirror(o, code == FourCC("flpx") ? 0 : code == FourCC("flpy") ? 1 : 2);
        else
            SelEditUnscale(o);
        o->SetPendingKeyFlags(o->PendingKeyFlags() | kSelEditFrameChannels);
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, o, true);
        o->MarkDirty();
        o->NotifyChanged(C3dObject::NextSerial(), 6);
    }
    manipulation->changed = touched;
    if (const int32_t err = manipulation->EndEdit())
        return err;
    if (touched)
        CommandHost().MarkWindowChanged();
    InvalidateViews(true, true);
    NotifyObjectInfoChanged(kSelEditInfoTransform, true);
    return kStatusHandled;
}
