#pragma once
// The chords an object's trajectory is drawn with: one per key segment of its position
// channel, or 20 along a curved segment, each end taken from the parent's space to the world.
// A cycling timeline's last key repeats its first: its segments run to the key before the
// last and close back to key 0.

#include <cstdint>

#include "quarn/anim/LocationEval.h"
#include "quarn/anim/Timeline.h"
#include "quarn/scene/3dObject.h"

// The position timeline when the object has a trajectory to draw (at least three channel
// entries and two keys), else null.
inline w3dLocationTimeline* DrawnPositionTimeline(const C3dObject& object)
{
    if (object.Timelines().Count() < 3)
        return nullptr;
    auto* t = dynamic_cast<w3dLocationTimeline*>(object.Timelines().Timeline(2));
    return t && t->KeyCount() >= 2 ? t : nullptr;
}

// Keys that carry a handle: all of them, or all but the repeated last key of a cycle.
inline uint32_t DrawnKeyCount(const w3dLocationTimeline& t)
{
    return t.RepeatMode() == 1 ? t.KeyCount() - 1 : t.KeyCount();
}

// Calls chord(a, b) with world points for every chord of the trajectory.
template <class ChordF>
void ForEachTrajectoryChord(C3dObject& object, w3dLocationTimeline& t, ChordF&& chord)
{
    const uint32_t keys = t.KeyCount();
    if (keys < 2)
        return;
    const bool loop = t.RepeatMode() == 1;
    for (uint32_t k = 0; k + 1 < keys; ++k) {
        uint32_t from = k, to = k + 1;
        if (loop && k + 2 == keys) {
            from = keys - 2;
            to = 0;
        }
        C3dVector a, b;
        object.ParentToWorld(a, t.KeyAt(int32_t(from))->value.position);
        if (GetKeyframeMode(*t.KeyAt(int32_t(from))) != 2) {
            object.ParentToWorld(b, t.KeyAt(int32_t(to))->value.position);
            chord(a, b);
            continue;
        }
        w3dCLocationEval follow;
        follow.SetUpSegment(t, int32_t(from), int32_t(to));
        for (double u = 0.05; u < 1.000001; u += 0.05) {
            C3dVector p;
            if (!PathFollow::PointAt(follow, u, p))
                break;
            object.ParentToWorld(b, p);
            chord(a, b);
            a = b;
        }
    }
}

// Main flags of the drawing aids of curved trajectory segments.
inline constexpr uint32_t kTrajectoryRibbonFlag = 0x100;
inline constexpr uint32_t kTrajectoryTangentFlag = 0x200;

// The drawing aids of the curved segments of the trajectory, as world lines: with main flag
// 0x200 the keys' tangent handles (from the first key along its outgoing tangent, from the
// second key against its incoming one) to tangent(a, b); with main flag 0x100 the follower
// ribbon to ribbon(a, b): two rails 0.15 either side of the curve along the side axis of the
// follower frame, which is carried from sample to sample, a rung at every other sample and, at
// the end of the last segment of a timeline that does not cycle, a closing rung.
template <class RibbonF, class TangentF>
void ForEachTrajectoryAid(C3dObject& object, w3dLocationTimeline& t, RibbonF&& ribbon, TangentF&& tangent)
{
    const uint32_t flags = object.Flags();
    const uint32_t keys = t.KeyCount();
    if (keys < 2 || !(flags & (kTrajectoryRibbonFlag | kTrajectoryTangentFlag)))
        return;
    const bool loop = t.RepeatMode() == 1;
    const auto line = [&](auto& to, const C3dVector& a, const C3dVector& b) {
        C3dVector wa, wb;
        to(object.ParentToWorld(wa, a), object.ParentToWorld(wb, b));
    };
    w3dCQuatL frame;
    C3dVector scaled;
    const auto sideAt = [&](w3dCLocationEval& follow, double u) {
        C3dVector side;
        PathFollow::FollowerFrameAt(follow, u, frame, &side);
        if (side.x != scaled.x || side.y != scaled.y || side.z != scaled.z)
            side.ScaleBy(0.15);
        scaled = side;
        return side;
    };
    for (uint32_t k = 0; k + 1 < keys; ++k) {
        uint32_t from = k, to = k + 1;
        if (loop && k + 2 == keys) {
            from = keys - 2;
            to = 0;
        }
        if (GetKeyframeMode(*t.KeyAt(int32_t(from))) != 2)
            continue;
        w3dCLocationEval follow;
        follow.SetUpSegment(t, int32_t(from), int32_t(to));
        if (flags & kTrajectoryTangentFlag) {
            C3dVector outgoing, incoming;
            PathFollow::EndTangent(follow, false, outgoing);
            PathFollow::EndTangent(follow, true, incoming);
            const C3dVector& a = follow.ControlPoint(0);
            const C3dVector& b = follow.ControlPoint(3);
            line(tangent, a, a + outgoing);
            line(tangent, b, b - incoming);
        }
        if (!(flags & kTrajectoryRibbonFlag))
            continue;
        C3dVector p0 = follow.ControlPoint(0), p1;
        C3dVector s0 = sideAt(follow, 0.0), s1;
        int32_t sample = 0;
        for (double u = 0.05; u < 1.000001; u += 0.05, ++sample) {
            if (!PathFollow::PointAt(follow, u, p1))
                break;
            s1 = sideAt(follow, u);
            line(ribbon, p0 + s0, p1 + s1);
            line(ribbon, p0 - s0, p1 - s1);
            if (sample % 2 == 0)
                line(ribbon, p0 - s0, p0 + s0);
            p0 = p1;
            s0 = s1;
        }
        if (!loop && k + 2 == keys)
            line(ribbon, p0 - s0, p0 + s0);
    }
}
