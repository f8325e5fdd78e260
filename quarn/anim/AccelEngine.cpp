/*
 * Maps a play position from 0 to 1 through a curve of points sorted by x, and scales the resulting
 * y onto the time span between a timeline's first and last key. MapTime and SlopeAt find the
 * segment around the position and have PrepareSegment fill one shared cache with its control
 * points and cubic coefficients. CurvePoint, LocalParameter_, TimesAtValue and SegmentSpansValue
 * read that cache, so a segment has to be prepared before they are called. Both searches rely on
 * ascending x.
 */
#include "quarn/anim/AccelEngine.h"

#include <algorithm>
#include <cmath>

#include "fulcrum/core/ResultCodes.h"

// The two points stand for the identity: although flagged as curved, their segment has no
// neighbour on either side, and PrepareSegment then makes it straight.
int32_t w3dCAccelEngine::Reset()
{
    points_.RemoveAll();
    const STimeMap ends[] = {{0.0f, 0.0f, STimeMap::kCurved | STimeMap::kBalanced},
                             {1.0f, 1.0f, STimeMap::kCurved | STimeMap::kBalanced}};
    for (const STimeMap& p : ends)
        if (!points_.Grow(p, 1))
            return kErrOutOfMemory;
    return kNoErr;
}

int32_t w3dCAccelEngine::AddPoint(double x, double y)
{
    if (!IsValid())
        return kErrGeneric;
    bool onPoint = false;
    const int32_t at = FindInsertIndex(x, &onPoint);
    if (onPoint) {
        // A point within 1e-10 of x takes the new y and keeps its x and flags, so no second point
        // appears at the same place.
        points_[uint32_t(at)]->y = float(y);
        return kNoErr;
    }
    // Past every point (or into an empty table) the point goes last.
    const uint32_t place = at >= 0 && Point(uint32_t(at)).x > x ? uint32_t(at) : PointCount();
    const STimeMap p{float(x), float(y), STimeMap::kCurved | STimeMap::kBalanced};
    return points_.Insert(place, p, 1) ? kNoErr : kErrOutOfMemory;
}

int32_t w3dCAccelEngine::MovePoint(int32_t* index, double x, double y)
{
    const int32_t count = int32_t(PointCount());
    int32_t k = *index;
    if (k < 0 || k >= count)
        return kErrInvalidParameter;
    if (Point(uint32_t(k)).x > x) {
        // Neighbours are swapped past the moved point before its x is written. With x values 0,
        // 0.3, 0.6 and 1, moving the last to 0.2 swaps it with 0.6 and 0.3 and ends at index 1,
        // which *index then reports.
        int32_t j = k - 1;
        for (; j > 0 && Point(uint32_t(j)).x > x; --j)
            points_.SwapEntries(uint32_t(j), uint32_t(j + 1));
        k = j + 1;
    } else if (Point(uint32_t(k)).x < x) {
        int32_t j = k + 1;
        for (; j < count && Point(uint32_t(j)).x < x; ++j)
            points_.SwapEntries(uint32_t(j), uint32_t(j - 1));
        k = j - 1;
    }
    points_[uint32_t(k)]->x = float(x);
    points_[uint32_t(k)]->y = float(y);
    *index = k;
    return kNoErr;
}

int32_t w3dCAccelEngine::RemovePoint(int32_t index)
{
    if (index < 0 || index >= int32_t(PointCount()))
        return kErrInvalidParameter;
    points_.Remove(uint32_t(index), 1);
    return kNoErr;
}

int32_t w3dCAccelEngine::FindInsertIndex(double x, bool* onPoint) const
{
    const int32_t count = int32_t(PointCount());
    *onPoint = false;
    for (int32_t i = 0; i < count; ++i) {
        const double px = Point(uint32_t(i)).x;
        if (std::fabs(px - x) < 1e-10) {
            *onPoint = true;
            return i;
        }
        if (px > x)
            return i;
    }
    // No point lies beyond x: the last index comes back, or -1 for an empty table, and AddPoint
    // tells this from a real insert position by comparing x again.
    return count - 1;
}

int32_t w3dCAccelEngine::CopyInto(w3dCAccelEngine** target) const
{
    const bool created = !*target;
    if (created) {
        *target = NewOrNull_<w3dCAccelEngine>();
        if (!*target)
            return kErrOutOfMemory;
    }
    w3dCAccelEngine& t = **target;
    // The copy is filled first and swapped in at the end, so a failed allocation leaves an
    // existing target's points alone; an engine created here is deleted again.
    CDynTable<STimeMap> copy(CDynParms(0, 32));
    if (!t.IsValid() || !copy.Grow(nullptr, PointCount())) {
        if (created) {
            delete *target;
            *target = nullptr;
        }
        return kErrOutOfMemory;
    }
    for (uint32_t i = 0; i < PointCount(); ++i)
        *copy[i] = Point(i);
    t.points_.Swap(copy);
    // The cached coefficients belong to the points just replaced.
    t.cachedSegment_ = -1;
    return kNoErr;
}

