/*
 * Carries a boolean group's conversion back and forth by pairing a create action, which takes the
 * recorded objects, with a grouping action that exists only once RecordGroup has run. Undo and
 * Redo run these two actions and, between them, switch the flags and links of the group and its
 * converted members. A failing step returns its error at once, and the steps before it stay done.
 */
#include "quarn/edit/ConvertToMeshAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dGroup.h"

// The allocation does not throw, so createAction_ can be null: RecordObject then answers false,
// and Undo and Redo return kErrOutOfMemory before touching the group.
CConvertToMeshAction::CConvertToMeshAction(C3dBaseSys* documentDatabase, C3dDocument* document, C3dGroup* group)
    : createAction_(new (std::nothrow) CCreateAction(documentDatabase)), group_(group), document_(document)
{
}

CConvertToMeshAction::~CConvertToMeshAction() = default;

bool CConvertToMeshAction::RecordObject(C3dObject* object)
{
    return createAction_ && createAction_->AddObject(object, false);
}

void CConvertToMeshAction::SetConvertedObject(C3dObject* object) { group_->SetConvertedObject(object); }

int32_t CConvertToMeshAction::RecordGroup(C3dObject* group)
{
    auto* made = dynamic_cast<C3dGroup*>(group);
    if (!made)
        return kErrInvalidParameter;
    groupAction_.reset(new (std::nothrow) CGroupAction(made, document_));
    if (!groupAction_)
        return kErrOutOfMemory;
    // Stored only once the grouping action exists, so either failure above leaves the group's
    // converted object as it was.
    SetConvertedObject(group);
    return kNoErr;
}

void CConvertToMeshAction::HideConvertedObjectsOfMembers(C3dGroup* group, bool hide)
{
    for (C3dObject* member : group->ConvertedMembers()) {
        auto* g = dynamic_cast<C3dGroup*>(member);
        if (!g || !g->HasResult() || !g->IsConverted() || !g->ConvertedObject())
            continue;
        C3dObject* made = g->ConvertedObject();
        if (made->StateFlags() & C3dGroup::kMadeMeshGroup) {
            // For a made group of meshes the flag goes on its children and not on the group
            // itself.
            for (uint32_t i = 0; i < made->CountChildren(false); ++i)
                C3dObject::SetStateFlags(C3dGroup::kHiddenByConversion, made->GetChild(i), hide);
        } else {
            C3dObject::SetStateFlags(C3dGroup::kHiddenByConversion, made, hide);
        }
    }
}

int32_t CConvertToMeshAction::Undo()
{
    if (!createAction_)
        return kErrOutOfMemory;
    if (int32_t err = createAction_->Undo())
        return err;
    C3dObject::SetStateFlags(C3dGroup::kShownConverted, group_, false);
    group_->HideConvertedMembers(false);
    HideConvertedObjectsOfMembers(group_, false);
    if (C3dObject* converted = group_->ConvertedObject()) {
        // The converted object leaves the group before the grouping action below is undone; Redo
        // mirrors this by regrouping first and linking last.
        if (int32_t err = converted->LinkToParent(nullptr, true, false))
            return err;
        C3dObject::SetAttributeFlag(C3dObject::kHidden, group_, false);
    }
    return groupAction_ ? groupAction_->Undo() : kNoErr;
}

int32_t CConvertToMeshAction::Redo()
{
    if (!createAction_)
        return kErrOutOfMemory;
    if (int32_t err = createAction_->Redo())
        return err;
    C3dObject::SetStateFlags(C3dGroup::kShownConverted, group_, true);
    group_->HideConvertedMembers(true);
    HideConvertedObjectsOfMembers(group_, true);
    if (int32_t err = groupAction_ ? groupAction_->Redo() : kNoErr)
        return err;
    if (C3dObject* converted = group_->ConvertedObject()) {
        if (int32_t err = converted->LinkToParent(group_, true, false))
            return err;
        C3dObject::SetAttributeFlag(C3dObject::kHidden, group_, true);
    }
    return kNoErr;
}
