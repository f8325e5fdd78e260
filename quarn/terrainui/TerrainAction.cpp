/*
 * Keeps a duplicate of the scene terrain in a private table, which the constructor fills and the
 * destructor empties before deleting it.
 */
#include "quarn/terrainui/TerrainAction.h"

#include "quarn/scene/3dBaseSys.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/terrain/HeightField.h"

CTerrainAction::CTerrainAction(C3dDocument* document, C3dHeightField* sceneTerrain)
    : CConvertAction(document ? document->Database() : nullptr), sceneTerrain_(sceneTerrain)
{
    if (!document || !sceneTerrain) {
        valid_ = false;
        return;
    }
    objectTable_ = document->CreateBaseSys(0, 100);
    if (!objectTable_) {
        valid_ = false;
        return;
    }
    C3dObject* copy = sceneTerrain->Duplicate(objectTable_, false, true, true, true, false);
    startingCopy_ = dynamic_cast<C3dHeightField*>(copy);
    if (copy && !startingCopy_)
        delete copy;
}

CTerrainAction::~CTerrainAction()
{
    if (objectTable_) {
        objectTable_->RemoveAll(true, false);
        delete objectTable_;
    }
}

bool CTerrainAction::IsValid() const
{
    // The constructor leaves valid_ alone when the duplicate is missing or is no height field, so
    // the pointer itself has to be tested.
    return CConvertAction::IsValid() && startingCopy_;
}
