#include "quarn/scene/NeighbourKey.h"

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dAnimBase.h"

double NeighbourKeyTime(const std::vector<C3dAnimBase*>& entities, double t, double duration, bool next)
{
    double best = next ? duration : 0.0;
    // Each entity lowers (next) or raises (previous) the time it is given to its nearest key.
    for (C3dAnimBase* entity : entities) {
        if (!entity)
            continue;
        double found = best;
        if (next) {
            if (entity->NextKeyTime(&found, &t, 0, true) == kNoErr && found > t && found < best)
                best = found;
        } else if (entity->PreviousKeyTime(&found, &t, true) == kNoErr && found < t && found > best) {
            best = found;
        }
    }
    return std::clamp(best, 0.0, duration);
}
