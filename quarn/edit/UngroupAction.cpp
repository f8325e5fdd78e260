#include "quarn/edit/UngroupAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"

CUngroupAction::CUngroupAction(const std::vector<C3dGroup*>& groups, C3dDocument* document)
    : CUndoAction(document), document_(document)
{
    try {
        for (C3dGroup* group : groups)
            if (group)
                groups_.push_back(SUngroups{std::make_unique<CGroupAction>(group, document), group->Parent()});
    } catch (const std::bad_alloc&) {
        groups_.clear();
        result_ = kErrOutOfMemory;
        return;
    }
    result_ = Dissolve_();
}

int32_t CUngroupAction::Dissolve_()
{
    for (const SUngroups& entry : groups_) {
        const auto& group = entry.grouping;
        // A group inside another leaves it first: its members stand alone, and no empty group
        // stays behind in the outer one.
        if (entry.parent && group->Group()->Parent() == entry.parent)
            if (const int32_t err = group->Group()->LinkToParent(nullptr, true, false))
                return err;
        if (const int32_t err = group->Undo())
            return err;
        // Members of a dissolved group are members of nothing.
        for (const CGroupAction::SGroupMember& member : group->Members())
            C3dObject::SetAttributeFlag(C3dObject::kHidden, member.object, false);
    }
    return kNoErr;
}

int32_t CUngroupAction::Undo()
{
    for (size_t i = groups_.size(); i-- > 0;) {
        const SUngroups& entry = groups_[i];
        if (const int32_t err = entry.grouping->Redo())
            return err;
        if (entry.parent && entry.grouping->Group()->Parent() != entry.parent)
            if (const int32_t err = entry.grouping->Group()->LinkToParent(entry.parent, true, false))
                return err;
    }
    // Every group put back is selected, the first replacing the selection.
    if (document_) {
        bool first = true;
        for (const SUngroups& entry : groups_) {
            (void)SelectObject(document_->Selection(), entry.grouping->Group(), first);
            first = false;
        }
    }
    return kNoErr;
}

int32_t CUngroupAction::Redo() { return Dissolve_(); }
