#include "quarn/edit/UngroupAction.h"

#include <new>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/3dGroup.h"
#include "quarn/scene/Selection.h"

namespace {
constexpr uint32_t kUngroupBoxedByGroup = 0x4;  // main flag: shown as a box because a group is
} // namespace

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
    for (SUngroups& entry : groups_) {
        const auto& group = entry.grouping;
        // Members shown as a box because this group is take the box bit of the group this one
        // is a member of, else none.
        C3dObject* g = group->Group();
        C3dObject* outer = g->Parent();
        const bool member = outer && outer->TypeCode() == FourCC("grou") && !(g->AttributeFlags() & C3dObject::kHidden);
        const bool outerBit = member && (outer->Flags() & C3dObject::kShownAsBox);
        const bool record = entry.mainBits.empty();
        for (uint32_t i = 0; i < g->CountChildren(false); ++i) {
            C3dObject* child = g->GetChild(i);
            const uint8_t bit = (child->Flags() & kUngroupBoxedByGroup) ? 1 : 0;
            if (record) {
                try {
                    entry.mainBits.emplace_back(child, bit);
                } catch (const std::bad_alloc&) {
                    return kErrOutOfMemory;
                }
            }
            if (bit)
                C3dObject::SetObjectFlags(kUngroupBoxedByGroup, child, outerBit);
        }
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
        for (const auto& [member, bit] : entry.mainBits)
            C3dObject::SetObjectFlags(kUngroupBoxedByGroup, member, bit != 0);
    }
    // Every group put back is selected, the first replacing the selection.
    if (document_) {
        bool first = true;
        for (const SUngroups& entry : groups_) {
            SelectObject(document_->Selection(), entry.grouping->Group(), first);
            first = false;
        }
    }
    return kNoErr;
}

int32_t CUngroupAction::Redo() { return Dissolve_(); }
