#pragma once
// Keeping an animated object's world motion across a change of parent: before the change, the
// world placement of the object is taken at every key time of the placement channels
// (position, orientation, scale, shear) of the object and of its ancestors; after it, the
// object's keys of those channels are made anew from these placements under the new parent.

#include <cstdint>
#include <vector>

#include "quarn/math/34Matrix.h"

class C3dObject;

struct SWorldKeyRecord {
    double time = 0.0;
    uint32_t channels = 0;   // bit n: a key of channel n (2 to 5) lies at this time
    uint32_t keyFlags[4] = {2, 2, 2, 2};  // the key flags of channels 2 to 5
    C34Matrix world;         // the object's frame matrix at the time
};
using CWorldKeyTable = std::vector<SWorldKeyRecord>;

// Fills the table (emptied first; nothing when the object has no placement keys), leaving the
// object and its ancestors as they were. 0, or 9 without memory.
int32_t CaptureWorldKeys(C3dObject* object, CWorldKeyTable& table);
// Replaces the object's placement keys by keys that give the captured world placements under
// its present parent chain, which is left as it was. 0, or the first key error.
int32_t RestoreWorldKeys(C3dObject* object, const CWorldKeyTable& table);
