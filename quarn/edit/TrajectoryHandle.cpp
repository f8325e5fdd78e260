// The trajectory handles of position keys and path vertices: selection, the drag in its
// modes, the values shown on the control palette and the undo step of each drag.

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>
#include <vector>

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Cursor.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/edit/GrabHandle.h"
#include "quarn/edit/SpecialText.h"
#include "quarn/edit/TrajectoryAction.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/edit/DocWindowLink.h"

namespace {

// Virtual-key codes of the modifier keys.
constexpr uint32_t kTrajKeyShift = 0x10;
constexpr uint32_t kTrajKeyControl = 0x11;
constexpr uint32_t kTrajKeyOption = 0x12;

// The kind of the message that shows a name and a value on the control palette.
constexpr int32_t kTrajValueMessage = 5;

// The handle selection shared by every trajectory handle: the list in the order of selection
// and an index from handle to its place in the list.
struct STrajectorySelection {
    // The two members must agree: index[list[i]] is i for every place in the list. Select and
    // Deselect are where both change, and the handles are not owned.
    std::vector<CTrajectoryHandle*> list;
    std::map<const CTrajectoryHandle*, uint32_t> index;
};

// Counts the handles in existence. The first one creates the selection and the last one deletes
// it, so the pointer below is null when there are no handles or when the allocation failed.
uint32_t gLiveTrajectoryHandles = 0;
STrajectorySelection* gTrajectorySelection = nullptr;

bool TrajDefaultKeyHeld(uint32_t key)
{
    return HostVirtualKeyHeld(key);
}

CUICmFunction* TrajDefaultPaletteChain()
{
    return CDocWindowLink::sDocWindowLink ? CDocWindowLink::sDocWindowLink->LinkedCommands() : nullptr;
}

void TrajDefaultKeyAdded()
{
    if (CDocWindowLink::sDocWindowLink)
        CDocWindowLink::sDocWindowLink->NotifyKeyAdded();
}

void TrajDefaultRedraw(uint32_t)
{
    TellEditDialogObjectsChanged(false);
}

// The location that a vertex access reaches: keys and path vertices both begin with it.
C3dLocation& TrajLocation(const C3dVertexAccessor& access)
{
    return *reinterpret_cast<C3dLocation*>(access.Value());
}

// The default case serves kTwist; kMove does not come here, because Drag sends it to MoveDrag_.
float* TrajEditedField(C3dLocation& l, int32_t mode)
{
    switch (mode) {
    case CTrajectoryHandle::kTension:
        return &l.tension;
    case CTrajectoryHandle::kContinuity:
        return &l.continuity;
    case CTrajectoryHandle::kBias:
        return &l.bias;
    default:
        return &l.twist;
    }
}

// The animation-mode byte of the current document forced on while an evaluation runs.
class CTrajAnimationModeForced {
public:
    // Scoped, so that the saved setting comes back on an early return too. With a null document
    // both ends do nothing.
    explicit CTrajAnimationModeForced(C3dDocument* document) : document_(document)
    {
        if (document_) {
            saved_ = document_->AutoKey();
            document_->SetAutoKey(true);
        }
    }
    ~CTrajAnimationModeForced()
    {
        if (document_)
            document_->SetAutoKey(saved_);
    }
    CTrajAnimationModeForced(const CTrajAnimationModeForced&) = delete;
    CTrajAnimationModeForced& operator=(const CTrajAnimationModeForced&) = delete;

private:
    C3dDocument* document_;
    bool saved_ = false;
};

} // namespace

// Replaceable entry points to the keyboard, palette, views and text list. keyHeld must stay set,
// since it is called without a test; the other four are tested first and may be null.
CTrajectoryHandle::SHooks CTrajectoryHandle::sHooks = {TrajDefaultKeyHeld, TrajDefaultPaletteChain,
                                                         TrajDefaultKeyAdded, TrajDefaultRedraw,
                                                         LoadSpecialText};

CTrajectoryHandle::CTrajectoryHandle(int32_t kindValue, int32_t indexValue, C3dObject* objectValue,
                                     CGrabHandleTable* ownerTable)
    : owner(ownerTable), kind(kindValue), index(indexValue)
{
    object = objectValue;
    vertex = indexValue;
    onPathVertex = kindValue == kPathVertex ? 1 : 0;
    // A failed allocation is not reported here: Select then returns kErrOutOfMemory and the
    // selection reads as empty.
    if (gLiveTrajectoryHandles++ == 0)
        gTrajectorySelection = new (std::nothrow) STrajectorySelection;
}

