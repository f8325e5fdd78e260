// The creasers of the crease-normal channel: around one vertex they cut the ring of faces into
// smooth groups (a group ends at an edge that is not a mutual link or where the faces are not
// smoothly connected) and give each group the normalised sum of its faces' weighted normals.
#pragma once

#include "plugins/terrainsaver/mesh/DuTriang.h"
#include "plugins/terrainsaver/mesh/DynArray.h"
#include "plugins/terrainsaver/mesh/MeshTypes.h"

#include <cstdint>
#include <memory>

namespace yqk {

class DuCreaseNorm;
class NormalTable;

// An approximate atan2 (exact at the multiples of 45 degrees), in 32-bit floats.
float ApproxAtan2(float y, float x);
// Scales v to unit length; the zero vector becomes (1, 0, 0).
void NormaliseVector(Float3& v);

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
    virtual ~UMFCreaser();

    // Rebuilding the corners' normal indices of creaseNorm from the coordinates (by vertex id):
    // the normal table merges normals within mergeAngle (radians).
    void SetupCreaser(const DynArray<Float3>* coords, DuCreaseNorm* creaseNorm, DuTriang* triang, float mergeAngle);
    // The face's unit normal and the angles at its corners as their weights: a degenerate face
    // gets (0, 0, 1) and no weight, a face with a corner angle of at most 0.00001 weight 1 at each.
    void ComputeFaceData(DuFace* f);
    // Every corner around the vertex at r's corner gets its group's normal index.
    void AssignVertexNormals(DuRef r);
    void RebuildAllNormals();
    // The corners around the split whose new vertex is a's origin, appended to updates as a
    // normal-index update block and applied to the triangulation's compressed-model history with
    // face threshold T; answers whether any corner changed.
    bool RebuildSplitNormals(DynArray<uintptr_t>& updates, DuRef a, int32_t threshold);

    float MergeCosine() const { return mergeCosine_; }
    NormalTable* Table() const { return table_.get(); }

    DynArray<FaceNormal> faceNormals;
    DynArray<DuRef> groupStarts;
    DynArray<Float3> groupNormals;

protected:
    // The walk with the connection test of a variant; with mergeAround, a last group smoothly
    // connected to the first over a mutual link joins it.
    template <class Smooth>
    void Build_(DuRef r, Smooth smooth, bool mergeAround);
    const FaceNormal& Normal_(const DuFace* f) const;
    int32_t& NormalIndex_(DuRef r) const;
    // The end of group j: the start of the next group, or of the first.
    DuRef GroupEnd_(int32_t j) const { return groupStarts[j + 1 < groupStarts.count ? j + 1 : 0]; }
    void AppendEntries_(DynArray<uintptr_t>& updates, DuRef r, int32_t threshold);

    const DynArray<Float3>* coords_ = nullptr;
    DuCreaseNorm* creaseNorm_ = nullptr;
    DuTriang* triang_ = nullptr;
    float mergeCosine_ = 1.0f;
    std::unique_ptr<NormalTable> table_;
    DynArray<DuRef> visit_;
    DynArray<DuRef> runStarts_;
    DynArray<int32_t> runValues_;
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
