/*
 * Computes positions, tangents and orientations along the path between two location keys.
 * SetUpSegment turns a key pair into four control points held in the evaluator, and EvaluateCurve
 * and TangentAt read them, so a segment must be set up before either is asked. Evaluate picks the
 * segment from an evaluation record, while EvaluateOrientation finds it from a time and replaces
 * whichever segment was there. FollowerFrameAt works on the segment already set up and may also
 * store a bank angle in the evaluator.
 */
#include "quarn/anim/LocationEval.h"

#include <cmath>

#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/FollowFrame.h"
#include "quarn/math/34Matrix.h"

namespace {
// The share of the distance between two keys that a plain handle covers: from 0 to 10 the inner
// control points lie at 1.9 and 8.1.
constexpr double kHandle = 0.19;

C3dVector Lerp(const C3dVector& a, const C3dVector& b, double u)
{
    return C3dVector(a.x + (b.x - a.x) * u, a.y + (b.y - a.y) * u, a.z + (b.z - a.z) * u);
}

C3dVector Plus(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.x + b.x, a.y + b.y, a.z + b.z);
}

C3dVector Minus(const C3dVector& a, const C3dVector& b)
{
    return C3dVector(a.x - b.x, a.y - b.y, a.z - b.z);
}

C3dVector Times(const C3dVector& a, double k)
{
    return C3dVector(a.x * k, a.y * k, a.z * k);
}

C3dVector Row(const C34Matrix& m, int r)
{
    return C3dVector(m.m[r][0], m.m[r][1], m.m[r][2]);
}

void SetRow(C34Matrix& m, int r, const C3dVector& v)
{
    m.m[r][0] = v.x;
    m.m[r][1] = v.y;
    m.m[r][2] = v.z;
}
} // namespace

int32_t w3dCLocationEval::Evaluate(C3dLocation& out, const w3dCEvalDataT<Key>& data)
{
    const Key& prev = *data.prevKey;
    const Key* next = data.nextKey;
    const double t = data.time;
    const Key* copied = nullptr;
    // Times that fall on a key take that key's position directly. The last case also protects the
    // division below, since keys less than 1e-7 apart give no usable fraction.
    if (!next || std::fabs(t - prev.time) < 1e-10)
        copied = &prev;
    else if (std::fabs(t - next->time) < 1e-10)
        copied = next;
    else if (std::fabs(next->time - prev.time) < 1e-7)
        copied = &prev;
    if (copied) {
        out.CopyPosition(copied->value);
        // No segment belongs to this time, so curve and tangent queries fail until the next
        // set-up.
        valid_ = 0;
        return kNoErr;
    }
    // With keys at times 2 and 6, time 3 gives u = 0.25.
    const double u = (t - prev.time) / (next->time - prev.time);
    SetUpSegment(data);
    return EvaluateCurve(u, out.position) ? kNoErr : kErrGeneric;
}

void w3dCLocationEval::SetUpSegment(const w3dCEvalDataT<Key>& data)
{
    auto* timeline = dynamic_cast<w3dCLocationKeyTimeline*>(data.timeline);
    if (!timeline) {
        valid_ = 0;
        return;
    }
    SetUpSegment(*timeline, data.prevIndex, data.nextIndex);
}

