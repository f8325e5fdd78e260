/*
 * Replaces objects by their converted counterparts and makes the exchange undoable. The free
 * functions hand placement, parent, children and light settings from the old object to the new
 * one; the action keeps the old and the new objects in two create actions that run in opposite
 * directions. Both tables must list counterparts at the same index, because undo and redo pass the
 * links across pair by pair. Links move while one part has already been switched off and the other
 * has not yet been switched on.
 */
#include "quarn/edit/ConvertAction.h"

#include <cmath>
#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/FcTypes.h"
#include "quarn/material/Material.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/ObjectTable.h"
#include "quarn/scene/ObjectTransform.h"

namespace {
constexpr uint32_t kConvertedLightBit = 0x4;             // of the material's flags
constexpr uint32_t kConvertedLightAttributes = 0x1100;   // lit, filtered by its material
constexpr int32_t kConvertedLightFamily = 3;
constexpr double kConvertedFlatSize = 1e-10;
constexpr double kConvertedFlatAxis = 0.01;
constexpr uint32_t kConvertedFrameBoundsStale = 0x80000000u;
} // namespace

// Either object being null counts as success with nothing moved. A child that can't be linked is
// taken off the old object and the loop goes on, so one failure doesn't strand the rest; the error
// returned is the last one met.
int32_t MoveChildren(C3dObject* newObject, C3dObject* oldObject)
{
    if (!newObject || !oldObject)
        return kNoErr;
    if (const int32_t err = newObject->ReleaseChildList(oldObject->CountChildren(false) == 0))
        return err;
    int32_t result = kNoErr;
    // Counting down keeps the indices still to be visited valid as children leave the list.
    for (uint32_t i = oldObject->CountChildren(false); i-- > 0;) {
        C3dObject* child = oldObject->GetChild(i);
        const bool follows = (child->Flags() & C3dObject::kFollowPath) != 0;
        if (const int32_t err = child->LinkToParent(newObject, false, follows)) {
            result = err;
            oldObject->RemoveChild(child, false);
        }
    }
    return result;
}

int32_t CopyPlacementForConversion(C3dObject* oldObject, C3dObject* newObject, bool placementMode)
{
    if (!oldObject || !newObject)
        return kErrInvalidParameter;
    C3dVector size, position, shear, rotation, origin;
    if (placementMode) {
        oldObject->GetWorldBoxSize(size, position, &shear);
        oldObject->CurrentRotationAngles(rotation);
        // Where the old object's origin sits in the world: a moved origin stays where it was.
        oldObject->GetWorldPosition(origin);
    }
    // Copied, like the values above, before the old object leaves its parent, so the relinking
    // below can't alter what the new object receives.
    const C34Matrix frame = oldObject->GetTransform().mainMatrix;
    if (C3dObject* parent = oldObject->Parent(); parent && parent->IsValid()) {
        newObject->SetPathParameter(oldObject->PathParameter());
        // Saved now and set again after AddChild, so the new object carries the old one's flag
        // under the same parent.
        const bool member = (oldObject->AttributeFlags() & C3dObject::kHidden) != 0;
        if (const int32_t err = oldObject->LinkToParent(nullptr, true, false))
            return err;
        if (const int32_t err = parent->AddChild(newObject))
            return err;
        C3dObject::SetAttributeFlag(C3dObject::kHidden, newObject, member);
        parent->NotifyChanged(C3dObject::NextSerial(), 7);
    }
    if (placementMode) {
        // A flat axis gets a small thickness so that SetPlacement receives no zero extent: 100 x
        // 50 x 0 becomes 100 x 50 x 0.01.
        for (double* axis : {&size.x, &size.y, &size.z})
            if (std::fabs(*axis) < kConvertedFlatSize)
                *axis = kConvertedFlatAxis;
        newObject->SetPlacement(shear, position, rotation, size, &origin, nullptr);
    } else {
        newObject->GetTransform().mainMatrix = frame;
        newObject->GetTransform().validBits = 0;
    }
    C3dObject::SetObjectFlags(kConvertedFrameBoundsStale, newObject, true);
    return kNoErr;
}

// Acts just when the conversion crosses between light and non-light; other conversions leave the
// material and family alone. Both objects are consulted, so the old one must still exist at the
// call.
void AdjustConvertedLightMaterial(C3dObject* newObject, C3dObject* oldObject)
{
    if (!newObject || !oldObject)
        return;
    const uint32_t light = FourCC("lght");
    const bool isLight = newObject->FamilyCode() == light, wasLight = oldObject->FamilyCode() == light;
    if (isLight == wasLight)
        return;
    // The cast gives null for no material or one of another type; the family is still set below.
    auto* material = dynamic_cast<C3dMaterial*>(newObject->Material());
    if (material) {
        material->SetFlag(kConvertedLightBit, isLight);
        material->ValueChannel(kMatTrans).constantA = isLight ? 0.5f : 0.0f;
        material->SetPreviewStale(1);
    }
    if (isLight)
        C3dObject::SetAttributeFlag(kConvertedLightAttributes, newObject, true);
    newObject->SetFamily(isLight ? kConvertedLightFamily : 0);
}

