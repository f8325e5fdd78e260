#pragma once
// The march of a ray through a merged field: the span of the elements' unit spheres along the
// ray, samples of the summed field at a fixed step until the inside state (field > 0.5)
// changes, halving towards the 0.5 level, and the normal from central differences of the
// field. Shared by the metaball objects and the tree's wood elements; allocation-free.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "quarn/math/3dVector.h"

// The parameter range of the merged spheres along a ray, and the shortest chord.
struct SFieldSpan {
    double start = 0.0;
    double end = 0.0;
    double chord = 0.0;
    double shortestDirection = 1e9;  // the smallest local direction length seen
    bool any = false;
};

// Merges a sphere's chord into the span: L the parameter closest to its centre, h half the chord.
inline void MergeSphereIntoSpan(SFieldSpan& span, double L, double h)
{
    const double entry = L - h, exit = L + h, chord = 2.0 * h;
    if (!span.any) {
        span.start = entry > 0.0 ? entry : 0.0;
        span.end = exit;
        span.chord = chord;
        span.any = true;
        return;
    }
    span.start = entry < span.start ? entry : span.start;
    if (span.start < 0.0)
        span.start = 0.0;
    span.end = exit > span.end ? exit : span.end;
    span.chord = chord < span.chord ? chord : span.chord;
}

// Adds one unit sphere, given by the ray in its local space: d.d (above 0), o.o, the parameter
// closest to the local origin L = -(o.d)/d.d and Q = sqrt(d.d). The first sphere opens the
// span; later ones widen it, the start held at 0 or beyond.
inline void AddSphereToSpanOf(SFieldSpan& span, double oo, double L, double Q)
{
    if (L < 0.0 && oo > 1.0)
        return;
    if (Q < span.shortestDirection)
        span.shortestDirection = Q;
    const double D = 1.0 - oo + (Q * L) * (Q * L);
    if (D < 0.0)
        return;
    MergeSphereIntoSpan(span, L, std::sqrt(D) / Q);
}

// The same from the ray in the sphere's space (origin o, direction d; the ray parameter is the
// same in both spaces).
inline void AddSphereToSpan(SFieldSpan& span, const C3dVector& o, const C3dVector& d)
{
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(dd > 0.0))
        return;
    const double oo = o.x * o.x + o.y * o.y + o.z * o.z;
    const double L = -(o.x * d.x + o.y * d.y + o.z * d.z) / dd;
    AddSphereToSpanOf(span, oo, L, std::sqrt(dd));
}

// The ray parameters between which the ray meets the unit sphere, from d.d (above 0), o.o and
// L as AddSphereToSpanOf takes them, widened by a margin far above rounding so that no point
// of the sphere falls outside; an empty range (entry above exit) when the ray passes clear of it.
inline void SphereRayRangeOf(double dd, double oo, double L, double& entry, double& exit)
{
    entry = 1.0;
    exit = -1.0;
    const double D = (1.0 - oo) / dd + L * L + 1e-9 * (1.0 + oo / dd + L * L);
    if (!(D >= 0.0))
        return;
    const double h = std::sqrt(D), margin = 1e-9 * (1.0 + std::fabs(L) + h);
    entry = L - h - margin;
    exit = L + h + margin;
}

// The same from the ray in the sphere's space (o, d).
inline void SphereRayRange(const C3dVector& o, const C3dVector& d, double& entry, double& exit)
{
    entry = 1.0;
    exit = -1.0;
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(dd > 0.0))
        return;
    const double oo = o.x * o.x + o.y * o.y + o.z * o.z;
    const double L = -(o.x * d.x + o.y * d.y + o.z * d.z) / dd;
    SphereRayRangeOf(dd, oo, L, entry, exit);
}

// The sum over the elements whose sphere the ray is within at the point q of the ray (origin o,
// direction d of squared length dd): term(i) of each element i whose range [along[2i],
// along[2i + 1]] (SphereRayRange) holds q's ray parameter. Outside its sphere an element adds
// nothing, so this is the whole field's sum with the zeros left out.
template <class Term>
double SumWithinSpans(const C3dVector& q, const C3dVector& o, const C3dVector& d, double dd, const double* along,
                      size_t count, Term&& term)
{
    const double at = ((q.x - o.x) * d.x + (q.y - o.y) * d.y + (q.z - o.z) * d.z) / dd;
    double sum = 0.0;
    for (size_t i = 0; i < count; ++i)
        if (at >= along[2 * i] && at <= along[2 * i + 1])
            sum += term(i);
    return sum;
}

