#pragma once
// CUngroupAction: makes dissolving groups undoable. Making it dissolves every group of its table:
// the members leave the group (without their hidden-member bit) and stay in the document, the
// group leaves the document and the action holds it. Undo puts the groups together again, last
// first, and selects them all; redo dissolves them again. Each group goes through a grouping action run backwards.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "quarn/edit/GroupAction.h"
#include "quarn/scene/UndoManager.h"

class C3dDocument;
class C3dGroup;
class C3dObject;

class CUngroupAction : public CUndoAction {
public:
    // Dissolves the groups; Result() is 0, 9 without memory, or the first failing unlink's code
    // (the groups before it stay dissolved and are put back by Undo).
    CUngroupAction(const std::vector<C3dGroup*>& groups, C3dDocument* document);
    ~CUngroupAction() override = default;
    CUngroupAction(const CUngroupAction&) = delete;
    CUngroupAction& operator=(const CUngroupAction&) = delete;

    int32_t Result() const { return result_; }
    // The first failing link's code.
    int32_t Undo() override;
    // The first failing unlink's code.
    int32_t Redo() override;

private:
    int32_t Dissolve_();

public:
    // One dissolved group: the grouping step that takes it apart and puts it back (it keeps the
    // group's home database and its members in the order they were taken out) and the object
    // the group was linked under, or null.
    // Each member's main-flag bit 0x4 (shown as a box because a group is) as it was, in the
    // order of the group's children: a dissolved member takes the outer group's box bit instead.
    struct SUngroups {
        std::unique_ptr<CGroupAction> grouping;
        C3dObject* parent = nullptr;
        std::vector<std::pair<C3dObject*, uint8_t>> mainBits;
    };

private:
    C3dDocument* document_;
    std::vector<SUngroups> groups_;
    int32_t result_ = 0;
};