// Pairs are matched by index up to the shorter table, and a pair with a null entry is skipped.
// Hierarchies work in either order: if a parent's pair comes first, its child moves to the new
// parent and the child's own pair then links there; if the child's pair comes first, its
// counterpart joins the old parent and moves along with that parent's children.
int32_t TransferConvertedLinks(const C3dObjectTable& from, const C3dObjectTable& to)
{
    for (uint32_t i = 0; i < from.Used() && i < to.Used(); ++i) {
        C3dObject* a = *from[i];
        C3dObject* b = *to[i];
        if (!a || !b)
            continue;
        if (C3dObject* parent = a->Parent(); parent && parent->IsValid()) {
            const bool follows = (a->Flags() & C3dObject::kFollowPath) != 0;
            const bool member = (a->AttributeFlags() & C3dObject::kHidden) != 0;
            if (const int32_t err = b->LinkToParent(parent, true, false))
                return err;
            C3dObject::SetObjectFlags(C3dObject::kFollowPath, b, follows);
            C3dObject::SetAttributeFlag(C3dObject::kHidden, b, member);
            // The timelines are copied while the old object is still linked; its unlinking
            // follows.
            if (follows)
                if (const int32_t err = a->CopyChannelTimelines(b, 1, 1))
                    return err;
            if (const int32_t err = a->LinkToParent(nullptr, true, false))
                return err;
            parent->NotifyChanged(C3dObject::NextSerial(), 7);
        }
        if (a->CountChildren(false) > 0)
            if (const int32_t err = MoveChildren(b, a))
                return err;
        C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale, b, true);
        C3dObject::SetObjectFlags(C3dObject::kSelected, b, false);
    }
    return kNoErr;
}

int32_t ReplaceConvertedObject(CConvertAction* pending, C3dDocument* document, C3dObject* oldObject,
                               C3dObject* newObject)
{
    if (!oldObject || !oldObject->IsValid())
        return kErrGeneric;
    // Children move first because the old object is then recorded without descendants, deleted or
    // disposed of.
    if (oldObject->CountChildren(false) > 0)
        if (const int32_t err = MoveChildren(newObject, oldObject))
            return err;
    if (pending && pending->IsValid()) {
        // The new object is added just after a successful deletion, which keeps the two tables
        // paired by index.
        if (pending->DeleteObject(oldObject, false) != kNoErr || !pending->AddCreated(newObject, false))
            return kErrGeneric;
    } else if (document) {
        document->DeleteObject(nullptr, oldObject, true, 0);
    } else {
        DisposeObject(oldObject);
    }
    if (newObject) {
        C3dObject::SetObjectFlags(C3dObject::kWorldBoundsStale, newObject, true);
        C3dObject::SetObjectFlags(C3dObject::kSelected, newObject, false);
    }
    return kNoErr;
}

// A failed allocation leaves a null part instead of throwing, so the methods test IsValid before
// touching either part.
CConvertAction::CConvertAction(C3dBaseSys* documentDatabase)
    : deletePart_(new (std::nothrow) CCreateAction(documentDatabase)),
      createPart_(new (std::nothrow) CCreateAction(documentDatabase))
{
}

CConvertAction::~CConvertAction() = default;

// The part is a create action used in reverse: its Undo takes the objects away and its Redo brings
// them back. A second deletion therefore runs Redo, AddObject, Undo, and leaves both objects
// removed under one state.
int32_t CConvertAction::DeleteObject(C3dObject* object, bool withDescendants)
{
    if (!IsValid() || !object)
        return kErrOutOfMemory;
    // Bring earlier deletions back for a moment so that the part moves all of them together.
    if (deletePart_->IsUndone()) {
        const int32_t err = deletePart_->Redo();
        if (err != kNoErr)
            return err;
    }
    if (!deletePart_->AddObject(object, withDescendants))
        return kErrOutOfMemory;
    return deletePart_->Undo();
}

bool CConvertAction::AddCreated(C3dObject* object, bool withDescendants)
{
    return IsValid() && createPart_->AddObject(object, withDescendants);
}

// Withdraws the new objects, passes their links to the old ones, then restores the old ones. The
// first error stops the sequence and leaves undone_ unset; a repeated call after success does
// nothing.
int32_t CConvertAction::Undo()
{
    if (!IsValid() || undone_)
        return kNoErr;
    int32_t err = createPart_->Undo();
    if (err == kNoErr)
        err = TransferConvertedLinks(createPart_->Objects(), deletePart_->Objects());
    if (err == kNoErr)
        err = deletePart_->Redo();
    if (err == kNoErr)
        undone_ = true;
    return err;
}

int32_t CConvertAction::Redo()
{
    if (!IsValid() || !undone_)
        return kNoErr;
    // The mirror image of Undo: the old objects go first, and the links travel from the deleted
    // table to the created one.
    int32_t err = deletePart_->Undo();
    if (err == kNoErr)
        err = TransferConvertedLinks(deletePart_->Objects(), createPart_->Objects());
    if (err == kNoErr)
        err = createPart_->Redo();
    if (err == kNoErr)
        undone_ = false;
    return err;
}
