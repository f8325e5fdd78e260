#pragma once
// The LightWave readers: LWOB and LWO2 objects and LWSC scenes, and the import that picks one
// by the file's first bytes.

#include <cstdint>

#include "quarn/files/PluginAbi.h"

struct LwscObject;

// The smoothing angle a surface has until its description gives one: 89.5 degrees.
constexpr float kLwDefaultSmoothing = float(89.5 * 3.14159265358979323846 / 180.0);

// True when the path ends in ".lwo" or ".lws", in any letter case.
bool ProbeLightWaveName(const char* path);
// Reads the file by its content: 0 or a plug-in result code.
int32_t ImportLightWaveFile(const PluginHostTable* host, const char* path);

// An object file, stand-alone (scene null) or loaded by a scene, whose object record then gets
// the object made and places it. 0 or a plug-in result code; on failure nothing stays.
int32_t ReadLwobObject(const PluginHostTable* host, const char* path, LwscObject* scene);
int32_t ReadLwo2Object(const PluginHostTable* host, const char* path, LwscObject* scene);
// A scene: its objects, lights and cameras placed in the document. 0 or a plug-in result code;
// on failure what was made before stays.
int32_t ReadLwscScene(const PluginHostTable* host, const char* path);
