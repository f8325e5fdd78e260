// The multi-resolution generator's front end: a triangulated mesh object becomes the plain mesh
// record of the vertex-pair contractor (positions, faces, materials, texture coordinates and
// normals), which is then simplified to a single vertex with every contraction recorded.
#pragma once

#include "plugins/terrainsaver/mesh/ContractionList.h"
#include "plugins/terrainsaver/mesh/IMesh.h"

#include <cstdint>

namespace yqk {

class DuTrans;

// History-builder flag: crease normals follow smoothing groups.
constexpr uint32_t kHistorySmoothingGroups = 0x2;

struct MultiResInput {
    IMESH mesh;
    // The single (0, 0) coordinate given to a mesh without texture coordinates; the history
    // builder must not see it.
    bool dummyTexCoord = false;
};

// Converts source: unattached vertices are removed from it first and its vertex normals brought
// up to date when it has no crease normals. Vertex index = vertex id; the record of face i (and of
// vertex v) is kept in faceData (vertexData) as a pointer. Adds kHistorySmoothingGroups to
// historyFlags when the crease normals carry smoothing groups. Throws ErrorX for a source of
// another version or without coordinates.
MultiResInput MakeMultiResInput(DuTrans& source, uint32_t& historyFlags);

struct MultiResResult {
    IMESH mesh;            // in progressive order: vertex j is introduced by record j
    ContractionList list;
};

// Runs the generator on the converted mesh to its end and answers its result, with the dummy
// coordinate hidden. progress may be null (then PrintPairsRemaining reports). Throws ErrorX when
// the generator refuses the mesh.
// Drops the vertices that no listed face uses, renumbering the rest compactly.
void RemoveUnattachedVertices(DuTrans& object);

// A new mesh object (the caller owns it) with the source's mesh and a progressive history made by
// vertex-pair contraction; progress is told the pairs left (null: PrintPairsRemaining). Failures
// are thrown.
DuTrans* BuildMultiResMesh(DuTrans& source, void (*progress)(int32_t pairsLeft), uint32_t historyFlags);

MultiResResult RunMultiResGenerator(const MultiResInput& input, void (*progress)(int32_t pairsLeft));

}  // namespace yqk