// The wood elements' form: the running values count as unset while they are exactly 0, so a
// later sphere's entry replaces a start of 0; a negative entry is held at 0 once merged.
inline void AddSphereToElementSpan(SFieldSpan& span, const C3dVector& o, const C3dVector& d)
{
    const double dd = d.x * d.x + d.y * d.y + d.z * d.z;
    if (!(dd > 0.0))
        return;
    const double oo = o.x * o.x + o.y * o.y + o.z * o.z;
    const double L = -(o.x * d.x + o.y * d.y + o.z * d.z) / dd;
    if (L < 0.0 && oo > 1.0)
        return;
    const double Q = std::sqrt(dd);
    const double D = 1.0 - oo + (Q * L) * (Q * L);
    if (D < 0.0)
        return;
    const double h = std::sqrt(D) / Q;
    const double entry = L - h, exit = L + h, chord = 2.0 * h;
    span.any = true;
    span.start = span.start == 0.0 ? entry : (entry < span.start ? entry : span.start);
    if (span.start < 0.0)
        span.start = 0.0;
    span.end = span.end == 0.0 ? exit : (exit > span.end ? exit : span.end);
    span.chord = span.chord == 0.0 ? chord : (chord < span.chord ? chord : span.chord);
}

// The band around 0.5 in which the halving stops: open on both sides for metaballs, closed
// above for wood elements.
struct SFieldBand {
    double low;
    double high;
    bool closedAbove;
    bool Holds(double v) const { return v > low && (closedAbove ? v <= high : v < high); }
};

// The point origin + t * direction.
inline C3dVector PointOnRay(const C3dVector& origin, const C3dVector& direction, double t)
{
    return C3dVector(origin.x + t * direction.x, origin.y + t * direction.y, origin.z + t * direction.z);
}

// Where a value lies against the band: below it (so at or below 0.5), within it, above it (so
// above 0.5); or not known, when an estimate cannot tell.
enum class EFieldSide { kBelow, kWithin, kAbove, kUnknown };

// The band's side of a value.
inline EFieldSide SideOfValue(double value, const SFieldBand& band)
{
    return band.Holds(value) ? EFieldSide::kWithin : value > 0.5 ? EFieldSide::kAbove : EFieldSide::kBelow;
}

// The end of a march whose sample at position (on the band's side atPosition, not kUnknown) was
// the first whose inside state differs from inside0: halves from the sample before towards the
// band. The crossing's distance and point are the last sample's. side(t) tells the band's side
// of the field at the ray's point at t when it can (kUnknown when not, the field then taken
// there): every probe then goes where the field's value would send it.
template <class Field, class Side>
void HalveFieldToBandBySide(const C3dVector& origin, const C3dVector& direction, double position, double step,
                            EFieldSide atPosition, bool inside0, const SFieldBand& band, Field&& field, Side&& side,
                            double& distance, C3dVector& point)
{
    double base = position - step, m = step;
    double last = position;
    if (atPosition != EFieldSide::kWithin) {
        for (;;) {
            m *= 0.5;
            const double probe = base + m;
            if (probe == base || probe == last)
                break;  // halving no longer moves the position
            last = probe;
            EFieldSide at = side(probe);
            if (at == EFieldSide::kUnknown)
                at = SideOfValue(field(PointOnRay(origin, direction, probe)), band);
            if (at == EFieldSide::kWithin)
                break;
            if ((at == EFieldSide::kAbove) == inside0)
                base = probe;
        }
    }
    distance = last;
    point = PointOnRay(origin, direction, last);
}

// The same, the field taken at every probe.
template <class Field>
void HalveFieldToBand(const C3dVector& origin, const C3dVector& direction, double position, double step, double value,
                      bool inside0, const SFieldBand& band, Field&& field, double& distance, C3dVector& point)
{
    HalveFieldToBandBySide(origin, direction, position, step, SideOfValue(value, band), inside0, band, field,
                           [](double) { return EFieldSide::kUnknown; }, distance, point);
}