namespace {
float AccelEngineLength(const C2Vector& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

C2Vector Normalised(const C2Vector& v)
{
    const float n = AccelEngineLength(v);
    return n > 0.0f ? C2Vector(v.x / n, v.y / n) : C2Vector();
}

C2Vector XY(const STimeMap& p)
{
    return C2Vector(p.x, p.y);
}

// The real roots of a s^3 + b s^2 + c s + d, ascending; a vanishing leading coefficient falls
// back to the quadratic or linear equation. Answers their number.
int SolveCubic(double a, double b, double c, double d, double roots[3])
{
    constexpr double kTiny = 1e-12;
    if (std::fabs(a) < kTiny) {
        if (std::fabs(b) < kTiny) {
            // A constant gives no root, even when d is 0 and any s would do.
            if (std::fabs(c) < kTiny)
                return 0;
            roots[0] = -d / c;
            return 1;
        }
        const double disc = c * c - 4.0 * b * d;
        if (disc < 0.0)
            return 0;
        const double r = std::sqrt(disc);
        roots[0] = (-c - r) / (2.0 * b);
        roots[1] = (-c + r) / (2.0 * b);
        if (roots[0] > roots[1])
            std::swap(roots[0], roots[1]);
        return 2;
    }
    const double A = b / a, B = c / a, C = d / a;
    const double q = (3.0 * B - A * A) / 9.0;
    const double r = (9.0 * A * B - 27.0 * C - 2.0 * A * A * A) / 54.0;
    const double disc = q * q * q + r * r;
    int n = 0;
    if (disc > 0.0) {
        const double s = std::cbrt(r + std::sqrt(disc));
        const double t = std::cbrt(r - std::sqrt(disc));
        roots[n++] = s + t - A / 3.0;
    } else {
        // Three real roots (two or three of them equal when disc is 0).
        const double rho = std::sqrt(-q * q * q);
        // Here q is not positive, so the square root above is real; the clamp keeps rounding from
        // pushing the ratio outside acos's domain. For s^3 - 6s^2 + 11s - 6, q is -1/3 and r is 0,
        // theta is a quarter turn, and the loop yields 3, 1 and 2, sorted to 1, 2, 3.
        const double theta = std::acos(std::clamp(rho > 0.0 ? r / rho : 0.0, -1.0, 1.0));
        const double m = 2.0 * std::cbrt(rho);
        for (int k = 0; k < 3; ++k)
            roots[n++] = m * std::cos((theta + 2.0 * M_PI * k) / 3.0) - A / 3.0;
        std::sort(roots, roots + n);
    }
    return n;
}
} // namespace

// With points at 0, 0.5 and 1, u = 0.3 answers 0, and 0.5 answers 1 with onPoint set. Before the
// first point the answer is -1, past the last it is count - 1.
int32_t w3dCAccelEngine::FindSegment(double u, bool* onPoint) const
{
    const int32_t count = int32_t(PointCount());
    *onPoint = false;
    for (int32_t i = 0; i < count; ++i) {
        const double x = Point(uint32_t(i)).x;
        if (std::fabs(x - u) < 1e-10) {
            *onPoint = true;
            return i;
        }
        if (x > u) {
            *onPoint = false;
            return i - 1;
        }
    }
    return count - 1;
}

int32_t w3dCAccelEngine::PrepareSegment(int32_t i, bool withPrevious)
{
    if (cachedSegment_ == i)
        return kNoErr;
    const int32_t count = int32_t(PointCount());
    // The last point starts no segment; a cut or empty table leaves nothing to cache.
    if (i < 0 || i + 1 >= count)
        return kNoErr;
    float prevHandle = 0.0f;
    // A balanced start point continues with the handle length that ended the segment before it.
    // Preparing that segment overwrites the cache, so it has to happen before this one's values
    // are written; passing false stops the recursion after one step.
    if (i > 0 && withPrevious && (Point(uint32_t(i)).flags & STimeMap::kBalanced)) {
        PrepareSegment(i - 1, false);
        prevHandle = AccelEngineLength(p3_ - p2_);
    }
    cachedSegment_ = i;
    p0_ = XY(Point(uint32_t(i)));
    p3_ = XY(Point(uint32_t(i + 1)));
    const float dx = p3_.x - p0_.x;
    isCurved_ = (Point(uint32_t(i)).flags & STimeMap::kCurved) ? 1 : 0;
    if (!isCurved_)
        return kNoErr;

    // A neighbour closer than 1e-6 gives no usable direction and counts as absent.
    const bool hasPrev = i > 0 && AccelEngineLength(p0_ - XY(Point(uint32_t(i - 1)))) >= 1e-6f;
    const bool hasNext = i < count - 2 && AccelEngineLength(p3_ - XY(Point(uint32_t(i + 2)))) >= 1e-6f;
    const C2Vector prev = hasPrev ? XY(Point(uint32_t(i - 1))) : C2Vector();
    const C2Vector next = hasNext ? XY(Point(uint32_t(i + 2))) : C2Vector();
    const bool prevSmooth = i > 0 && (Point(uint32_t(i - 1)).flags & STimeMap::kCurved);
    const bool nextSmooth = (Point(uint32_t(i + 1)).flags & STimeMap::kCurved) != 0;
    const bool endBalanced = (Point(uint32_t(i + 1)).flags & STimeMap::kBalanced) != 0;
    const float dPrev = p0_.x - prev.x;
    const float dNext = next.x - p3_.x;

    if (hasPrev) {
        C2Vector t0;
        if (prevSmooth) {
            // Weighting each chord by the other's width makes the tangent slope the mean of both
            // chord slopes: slopes 1 and 3 give 2.
            t0 = Normalised((p0_ - prev) * dx + (p3_ - p0_) * dPrev);
        } else {
            t0 = (p0_ - prev) * (1.0f / AccelEngineLength(p0_ - prev));
            prevHandle = 0.0f;
        }
        p1_ = p0_ + t0 * (prevHandle != 0.0f ? prevHandle : 0.4f * dx);
        if (hasNext) {
            const C2Vector t1 = Normalised((p3_ - next) * dx + (p0_ - p3_) * dNext);
            // The shorter of the two segments sets a balanced end's handle: widths 0.5 and 0.2
            // give 0.08.
            const float h1 = endBalanced ? 0.4f * std::min(dx, dNext) : 0.4f * dx;
            p2_ = p3_ + t1 * h1;
        } else {
            // With nothing after the end point, its handle aims at p1_; if the two coincide there
            // is no direction and the segment is treated as straight.
            const C2Vector w = p1_ - p3_;
            const float n = AccelEngineLength(w);
            if (n < 1e-6f) {
                isCurved_ = 0;
                return kNoErr;
            }
            p2_ = p3_ + w * (0.4f * dx / n);
        }
    } else if (hasNext) {
        C2Vector t1;
        float h1 = 0.4f * dx;
        if (nextSmooth) {
            t1 = Normalised((p3_ - next) * dx + (p0_ - p3_) * dNext);
            if (endBalanced)
                h1 = 0.4f * dNext;
        } else {
            t1 = (p3_ - next) * (1.0f / AccelEngineLength(p3_ - next));
        }
        p2_ = p3_ + t1 * h1;
        p1_ = p0_ + Normalised(p2_ - p0_) * dx;
    } else {
        const C2Vector t = Normalised(p3_ - p0_) * (0.4f * dx);
        p1_ = p0_ + t;
        p2_ = p3_ - t;
        isCurved_ = 0;
        return kNoErr;
    }
    // Power form of the Bezier curve, which CurvePoint evaluates; s = 0 gives p0_ and s = 1 sums
    // to p3_.
    a_ = p3_ - p0_ + (p1_ - p2_) * 3.0f;
    b_ = p0_ * 3.0f - p1_ * 6.0f + p2_ * 3.0f;
    c_ = (p1_ - p0_) * 3.0f;
    d_ = p0_;
    return kNoErr;
}

C2Vector w3dCAccelEngine::CurvePoint(float s) const
{
    if (isCurved_ && PointCount() > 2)
        return ((a_ * s + b_) * s + c_) * s + d_;
    C2Vector out;
    return LerpPoint2D(out, s, p0_, p3_);
}

void w3dCAccelEngine::MapTime(w3dCTimelineBase& timeline, double& u)
{
    const uint32_t count = PointCount();
    const double first = timeline.FirstKeyTime();
    const double span = timeline.Duration();
    if (count < 2) {
        // No curve to follow: the identity.
        u = first + span * std::clamp(u, 0.0, 1.0);
        return;
    }
    // u comes in as a fraction and goes out as a timeline time: first key 10, span 20 and a y of
    // 0.25 give 15.
    if (std::fabs(u) < 1e-10) {
        u = first + span * Point(0).y;
        return;
    }
    if (std::fabs(u - 1.0) < 1e-10) {
        u = first + span * Point(count - 1).y;
        return;
    }
    bool onPoint = false;
    const int32_t i = FindSegment(u, &onPoint);
    if (i == int32_t(count) - 1 && onPoint) {
        u = timeline.LastKeyTime();
        return;
    }
    // Beyond the ends the mapping holds the end values.
    if (i < 0 || i >= int32_t(count) - 1) {
        u = first + span * Point(i < 0 ? 0 : count - 1).y;
        return;
    }
    if (i != cachedSegment_)
        PrepareSegment(i, true);
    const float dxSeg = p3_.x - p0_.x;
    if (!isCurved_) {
        const float y = dxSeg != 0.0f ? p0_.y + (p3_.y - p0_.y) * float((u - p0_.x) / dxSeg) : p0_.y;
        u = first + span * y;
        return;
    }
    // Handles can carry the curve beyond 0 to 1; the clamp keeps the time between the first and
    // last key.
    const float y = std::clamp(CurvePoint(LocalParameter_(u)).y, 0.0f, 1.0f);
    u = first + span * y;
}

float w3dCAccelEngine::LocalParameter_(double u) const
{
    double roots[3];
    // Finds s where the curve's x equals u. Roots ascend, so the loop tries the largest first; the
    // small tolerance accepts ends missed by rounding.
    const int n = SolveCubic(a_.x, b_.x, c_.x, d_.x - u, roots);
    for (int k = n; k-- > 0;) {
        const float r = float(roots[k]);
        if (r > -0.00001f && r - 1.0f < 0.00001f)
            return std::clamp(r, 0.0f, 1.0f);
    }
    // Without a root in the segment, the straight parameter stands in.
    const float dxSeg = p3_.x - p0_.x;
    return dxSeg != 0.0f ? std::clamp(float((u - p0_.x) / dxSeg), 0.0f, 1.0f) : 0.0f;
}

// Works on the cached segment only and gives both position and value as timeline times. A cubic
// can meet v up to three times, hence the three slots.
int32_t w3dCAccelEngine::TimesAtValue(w3dCTimelineBase& timeline, double v, C2Vector results[3]) const
{
    const double first = timeline.FirstKeyTime();
    const double span = timeline.Duration();
    const auto keyTime = [&](double f) { return float(first + span * f); };
    if (isCurved_) {
        double roots[3];
        const int n = SolveCubic(a_.y, b_.y, c_.y, d_.y - v, roots);
        int32_t count = 0;
        for (int k = n; k-- > 0;) {
            const float r = float(roots[k]);
            if (!(r > -0.000001f && r - 1.0f < 0.000001f))
                continue;
            const C2Vector p = CurvePoint(std::clamp(r, 0.0f, 1.0f));
            results[count].Set(keyTime(std::clamp(p.x, 0.0f, 1.0f)), keyTime(p.y));
            ++count;
        }
        return count;
    }
    const float dy = p3_.y - p0_.y, dx = p3_.x - p0_.x;
    // A flat segment answers its start without comparing v, and a vertical one answers both ends.
    if (std::fabs(dy) < 0.000001f) {
        results[0].Set(keyTime(p0_.x), keyTime(p0_.y));
        return 1;
    }
    if (std::fabs(dx) < 0.000001f) {
        results[0].Set(keyTime(p0_.x), keyTime(p0_.y));
        results[1].Set(keyTime(p3_.x), keyTime(p3_.y));
        return 2;
    }
    const double m = double(dy) / dx;
    const double b = p0_.y - m * p0_.x;
    results[0].Set(keyTime(std::clamp((v - b) / m, 0.0, 1.0)), float(first + span * v));
    return 1;
}

bool w3dCAccelEngine::SegmentSpansValue(double v) const
{
    float lo = std::min(p0_.y, p3_.y), hi = std::max(p0_.y, p3_.y);
    if (isCurved_) {
        // The curve stays within the hull of its control points, so false is certain, while true
        // may still come without a hit.
        lo = std::min({lo, p1_.y, p2_.y});
        hi = std::max({hi, p1_.y, p2_.y});
    }
    return v >= lo && v <= hi;
}

double w3dCAccelEngine::SlopeAt(double t)
{
    const int32_t count = int32_t(PointCount());
    bool onPoint = false;
    const int32_t i = FindSegment(t, &onPoint);
    if (i < 0 || i >= count - 1)
        return 0.0;
    if (i != cachedSegment_)
        PrepareSegment(i, true);
    C2Vector d;
    if (isCurved_ && count > 2) {
        const float s = LocalParameter_(t);
        d = (a_ * (3.0f * s) + b_ * 2.0f) * s + c_;
    } else {
        d = p3_ - p0_;
    }
    if (std::fabs(d.x) < 1e-6f)
        return 1.0;
    constexpr double kRightAngle = 1.5707963267948966;
    // The slope is reported as an angle over a right angle: equal steps in x and y, up to 1, give
    // 0.5, and a flat curve gives 0.
    const double angle = std::atan2(std::min(std::fabs(double(d.y)), 1.0), double(d.x));
    return std::clamp(std::fabs(angle), 0.0, kRightAngle) / kRightAngle;
}