CTrajectoryHandle::~CTrajectoryHandle()
{
    // The selection holds plain pointers, so the handle must leave it before it goes, and before
    // the table itself may be deleted below.
    if (selected)
        Deselect();
    if (--gLiveTrajectoryHandles == 0) {
        delete gTrajectorySelection;
        gTrajectorySelection = nullptr;
    }
    // Still set when the last drag's action was not handed to the undo manager; MouseUp clears the
    // pointer once it has been.
    delete action;
}

CGrabHandle* CTrajectoryHandle::CopyInto(CGrabHandle* target) const
{
    // Without a target a new handle is made, which the caller receives; null comes back if that
    // fails.
    if (!target)
        target = new (std::nothrow) CTrajectoryHandle(kind, index, object, owner);
    if (!target)
        return nullptr;
    CVertexHandle::CopyInto(target);
    // The fields below exist in trajectory handles alone, so another kind of target gets just the
    // base part. action is left out here, because both destructors would delete it.
    if (auto* t = dynamic_cast<CTrajectoryHandle*>(target)) {
        t->object = object;
        t->vertex = vertex;
        t->kind = kind;
        t->index = index;
        t->onPathVertex = onPathVertex;
        t->editMode = editMode;
        t->lastX = lastX;
        std::memcpy(t->valueText, valueText, kTextSize);
        std::memcpy(t->nameText, nameText, kTextSize);
        // The copy enters the selection only through a click of its own.
        t->selected = 0;
    }
    return target;
}

int32_t CTrajectoryHandle::Draw(C3dDraw& view)
{
    // The view's colour is changed for this one call and put back, whatever the result, so that
    // later drawing is not affected.
    const uint32_t saved = view.currentColour;
    view.currentColour = selected ? 0xFFFF : 0xFF;
    const int32_t result = CGrabHandle::Draw(view);
    view.currentColour = saved;
    return result;
}

int32_t CTrajectoryHandle::MouseEnter(C3dDraw& view, const C2iVector& point)
{
    const bool letter = sHooks.keyHeld('B') || sHooks.keyHeld('T') || sHooks.keyHeld('C') || sHooks.keyHeld('R');
    CCursor::SetCursor(letter ? kCursorEdit : kCursorMove);
    return CFramedHandle::MouseEnter(view, point);
}

// ---- Selection ---------------------------------------------------------------------------------

int32_t CTrajectoryHandle::Select()
{
    STrajectorySelection* s = gTrajectorySelection;
    if (!s)
        return kErrOutOfMemory;
    if (selected)
        return kNoErr;
    // The index takes the list's size before the push, which is the place the handle is about to
    // get: with three handles selected, the new one gets 3.
    if (!TryAllocatingChange([&] {
            s->index.emplace(this, uint32_t(s->list.size()));
            s->list.push_back(this);
        })) {
        // The index entry may have gone in before the push failed; removing it keeps index and
        // list in agreement. Erasing an absent key does nothing.
        s->index.erase(this);
        return kErrOutOfMemory;
    }
    selected = 1;
    return kNoErr;
}

int32_t CTrajectoryHandle::Deselect()
{
    STrajectorySelection* s = gTrajectorySelection;
    uint32_t position = 0;
    if (s && IndexOf(this, position)) {
        // Everything behind the removed handle moves up one place and is indexed again. Taking B
        // out of A, B, C, D leaves A, C, D, with C going from 2 to 1 and D from 3 to 2.
        s->list.erase(s->list.begin() + position);
        for (uint32_t i = position; i < s->list.size(); ++i)
            s->index[s->list[i]] = i;
        s->index.erase(this);
    }
    // Cleared even when the handle was not found, so the flag cannot outlast the table.
    selected = 0;
    return kNoErr;
}

bool CTrajectoryHandle::IndexOf(const CTrajectoryHandle* handle, uint32_t& position)
{
    if (!gTrajectorySelection)
        return false;
    const auto it = gTrajectorySelection->index.find(handle);
    if (it == gTrajectorySelection->index.end())
        return false;
    position = it->second;
    return true;
}

uint32_t CTrajectoryHandle::SelectionCount()
{
    return gTrajectorySelection ? uint32_t(gTrajectorySelection->list.size()) : 0;
}

