#pragma once
// w3dMeshTimeline: the vertex animation of a triangle mesh. Each key holds a whole state of the
// mesh (every vertex position and every normal); the timeline's value is the mesh's pointer to
// its current state, so that evaluating writes into the state it points at and recording copies
// that state into a key. Between two keys of equal sizes the positions and normals are blended
// linearly; otherwise the nearer key's state is shown.

#include <cstdint>
#include <vector>

#include "quarn/anim/KeyVectorTimeline.h"
#include "quarn/math/3dVector.h"

struct w3dMeshState {
    std::vector<C3dVector> vertices;
    std::vector<C3dVector> normals;
};

// Blends two frames at u into out: vertex by vertex and normal by normal (not renormalised)
// when both hold as many vertices and as many normals; otherwise out becomes a copy of the
// nearer frame, b when u > 0.5, else a. out may be a or b.
void BlendMeshFrame(const w3dMeshState& a, const w3dMeshState& b, w3dMeshState& out, double u);

struct w3dMeshKey : w3dCKeyframeBase {
    w3dMeshState state;
};

class w3dMeshTimeline : public w3dCKeyVectorTimeline<w3dMeshKey> {
public:
    w3dMeshTimeline() = default;
    ~w3dMeshTimeline() override = default;

    // The mesh's current-state pointer.
    void BindValue(w3dMeshState** current) { bound_ = current; }
    w3dMeshState** BoundValue() const { return bound_; }

    int32_t Evaluate(const double* t, int32_t* evaluated) override;
    int32_t RecordValue(const double* t, bool* created) override { return RecordValueAtKeyTime(t, created); }
    int32_t RecordValueAtKeyTime(const double* t, bool* created) override;
    int32_t NewEmptyLike(w3dCTimelineBase** out) const override;
    int32_t CopyTo(w3dCTimelineBase** out) const override;
    bool IsValueKeyedAt(const double* t) override;
    bool KeyValuesEqual(const w3dMeshKey& a, const w3dMeshKey& b) const override;

private:
    w3dMeshState** bound_ = nullptr;
};
