/*
 * Registers the tree code's functions in the services table that the scene floor calls through.
 */
#include "quarn/tree/TreeServices.h"

#include "quarn/scene/FloorServices.h"
#include "quarn/tree/3dBaseSysCreators.h"
#include "quarn/tree/3dTinyBlob.h"
#include "quarn/tree/LeafMeshSet.h"
#include "quarn/tree/TreeDataRecord.h"

void InstallTreeServices()
{
    // Starts from the current table and stores the whole of it at the end, so entries not assigned
    // here keep their values.
    SSceneFloorServices services = SceneFloorServices();
    services.baseCreatorForType = &BaseCreatorForType;
    services.holdLeafMeshSet = [](CLeafMeshSet* set, bool hold) {
        if (hold)
            set->AddReference();
        else
            CLeafMeshSet::Release(set);
    };
    services.leafMeshSetRecordSize = [](const CLeafMeshSet* set) { return set->RecordSize(); };
    services.treeElementIndexed = [](C3dTinyObject* element, int32_t index) {
        // An element that is not a C3dTinyBlob is passed over without effect.
        if (auto* blob = dynamic_cast<C3dTinyBlob*>(element))
            blob->elementIndex = index;
    };
    services.writeTreeData = &WriteTreeDataRecord;
    services.readTreeData = &ReadTreeDataRecord;
    SetSceneFloorServices(services);
}
