#pragma once
// CTerrainAction: one terrain-editor edit run as an undoable replacement. At the start it
// duplicates the scene terrain into a private table; at OK the duplicate goes into the delete
// part and the scene terrain into the create part, so undo brings the terrain as it was when
// the editor opened back into the scene and redo the edited one.

#include "quarn/edit/ConvertAction.h"

class C3dDocument;
class C3dHeightField;

class CTerrainAction : public CConvertAction {
public:
    CTerrainAction(C3dDocument* document, C3dHeightField* sceneTerrain);
    ~CTerrainAction() override;

    // Also false when the starting copy could not be made.
    bool IsValid() const override;

    C3dHeightField* SceneTerrain() const { return sceneTerrain_; }
    C3dHeightField* StartingCopy() const { return startingCopy_; }

private:
    C3dBaseSys* objectTable_ = nullptr;        // owns the starting copy until OK
    C3dHeightField* sceneTerrain_ = nullptr;   // not owned
    C3dHeightField* startingCopy_ = nullptr;
};