void w3dCLocationEval::SetUpSegment(w3dCLocationKeyTimeline& timeline, int32_t prevIndex, int32_t nextIndex)
{
    const auto* prev = timeline.KeyAt(prevIndex);
    const auto* next = timeline.KeyAt(nextIndex);
    const C3dVector& p = prev->value.position;
    const C3dVector& n = next->value.position;
    // Keys that agree within 1e-4 on all three axes count as one place and get a straight segment,
    // whatever their mode; neighbour-based handles would otherwise make the path leave that place
    // and return.
    const bool differ = std::fabs(p.x - n.x) >= 1e-4 || std::fabs(p.y - n.y) >= 1e-4 || std::fabs(p.z - n.z) >= 1e-4;
    curved_ = differ && GetKeyframeMode(*prev) == 2;
    prevIndex_ = prevIndex;
    prevTime_ = prev->time;
    nextTime_ = next->time;
    // One twentieth of the twist between the keys: 0 to 10 gives 0.5.
    twistStep_ = (double(next->value.twist) - double(prev->value.twist)) * 0.05;
    valid_ = 1;
    cp_[0] = p;
    cp_[3] = n;
    // The straight handles, also where the curved rule leaves a handle unset.
    cp_[1] = Plus(p, Times(Minus(n, p), kHandle));
    cp_[2] = Plus(n, Times(Minus(p, n), kHandle));
    if (!curved_)
        return;

    const bool closed = timeline.RepeatMode() == 1;
    const int32_t lastIndex = int32_t(timeline.KeyCount()) - 1;
    // A closed timeline leaves its final key out as a neighbour. With five keys, last is 3: the
    // segment leaving key 0 looks back to key 3, and the one arriving at key 3 looks ahead to key
    // 0.
    const int32_t last = lastIndex - (closed ? 1 : 0);
    const C3dLocation& kp = prev->value;
    const C3dLocation& kn = next->value;

    const C3dVector* q = nullptr;
    if (prevIndex > 0)
        q = &timeline.KeyAt(prevIndex - 1)->value.position;
    else if (closed && last >= 0)
        q = &timeline.KeyAt(last)->value.position;
    if (q) {
        // With tension, continuity and bias all 0, both weights are 0.19. For q = 0, p = 10, n =
        // 20 on one axis the handle is 10 + 1.9 + 1.9 = 13.8. Tension 1 makes both weights 0 and
        // puts the handle on p.
        const double a = (1.0 - kp.tension) * (1.0 + kp.continuity) * (1.0 + kp.bias) * kHandle;
        const double b = (1.0 - kp.tension) * (1.0 - kp.continuity) * (1.0 - kp.bias) * kHandle;
        cp_[1] = Plus(Plus(p, Times(Minus(p, *q), a)), Times(Minus(n, p), b));
    }
    const C3dVector* r = nullptr;
    if (nextIndex + 1 <= last)
        r = &timeline.KeyAt(nextIndex + 1)->value.position;
    else if (closed && lastIndex == nextIndex + 1)
        r = &timeline.KeyAt(0)->value.position;
    if (r) {
        const double c = (1.0 - kn.tension) * (1.0 - kn.continuity) * (1.0 + kn.bias) * kHandle;
        const double d = (1.0 - kn.tension) * (1.0 + kn.continuity) * (1.0 - kn.bias) * kHandle;
        // Mirrors the start handle, with the signs of continuity swapped. For p = 10, n = 20, r =
        // 30 and neutral settings it lands at 20 - 1.9 - 1.9 = 16.2.
        cp_[2] = Minus(Minus(n, Times(Minus(n, p), c)), Times(Minus(*r, n), d));
        if (!q) {
            // Without an earlier key the start handle aims at the end handle, so cp_[2] must be
            // final by now. For p = 0, n = 10, r = 20 and neutral settings cp_[2] is 6.2 and
            // cp_[1] becomes 0.19 of that, 1.178.
            const C3dVector inner = Plus(n, Times(Minus(cp_[2], n), 1.0 + kp.continuity));
            cp_[1] = Plus(p, Times(Minus(inner, p), kp.tension + kHandle));
        }
    } else if (timeline.KeyCount() == 2) {
        // Two keys offer no outside neighbour to bend towards. The path stays on the line between
        // them, but the shared midpoint makes the speed uneven: u = 0.25 covers about 0.297 of the
        // distance.
        cp_[1] = cp_[2] = Lerp(p, n, 0.5);
    } else {
        // The end of the path aims its handle back at the start handle, which already holds its
        // neighbour-based value if there was an earlier key.
        const C3dVector inner = Plus(p, Times(Minus(cp_[1], p), 1.0 + kn.continuity));
        cp_[2] = Plus(n, Times(Minus(inner, n), kn.tension + kHandle));
    }
}

int32_t w3dLocationTimeline::CopyTo(w3dCTimelineBase** out) const
{
    if (!*out) {
        auto* made = NewOrNull_<w3dLocationTimeline>();
        if (!made || !made->IsValid()) {
            delete made;
            return kErrOutOfMemory;
        }
        // Only a target made here is given this channel id; a target passed in is not given it at
        // this step.
        made->SetChannelId(channelId_);
        *out = made;
    }
    auto* dst = dynamic_cast<w3dLocationTimeline*>(*out);
    const int32_t err = dst ? CopyKeysInto_(*dst) : kErrUnexpectedType;
    if (err) {
        delete *out;
        *out = nullptr;
    }
    return err;
}

bool w3dCLocationEval::EvaluateCurve(double u, C3dVector& out) const
{
    if (!valid_)
        return false;
    if (!curved_) {
        out = Lerp(cp_[0], cp_[3], u);
        return true;
    }
    // Repeated blending of neighbouring control points, four to three to two to one, gives the
    // cubic's point without expanding its polynomial.
    const C3dVector a = Lerp(cp_[0], cp_[1], u), b = Lerp(cp_[1], cp_[2], u), c = Lerp(cp_[2], cp_[3], u);
    out = Lerp(Lerp(a, b, u), Lerp(b, c, u), u);
    return true;
}

