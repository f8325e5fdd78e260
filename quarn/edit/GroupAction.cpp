/*
 * Switches a group between its grouped and ungrouped state by moving the group object between two
 * databases and relinking its members. Undo fills the member list and notes the database the group
 * came from; Redo uses both and empties the list. The undone flag makes a repeated call of either
 * one do nothing, so the two take effect in turn.
 */
#include "quarn/edit/GroupAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"

CGroupAction::CGroupAction(C3dGroup* group, C3dDocument* document) : group_(group), document_(document) {}

CGroupAction::~CGroupAction()
{
    // Without a private database no undo has got as far as moving the group, so there is nothing
    // to destroy.
    if (!privateDatabase_)
        return;
    privateDatabase_->RemoveAll(true, false);
    delete privateDatabase_;
}

void CGroupAction::Select_(C3dObject* object, bool replace)
{
    if (document_) {
        SelectObject(document_->Selection(), object, replace);
        return;
    }
    C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
}

int32_t CGroupAction::Undo()
{
    if (undone_)
        return kNoErr;
    if (!privateDatabase_) {
        // Made at the first undo and kept for later ones.
        privateDatabase_ = document_ ? document_->CreateBaseSys(0, 100) : NewOrNull_<C3dBaseSys>(0u, 100u);
        if (!privateDatabase_ || !privateDatabase_->IsValid()) {
            delete privateDatabase_;
            privateDatabase_ = nullptr;
            return kErrOutOfMemory;
        }
    }
    members_.clear();
    while (group_->CountChildren(false) > 0) {
        // Child 0 is taken each time because every unlink shortens the list.
        C3dObject* member = group_->GetChild(0);
        try {
            // Recorded before the unlink, so that Redo can put the bit back as it was inside the
            // group.
            members_.push_back({member, uint8_t((member->AttributeFlags() & C3dObject::kHidden) ? 1 : 0)});
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        if (int32_t err = member->LinkToParent(nullptr, true, false))
            return err;
        Select_(member, false);
    }
    homeDatabase_ = group_->Owner();
    C3dBaseSys::Reattach(group_, homeDatabase_, privateDatabase_);
    C3dObject::SetObjectFlags(C3dObject::kSelected, group_, false);
    if (document_)
        document_->SetModified(1);
    undone_ = true;
    return kNoErr;
}

int32_t CGroupAction::Redo()
{
    if (!undone_)
        return kNoErr;
    C3dBaseSys::Reattach(group_, privateDatabase_, homeDatabase_);
    // The group counts as loading and incomplete until each recorded member is linked again.
    group_->SetMembersComplete(false);
    group_->SetLoading(true);
    for (const SGroupMember& m : members_) {
        if (int32_t err = m.object->LinkToParent(group_, true, false))
            return err;
        C3dObject::SetAttributeFlag(C3dObject::kHidden, m.object, m.linked != 0);
    }
    members_.clear();
    group_->SetLoading(false);
    group_->MarkDirty();
    group_->SetMembersComplete(true);
    if (document_)
        document_->SetModified(1);
    // With a document, the group replaces the members that Undo left selected.
    Select_(group_, true);
    undone_ = false;
    return kNoErr;
}
