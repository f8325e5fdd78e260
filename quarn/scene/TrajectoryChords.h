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
