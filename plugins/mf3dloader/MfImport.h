#pragma once
// The 3DMF import: reads a file object by object, keeps the open groups (transform, colours,
// mesh name) and containers (polygon accumulator), applies attribute sets and lists, and emits
// the polygons as triangles into host meshes, one per material, when containers and groups end.

#include <cstdint>

#include "quarn/files/PluginAbi.h"

// The string table of the 3DMF plug-in.
struct SPlugInString;
extern const SPlugInString kMf3dStrings[];
extern const int kMf3dStringCount;

// A reader result as a plug-in result.
int32_t ReaderErrorToPluginResult(int32_t code);

// Imports the file whose path is at the record's offset 0; 0 or a plug-in result code. A failed
// import leaves nothing in the document.
int32_t Import3dmfFile(const PluginHostTable* host, const PluginFileTypeRecord* record);