CTrajectoryHandle* CTrajectoryHandle::SelectedHandle(uint32_t i)
{
    // SelectionCount is 0 without a table, so the bound test also keeps a null table from being
    // read.
    return i < SelectionCount() ? gTrajectorySelection->list[i] : nullptr;
}

// ---- The drag ----------------------------------------------------------------------------------

int32_t CTrajectoryHandle::RecordSelection_(bool self)
{
    // Copies a vertex's present location into action, so action must exist and the vertex must not
    // have been changed yet.
    const auto record = [&](CTrajectoryHandle* t) -> int32_t {
        C3dVertexAccessor access(t->object, 0, t->VertexIdentity());
        if (!access.IsValid())
            return kErrGeneric;
        if (action->RecordVertex(t->VertexIdentity(), t->object, TrajLocation(access), onPathVertex))
            return kErrOutOfMemory;
        return access.EndAccess();
    };
    if (self)
        return record(this);
    // This handle is left out because MouseDown records its vertex itself; otherwise a selected
    // handle would be entered twice.
    for (uint32_t i = 0; i < SelectionCount(); ++i)
        if (CTrajectoryHandle* t = SelectedHandle(i); t != this)
            if (int32_t err = record(t))
                return err;
    return kNoErr;
}

int32_t CTrajectoryHandle::MouseDown(C3dDraw& view, const C2iVector& point)
{
    // The first key found held decides the mode for the whole drag, in the order B, C, T, Option:
    // with B and T both down the bias is edited.
    if (sHooks.keyHeld('B'))
        editMode = kBias;
    else if (sHooks.keyHeld('C'))
        editMode = kContinuity;
    else if (sHooks.keyHeld('T'))
        editMode = kTension;
    else if (sHooks.keyHeld(kTrajKeyOption))
        editMode = kTwist;
    else
        editMode = kMove;
    // EditDrag_ measures its first step from here.
    lastX = point.x;

    // Shift toggles the selection before the recording below, which therefore covers the selection
    // as it is after the click. The pressed handle takes part in the drag even when the click
    // deselected it.
    if (sHooks.keyHeld(kTrajKeyShift))
        if (int32_t err = selected ? Deselect() : Select())
            return err;

    // An action from an earlier press that was not posted is still owned here and is dropped.
    delete action;
    action = new (std::nothrow) CTrajectoryAction;
    if (!action)
        return kErrOutOfMemory;
    if (int32_t err = RecordSelection_(false))
        return err;

    // Control on a path vertex is a command and not a drag: both handles of the vertex are marked
    // as derived, the path works them out, and the method returns without reaching BeginDrag_.
    if (sHooks.keyHeld(kTrajKeyControl) && onPathVertex) {
        auto* path = dynamic_cast<C3dPath*>(object);
        {
            // The inner scope closes this access before ResolveDerivedHandles goes to work on the
            // path.
            C3dVertexAccessor access(object, 1, VertexIdentity());
            if (!access.IsValid() || !path)
                return kErrGeneric;
            // A path vertex begins with its location.
            reinterpret_cast<CPathVertex*>(access.Value())->flags |= CPathVertex::kDeriveIn | CPathVertex::kDeriveOut;
            if (int32_t err = access.EndAccess())
                return err;
        }
        if (int32_t err = path->ResolveDerivedHandles())
            return err;
        return object->NotifyChanged(C3dObject::NextSerial(), 6);
    }

    C3dVertexAccessor access(object, 0, VertexIdentity());
    if (!access.IsValid())
        return kErrGeneric;
    // Must come before BeginDrag_, while the vertex still has the value that Undo is to bring
    // back.
    if (action->RecordVertex(VertexIdentity(), object, TrajLocation(access), onPathVertex))
        return kErrOutOfMemory;
    // A path vertex lies in the path's own frame and a position key in the frame of the object's
    // parent, so each needs its own way to world space. MoveDrag_ keeps the same distinction.
    C3dVector world;
    if (onPathVertex)
        object->GetWorldMatrix().TransformPoint(*access.Value(), world);
    else
        object->ParentToWorld(world, *access.Value());
    BeginDrag_(view, world, point);
    CCursor::SetCursor(drag.axisMode ? kCursorEdit : kCursorMove);
    return access.EndAccess();
}

