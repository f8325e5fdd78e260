#pragma once
// CGroupAction: makes a grouping undoable. Undo takes the members out of the group (recording
// each with its hidden-member bit), selects them and moves the group into a private database;
// redo moves the group back, links the recorded members under it again and selects it. While
// undone the action owns the group; destroying it then deletes the group.

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"

class C3dBaseSys;
class C3dDocument;
class C3dGroup;
class C3dObject;

class CGroupAction : public CUndoAction {
public:
    struct SGroupMember {
        C3dObject* object = nullptr;
        uint8_t linked = 0;  // the member's attribute bit 0x4
    };

    // The document gives the private database, the selection and the modified state; without
    // one the selected bits are set directly.
    CGroupAction(C3dGroup* group, C3dDocument* document);
    ~CGroupAction() override;
    CGroupAction(const CGroupAction&) = delete;
    CGroupAction& operator=(const CGroupAction&) = delete;

    // 9 when the private database cannot be made or the member table cannot grow; the first
    // failing unlink's code.
    int32_t Undo() override;
    // The first failing link's code.
    int32_t Redo() override;

    bool IsUndone() const { return undone_; }
    C3dGroup* Group() const { return group_; }
    const std::vector<SGroupMember>& Members() const { return members_; }

private:
    void Select_(C3dObject* object, bool replace);

    C3dBaseSys* privateDatabase_ = nullptr;
    C3dBaseSys* homeDatabase_ = nullptr;
    C3dGroup* group_;
    C3dDocument* document_;
    std::vector<SGroupMember> members_;
    bool undone_ = false;
};
