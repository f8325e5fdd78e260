#pragma once
// The creators of the base entity types: primitives, meshes, groups, blobs and trees.

#include <cstdint>

#include "quarn/scene/3dBaseSys.h"

// The creator of the (family, type) pair among the base types, or null.
C3dBaseSys::CCreator BaseCreatorForType(uint32_t family, uint32_t type);
