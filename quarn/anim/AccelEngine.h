#pragma once
// w3dCAccelEngine: a timeline's ease curve, a chain of points from (0, 0) to (1, 1) mapping the
// normalised playback position x to the normalised key time y. Each segment between two points
// is a straight line or a cubic whose handles come from the neighbouring points; the segment in
// use is cached with its control points and coefficients.

#include <cstdint>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/Vector.h"
#include "quarn/anim/TimelineBase.h"

// One point of an ease curve.
struct STimeMap {
    enum : uint32_t {
        kCurved = 0x2,   // the segment from this point is a cubic curve
        kBalanced = 0x4, // both handles at this point have the same length
    };
    // Steps the point's kind: straight, curved, curved and balanced, straight again.
    void NextKind()
    {
        if (!(flags & kCurved))
            flags = (flags & ~uint32_t(kBalanced)) | kCurved;
        else if (!(flags & kBalanced))
            flags |= kBalanced;
        else
            flags &= ~uint32_t(kCurved | kBalanced);
    }

    float x = 0.0f;     // normalised playback position, 0..1
    float y = 0.0f;     // normalised key time, 0..1
    uint32_t flags = 0;
};

class w3dCAccelEngine : public w3dCBase {
public:
    w3dCAccelEngine() : points_(CDynParms(0, 32)) {}
    ~w3dCAccelEngine() override = default;
    w3dCAccelEngine(const w3dCAccelEngine&) = delete;
    w3dCAccelEngine& operator=(const w3dCAccelEngine&) = delete;

    bool IsValid() const { return points_.IsValid(); }
    uint32_t PointCount() const { return points_.Used(); }
    const STimeMap& Point(uint32_t i) const { return *points_[i]; }
    // Appends a point as stored; false when the table cannot grow.
    bool AppendPoint(const STimeMap& p) { return points_.Grow(p, 1); }
    // The straight curve: (0, 0) and (1, 1), both curved and balanced. 9 when memory is short.
    int32_t Reset();
    // Puts a point (x, y) in x order, curved and balanced; on an existing point (within 1e-10)
    // only its y changes. 1 when the engine is not valid, 9 when memory is short.
    int32_t AddPoint(double x, double y);
    // Moves point *index to (x, y), keeping the points in x order (point 0 stays first), and
    // answers its new index through index.
    int32_t MovePoint(int32_t* index, double x, double y);
    int32_t RemovePoint(int32_t index);
    // Steps point i's kind (STimeMap::NextKind); the cached segment is dropped.
    void NextPointKind(uint32_t i)
    {
        if (i < points_.Used()) {
            points_[i]->NextKind();
            cachedSegment_ = -1;
        }
    }
    // Where a point at x goes: the index of the first point with a larger x, or of the point x
    // lies on (within 1e-10); the last index when x lies past every point.
    int32_t FindInsertIndex(double x, bool* onPoint) const;
    // The segment holding u and whether u lies on its first point (within 1e-10); past the
    // last point, the last index.
    int32_t FindSegment(double u, bool* onPoint) const;
    // Caches segment i: control points, coefficients and whether it is curved. With
    // withPrevious a balanced start point takes the previous segment's end handle length.
    int32_t PrepareSegment(int32_t i, bool withPrevious);
    // The cached segment's point at parameter s.
    C2Vector CurvePoint(float s) const;
    // The cached segment's control points 0..3 and coefficients (A, B, C, D as 0..3) and
    // whether it is curved, for the curve editor's drawing.
    const C2Vector& ControlPoint(int32_t k) const { return k == 0 ? p0_ : k == 1 ? p1_ : k == 2 ? p2_ : p3_; }
    const C2Vector& Coefficient(int32_t k) const { return k == 0 ? a_ : k == 1 ? b_ : k == 2 ? c_ : d_; }
    bool IsCurved() const { return isCurved_ != 0; }
    // Replaces the normalised playback position u by the key time the timeline evaluates at.
    void MapTime(w3dCTimelineBase& timeline, double& u);
    // The steepness of the curve at playback position t as a fraction of a right angle (1 for
    // a vertical tangent); 0 before the first point and from the last point on.
    double SlopeAt(double t);
    // The playback positions at which the cached segment reaches the normalised key time v,
    // as key times of the timeline (x: the playback position, y: the key time reached); answers
    // their number, 0 to 3.
    int32_t TimesAtValue(w3dCTimelineBase& timeline, double v, C2Vector results[3]) const;
    // Whether v lies within the key times the cached segment spans (all four control points
    // when it is curved, its two ends when straight).
    bool SegmentSpansValue(double v) const;
    int32_t CachedSegment() const { return cachedSegment_; }
    void SetCachedSegment(int32_t segment) { cachedSegment_ = segment; }
    // Makes *target (created when null) hold a copy of the points; 9 when memory is short, the
    // target then left as it was (a target created here is deleted and *target left null).
    int32_t CopyInto(w3dCAccelEngine** target) const;

private:
    // The cached cubic's parameter whose x is u.
    float LocalParameter_(double u) const;

    CDynTable<STimeMap> points_;
    int32_t cachedSegment_ = -1;
    C2Vector p0_, p1_, p2_, p3_;
    C2Vector a_, b_, c_, d_;  // point(s) = a s^3 + b s^2 + c s + d
    uint8_t isCurved_ = 0;
};

// a + (b - a) * (s, s) into out; answers out.
inline C2Vector& LerpPoint2D(C2Vector& out, double s, const C2Vector& a, const C2Vector& b)
{
    out = a + (b - a) * float(s);
    return out;
}
