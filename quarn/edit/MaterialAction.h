#pragma once
// CMaterialAction: the undo record of a material change applied to objects. It keeps the
// affected objects (not owned) and a copy of each one's material as it was before (owned), and
// one further copy (owned): the material a redo puts back into every recorded object, taken at
// the first undo.

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/UndoManager.h"

class C3dAnimBase;
class C3dMaterial;
class C3dObject;

class CMaterialAction : public CUndoableAction {
public:
    explicit CMaterialAction(C3dDocument* document) : CUndoableAction(document) {}
    // Deletes the further material, then every saved material of the table.
    ~CMaterialAction() override;
    CMaterialAction(const CMaterialAction&) = delete;
    CMaterialAction& operator=(const CMaterialAction&) = delete;

    // Keeps a copy of the object's material (time and mode captured first); nothing for an
    // object without a valid material. With append the object and its copy go at the ends of
    // the tables, else the copy becomes the further (redo) material. 9 when no material can be
    // made, 1 when the copy fails (nothing kept), else 0.
    int32_t RecordObject(C3dObject* object, bool append);
    // Every recorded object takes its saved material back (the first undo keeps what they held
    // as the redo material); 0 when already undone, else the first error or the time swap's.
    int32_t Undo() override;
    // Every recorded object takes the redo material again; 0 when not undone or without one.
    int32_t Redo() override;

    CDynTable<C3dObject*> objects{CDynParms(0, 8)};
    CDynTable<C3dAnimBase*> materials{CDynParms(0, 8)};
    C3dAnimBase* furtherMaterial = nullptr;
};

// The object's material becomes a copy of material when the object is valid and has another
// one; 0 or the copy's error.
int32_t CopyMaterialToObject(C3dObject* object, const C3dMaterial* material);
