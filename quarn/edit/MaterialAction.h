#pragma once
// CMaterialAction: the undo record of a material change applied to objects. It keeps the
// affected objects (not owned) and a saved material for each (owned), and one further saved
// material (owned). The steps that record and restore belong to the material editors.

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/UndoManager.h"

class C3dAnimBase;
class C3dObject;

class CMaterialAction : public CUndoableAction {
public:
    explicit CMaterialAction(C3dDocument* document) : CUndoableAction(document) {}
    // Deletes the further material, then every saved material of the table.
    ~CMaterialAction() override;
    CMaterialAction(const CMaterialAction&) = delete;
    CMaterialAction& operator=(const CMaterialAction&) = delete;

    CDynTable<C3dObject*> objects{CDynParms(0, 8)};
    CDynTable<C3dAnimBase*> materials{CDynParms(0, 8)};
    C3dAnimBase* furtherMaterial = nullptr;
};
