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

// Removes the faces that hold one vertex at two corners, joining the neighbours across them, then
// every vertex that no face uses.
void RemoveDegenerateFaces(DuTriang& triang);

// Orients the faces of every connected cluster as the majority of its faces (on a tie, as its
// first face); reverses single faces, unlinks pairs that cannot agree, inverts whole clusters.
void FixOrientation(DuTriang& triang);

// Permutes the per-vertex arrays of mesh: entry i takes the entry of oldIds[i].
void RemapVertexArrays(DuTrans& mesh, const GrowArray<int32_t>& oldIds);

}  // namespace yqk
