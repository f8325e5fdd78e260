#include "quarn/edit/MatrixAction.h"

#include <algorithm>
#include <new>
#include <utility>

#include "quarn/anim/Timeline.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"

namespace {

w3dLocationTimeline* MatrixActionPositionTimeline(C3dObject* object)
{
    if (object->Timelines().Count() < 3)
        return nullptr;
    return dynamic_cast<w3dLocationTimeline*>(object->Timelines().Timeline(2));
}

constexpr double kMatrixActionUnitsPerDisplay = 0.09765625;  // 1 / 10.24
constexpr double kMatrixActionRadiansPerDegree = 0.017453292519943295;

} // namespace

CMatrixAction::CMatrixAction(C3dDocument* document) : CUndoableAction(document) {}

CMatrixAction::~CMatrixAction()
{
    for (uint32_t i = 0; i < saved_.Used(); ++i)
        delete saved_[i]->positionKeys;
    valid = 0;
}

int32_t CMatrixAction::AddObject(C3dObject* object, bool withChildren, bool recordPositionKeys)
{
    if (object == nullptr || !object->IsValid())
        return 1;
    SavedInfo info;
    if (auto* camera = dynamic_cast<C3dCamera*>(object)) {
        info.cameraAngles[0] = camera->pitch;
        info.cameraAngles[1] = camera->yaw;
    }
    C3dObjectTransform& transform = object->GetTransform();
    transform.validBits = 0;
    info.originMatrix = transform.originMatrix;
    info.mainMatrix = transform.mainMatrix;
    info.object = object;
    info.pathParameter = object->PathParameter();
    if (recordPositionKeys) {
        info.hasPositionKeys = 1;
        info.positionKeys = new (std::nothrow) CDynTable<C3dVector>(CDynParms(0, 32));
        if (info.positionKeys == nullptr || !info.positionKeys->IsValid()) {
            delete info.positionKeys;
            return 9;
        }
        if (w3dLocationTimeline* position = MatrixActionPositionTimeline(object))
            for (uint32_t k = 0; k < position->KeyCount(); ++k)
                if (!info.positionKeys->Grow(position->KeyAt(int32_t(k))->value.position, 1)) {
                    delete info.positionKeys;
                    return 9;
                }
    }
    int32_t result = 0;
    if (!saved_.Grow(info, 1)) {
        delete info.positionKeys;
        result = 9;
    }
    if (withChildren)
        for (uint32_t c = 0; c < object->CountChildren(false); ++c) {
            C3dObject* child = object->GetChild(c);
            if (child && !C3dObject::IsSelected(child))
                (void)AddObject(child, false);
        }
    CaptureTime();
    return result;
}

int32_t CMatrixAction::CaptureChangedChannels()
{
    for (uint32_t i = 0; i < saved_.Used(); ++i)
        saved_[i]->changedChannels = saved_[i]->object->PendingKeyFlags();
    return 0;
}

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

int32_t CMatrixAction::Exchange_()
{
    if (int32_t err = GoToRecordedTime())
        return err;
    bool copiedChannels = false;
    for (uint32_t i = 0; i < saved_.Used(); ++i) {
        SavedInfo& info = *saved_[i];
        C3dObject* object = info.object;
        if (info.hasPositionKeys && info.positionKeys)
            (void)SwapPositionKeys(object, *info.positionKeys);
        C3dObjectTransform& transform = object->GetTransform();
        transform.validBits = 0;
        std::swap(transform.originMatrix, info.originMatrix);
        std::swap(transform.mainMatrix, info.mainMatrix);
        const float t = object->PathParameter();
        object->SetPathParameter(info.pathParameter);
        info.pathParameter = t;
        if (auto* camera = dynamic_cast<C3dCamera*>(object)) {
            std::swap(camera->pitch, info.cameraAngles[0]);
            std::swap(camera->yaw, info.cameraAngles[1]);
            camera->UpdateOrientation();
        }
        (void)object->NotifyChanged(C3dObject::NextSerial(), 6);
        C3dObject::SetObjectFlags(C3dObject::kFrameBoundsStale, object, true);
        if (animationMode) {
            object->SetPendingKeyFlags(info.changedChannels);
            copiedChannels = true;
        }
    }
    C3dDocument* document = Document();
    if (copiedChannels && document && document->AnimationMode()) {
        const double now = document->CurrentKeyTime();
        for (uint32_t i = 0; i < saved_.Used(); ++i) {
            uint8_t changed = 0;
            if (int32_t err = saved_[i]->object->AutoRecordKeys(&now, &changed, 0, 0))
                return err;
        }
        document->Clock().ExtendDurationToCurrent();
        (void)document->KeyAdded();
    }
    return SwapDocumentTime();
}

int32_t CBoolAttributesAction::AddObject(C3dObject* object)
{
    if (object == nullptr || !object->IsValid())
        return 1;
    try {
        modes_.emplace_back(object, object->AttributeFlags() & kModeBits);
    } catch (const std::bad_alloc&) {
        return 9;
    }
    return 0;
}

int32_t CBoolAttributesAction::Exchange_()
{
    for (auto& [object, bits] : modes_) {
        const uint32_t old = object->AttributeFlags();
        C3dObject::SetAttributeFlag(kModeBits & ~bits, object, false);
        C3dObject::SetAttributeFlag(bits, object, true);
        bits = old & kModeBits;
        (void)object->NotifyChanged(C3dObject::NextSerial(), 6);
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

const CWorldKeyTable* CAttributesAction::FindPlacements(const C3dObject* object) const
{
    for (const ActionRecord& r : records_)
        if (r.object == object)
            return &r.placements;
    return nullptr;
}

int32_t CAttributesAction::Undo()
{
    const int32_t result = Replay_();
    return result ? result : SwapDocumentTime();
}

int32_t CAttributesAction::Replay_()
{
    if (editor_ == nullptr)
        return 6;
    const bool animating = Document() && Document()->AnimationMode();
    for (ActionRecord& r : records_) {
        if (undone && !r.hasAfter)
            return 6;
        SAttrValues values = undone ? r.after : r.before;
        for (C3dVector* v : {&values.origin, &values.offset, &values.size, &values.geometrySize})
            v->Set(v->x * kMatrixActionUnitsPerDisplay, v->y * kMatrixActionUnitsPerDisplay,
                   v->z * kMatrixActionUnitsPerDisplay);
        for (C3dVector* v : {&values.rotation, &values.geometryRotation})
            v->Set(v->x * kMatrixActionRadiansPerDegree, v->y * kMatrixActionRadiansPerDegree,
                   v->z * kMatrixActionRadiansPerDegree);
        if (int32_t err = editor_->ApplyGeometryPlacement(r.object, values))
            return err;
        editor_->SetChangeMask((editor_->ChangeMask() & ~kCoordinateModeWorld) | kCoordinateModeLocal);
        if (int32_t err = editor_->ApplyToObject(&r.placements, values, r.object, animating))
            return err;
    }
    return 0;
}

int32_t CAttributesAction::Redo()
{
    if (editor_ == nullptr)
        return 6;
    const uint32_t own = editor_->ChangeMask();
    editor_->SetChangeMask(changeMask);
    const int32_t result = Replay_();
    editor_->SetChangeMask(own);
    return result ? result : SwapDocumentTime();
}
