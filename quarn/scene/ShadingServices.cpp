/*
 * Holds one program-wide copy of the operation table, replaced as a whole and returned by
 * reference.
 */
#include "quarn/scene/ShadingServices.h"

namespace {
SShadingServices gInstalledShadingServices;
}  // namespace

const SShadingServices& ShadingServices()
{
    return gInstalledShadingServices;
}

void SetShadingServices(const SShadingServices& services)
{
    gInstalledShadingServices = services;
}
