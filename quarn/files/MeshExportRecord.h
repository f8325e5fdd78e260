#pragma once
// Filling the export record of a triangle mesh for the object export plug-ins.

#include <cstddef>
#include <cstdint>

#include "quarn/files/PluginAbi.h"

class C3dAnimBase;
class C3dTriangleMesh;

// The material record of an export (23 floats in the record's order); installed by the
// materials code. Without it, or for an object without material, the words stay 0.
using CMaterialRecordFiller = void (*)(const C3dAnimBase* material, float out[PluginExportRecord::kMaterialWords]);
extern CMaterialRecordFiller gFillMaterialRecord;

// The C allocator of the export arrays (zero-filled; the caller frees them with free) and its
// release; tests replace the pair.
using CExportAllocator = void* (*)(size_t count, size_t size);
using CExportRelease = void (*)(void* block);
extern CExportAllocator gExportAllocator;
extern CExportRelease gExportRelease;

// Fills the record for the mesh: its handle, type 'tmsh', name, world matrix (12 floats),
// material record and texture-map records, then the mesh arrays into the PluginMeshArrays
// that record.data points at: vertices and normals as floats, texture coordinates, and 15-word
// faces (vertex, texture-coordinate and normal indices, six words -1). Empty arrays stay null.
// Bit 0x2 of every face's edge flags is cleared. 0; 6 when the map query fails; 9 out of
// memory (no array is left allocated); 16 without a mesh or a mesh-array record.
int32_t FillMeshExportRecord(C3dTriangleMesh* mesh, PluginExportRecord& record);

// Frees the arrays of a mesh-array record and clears their pointers and counts.
void FreeMeshExportArrays(PluginMeshArrays& arrays);
