/*
 * Undo and redo by exchange or replay: the matrix and boolean actions trade recorded state with
 * the live object, so one routine serves both directions, while the attributes action reapplies
 * stored editor values. A matrix action is filled by AddObject, takes its channel masks in
 * CaptureChangedChannels, and on Posted may pack into a shared object table, one step and the
 * records that still need full data. From then on a non-null objects_ marks the packed form, and
 * Exchange_, Count and ObjectAt branch on it. Recording order must survive packing, because
 * fullRecordIndex_ holds positions in that table.
 */
#include "quarn/edit/MatrixAction.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "quarn/anim/LocationEval.h"
#include "quarn/anim/Timeline.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

namespace {

// Null unless slot 2 exists and holds a location timeline; a count of 3 is the least that makes
// index 2 valid.
w3dLocationTimeline* MatrixActionPositionTimeline(C3dObject* object)
{
    if (object->Timelines().Count() < 3)
        return nullptr;
    return dynamic_cast<w3dLocationTimeline*>(object->Timelines().Timeline(2));
}

// Length factor used by Replay_: 1024 * 0.09765625 = 100.
constexpr double kMatrixActionUnitsPerDisplay = 0.09765625;  // 1 / 10.24
constexpr double kMatrixActionRadiansPerDegree = 0.017453292519943295;

} // namespace

CMatrixAction::CMatrixAction(C3dDocument* document) : CUndoableAction(document) {}

// SavedInfo has no destructor of its own and its copies share the raw key pointer, so the key
// tables are freed here. saved_ must therefore hold each pointer only once.
CMatrixAction::~CMatrixAction()
{
    for (uint32_t i = 0; i < saved_.Used(); ++i)
        delete saved_[i]->positionKeys;
    valid = 0;
}

int32_t CMatrixAction::AddObject(C3dObject* object, bool withChildren)
{
    // A set objects_ means the action is packed; a record appended now would have no place in the
    // object table or in fullRecordIndex_.
    if (object == nullptr || !object->IsValid() || objects_)
        return 1;
    SavedInfo info;
    if (auto* camera = dynamic_cast<C3dCamera*>(object)) {
        info.cameraAngles[0] = camera->pitch;
        info.cameraAngles[1] = camera->yaw;
        info.cameraAngles[2] = camera->roll;
    }
    C3dObjectTransform& transform = object->GetTransform();
    transform.validBits = 0;
    info.originMatrix = transform.originMatrix;
    info.mainMatrix = transform.mainMatrix;
    info.object = object;
    info.pathParameter = object->PathParameter();
    if (object->MovedWithTrajectory()) {
        info.hasPositionKeys = 1;
        info.positionKeys = new (std::nothrow) CDynTable<C3dVector>(CDynParms(0, 32));
        if (info.positionKeys == nullptr || !info.positionKeys->IsValid()) {
            delete info.positionKeys;
            return 9;
        }
        // Values go in by key order, because SwapPositionKeys pairs key k with entry k. Without a
        // location timeline the table stays empty and a later swap exchanges nothing.
        if (w3dLocationTimeline* position = MatrixActionPositionTimeline(object))
            for (uint32_t k = 0; k < position->KeyCount(); ++k)
                if (!info.positionKeys->Grow(position->KeyAt(int32_t(k))->value.position, 1)) {
                    delete info.positionKeys;
                    return 9;
                }
    }
    int32_t result = 0;
    // On success saved_ takes over the key table through the copied pointer; on failure it still
    // belongs to this function and is freed here.
    if (!saved_.Grow(info, 1)) {
        delete info.positionKeys;
        result = 9;
    }
    // Passing false limits this to direct children. A child recorded here and again on its own
    // would be a duplicate, which keeps the action from packing.
    if (withChildren)
        for (uint32_t c = 0; c < object->CountChildren(false); ++c) {
            C3dObject* child = object->GetChild(c);
            if (child && !C3dObject::IsSelected(child))
                AddObject(child, false);
        }
    CaptureTime();
    return result;
}

// Pack_ compares these masks to decide which objects can share a step, and an exchange in
// animation mode hands them back to the objects, so they have to be read before posting.
int32_t CMatrixAction::CaptureChangedChannels()
{
    if (objects_)
        return 0;  // packed: the edit ended before posting
    for (uint32_t i = 0; i < saved_.Used(); ++i)
        saved_[i]->changedChannels = saved_[i]->object->PendingKeyFlags();
    return 0;
}

uint32_t CMatrixAction::Count() const
{
    return objects_ ? uint32_t(objects_->size()) : saved_.Used();
}

