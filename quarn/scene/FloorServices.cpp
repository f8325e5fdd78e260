/*
 * Keeps one program-wide record of service pointers and swaps counted leaf mesh sets through it.
 */
#include "quarn/scene/FloorServices.h"

namespace {
SSceneFloorServices gInstalledSceneFloorServices;
}  // namespace

const SSceneFloorServices& SceneFloorServices()
{
    return gInstalledSceneFloorServices;
}

void SetSceneFloorServices(const SSceneFloorServices& services)
{
    gInstalledSceneFloorServices = services;
}

void ReplaceLeafMeshSet(CLeafMeshSet*& held, CLeafMeshSet* set)
{
    const auto hold = gInstalledSceneFloorServices.holdLeafMeshSet;
    // Counting the new set first keeps a set replaced by itself from losing its last reference.
    if (set && hold)
        hold(set, true);
    if (held && hold)
        hold(held, false);
    held = set;
}
