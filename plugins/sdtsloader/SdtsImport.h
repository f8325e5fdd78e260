#pragma once
// Imports a digital elevation model delivered as an SDTS transfer (ISO 8211 modules ".ddf") as
// one height-field terrain: the catalog/directory module names the cell module, the raster
// definition module gives the rows and columns, the cell module holds the elevations.

#include <cstdint>
#include <string>

#include "quarn/files/PluginAbi.h"

struct SPlugInString;
extern const SPlugInString kSdtsStrings[];
extern const int kSdtsStringCount;

// Whether the file holds "/Dir" at byte 116, as a catalog/directory module does.
bool SdtsProbeFile(const char* path);

// The path of another module of the transfer: the four characters before the extension of the
// picked name replaced by the code. Empty when the name is too short for a module code.
std::string SdtsModulePath(const std::string& picked, const std::string& code);

// The side of the grid for a model and its resampling divisor (0: none).
void SdtsGridSize(int rows, int columns, int* side, int* divisor);

int32_t ImportSdtsFile(const PluginHostTable* host, const char* path);
