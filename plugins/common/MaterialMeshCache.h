#pragma once
// The meshes of one import, one per distinct material description: the first face of a
// material creates a host triangle mesh and gives it the material; later faces of an equal
// description get the same mesh. At the end every mesh is finished (success) or finished and
// deleted (failure). One import at a time per library.

#include <cstdint>

#include "quarn/files/PluginAbi.h"

// A material as an import plug-in describes it. Two descriptions are the same material when
// all 584 bytes are equal, so a producer starts from SetDefaultMaterial (or clears the record).
struct PluginMaterialRecord {
    static constexpr int kAttributes = 18;
    char text[256];                  // free text, zero-terminated
    char name[256];                  // material name, zero-terminated
    int32_t attributes[kAttributes]; // host attributes 1..13 then 15..19 (14 is not carried)
};
static_assert(sizeof(PluginMaterialRecord) == 584);

// The record's slot of host material attribute 1..13 or 15..19; -1 for any other number.
constexpr int MaterialAttributeSlot(int attribute)
{
    return attribute >= 1 && attribute <= 13 ? attribute - 1 : attribute >= 15 && attribute <= 19 ? attribute - 2 : -1;
}

void SetDefaultMaterial(PluginMaterialRecord* record);
// The mesh for the material (null: a new mesh of the default material) in *out; 0 or a host or
// plug-in result code.
int32_t GetMaterialMesh(const PluginHostTable* host, PluginDoc doc, const PluginMaterialRecord* material,
                        PluginObject* out);
// Calls visit for every cached mesh in the order they were made; stops at the first non-zero
// answer and gives it back, else 0.
using MaterialMeshVisitor = int32_t (*)(const PluginMaterialRecord& material, PluginDoc doc, PluginObject mesh,
                                        void* data);
int32_t ForEachMaterialMesh(MaterialMeshVisitor visit, void* data);
// Finishes every cached mesh and empties the cache.
void ReleaseMaterialMeshes(const PluginHostTable* host);
// Finishes and deletes every cached mesh, in the order they were made, and empties the cache.
void DiscardMaterialMeshes(const PluginHostTable* host);
