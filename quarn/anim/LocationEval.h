#pragma once
// w3dCLocationEval: the trajectory segment of a location timeline between two of its keys, a
// cubic Bezier whose inner control points follow the Kochanek-Bartels rule of the keys'
// tension, continuity and bias (a straight line for keys that do not ease). PathFollow turns an
// object along such a trajectory.

#include <cstdint>

#include "quarn/anim/Timeline.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"

class w3dCLocationEval : public w3dCTimeEvalT<w3dCKeyframeT<C3dLocation>, C3dLocation> {
public:
    using Key = w3dCKeyframeT<C3dLocation>;

    w3dCLocationEval() { kind = kLocationKind; }
    // A segment belongs to one timeline: a copy of the timeline gets no evaluator from it.
    int32_t Self(w3dCTimeEvalBase** out) override
    {
        *out = nullptr;
        return kErrGeneric;
    }

    // Writes the location at data.time: a key's location (twist cleared) at or beyond a key,
    // else the segment's point into the position alone. 1 when the segment could not be set up.
    int32_t Evaluate(C3dLocation& out, const w3dCEvalDataT<Key>& data) override;

    // Fills the segment from key prevIndex to key nextIndex of the timeline (both must exist).
    void SetUpSegment(w3dCLocationKeyTimeline& timeline, int32_t prevIndex, int32_t nextIndex);
    // The same for the keys of an evaluation record (data.timeline a location timeline).
    void SetUpSegment(const w3dCEvalDataT<Key>& data);
    // The segment's point at u; false, writing nothing, before a segment was set up.
    bool EvaluateCurve(double u, C3dVector& out) const;
    // The unit direction of travel at u; false before a segment was set up.
    bool TangentAt(double u, C3dVector& out) const;
    void Invalidate() { valid_ = 0; }

    bool IsValid() const { return valid_ != 0; }
    bool IsCurved() const { return curved_ != 0; }
    w3dLocationTimeline* Timeline() const { return timeline_; }
    void SetTimeline(w3dLocationTimeline* timeline) { timeline_ = timeline; }
    const C3dVector& ControlPoint(int i) const { return cp_[i]; }
    double TwistStep() const { return twistStep_; }

    // Banking of the follower frame (PathFollow::FollowerFrameAt): the mode byte, the stored
    // bank, its offset and the bank accumulated along the curve.
    static constexpr double kAngularTolerance = 1e-5;
    uint8_t bankMode = 0;
    double bank = 0.0;
    double bankOffset = 0.0;
    double accumulatedBank = 0.0;

private:
    uint8_t valid_ = 0;
    uint8_t curved_ = 0;
    w3dLocationTimeline* timeline_ = nullptr;  // the timeline that embeds this evaluator
    int32_t prevIndex_ = -1;
    double prevTime_ = 0.0;
    double nextTime_ = 0.0;
    C3dVector cp_[4];
    double twistStep_ = 0.0;
};

// The timeline of a position channel: a location timeline with its own trajectory evaluator,
// which it never shares. Its copies make their own.
class w3dLocationTimeline : public w3dCLocationKeyTimeline {
public:
    w3dLocationTimeline()
    {
        SetEvaluator(&evaluator_, false);
        evaluator_.SetTimeline(this);
    }
    ~w3dLocationTimeline() override
    {
        evaluator_.Invalidate();
        SetEvaluator(nullptr, false);
    }

    // Copies the mode, the ease curve and the keys into *out (a new w3dLocationTimeline with
    // this channel id when null); the target keeps its own evaluator. A failed copy deletes the
    // target and leaves *out null.
    int32_t CopyTo(w3dCTimelineBase** out) const override;

    w3dCLocationEval& Trajectory() { return evaluator_; }

private:
    w3dCLocationEval evaluator_;
};

class PathFollow {
public:
    // The point of the evaluator's segment at u; false when no segment is set up.
    static bool PointAt(const w3dCLocationEval& evaluator, double u, C3dVector& out);
    // The direction of the segment at its end (P3 - P2) or its start (P1 - P0), not normalised.
    static void EndTangent(const w3dCLocationEval& evaluator, bool atEnd, C3dVector& out);
    // Turns rotation so that its Z axis follows the evaluator's timeline at time t, deriving the
    // other axes from the previous orientation so that the roll stays continuous.
    static void EvaluateOrientation(w3dCLocationEval& evaluator, double t, w3dCQuatL& rotation);
    // Turns orientation so that its Z axis follows the segment's tangent at u, banked by the
    // evaluator's bank settings; side (when asked for) gets the new X axis. False before a
    // segment was set up.
    static bool FollowerFrameAt(w3dCLocationEval& evaluator, double u, w3dCQuatL& orientation, C3dVector* side);
};
