#pragma once
// w3dMeshTimeline: the vertex animation of a triangle mesh. The mesh keeps its animation frames
// (every vertex position and every normal) in a list of its own; a key points at one of them and
// never owns it. The timeline's value is the mesh's pointer to its live frame: evaluation blends
// the two key frames around the time into the frame that pointer points at, recording stores the
// pointer itself. Frames of equal sizes blend linearly; otherwise the nearer key's frame is shown.

#include <cstdint>
#include <vector>

#include "quarn/anim/Timeline.h"
#include "quarn/math/3dVector.h"

// One animation frame of a mesh.
struct w3dMeshState {
    std::vector<C3dVector> vertices;
    std::vector<C3dVector> normals;
};

// Blends two frames at u into out: vertex by vertex and normal by normal (not renormalised)
// when both hold as many vertices and as many normals; otherwise out becomes a copy of the
// nearer frame, b when u > 0.5, else a. out may be a or b.
void BlendMeshFrame(const w3dMeshState& a, const w3dMeshState& b, w3dMeshState& out, double u);

using w3dMeshKey = w3dCKeyframeT<w3dMeshState*>;

// The frame evaluator; each mesh timeline embeds its own.
class w3dCMeshLerpEval : public w3dCTimeEvalT<w3dMeshKey, w3dMeshState*> {
public:
    w3dCMeshLerpEval() { kind = kMeshKind; }
    // Blends the previous key's frame and the next one (the previous one again after the last
    // key, or for keys less than 1e-7 apart) at the record's time into the live frame. A live
    // pointer that is null or points at a key's frame is left alone. 0; 9 when memory runs out.
    int32_t Evaluate(w3dMeshState*& live, const w3dCEvalDataT<w3dMeshKey>& data) override;
};

class w3dMeshTimeline : public w3dCTimelineT<w3dMeshKey, w3dMeshState*> {
public:
    w3dMeshTimeline() { SetEvaluator(&evaluator_, false); }
    ~w3dMeshTimeline() override { SetEvaluator(nullptr, false); }

    // Copies the mode, the ease curve and the keys (the same frame pointers) into *out, a new
    // mesh timeline on this channel when null; the target keeps its own evaluator. A failed copy
    // deletes the target and leaves *out null.
    int32_t CopyTo(w3dCTimelineBase** out) const override;

    // The key at exactly t, or null.
    w3dMeshKey* KeyAtTime(double t)
    {
        for (uint32_t i = 0; i < KeyCount(); ++i)
            if (KeyAt(int32_t(i))->time == t)
                return KeyAt(int32_t(i));
        return nullptr;
    }

private:
    w3dCMeshLerpEval evaluator_;
};