C3dObject* CMatrixAction::ObjectAt(uint32_t i) const
{
    if (i >= Count())
        return nullptr;
    return objects_ ? (*objects_)[i] : saved_[i]->object;
}

// Pairs by index, not by key time: with 5 keys now and 3 saved values, keys 0 to 2 are swapped and
// 3 is returned.
uint32_t CMatrixAction::SwapPositionKeys(C3dObject* object, CDynTable<C3dVector>& saved)
{
    w3dLocationTimeline* position = MatrixActionPositionTimeline(object);
    if (position == nullptr)
        return 0;
    // A timeline that gained keys since the recording must not take the walk past the table.
    const uint32_t n = std::min(position->KeyCount(), saved.Used());
    for (uint32_t k = 0; k < n; ++k)
        std::swap(position->KeyAt(int32_t(k))->value.position, *saved[k]);
    return n;
}

// Its own inverse: the record receives what the object held, so the next call brings that back.
// This is why undo and redo need no separate code.
void CMatrixAction::ExchangeRecord_(SavedInfo& info)
{
    C3dObject* object = info.object;
    if (info.hasPositionKeys && info.positionKeys)
        SwapPositionKeys(object, *info.positionKeys);
    C3dObjectTransform& transform = object->GetTransform();
    transform.validBits = 0;
    std::swap(transform.originMatrix, info.originMatrix);
    std::swap(transform.mainMatrix, info.mainMatrix);
    const float t = object->PathParameter();
    object->SetPathParameter(info.pathParameter);
    info.pathParameter = t;
    // The angles are swapped before UpdateOrientation, so that it works from the restored ones.
    if (auto* camera = dynamic_cast<C3dCamera*>(object)) {
        std::swap(camera->pitch, info.cameraAngles[0]);
        std::swap(camera->yaw, info.cameraAngles[1]);
        std::swap(camera->roll, info.cameraAngles[2]);
        camera->UpdateOrientation();
    }
    object->NotifyChanged(C3dObject::NextSerial(), 6);
    // The bounds of the object and of what hangs below it follow the new placement.
    object->MarkDirty();
    // The pending flags go back on the object before Exchange_ reaches AutoRecordKeys in its
    // second pass.
    if (animationMode)
        object->SetPendingKeyFlags(info.changedChannels);
}

// Handles an object without a record of its own. Only the translation row changes, since
// SharesStep_ has established that the rest of the placement was untouched by the edit.
void CMatrixAction::MoveByStep_(C3dObject* object)
{
    C3dObjectTransform& transform = object->GetTransform();
    transform.validBits = 0;
    double* t = transform.mainMatrix.m[3];
    for (int k = 0; k < 3; ++k)
        t[k] = stepApplied_ ? t[k] - step_[k] : t[k] + step_[k];
    object->NotifyChanged(C3dObject::NextSerial(), 6);
    // The bounds of the object and of what hangs below it follow the new placement.
    object->MarkDirty();
    if (animationMode)
        object->SetPendingKeyFlags(stepChannels_);
}

int32_t CMatrixAction::Exchange_()
{
    if (int32_t err = GoToRecordedTime())
        return err;
    const uint32_t n = Count();
    // f walks the full records, whose indices ascend. With 5 objects and fullRecordIndex_ {1, 3},
    // objects 1 and 3 take records 0 and 1, and objects 0, 2 and 4 move by the step.
    for (uint32_t i = 0, f = 0; i < n; ++i) {
        if (!objects_)
            ExchangeRecord_(*saved_[i]);
        else if (f < fullRecordIndex_.size() && fullRecordIndex_[f] == i)
            ExchangeRecord_(*saved_[f++]);
        else
            MoveByStep_((*objects_)[i]);
    }
    // Flipped only after the loop, so that every shared object in one pass moves the same way.
    if (objects_)
        stepApplied_ = !stepApplied_;
    C3dDocument* document = Document();
    // Keys are recorded in a second pass, once all the objects stand at their exchanged
    // placements. Both the action and the document must be in animation mode.
    if (animationMode && n > 0 && document && document->AnimationMode()) {
        const double now = document->CurrentKeyTime();
        for (uint32_t i = 0; i < n; ++i) {
            uint8_t changed = 0;
            if (int32_t err = ObjectAt(i)->AutoRecordKeys(&now, &changed, 0, 0))
                return err;
        }
        document->Clock().ExtendDurationToCurrent();
        document->KeyAdded();
    }
    return SwapDocumentTime();
}

