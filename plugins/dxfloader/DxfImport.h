#pragma once
// One DXF import from start to end: the probe, reading the drawing, converting its entities into
// host meshes, and the result code.

#include <cstdint>

#include "quarn/files/PluginAbi.h"

struct SPlugInString;
extern const SPlugInString kDxfStrings[];
extern const int kDxfStringCount;

// The import status as a plug-in result: 1-3 file error, 4 and -5..-1 out of memory, 5-7 wrong
// data, 8 cancelled; 0 and anything else as it is.
int32_t DxfStatusToResult(int status);

// Imports the drawing at the path into the current document as a group of meshes, one per layer
// and colour; 0 or a plug-in result. A failed or cancelled import leaves no mesh behind.
int32_t ImportDxfFile(const PluginHostTable* host, const char* path);
