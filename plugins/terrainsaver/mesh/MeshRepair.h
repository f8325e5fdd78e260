// Repairs that turn a loosely built mesh into the topology the writers need.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/GrowArray.h"

#include <cstdint>

namespace yqk {

class DuTrans;

// Gives real faces and real vertices compact ids counting down in list order (a mesh that has
// them already is left alone). With a mask, only vertices carrying it keep a place (the mask is
// cleared); the others are removed and freed. The per-vertex arrays follow the new ids.
void RenumberVertices(DuTrans& mesh, uint32_t mask);

// Permutes the per-vertex arrays of mesh: entry i takes the entry of oldIds[i].
void RemapVertexArrays(DuTrans& mesh, const GrowArray<int32_t>& oldIds);

}  // namespace yqk
