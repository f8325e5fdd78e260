#include "quarn/anim/AccelEngine.h"

#include "fulcrum/core/ResultCodes.h"

int32_t w3dCAccelEngine::Reset()
{
    points_.RemoveAll();
    const STimeMap ends[] = {{0.0f, 0.0f, STimeMap::kCurved | STimeMap::kBalanced},
                             {1.0f, 1.0f, STimeMap::kCurved | STimeMap::kBalanced}};
    for (const STimeMap& p : ends)
        if (!points_.Grow(p, 1))
            return kErrOutOfMemory;
    return kNoErr;
}

int32_t w3dCAccelEngine::CopyInto(w3dCAccelEngine** target) const
{
    const bool created = !*target;
    if (created) {
        *target = NewOrNull_<w3dCAccelEngine>();
        if (!*target)
            return kErrOutOfMemory;
    }
    w3dCAccelEngine& t = **target;
    CDynTable<STimeMap> copy(CDynParms(0, 32));
    if (!t.IsValid() || !copy.Grow(nullptr, PointCount())) {
        if (created) {
            delete *target;
            *target = nullptr;
        }
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < PointCount(); ++i)
        *copy[i] = Point(i);
    t.points_.Swap(copy);
    t.cachedSegment_ = -1;
    return kNoErr;
}
