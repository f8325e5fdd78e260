#pragma once
// CCreateAction: makes the creation of objects undoable. Undo moves the recorded objects out of
// the document's database into a private one that the action owns; redo moves them back. The
// objects themselves are never copied. Destroying the action deletes what its private database
// still holds.

#include <cstdint>

#include "quarn/scene/UndoManager.h"
#include "quarn/scene/ObjectTable.h"

class C3dBaseSys;
class C3dObject;

class CCreateAction : public CUndoableAction {
public:
    // Not valid when the object table cannot be made.
    explicit CCreateAction(C3dBaseSys* documentDatabase);
    ~CCreateAction() override;
    CCreateAction(const CCreateAction&) = delete;
    CCreateAction& operator=(const CCreateAction&) = delete;

    // Records the object, and with withDescendants its children depth first; false when the
    // table cannot grow (what was appended stays).
    bool AddObject(C3dObject* object, bool withDescendants);
    // Moves the objects to the private database and deselects them; 9 without memory for it.
    // When an object cannot be moved, those already moved go back and its code is answered:
    // the scene stays whole and the action not undone.
    int32_t Undo() override;
    // Moves them back; objects without a parent are selected again.
    int32_t Redo() override;

    const C3dObjectTable& Objects() const { return objects_; }
    bool IsUndone() const { return undone != 0; }

private:
    C3dObjectTable objects_;
    C3dBaseSys* privateDatabase_ = nullptr;
    C3dBaseSys* documentDatabase_;
};
