/*
 * Fetches an object's map sizes through the installed query into a local record, then copies them
 * to the caller's maps.
 */
#include "quarn/files/PluginHostMaps.h"

#include "quarn/scene/3dObject.h"

CObjectMapQuery gObjectMapQuery = nullptr;

int32_t HostGetTextureMapSizes(C3dObject* object, PluginImageRecord* maps)
{
    if (!object || !object->IsValid())
        return 10008;
    if (!maps)
        return 10019;
    // Zeroed so that, with no query installed, all ten maps come out unwanted and 0 by 0.
    SPluginMapSizes sizes = {};
    if (gObjectMapQuery && gObjectMapQuery(object, sizes) != 0)
        return 10024;
    for (int i = 0; i < PluginExportRecord::kMapKinds; ++i) {
        maps[i].valid = sizes.wanted[i];
        maps[i].width = sizes.width[i];
        maps[i].height = sizes.height[i];
    }
    return 0;
}
