// Repairs that turn a loosely built mesh into the topology the writers need.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynArray.h"

#include "plugins/terrainsaver/mesh/MeshTypes.h"

#include <cstdint>
#include <vector>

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
// first face); reverses single faces, unlinks pairs that cannot agree, inverts whole clusters. In
// edge mode it then breaks bow ties with new ids from nextVertexId.
void FixOrientation(DuTriang& triang, int32_t nextVertexId = 0, DynArray<int32_t>* splitIds = nullptr);

// Gives every fan of faces around a vertex but the last its own new vertex (ids from nextVertexId);
// the split vertices' ids go to splitIds. Answers the number of splits.
int32_t BreakBowTies(DuTriang& triang, int32_t nextVertexId, DynArray<int32_t>* splitIds);

// Edge mode only: removes every face with a vertex of negative id and every such vertex.
void RemoveNegativeIds(DuTriang& triang);

// A hole's boundary: the edges without twin around it, in walking order.
using BoundaryLoop = std::vector<DuRef>;

// Every boundary loop of the triangulation; answers the number of boundary edges.
int32_t CollectBoundaryLoops(DuTriang& triang, std::vector<BoundaryLoop>& loops);

struct HoleStatistics {
    int32_t holes = 0, twoEdges = 0, threeEdges = 0, longer = 0, longerLength = 0;
    int32_t facesAdded = 0, verticesAdded = 0, facesRemoved = 0, verticesRemoved = 0, flips = 0;
};

// CloseHoles options.
constexpr int kHolesFill = 1;
constexpr int kHolesClose = 2;
constexpr int kHolesImprove = 4;
constexpr int kHolesReport = 8;

// Closes the holes of an edge-mode triangulation: a slit of two edges by twinning them, a longer
// loop by a fan of virtual faces around a virtual vertex.
void CloseHoles(DuTriang& triang, const DynArray<Float3>* coords, int options, float threshold,
                HoleStatistics* in, HoleStatistics* out);
DuVertex* CloseHoleWithFan(DuTriang& triang, const BoundaryLoop& loop);
void CloseAllHoles(DuTriang& triang);
// CloseAllHoles with the new records moved to the tails of the lists, where they do not disturb
// an attached history's records at the heads.
void CloseHolesKeepHistory(DuTriang& triang);
// Links the real edges around each closed hole into a ring through their slots and marks the
// fan faces; answers whether there was a hole.
bool LinkHoleBoundaries(DuTriang& triang);

// Permutes the per-vertex arrays of mesh: entry i takes the entry of oldIds[i].
void RemapVertexArrays(DuTrans& mesh, const DynArray<int32_t>& oldIds);

}  // namespace yqk
