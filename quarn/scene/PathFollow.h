#pragma once
// PathFollow: the trajectory evaluator of one segment of a location timeline, between key k
// and the next. Its point at u in [0, 1] is the cubic Bezier point of P0..P3 (de Casteljau)
// when the segment is curved, and the straight interpolation from P0 to P3 otherwise.

#include <cstdint>

#include "quarn/anim/Timeline.h"
#include "quarn/math/3dVector.h"

struct PathFollow {
    uint8_t valid = 0;
    uint8_t curved = 0;
    w3dLocationTimeline* timeline = nullptr;
    C3dVector p0, p1, p2, p3;

    // False for an invalid evaluator.
    bool PointAt(double u, C3dVector& out) const;
    // P3 - P2 at the end, P1 - P0 at the start (not normalised).
    void EndTangent(bool atEnd, C3dVector& out) const;

    // Builds the evaluator of segment k (key k to key k + 1, or the last key back to key 0 of
    // a loop) from the timeline's evaluation data. The animation code installs the builder of
    // its interpolation; without one a segment is the straight chord between its keys.
    using CSegmentBuilder = bool (*)(w3dLocationTimeline& timeline, uint32_t from, uint32_t to, PathFollow& out);
    static CSegmentBuilder sSegmentBuilder;
    static bool BuildSegment(w3dLocationTimeline& timeline, uint32_t from, uint32_t to, PathFollow& out);
};
