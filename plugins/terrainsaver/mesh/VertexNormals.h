// Vertex normals of a triangulation from its vertex coordinates.
#pragma once

#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/HashTable.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"

namespace yqk {

class DuTriang;

// Mode bits of ComputeVertexNormals: without kNormalsAngleWeighted every face adds its
// unnormalised cross product (area weighting); with it, its unit normal times the corner angle.
constexpr int kNormalsAngleWeighted = 1;
constexpr int kNormalsUnnormalised = 2;

// normals gets one zeroed entry per coordinate; every face whose three vertex ids index coords
// adds to its corners (and, when faceNormals is given, its normal at its id, when that id indexes
// it); unless kNormalsUnnormalised, each sum is divided by its length (plus the smallest float).
void ComputeVertexNormals(const DuTriang& triang, const DynArray<Float3>& coords, DynArray<Float3>& normals,
                          DynArray<Float3>* faceNormals, int mode);

// Nearly equal directions share one entry: each component c falls in cell int((c + 1) * scale),
// limited to 0..1023, and directions of the same three cells get the same index.
class NormalDictionary {
public:
    NormalDictionary() : table_(0, int32_t(sizeof(Entry_) - sizeof(HashNode))) {}

    // The index of the stored direction in direction's cells, storing direction when there is none.
    int32_t Index(const Float3& direction);

    DynArray<Float3> directions;
    float scale = 512.0f;

private:
    struct Entry_ {
        HashNode header;
        int32_t index;
    };
    HashTable table_;
};

}  // namespace yqk
