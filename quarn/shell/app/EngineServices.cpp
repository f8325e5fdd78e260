#include "quarn/shell/app/EngineServices.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/light/MissShading.h"
#include "quarn/light/Lights.h"
#include "quarn/material/MaterialCopy.h"
#include "quarn/material/NoiseLibrary.h"
#include "quarn/material/TextureOps.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/sky/3dSky.h"

int32_t InstallEngineServices()
{
    if (const int32_t code = InitStaticGeometry())
        return code;
    InstallSkyShadingServices();
    InstallLightShadingServices();
    InstallBaseTextureOps();
    ResetNoiseState();
    // Documents make their sky and lights through these classes; conversions copy materials in
    // full; renders report through the application's window.
    InstallDocumentSkyServices();
    InstallDocumentLightMakers();
    InstallConversionMaterialCopy();
    InstallApplicationRenderCallbacks();
    return kNoErr;
}

void RemoveEngineServices()
{
    FreeStaticGeometry();
}
