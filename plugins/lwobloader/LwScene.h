#pragma once
// The records a LightWave scene is read into, and the placement its items get in the document.
// The object readers take an object record of a scene to load its object file as the scene says.

#include <cstdint>
#include <string>

#include "quarn/files/PluginAbi.h"

struct LwscHeader;

// One "LoadObject" or "AddNullObject" block.
struct LwscObject {
    LwscHeader* header = nullptr;
    std::string path;              // object file or the null's name, at most 255 characters
    int32_t kind = 1;              // 1 loaded object, 2 null object
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    float heading = 0, pitch = 0, bank = 0; // degrees
    float pivot[3] = {0, 0, 0};
    int32_t parent = 0;            // object number from 1, 0 none
    int32_t shadowOptions = 0;
    PluginObject object = nullptr; // what the host made
};

struct LwscHeader {
    float ambient[3] = {0, 0, 0};  // 0-255
    float ambientIntensity = 0;
};

// Twelve floats: three rows of the linear part, then the translation row (points are row
// vectors). The diagonal of the scale, turned by -bank about z, -pitch about x and heading about
// y (degrees), then moved to the position.
void ScenePlacementMatrix(const float scale[3], float heading, float pitch, float bank, const float position[3],
                          float matrix[12]);

// Gives an object of the scene its pivot, its placement and a placement key at the current time.
void PlaceSceneObject(const PluginHostTable* host, PluginDoc doc, PluginObject object, const LwscObject& record);