// Fetches a label and its format from neighbouring entries, such as 10 and 11 for tension. If
// either is not to be had, or the format does not match, both built-in texts are used, so label
// and format come from the same source.
void CTrajectoryHandle::ValueTexts_(uint32_t nameItem, const char* name, const char* format, char* formatOut,
                                    uint32_t size)
{
    // Resource texts come from files: a format that would take other values is not used.
    if (!sHooks.specialText || !sHooks.specialText(nameItem, nameText, kTextSize) ||
        !sHooks.specialText(nameItem + 1, formatOut, size) || !IxFormatMatches(format, formatOut)) {
        std::snprintf(nameText, kTextSize, "%s", name);
        std::snprintf(formatOut, size, "%s", format);
    }
}

// Runs change on the vertex of each selected handle except this one, whose vertex the caller
// already holds open. The first error ends the loop, and later handles are not visited.
template <class ChangeF>
int32_t CTrajectoryHandle::ChangeOthers_(ChangeF&& change)
{
    for (uint32_t i = 0; i < SelectionCount(); ++i) {
        CTrajectoryHandle* t = SelectedHandle(i);
        if (t == this)
            continue;
        C3dVertexAccessor other(t->object, 1, t->VertexIdentity());
        if (!other.IsValid())
            return kErrGeneric;
        change(t, other);
        if (int32_t err = other.EndAccess())
            return err;
    }
    return kNoErr;
}

int32_t CTrajectoryHandle::EditDrag_(const C2iVector& point)
{
    // Each unit of horizontal motion is worth 0.01: from x 100 to 125 the value grows by 0.25.
    // lastX moves along, so each call adds just the motion since the one before.
    const double delta = double(point.x - lastX) * 0.01;
    lastX = point.x;
    C3dVertexAccessor access(object, 1, VertexIdentity());
    if (!access.IsValid())
        return kErrGeneric;
    if (delta == 0.0)
        return kNoErr;
    float* field = TrajEditedField(TrajLocation(access), editMode);
    *field = float(*field + delta);

    // Twist is the default; the items are two apart because ValueTexts_ also reads the entry after
    // the one given.
    uint32_t item = 16;
    const char* name = "16Twist";
    if (editMode == kTension) {
        item = 10;
        name = "16Tension";
    } else if (editMode == kBias) {
        item = 12;
        name = "16Bias";
    } else if (editMode == kContinuity) {
        item = 14;
        name = "16Continuity";
    }
    char format[kTextSize];
    ValueTexts_(item, name, "10%2.2f", format, kTextSize);
    std::snprintf(valueText, kTextSize, format, double(*field));

    // The others get the same change and not the same value, so their differences stay: with a
    // delta of 0.1, values of 0.2 and 0.5 become 0.3 and 0.6.
    if (int32_t err = ChangeOthers_([&](CTrajectoryHandle*, C3dVertexAccessor& other) {
            float* f = TrajEditedField(TrajLocation(other), editMode);
            *f = float(*f + delta);
        }))
        return err;
    if (int32_t err = access.EndAccess())
        return err;
    return ShowValue_();
}

int32_t CTrajectoryHandle::MoveDrag_(const C2iVector& point)
{
    C3dVertexAccessor access(object, 1, VertexIdentity());
    if (!access.IsValid())
        return kErrGeneric;
    // Must come first, since the code below reads drag.step for this motion.
    drag.Track(point);
    C3dVector& position = *access.Value();
    C3dVector moved;
    // The step is turned into the object's own frame as a vector, so the object's position does
    // not enter into it.
    object->GetInverseWorldMatrix().TransformVector(drag.step, moved);
    if (onPathVertex) {
        position = position + moved;
        // The document's duration is extended and the key hook called for path vertices; a
        // position key takes the other branch and does neither.
        if (C3dDocument* document = C3dDocument::sCurrentDocument)
            document->Clock().ExtendDurationToCurrent();
        if (sHooks.keyAdded)
            sHooks.keyAdded();
    } else {
        // The key goes to world space, takes the step there and comes back, because drag.step is a
        // world step while the stored position is relative to the parent.
        C3dVector world;
        object->ParentToWorld(world, position);
        object->WorldToParent(position, world + drag.step);
    }
    char format[kTextSize];
    // The built-in format takes three values, so a list format is used just when it takes the same
    // three. The numbers shown are the stored position and not the world one.
    ValueTexts_(18, "16Position", "10x: %2.2f  y: %2.2f  z: %2.2f", format, kTextSize);
    std::snprintf(valueText, kTextSize, format, position.x, position.y, position.z);

    if (int32_t err = ChangeOthers_([&](CTrajectoryHandle* t, C3dVertexAccessor& other) {
            C3dVector w;
            t->object->ParentToWorld(w, *other.Value());
            t->object->WorldToParent(*other.Value(), w + moved);
        }))
        return err;
    if (int32_t err = access.EndAccess())
        return err;
    return ShowValue_();
}

