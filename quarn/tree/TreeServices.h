#pragma once
// What the tree floor does for the scene floor below it.

// Puts the base types' creators (3dBaseSysCreators.h, where C3dBaseSys::CreatorForType asks
// them), the leaf mesh sets' references and record sizes, the elements' indices and the tree
// data's stored record (TreeDataRecord.h) into the scene floor's services
// (scene/FloorServices.h); done at start-up.
void InstallTreeServices();
