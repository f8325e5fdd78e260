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
            if (group) {
                groups_.push_back(std::make_unique<CGroupAction>(group, document));
                parents_.push_back(group->Parent());
            }
    } catch (const std::bad_alloc&) {
        groups_.clear();
        parents_.clear();
        result_ = kErrOutOfMemory;
        return;
    }
    result_ = Dissolve_();
}

int32_t CUngroupAction::Dissolve_()
{
    for (size_t i = 0; i < groups_.size(); ++i) {
        const auto& group = groups_[i];
        // A group inside another leaves it first: its members stand alone, and no empty group
        // stays behind in the outer one.
        if (parents_[i] && group->Group()->Parent() == parents_[i])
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
        if (const int32_t err = groups_[i]->Redo())
            return err;
        if (parents_[i] && groups_[i]->Group()->Parent() != parents_[i])
            if (const int32_t err = groups_[i]->Group()->LinkToParent(parents_[i], true, false))
                return err;
    }
    // Every group put back is selected, the first replacing the selection.
    if (document_) {
        bool first = true;
        for (const auto& group : groups_) {
            (void)SelectObject(document_->Selection(), group->Group(), first);
            first = false;
        }
    }
    return kNoErr;
}

int32_t CUngroupAction::Redo() { return Dissolve_(); }
