#pragma once
// CConvertToMeshAction: makes the conversion of a boolean group into meshes undoable. Undo takes
// the made meshes out of the document, shows the group's converted members again and unlinks the
// converted object from the group; redo does the conversion's changes again. With several
// meshes the group that holds them is undone by its own grouping action.

#include <cstdint>
#include <memory>

#include "quarn/scene/CreateAction.h"
#include "quarn/edit/GroupAction.h"

class C3dGroup;

class CConvertToMeshAction : public CUndoAction {
public:
    CConvertToMeshAction(C3dBaseSys* documentDatabase, C3dDocument* document, C3dGroup* group);
    ~CConvertToMeshAction() override;
    CConvertToMeshAction(const CConvertToMeshAction&) = delete;
    CConvertToMeshAction& operator=(const CConvertToMeshAction&) = delete;

    bool IsValid() const { return createAction_ != nullptr; }
    int32_t Undo() override;
    int32_t Redo() override;
    // Hands a made object to the create action; false when it cannot be recorded.
    virtual bool RecordObject(C3dObject* object);
    // Stores the object as the group's converted object.
    virtual void SetConvertedObject(C3dObject* object);
    // Makes the grouping action of a made group of meshes and stores the group as the converted
    // object; 9 when the action cannot be made.
    virtual int32_t RecordGroup(C3dObject* group);

    C3dGroup* Group() const { return group_; }
    CCreateAction* CreatePart() const { return createAction_.get(); }
    CGroupAction* GroupPart() const { return groupAction_.get(); }

    // Hides or shows what the converted member groups of the group made themselves (their
    // converted object, or the meshes of a made group).
    static void HideConvertedObjectsOfMembers(C3dGroup* group, bool hide);

private:
    std::unique_ptr<CCreateAction> createAction_;
    std::unique_ptr<CGroupAction> groupAction_;
    C3dGroup* group_;
    C3dDocument* document_;
};
