#pragma once
// Keeping an animated object's world motion across a change of parent: before the change, the
// world placement of the object is taken at every key time of the placement channels
// (position, orientation, scale, shear) of the object and of its ancestors; after it, the
// object's keys of those channels are made anew from these placements under the new parent.

#include <cstdint>
#include <vector>

#include "quarn/math/34Matrix.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/TransformComponents.h"

class C3dObject;

// The placement of an object at one key time.
struct Transform4D {
    double time = 0.0;
    CTransformation::SComp parts;  // the main transform parts at the time
    C34Matrix world;               // the frame matrix at the time
    int32_t channels = 0;          // keys at this time: 4 position, 8 orientation, 16 scale, 32 shear
    int32_t scaleKeyFlags = 2;
    int32_t shearKeyFlags = 2;
    int32_t orientationKeyFlags = 2;
    int32_t positionKeyFlags = 2;

    // The key flags of a placement channel (2 position, 3 orientation, 4 scale, 5 shear).
    int32_t& KeyFlags(uint32_t channel);
    int32_t KeyFlags(uint32_t channel) const { return const_cast<Transform4D*>(this)->KeyFlags(channel); }
};
using CWorldKeyTable = std::vector<Transform4D>;

// The saved state of one object of a parent chain while the chain is evaluated at other times.
struct SParRecord {
    C3dObject* object = nullptr;
    C34Matrix transform;        // its transform matrix
    C3dVector origin;           // the translation row of its origin matrix
    double pathParameter = 0.0;
};

// Fills the table (emptied first; nothing when the object has no placement keys), leaving the
// object and its ancestors as they were. 0, or 9 without memory.
int32_t CaptureWorldKeys(C3dObject* object, CWorldKeyTable& table);
// Replaces the object's placement keys by keys that give the captured world placements under
// its present parent chain, which is left as it was. 0, or the first key error.
int32_t RestoreWorldKeys(C3dObject* object, const CWorldKeyTable& table);
