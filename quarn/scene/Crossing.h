#pragma once
// SCrossing: one place where a ray crosses an object's surface, kept in ray order by the
// all-crossings ray test of compound objects (groups, metaballs) and read by the tracer. Every
// object keeps one crossing list for the single-thread path and one per render thread.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "quarn/scene/Ray.h"

struct SCrossing {
    double distance = 0.0;          // along the ray; negative behind its origin
    C3dObject* object = nullptr;    // the object crossed (for a group, the member)
    SHitData hit;
    uint8_t valid = 0;
    C3dObject* shadingObject = nullptr;   // whose material shades the crossing
    C3dObject* sourceObject = nullptr;
    C3dObject* enclosingObject = nullptr;
};

class CCrossingList : public CDynTable<SCrossing> {
public:
    CCrossingList() : CDynTable<SCrossing>(CDynParms(0, 32)) {}
};

// Removes every crossing, keeping the storage; always true.
inline bool ClearCrossings(CCrossingList& list)
{
    list.RemoveAll();
    return true;
}
// Appends copies of the crossings of from; false when the list cannot grow.
bool AppendCrossings(CCrossingList& list, const CCrossingList& from);
// Removes the first n crossings (all of them when n passes the count).
void RemoveFirstCrossings(uint32_t n, CCrossingList& list);
