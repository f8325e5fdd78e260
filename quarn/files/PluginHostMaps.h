#pragma once
// The texture-map query of the plug-in host: which maps an object's material would produce,
// and their sizes, for the ten map kinds of an export record (diffuse, ambient, specular and
// transparency colour, then diffuse, ambient, specular, transparency, reflection and bump).

#include <cstdint>

#include "quarn/files/PluginAbi.h"

class C3dObject;

struct SPluginMapSizes {
    uint8_t wanted[PluginExportRecord::kMapKinds];
    int32_t width[PluginExportRecord::kMapKinds];
    int32_t height[PluginExportRecord::kMapKinds];
};

// The object's map query; installed by the materials code. Non-zero when it fails.
using CObjectMapQuery = int32_t (*)(C3dObject* object, SPluginMapSizes& sizes);
extern CObjectMapQuery gObjectMapQuery;

// Writes the wanted byte, the width and the height of each of the ten map records. Without an
// installed query no map is wanted. 0; 10008 null or invalid object; 10019 null maps; 10024
// when the query fails (the records are then left as they were).
int32_t HostGetTextureMapSizes(C3dObject* object, PluginImageRecord* maps);
