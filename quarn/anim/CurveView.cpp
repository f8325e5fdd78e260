/*
 * Tells whether a pointer lies close to a timeline's ease curve by turning it into curve
 * coordinates and comparing its height with the curve's at the same x.
 */
#include "quarn/anim/CurveView.h"

#include <algorithm>
#include <cmath>

#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/TimelineBase.h"

bool CTimeRoomCurveView::IsNearCurve(const C2iVector& pointer, int32_t width, int32_t height,
                                     w3dCTimelineBase* timeline) const
{
    if (!timeline || width <= 0 || height <= 0)
        return false;
    double x = ViewToCurveX(double(pointer.x) / double(width));
    double y = 1.0 - ViewToCurveY(double(pointer.y) / double(height));
    if (x < 0.0 || x > 1.0 || y < 0.0 || y > 1.0)
        return false;
    x = std::clamp(x, 0.0, 1.0);
    y = std::clamp(y, 0.0, 1.0);
    double v = x;
    if (w3dCAccelEngine* ease = timeline->GetAccelEngine()) {
        const double first = timeline->FirstKeyTime(), span = timeline->Duration();
        ease->MapTime(*timeline, v);
        // MapTime leaves a key time, brought back to 0..1 here: first 2, span 4 and key time 3
        // give 0.25.
        v = span != 0.0 ? (v - first) / span : 0.0;
    }
    // The tolerance shrinks as scale grows: 0.015 at scale 2.
    return std::fabs(y - v) < 0.03 / scale;
}
