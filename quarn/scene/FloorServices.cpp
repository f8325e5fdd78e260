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
