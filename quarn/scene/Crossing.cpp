/*
 * Both edits keep the order of the remaining crossings; a failed append leaves the records already
 * added in place.
 */
#include "quarn/scene/Crossing.h"

bool AppendCrossings(CCrossingList& list, const CCrossingList& from)
{
    for (uint32_t i = 0; i < from.Used(); ++i)
        if (!list.Grow(from[i], 1))
            return false;
    return true;
}

void RemoveFirstCrossings(uint32_t n, CCrossingList& list)
{
    if (list.Used() == 0)
        return;
    list.Remove(0, n < list.Used() ? n : list.Used());
}
