// The creasers of the crease-normal channel: around one vertex they cut the ring of faces into
// smooth groups (a group ends at an edge that is not a mutual link or where the faces are not
// smoothly connected) and give each group the normalised sum of its faces' weighted normals.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/GrowArray.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"

#include <cstdint>

namespace yqk {

class UMFCreaser {
public:
    // Per face index: its unit normal and the weights of its three corners.
    struct FaceNormal {
        Float3 normal;
        float weight[3];
    };

    // Fills the group lists for the ring of the vertex at r's corner; the first group starts at
    // (r's face, prev(r's corner)), the reference whose origin is that vertex.
    virtual void BuildGroups(DuRef r);
    virtual ~UMFCreaser() = default;

    GrowArray<FaceNormal> faceNormals;
    GrowArray<DuRef> groupStarts;
    GrowArray<Float3> groupNormals;

protected:
    // The walk with the connection test of a variant; with mergeAround, a last group smoothly
    // connected to the first over a mutual link joins it.
    template <class Smooth>
    void Build_(DuRef r, Smooth smooth, bool mergeAround);
    const FaceNormal& Normal_(const DuFace* f) const;
};

// Faces are smoothly connected when their normals are at most the crease angle apart.
class UMFAngleCreaser : public UMFCreaser {
public:
    explicit UMFAngleCreaser(float creaseCosine) : creaseCosine(creaseCosine) {}
    void BuildGroups(DuRef r) override;

    float creaseCosine;
};

// Faces are smoothly connected when their 32-bit smoothing ids share a bit.
class UMFSmoothGroupCreaser : public UMFCreaser {
public:
    explicit UMFSmoothGroupCreaser(int32_t smoothIdOffset) : smoothIdOffset(smoothIdOffset) {}
    void BuildGroups(DuRef r) override;

    int32_t smoothIdOffset;
};

}  // namespace yqk
