#pragma once
// The velocity-curve area's view of an ease curve: its scale k and centre (cx, cy) turn
// fractions of the area into curve coordinates, and a pointer counts as near the curve when it
// lies within 0.03 / k of it. The time room keeps one for its curve area.

#include <cstdint>

#include "fulcrum/core/Vector.h"

class w3dCTimelineBase;

struct CTimeRoomCurveView {
    float scale = 0.98f;
    float centreX = 0.5f;
    float centreY = 0.5f;

    // f a fraction of the area's width; (f - 0.5) / k + cx.
    float ViewToCurveX(double f) const { return float((f - 0.5) / scale + centreX); }
    // f a fraction of its height measured from the top.
    float ViewToCurveY(double f) const { return float((f - 0.5) / scale + centreY); }
    // Whether the pointer (area coordinates, the area width x height) lies within 0.03 / k of the
    // curve of the timeline (its ease curve, or the straight diagonal without one); false without
    // a timeline or outside the curve's square.
    bool IsNearCurve(const C2iVector& pointer, int32_t width, int32_t height, w3dCTimelineBase* timeline) const;
};
