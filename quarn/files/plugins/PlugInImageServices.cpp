// Host services: pictures loaded into the document, put on materials as picture textures, and
// the texture maps an export renders from an object's material.

#include "fulcrum/core/ResultCodes.h"
#include "quarn/files/PluginHostMaps.h"
#include "quarn/files/plugins/PlugInServiceTables.h"

void FillImageServices(PluginHostTable& t)
{
    t.HostGetTextureMapSizes = [](PluginObject object, PluginImageRecord maps[10]) {
        return HostGetTextureMapSizes(static_cast<C3dObject*>(object), maps);
    };
}
