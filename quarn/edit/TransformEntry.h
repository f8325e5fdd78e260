#pragma once
// An entry of the editing code's transform tables: two words (the entry's object index and its
// flags), the object's transform taken apart and its matrix.

#include <cstdint>

#include "quarn/math/34Matrix.h"
#include "quarn/math/TransformComponents.h"

struct STransformEntry {
    int32_t object = 0;
    int32_t flags = 0;
    STransformComponents components;
    C34Matrix matrix;
};

// Both words 0, the parts the identity (no move, no turn, unit scale, no shear), the matrix the
// identity.
inline void InitTransformEntry(STransformEntry& entry)
{
    entry.object = 0;
    entry.flags = 0;
    entry.components.Position.Clear();
    entry.components.Rotation = w3dCQuatL();
    entry.components.Scale = C3dVector(1.0, 1.0, 1.0);
    entry.components.ShearYX = entry.components.ShearZX = entry.components.ShearZY = 0.0;
    entry.matrix.SetIdentity(false);
}
