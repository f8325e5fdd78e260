#include "quarn/app/EngineServices.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/light/MissShading.h"
#include "quarn/light/Lights.h"
#include "quarn/material/MaterialCopy.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/TextureOps.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/app/RenderHooks.h"
#include "quarn/sky/3dSky.h"

int32_t InstallEngineServices()
{
    if (const int32_t code = InitStaticGeometry())
        return code;
    InstallSkyShadingServices();
    // The light shading, the counted textures and the classes documents make their sky and lights
    // through: the document window's own set-up installs the same.
    InstallDocumentServices();
    ResetNoiseState();
    // Conversions copy materials in full; renders report through the application's window and
    // ask it whether the user interrupts them.
    InstallConversionMaterialCopy();
    InstallRenderHooks();
    return kNoErr;
}

void RemoveEngineServices()
{
    FreeStaticGeometry();
}