bool w3dCLocationEval::TangentAt(double u, C3dVector& out) const
{
    if (!valid_)
        return false;
    if (curved_) {
        const C3dVector a = Lerp(cp_[0], cp_[1], u), b = Lerp(cp_[1], cp_[2], u), c = Lerp(cp_[2], cp_[3], u);
        // The last two blended points lie on the tangent line, so their difference has the
        // direction of the derivative; its length is dropped by the normalising below.
        out = Minus(Lerp(b, c, u), Lerp(a, b, u));
    } else {
        out = Minus(cp_[1], cp_[0]);
    }
    out.Normalize();
    return true;
}

bool PathFollow::PointAt(const w3dCLocationEval& evaluator, double u, C3dVector& out)
{
    return evaluator.EvaluateCurve(u, out);
}

void PathFollow::EndTangent(const w3dCLocationEval& evaluator, bool atEnd, C3dVector& out)
{
    out = atEnd ? Minus(evaluator.ControlPoint(3), evaluator.ControlPoint(2))
                : Minus(evaluator.ControlPoint(1), evaluator.ControlPoint(0));
}

void PathFollow::EvaluateOrientation(w3dCLocationEval& evaluator, double t, w3dCQuatL& rotation)
{
    w3dLocationTimeline* timeline = evaluator.Timeline();
    if (!timeline || timeline->KeyCount() < 2)
        return;
    const double first = timeline->FirstKeyTime();
    const double last = timeline->LastKeyTime();
    t = t < first ? first : timeline->WrapTime(&t);
    // Stays just short of the last key so that the key found has a successor. With keys from 0 to
    // 10, time 10 becomes 9.99999 and reads the final segment.
    if (t > last - 0.00001)
        t = last - 0.00001;
    if (w3dCAccelEngine* ease = timeline->GetAccelEngine()) {
        const double span = timeline->Duration();
        double u = span != 0.0 ? (t - first) / span : 0.0;
        u = u < 0.0 ? 0.0 : (u > 1.0 ? 1.0 : u);
        // The curve receives a fraction from 0 to 1, and what it leaves in u is then used as a key
        // time by LocateKey.
        ease->MapTime(*timeline, u);
        t = u;
    }
    const int32_t k = timeline->LocateKey(&t, false);
    if (k < 0 || k + 1 >= int32_t(timeline->KeyCount()))
        return;
    evaluator.SetUpSegment(*timeline, k, k + 1);
    const double tk = timeline->KeyAt(k)->time;
    const double tk1 = timeline->KeyAt(k + 1)->time;
    const double u = tk1 != tk ? (t - tk) / (tk1 - tk) : 0.0;
    C3dVector z;
    if (!evaluator.TangentAt(u, z))
        return;
    C34Matrix r;
    r.SetQuaternion(rotation);
    SetRow(r, 2, z);
    C3dVector x = Row(r, 0), y = Row(r, 1);
    // Cross(a, out, b) writes b x a.
    if (std::fabs(z.x - 1.0) < 0.00001) {
        // With the tangent along +X the old X axis may be parallel to it, and Z x X would vanish.
        // The old Y axis is used first instead: for Y = (0, 1, 0), X becomes (0, 0, -1) and Y
        // stays.
        C3dVector::Cross(z, x, y);  // X = Y x Z
        C3dVector::Cross(x, y, z);  // Y = Z x X
    } else {
        C3dVector::Cross(x, y, z);  // Y = Z x X
        C3dVector::Cross(z, x, y);  // X = Y x Z
    }
    // The old axes need not be perpendicular to the new tangent, and such cross products are
    // shorter than 1.
    x.Normalize();
    y.Normalize();
    z.Normalize();
    SetRow(r, 0, x);
    SetRow(r, 1, y);
    SetRow(r, 2, z);
    r.GetQuaternion(rotation);
}

bool PathFollow::FollowerFrameAt(w3dCLocationEval& evaluator, double u, w3dCQuatL& orientation, C3dVector* side)
{
    C3dVector tangent;
    if (!evaluator.TangentAt(u, tangent))
        return false;
    const double tolerance = w3dCLocationEval::kAngularTolerance;
    const bool atStart = std::fabs(u) < tolerance;
    // Runs only if FollowTangentFrame really turns the frame, so the stored bank changes only
    // then. At the start, a mode other than 0 with side requested records -ez as the bank; further
    // on, accumulatedBank is read but not advanced.
    const auto roll = [&](double ez) -> double {
        if (atStart) {
            if (evaluator.bankMode == 0)
                return evaluator.bank + evaluator.bankOffset;
            if (side)
                evaluator.bank = -ez;
            return evaluator.bank;
        }
        return side ? evaluator.accumulatedBank - ez : evaluator.accumulatedBank;
    };
    C3dVector axis;
    // The result is not needed: axis is filled whether the frame turned or was kept, and both
    // count as success.
    FollowTangentFrame(orientation, tangent, tolerance, tolerance, roll, axis);
    if (side)
        *side = axis;
    return true;
}