bool CMatrixAction::SharesStep_(const SavedInfo& info, const double step[3]) const
{
    C3dObject* object = info.object;
    // Anything that re-evaluates or re-aims the object between undo and redo could leave it
    // elsewhere than the step expects: keys, a path to follow, a track target, camera angles.
    if (info.hasPositionKeys || dynamic_cast<C3dCamera*>(object) || object->Timelines().Count() != 0 ||
        (object->Flags() & C3dObject::kFollowPath) || object->TrackTarget())
        return false;
    const C3dObjectTransform& transform = object->GetTransform();
    const float t = object->PathParameter();
    // Compares bytes, not values, so even 0.0 against -0.0 counts as a change. The first three
    // rows must match; row 3, the translation, is tested below.
    if (std::memcmp(&transform.originMatrix, &info.originMatrix, sizeof(C34Matrix)) != 0 ||
        std::memcmp(&t, &info.pathParameter, sizeof t) != 0 ||
        std::memcmp(transform.mainMatrix.m, info.mainMatrix.m, 3 * sizeof transform.mainMatrix.m[0]) != 0)
        return false;
    for (int k = 0; k < 3; ++k) {
        const double before = info.mainMatrix.m[3][k];
        const double after = transform.mainMatrix.m[3][k];
        // Rounding can make a step work one way only. From 1 to 1e17 the step rounds to 1e17:
        // forward gives 1e17, but back gives 0 instead of 1, so the object keeps its full record.
        const double forward = before + step[k];
        const double back = after - step[k];
        if (std::memcmp(&forward, &after, sizeof after) != 0 || std::memcmp(&back, &before, sizeof before) != 0)
            return false;
    }
    return true;
}

void CMatrixAction::Posted(const CUndoManager& ring)
{
    // Packing reads the live placement as the state after the edit, which holds only while the
    // action is not undone.
    if (!objects_ && !undone)
        Pack_(ring);
}

void CMatrixAction::Pack_(const CUndoManager& ring)
{
    const uint32_t n = saved_.Used();
    // The step is the move of the first record that can share one.
    bool found = false;
    // Each try overwrites step_ and stepChannels_; the loop ends with the values of the first
    // record that qualifies. If none does, objects_ stays null and the step is not used.
    for (uint32_t i = 0; i < n && !found; ++i) {
        const SavedInfo& info = *saved_[i];
        const double* after = info.object->GetTransform().mainMatrix.m[3];
        for (int k = 0; k < 3; ++k)
            step_[k] = after[k] - info.mainMatrix.m[3][k];
        stepChannels_ = info.changedChannels;
        found = SharesStep_(info, step_);
    }
    if (!found)
        return;
    std::shared_ptr<CObjectTable> table;
    std::vector<uint32_t> fullIndex;
    // Everything that allocates is done on locals, so running out of memory leaves saved_ and
    // objects_ as they were.
    try {
        table = std::make_shared<CObjectTable>();
        table->reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            const SavedInfo& info = *saved_[i];
            table->push_back(info.object);
            if (info.changedChannels != stepChannels_ || !SharesStep_(info, step_))
                fullIndex.push_back(i);
        }
        fullIndex.shrink_to_fit();
        // An object recorded twice is exchanged twice; a step would move it twice.
        CObjectTable sorted = *table;
        // Sorts a copy, since the table itself must keep recording order to match fullIndex.
        std::sort(sorted.begin(), sorted.end());
        if (std::adjacent_find(sorted.begin(), sorted.end()) != sorted.end())
            return;
    } catch (const std::bad_alloc&) {
        return;  // the full records still do the work
    }
    // The tables must be equal in order as well as content, because indices refer to positions.
    // Sharing one is possible since objects_ points to a const table.
    for (int32_t s = 0; s < ring.RingSize(); ++s) {
        const auto* other = dynamic_cast<const CMatrixAction*>(ring.Slot(s));
        if (other && other != this && other->objects_ && *other->objects_ == *table) {
            objects_ = other->objects_;
            break;
        }
    }
    if (!objects_)
        objects_ = std::move(table);
    fullRecordIndex_ = std::move(fullIndex);
    // Keep only the full records, in order; the shared objects' records own no key table.
    const auto kept = uint32_t(fullRecordIndex_.size());
    // Compacts in place. The indices ascend, so a source is never at a lower position than its
    // target and is not overwritten before it is read: {1, 3} copies 1 to 0, then 3 to 1.
    for (uint32_t f = 0; f < kept; ++f)
        if (fullRecordIndex_[f] != f)
            saved_.SetEntry(f, saved_[fullRecordIndex_[f]], 1);
    // The tail may still hold old copies of records moved down, whose key tables now belong to the
    // kept entries, so nothing is deleted here.
    saved_.Remove(kept, n - kept);
    saved_.Optimize();
    stepApplied_ = true;
}

