#include "quarn/edit/UngroupAction.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"

CUngroupAction::CUngroupAction(const std::vector<C3dGroup*>& groups, C3dDocument* document)
    : CUndoAction(document), document_(document)
{
    try {
        for (C3dGroup* group : groups)
            if (group)
                groups_.push_back(std::make_unique<CGroupAction>(group, document));
    } catch (const std::bad_alloc&) {
        groups_.clear();
        result_ = kErrOutOfMemory;
        return;
    }
    result_ = Dissolve_();
}

int32_t CUngroupAction::Dissolve_()
{
    for (const auto& group : groups_) {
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
    for (auto it = groups_.rbegin(); it != groups_.rend(); ++it)
        if (const int32_t err = (*it)->Redo())
            return err;
    return kNoErr;
}

int32_t CUngroupAction::Redo() { return Dissolve_(); }
