#pragma once
// The creators of the base entity types: primitives, meshes, groups, blobs and trees.

#include <cstdint>

#include "quarn/scene/3dBaseSys.h"

// The creator of the (family, type) pair among the base types, or null.
C3dBaseSys::CCreator BaseCreatorForType(uint32_t family, uint32_t type);
// Puts BaseCreatorForType (where C3dBaseSys::CreatorForType asks it) and the leaf mesh sets'
// reference counting (for the tree parameters) into the scene floor's services; done at
// start-up.
void InstallTreeServices();