int32_t CBoolAttributesAction::AddObject(C3dObject* object)
{
    if (object == nullptr || !object->IsValid())
        return 1;
    try {
        // Masks the flags down to the mode bits: 0x1A is stored as 0x18.
        modes_.emplace_back(object, object->AttributeFlags() & kModeBits);
    } catch (const std::bad_alloc&) {
        return 9;
    }
    return 0;
}

// Clears the mode bits absent from the record, then sets those present. With 0x8 recorded and 0x10
// on the object, 0x30 is cleared, 0x8 is set and 0x10 is stored. The old flags must be read before
// either call.
int32_t CBoolAttributesAction::Exchange_()
{
    for (auto& [object, bits] : modes_) {
        const uint32_t old = object->AttributeFlags();
        C3dObject::SetAttributeFlag(kModeBits & ~bits, object, false);
        C3dObject::SetAttributeFlag(bits, object, true);
        bits = old & kModeBits;
        object->NotifyChanged(C3dObject::NextSerial(), 6);
    }
    return 0;
}

CAttributesAction::CAttributesAction(C3dDocument* document, IObjectAttributesEditor* editor, CCaptureProc capture)
    : CUndoableAction(document), editor_(editor), capture_(capture)
{
}

CAttributesAction::~CAttributesAction()
{
    records_.clear();
    valid = 0;
}

// The record is appended first so that the capture can fill its table in place; it stays in the
// list when the capture returns an error. Without a capture function the table stays empty.
int32_t CAttributesAction::RegisterObject(C3dObject* object, const SAttrValues& before)
{
    try {
        records_.push_back(ActionRecord{object, before, SAttrValues(), 0, CWorldKeyTable()});
    } catch (const std::bad_alloc&) {
        return 9;
    }
    return capture_ ? capture_(object, records_.back().placements) : 0;
}

int32_t CAttributesAction::SetAfterValues(uint32_t index, const SAttrValues& after)
{
    if (index >= records_.size())
        return 6;
    records_[index].after = after;
    records_[index].hasAfter = 1;
    return 0;
}

// Returns the first match for an object registered twice. The pointer leads into records_, so a
// later RegisterObject may invalidate it.
const CWorldKeyTable* CAttributesAction::FindPlacements(const C3dObject* object) const
{
    for (const ActionRecord& r : records_)
        if (r.object == object)
            return &r.placements;
    return nullptr;
}

int32_t CAttributesAction::Undo()
{
    return Replay_();
}

int32_t CAttributesAction::Replay_()
{
    if (editor_ == nullptr)
        return 6;
    const bool animating = Document() && Document()->AnimationMode();
    for (ActionRecord& r : records_) {
        // Checked record by record, so earlier records have already been reapplied when a missing
        // after value stops the redo.
        if (undone && !r.hasAfter)
            return 6;
        // A copy, because the scaling below works in place; scaling the record itself would shrink
        // the values again on each replay.
        SAttrValues values = undone ? r.after : r.before;
        for (CTEVector* v : {&values.origin, &values.offset, &values.size, &values.geometrySize})
            v->Set(v->x * kMatrixActionUnitsPerDisplay, v->y * kMatrixActionUnitsPerDisplay,
                   v->z * kMatrixActionUnitsPerDisplay);
        for (CTEVector* v : {&values.rotation, &values.geometryRotation})
            v->Set(v->x * kMatrixActionRadiansPerDegree, v->y * kMatrixActionRadiansPerDegree,
                   v->z * kMatrixActionRadiansPerDegree);
        if (int32_t err = editor_->ApplyGeometryPlacement(r.object, values))
            return err;
        // Swaps the world mode bit for the local one and keeps the others: 0x203 becomes 0x403.
        editor_->SetChangeMask((editor_->ChangeMask() & ~kCoordinateModeWorld) | kCoordinateModeLocal);
        if (int32_t err = editor_->ApplyToObject(&r.placements, values, r.object, animating))
            return err;
    }
    return 0;
}

// Replays under the action's own change mask. Replay_ alters the editor's mask too, so it is saved
// beforehand and put back whether or not the replay returned an error.
int32_t CAttributesAction::Redo()
{
    if (editor_ == nullptr)
        return 6;
    const uint32_t own = editor_->ChangeMask();
    editor_->SetChangeMask(changeMask);
    const int32_t result = Replay_();
    editor_->SetChangeMask(own);
    return result;
}
