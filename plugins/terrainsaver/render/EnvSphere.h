// The environment picture: a shiny sphere lit by four fixed lights, drawn with integer
// arithmetic into a 32-bit picture that the environment scanner looks its colours up in.
#pragma once

#include "plugins/terrainsaver/render/PixelDesc.h"
#include "plugins/terrainsaver/render/RenderArray.h"
#include "plugins/terrainsaver/render/RenderMath.h"

#include <cstdint>

struct CPB_EnvLight {
    CPB_Point3d direction;
    CPB_Point3d unitDirection;
    int32_t diffuse[3] = {};
    int32_t integerDirection[3] = {};  // unit direction x 1024, truncated
    int32_t highlight[257] = {};       // highlight strength 0..256 by reflection cosine
};

struct CPB_EnvLightSet {
    uint16_t* sqrtTable = nullptr;  // 1024 entries from the renderer's heap
    int32_t diameter = 0;
    CPB_Array<CPB_EnvLight> lights;
};

// The four lights; an empty set when the lights cannot be made.
void BuildEnvLightSet(CPB_EnvLightSet& set);
void SetEnvLightDirection(CPB_EnvLight& light, const CPB_Point3d& direction);
// The normal of the unit sphere seen at (x, y), facing the way z says.
CPB_Point3d SpherePointDirection(float x, float y, float z);
void BuildHighlightCurve(CPB_EnvLight& light, float n, float s);
bool BuildSqrtTable(CPB_EnvLightSet& set);
void DrawLitSphere(CPB_EnvLightSet& set, const CPB_PixelDesc& picture, int32_t cx, int32_t cy);
void FreeEnvLightSet(CPB_EnvLightSet& set);