int32_t CTrajectoryHandle::ShowValue_()
{
    // Done on the finished text, and in place, so valueText keeps the local decimal sign even when
    // there is no chain to receive the message.
    CIntlSupport::ConvertToIntlRadix(valueText);
    if (CUICmFunction* chain = sHooks.paletteChain ? sHooks.paletteChain() : nullptr) {
        const CUIMessage message(CUIMessage::EUIMsgType(kTrajValueMessage), nameText, valueText, "control palette",
                                 CUIMessage::kMsgLocal);
        chain->SendUIMessage(&message);
    }
    return kNoErr;
}

int32_t CTrajectoryHandle::Drag(C3dDraw&, const C2iVector& point)
{
    // Motion without a drag under way is answered with 1 and changes nothing.
    if (!dragging)
        return 1;
    // Read ahead of the call because EditDrag_ overwrites lastX; afterwards the test for
    // horizontal motion would be true every time.
    const double before = lastX;
    if (int32_t err = editMode != kMove ? EditDrag_(point) : MoveDrag_(point))
        return err;
    // An edit drag without horizontal motion changes nothing.
    if (editMode != kMove && double(point.x) == before)
        return kNoErr;

    C3dDocument* document = C3dDocument::sCurrentDocument;
    // The object is evaluated at the current time with the setting forced on. The block ends
    // before NotifyChanged, so by then the document has its own setting back.
    if (document) {
        CTrajAnimationModeForced forced(document);
        const double t = document->CurrentKeyTime();
        uint8_t changed = 0;
        if (int32_t err = object->EvaluateAtTime(&t, &changed, 2))
            return err;
    }
    if (int32_t err = object->NotifyChanged(C3dObject::NextSerial(), 6))
        return err;
    // Outside animation the objects following the path are placed again here, so that they keep up
    // with the vertex during the drag.
    if (onPathVertex && !C3dCompanionHost::CurrentAnimates())
        if (auto* path = dynamic_cast<C3dPath*>(object))
            return C3dPath::UpdateFollowers(path);
    return kNoErr;
}

int32_t CTrajectoryHandle::MouseUp(C3dDraw&, const C2iVector&)
{
    int32_t result = kNoErr;
    C3dDocument* document = C3dDocument::sCurrentDocument;
    const double t = document ? document->CurrentKeyTime() : 0.0;
    uint8_t changed = 0;
    if (onPathVertex) {
        // In animation mode the selected path vertices' objects are keyed first and this handle's
        // object last. Each step needs the one before to have succeeded.
        if (document && document->AnimationMode()) {
            for (uint32_t i = 0; i < SelectionCount() && result == kNoErr; ++i)
                if (CTrajectoryHandle* h = SelectedHandle(i); h->onPathVertex && h->object)
                    result = h->object->SetKeyAtTime(&t, &changed, int32_t(C3dPath::kVertexChannel));
            if (result == kNoErr)
                result = object->AutoRecordKeys(&t, &changed, 0, 0);
            if (result == kNoErr)
                result = object->SetKeyAtTime(&t, &changed, int32_t(C3dPath::kVertexChannel));
        }
        // The vertex table is released even after a keying error, and the earlier error is the one
        // that is kept.
        if (auto* path = dynamic_cast<C3dPath*>(object); path && path->IsVertexTableHeld())
            if (int32_t err = path->ReleaseVertexTable(); err && result == kNoErr)
                result = err;
    } else if (document) {
        // For a position key the object is evaluated again, and what the evaluation reports in
        // changed goes to the redraw hook.
        CTrajAnimationModeForced forced(document);
        object->EvaluateAtTime(&t, &changed, -1);
        if (sHooks.redrawViews)
            sHooks.redrawViews(changed);
    }
    // Posted before result is looked at, so a keying error does not lose the undo step. If posting
    // fails or there is no document, the action stays with the handle, and the next press or the
    // destructor deletes it.
    if (action && document) {
        if (int32_t err = document->UndoManager().PostAction(action))
            return err;
        // The undo manager has the action now; keeping the pointer would have it deleted a second
        // time.
        action = nullptr;
    }
    if (result)
        return result;
    dragging = 0;
    return kNoErr;
}