// Marches from origin + from * direction in steps of step until the field's inside state
// differs from the one at from, giving up after the first sample at or beyond to; then halves
// towards the band. The crossing's distance and point are the last sample's. field(point).
template <class Field>
bool MarchFieldToSurface(const C3dVector& origin, const C3dVector& direction, double from, double to, double step,
                         const SFieldBand& band, Field&& field, double& distance, C3dVector& point)
{
    if (!(step > 0.0) || !(to >= from))
        return false;
    const bool inside0 = field(PointOnRay(origin, direction, from)) > 0.5;
    double position = from, value = 0.0;
    for (uint64_t k = 1;; ++k) {
        position = from + double(k) * step;
        value = field(PointOnRay(origin, direction, position));
        if ((value > 0.5) != inside0)
            break;
        if (position >= to)
            return false;
    }
    HalveFieldToBand(origin, direction, position, step, value, inside0, band, field, distance, point);
    return true;
}

// MarchFieldToSurface's march, its samples, values and result the same bit for bit, with a
// sampler that vouches for runs of samples it need not take:
//   sampler.Keeps(ta, tb, inside): true only when every sample at a ray parameter in [ta, tb]
//     has the inside state inside (those samples are then skipped); or, in its place,
//   sampler.Headroom(ta, tb, inside): above 0 only when Keeps would be true, and the more the
//     farther its bound stays from the level;
//   sampler.Narrow(ta, tb): the samples that follow lie in [ta, tb];
//   sampler.Field(point): the field at a sample;
//   sampler.Side(t, band) (optional): the band's side of the field at the ray's point at t (in
//     the last Narrow's range), or kUnknown; the field is taken only where it cannot tell;
//   sampler.GuessCrossing(ta, tb) (optional, with Headroom): a ray parameter in [ta, tb] near
//     which the field, below 0.5 at ta, may first rise above it, or not a number. Any guess
//     gives the same march's end: the runs then end at the sample before the guessed one until
//     they reach it, and that sample is taken without a bound.
// The runs double while they are vouched for and halve down to single samples where they are
// not.
template <class Sampler>
bool MarchVouchedFieldToSurface(const C3dVector& origin, const C3dVector& direction, double from, double to,
                                double step, const SFieldBand& band, Sampler& sampler, double& distance,
                                C3dVector& point)
{
    if (!(step > 0.0) || !(to >= from))
        return false;
    const auto field = [&sampler](const C3dVector& q) { return sampler.Field(q); };
    // The last sample: the first at or beyond to.
    const double count = (to - from) / step;
    if (!(count < 1e15)) {
        sampler.Narrow(from, to + step);
        return MarchFieldToSurface(origin, direction, from, to, step, band, field, distance, point);
    }
    uint64_t last = count < 1.0 ? 1 : uint64_t(std::ceil(count));
    while (last > 1 && from + double(last - 1) * step >= to)
        --last;
    while (!(from + double(last) * step >= to))
        ++last;
    // The samples' numbers stay below 2^50: taken to double (and back) as signed integers, the
    // same values by a shorter conversion than the unsigned one's.
    const auto asReal = [](uint64_t i) { return double(int64_t(i)); };
    constexpr bool kSides = requires(const Sampler& s, const SFieldBand& b) { s.Side(0.0, b); };
    // The band's side of the field at t, and whether the field there is above 0.5.
    const auto sideAt = [&](double t, bool& above) {
        EFieldSide at = EFieldSide::kUnknown;
        if constexpr (kSides)
            at = sampler.Side(t, band);
        if (at == EFieldSide::kBelow || at == EFieldSide::kAbove) {
            above = at == EFieldSide::kAbove;
            return at;
        }
        const double value = field(PointOnRay(origin, direction, t));
        above = value > 0.5;
        return SideOfValue(value, band);
    };
    sampler.Narrow(from, from);
    bool inside0 = false;
    sideAt(from, inside0);
    // The first run: long enough that the march into the field is vouched for in a few steps.
    uint64_t k = 1, run = 128;
    // A sampler that tells its bound's margin (sampler.Headroom(ta, tb, inside): above 0 exactly
    // when the run is vouched for) lets the march place a run's end where the margin runs out:
    // between the end of the last run vouched for (the sample before k) and that of the last one
    // refused, by their margins, and at least grow samples on (doubled with every run vouched
    // for, so that a margin that shrinks slowly costs no more runs than doubling would).
    constexpr bool kMargins = requires(Sampler& s) { s.Headroom(0.0, 0.0, false); };
    bool vouched = false, refused = false;
    uint64_t refusedEnd = 0, grow = 1;
    double vouchedRoom = 0.0, refusedRoom = 0.0;
    // A guessed crossing: the runs end at the sample before the first at or beyond it until they
    // reach it, and that sample is then taken without a bound.
    bool takeNext = false;
    uint64_t target = 0;
    constexpr bool kGuesses = requires(Sampler& s) { s.GuessCrossing(0.0, 0.0); };
    if constexpr (kMargins && kGuesses) {
        const double guess = inside0 ? -1.0 : sampler.GuessCrossing(from, from + asReal(last) * step);
        if (guess >= from) {
            const double at = std::ceil((guess - from) / step);
            if (!(at > 1.0))
                takeNext = true;
            else if (at < asReal(last))
                target = uint64_t(int64_t(at));
        }
    }
    for (;;) {
        const double position = from + asReal(k) * step;
        if (takeNext) {
            takeNext = false;
        } else {
            const uint64_t stop = target > k ? target - 1 : last;
            uint64_t end = run - 1 < stop - k ? k + run - 1 : stop;
            if (kMargins && vouched && refused && refusedEnd > k) {
                const double share = vouchedRoom / (vouchedRoom - refusedRoom);
                const double at = asReal(k - 1) + asReal(refusedEnd - (k - 1)) * share;
                const uint64_t least = grow - 1 < refusedEnd - 1 - k ? k + grow - 1 : refusedEnd - 1;
                end = !(at > asReal(least))             ? least
                      : at >= asReal(refusedEnd - 1) ? refusedEnd - 1
                                                     : uint64_t(int64_t(at));
            }
            bool keeps;
            if constexpr (kMargins) {
                const double room = sampler.Headroom(position, from + asReal(end) * step, inside0);
                keeps = room > 0.0;
                if (keeps) {
                    vouched = true;
                    vouchedRoom = room;
                    grow = grow < (1ull << 62) ? grow * 2 : grow;
                } else if (end > k) {
                    refused = true;
                    refusedEnd = end;
                    refusedRoom = room;
                    grow = 1;
                }
            } else {
                keeps = sampler.Keeps(position, from + asReal(end) * step, inside0);
            }
            if (keeps) {
                if (end == last)
                    return false;
                k = end + 1;
                run *= 2;
                if (refused && refusedEnd < k)
                    refused = false;
                if (k == target)
                    takeNext = true;
                continue;
            }
            if (end > k) {
                run = (end - k + 1) / 2;
                continue;
            }
        }
        vouched = false;
        // Narrowed for the halving's probes as well, which follow when this sample crosses.
        sampler.Narrow(position - step, position);
        bool above = false;
        const EFieldSide at = sideAt(position, above);
        if (above != inside0) {
            HalveFieldToBandBySide(origin, direction, position, step, at, inside0, band, field,
                                   [&sampler, &band](double t) {
                                       if constexpr (kSides)
                                           return sampler.Side(t, band);
                                       else
                                           return EFieldSide::kUnknown;
                                   },
                                   distance, point);
            return true;
        }
        if (k == last)
            return false;
        ++k;
        run = 2;
        takeNext = k == target;
    }
}

// The unit outward normal of the field at p: differences of the field at +-h on each axis.
template <class Field>
C3dVector FieldNormal(const C3dVector& p, double h, Field&& field)
{
    C3dVector n(field(C3dVector(p.x - h, p.y, p.z)) - field(C3dVector(p.x + h, p.y, p.z)),
                field(C3dVector(p.x, p.y - h, p.z)) - field(C3dVector(p.x, p.y + h, p.z)),
                field(C3dVector(p.x, p.y, p.z - h)) - field(C3dVector(p.x, p.y, p.z + h)));
    n.Normalize();
    return n;
}

// The unsigned field at the squared local distance d: falls from 1 at 0 to 0 at 1, 0 beyond.
inline double FalloffOfSquaredDistance(double d)
{
    if (d > 1.0)
        return 0.0;
    return ((17.0 - 4.0 * d) * d - 22.0) * d / 9.0 + 1.0;
}

// The unsigned field of a point already in an element's local space.
inline double LocalFalloff(const C3dVector& q) { return FalloffOfSquaredDistance(q.x * q.x + q.y * q.y + q.z * q.z); }
