#pragma once
// CDeleteAction: makes a deletion undoable. The document's DeleteObject records every object it
// removes: the object moves into the action's private database (nothing is copied) with its
// parent, its trackers, its selected bit and whether it followed its parent path. Objects the
// deletion moved to another parent (the last member of a dissolved group, children lifted out
// of a deleted object) are recorded as re-links. Undo moves the objects back, links them under
// their parents again and reverses the re-links; redo repeats the deletion. While not undone the
// action owns the deleted objects; destroying it deletes what its private database holds.

#include <cstdint>
#include <vector>

#include "quarn/scene/UndoManager.h"

class C3dBaseSys;
class C3dDocument;
class C3dObject;

class CDeleteAction : public CUndoableAction {
public:
    struct SSavedObjectInfo {
        C3dObject* object = nullptr;
        C3dObject* parent = nullptr;
        std::vector<C3dObject*> trackers;
        uint8_t wasSelected = 0;
        uint8_t onPath = 0;
    };
    struct SRelink {
        C3dObject* object = nullptr;
        C3dObject* from = nullptr;
        C3dObject* to = nullptr;
        uint8_t onPath = 0;
    };

    // Makes the private database at once (not valid without it); the document (optional) gives
    // the modified state and the selection that undo and redo refresh.
    explicit CDeleteAction(C3dBaseSys* documentDatabase, C3dDocument* document = nullptr);
    ~CDeleteAction() override;
    CDeleteAction(const CDeleteAction&) = delete;
    CDeleteAction& operator=(const CDeleteAction&) = delete;

    C3dBaseSys* PrivateDatabase() const { return privateDatabase_; }
    // Moves the object into the private database and appends its record; false for a missing
    // or invalid object.
    bool RecordObject(C3dObject* object, C3dObject* parent, bool onPath);
    // Notes that the object was moved from one parent to its current one.
    void RecordRelink(C3dObject* object, C3dObject* from, bool onPath);
    // Notes that the instance chain was made to skip the instance after before; undo links it
    // in again.
    void RecordChainSkip(C3dObject* before, C3dObject* instance) { chainSkips_.push_back({before, instance}); }
    // Brings the objects back under their parents, restores trackers and selected bits; the
    // first failing link's code.
    int32_t Undo() override;
    // Takes the objects out of their parents and out of the scene again; 0.
    int32_t Redo() override;

    bool IsUndone() const { return undone != 0; }
    const std::vector<SSavedObjectInfo>& Records() const { return records_; }
    const std::vector<SRelink>& Relinks() const { return relinks_; }

private:
    void MarkModified_();

    C3dBaseSys* privateDatabase_ = nullptr;
    C3dBaseSys* documentDatabase_;
    std::vector<SSavedObjectInfo> records_;
    std::vector<SRelink> relinks_;
    struct SChainSkip {
        C3dObject* before;
        C3dObject* instance;
    };
    std::vector<SChainSkip> chainSkips_;
};
