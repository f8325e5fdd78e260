/*
 * Time lookups, repeat folding, selection counting and ownership for a timeline, all reaching the
 * keys through the virtual KeyCount and KeyAt. LocateKey is the core search: it expects keys
 * sorted by time and starts from cursor_, which it leaves at its result so that nearby lookups
 * stay short. The next and previous key queries build on it, or on the inverted ease curve when
 * one is set. WrapTime folds a time past the last key back into the keyed span by the repeat mode.
 */
#include "quarn/anim/TimelineBase.h"

#include "quarn/anim/AccelEngine.h"
#include "quarn/math/ScalarMath.h"

#include <algorithm>
#include <cmath>

// Bit 1 wins when both mode bits are set.
int32_t GetKeyframeMode(const w3dCKeyframeBase& key)
{
    if (key.flags & 1)
        return 1;
    if (key.flags & 2)
        return 2;
    return 0;
}

// A mode outside 0 to 2 leaves the key as it was; mode 0 just clears the mode bits.
void SetKeyModeFlags(w3dCKeyframeBase& key, int32_t mode)
{
    if (mode < 0 || mode > 2)
        return;
    key.flags &= ~w3dCKeyframeBase::kModeBits;
    if (mode == 1)
        key.flags |= 1;
    else if (mode == 2)
        key.flags |= 2;
}

// Moves value to the nearest multiple of step and returns the distance moved, not the new value.
// With step 10, 14 becomes 10 (returns 4) and 16 becomes 20. Halves go away from zero: 15 becomes
// 20 and -15 becomes -20, as fmod keeps the sign of value. A step near zero changes nothing.
double SnapToStep(double step, double& value)
{
    if (IsNearZero(1e-10, step))
        return 0.0;
    const double r = std::fmod(value, step);
    if (IsNearZero(1e-10, r))
        return 0.0;
    double move;
    if (r >= 0.0)
        move = r < step / 2.0 ? -r : step - r;
    else
        move = r > -step / 2.0 ? -r : -(step + r);
    value += move;
    return std::fabs(move);
}

double w3dCTimelineBase::FirstKeyTime()
{
    return KeyCount() ? KeyAt(0)->time : 0.0;
}

double w3dCTimelineBase::LastKeyTime()
{
    const uint32_t n = KeyCount();
    return n ? KeyAt(int32_t(n - 1))->time : 0.0;
}

double w3dCTimelineBase::Duration()
{
    return KeyCount() ? LastKeyTime() - FirstKeyTime() : 0.0;
}

// Index of the key at or before t, or with after set, at or after it. For keys at 0, 10 and 20, t
// = 12 gives 1, or 2 with after. Before the first key both forms give 0, so callers must compare
// times to tell that case apart; past the last key they give n - 1 and n. An empty timeline gives
// -1 or 0.
int32_t w3dCTimelineBase::LocateKey(const double* tp, bool after)
{
    const double t = *tp;
    const int32_t n = int32_t(KeyCount());
    if (n == 0)
        return after ? 0 : -1;
    // The cursor may be stale after keys were removed, or stand at n after an earlier search past
    // the end.
    if (cursor_ >= n)
        cursor_ = n - 1;
    if (cursor_ < 0)
        cursor_ = 0;
    if (NearlyEqualRef(KeyAt(cursor_)->time, t, kSameTime))
        return cursor_;
    if (KeyAt(cursor_)->time < t) {
        if (cursor_ == n - 1) {
            if (after)
                cursor_ = n;
            return after ? n : cursor_;
        }
        for (;;) {
            ++cursor_;
            if (cursor_ == n) {
                cursor_ = after ? n : n - 1;
                return cursor_;
            }
            const double kt = KeyAt(cursor_)->time;
            if (kt == t)
                return cursor_;
            if (kt > t) {
                if (!after)
                    --cursor_;
                return cursor_;
            }
        }
    }
    for (;;) {
        --cursor_;
        if (cursor_ < 0) {
            cursor_ = 0;
            return 0;
        }
        const double kt = KeyAt(cursor_)->time;
        if (kt == t)
            return cursor_;
        if (kt < t) {
            if (after)
                ++cursor_;
            return cursor_;
        }
    }
}

bool w3dCTimelineBase::HasKeyAt(const double* t)
{
    if (!KeyCount())
        return false;
    const int32_t i = LocateKey(t, false);
    return NearlyEqualRef(KeyAt(i)->time, *t, kKeyTolerance);
}

// True when a key lies at or after t. On a key both indexes are the same. The cursor is put back,
// so the query does not move the start of the next search.
bool w3dCTimelineBase::BracketKeys(const double* t, int32_t* before, int32_t* after)
{
    const int32_t saved = cursor_;
    *before = 0;
    *after = 0;
    *before = LocateKey(t, false);
    if (*before < 0) {
        cursor_ = saved;
        return false;
    }
    *after = LocateKey(t, true);
    cursor_ = saved;
    return *after <= int32_t(KeyCount()) - 1;
}

double w3dCTimelineBase::WrapTime(const double* tp)
{
    const double t = *tp;
    const int32_t m = repeatMode_;
    if (m == 0)
        return t;
    const double d = Duration();
    const double last = LastKeyTime();
    // In loop mode the last key stands for the first, so a time exactly on it already folds to the
    // start; the other modes still show the last key there.
    if (t < last || (t == last && m != 1))
        return t;
    // All keys at one time: nothing to fold.
    if (d == 0.0)
        return t;
    const double q = (t - last) / d;
    // An infinite or undefined time has no place in the cycle: it stays as it is.
    if (!std::isfinite(q))
        return t;
    // Whole cycles past the last key, and the rest as a time. For keys from 0 to 10, t = 13 gives
    // k = 0 and r = 3: modes 1 and 3 read 3, mode 2 runs backwards and reads 7. At t = 23 k is 1,
    // so mode 2 runs forwards and reads 3.
    const double k = std::trunc(q);
    const double r = (q - k) * d;
    if (m == 1 || m == 3)
        return FirstKeyTime() + r;
    // The parity of k taken on the double itself: k may lie far beyond any integer type.
    if (m == 2)
        return std::fmod(k, 2.0) != 0.0 ? FirstKeyTime() + r : last - r;
    return t;
}

double w3dCTimelineBase::NextKeyTime(const double* tp)
{
    const double t = *tp;
    if (!KeyCount())
        return kNoNextKey;
    const double first = FirstKeyTime(), last = LastKeyTime();
    if (t - first < -kKeyTolerance)
        return first;
    if (t - last > kKeyTolerance)
        return kNoNextKey;
    if (accelEngine_)
        return EasedNeighbourKeyTime_(t, true);
    int32_t i = LocateKey(tp, false);
    if (i < int32_t(KeyCount()) - 1)
        ++i;
    const double kt = KeyAt(i)->time;
    return t < kt ? kt : kNoNextKey;
}

// Finds when playback reaches a neighbouring key by solving the ease curve for that key's
// normalised time, segment by segment from the one holding t in the search direction.
double w3dCTimelineBase::EasedNeighbourKeyTime_(double t, bool next)
{
    w3dCAccelEngine& ease = *accelEngine_;
    const double first = FirstKeyTime(), span = Duration();
    const auto normalised = [&](double kt) { return span != 0.0 ? (kt - first) / span : 0.0; };
    ease.SetCachedSegment(-1);
    const double u = ClampDouble(normalised(t), 0.0, 1.0);
    double mapped = u;
    // MapTime takes a normalised time and leaves a key time in its place, so mapped can go
    // straight to LocateKey.
    ease.MapTime(*this, mapped);
    // The keys on either side of the mapped time, a key at it excluded.
    const int32_t last = int32_t(KeyCount()) - 1;
    int32_t before = LocateKey(&mapped, false);
    if (NearlyEqualRef(KeyAt(before)->time, mapped, kKeyTolerance))
        --before;
    int32_t after = LocateKey(&mapped, true);
    if (after <= last && NearlyEqualRef(KeyAt(after)->time, mapped, kKeyTolerance))
        ++after;
    // Stepping off a key at either end, or searching past the last one, can give -1 or last + 1,
    // which KeyAt must not receive.
    before = std::clamp(before, 0, last);
    after = std::clamp(after, 0, last);
    const double keys[2] = {normalised(KeyAt(before)->time), normalised(KeyAt(after)->time)};

    // The value that loses the max or min below, so a key without a solution in the segment drops
    // out.
    const double none = next ? 0.0 : kNoNextKey;
    bool onPoint = false;
    const int32_t segments = int32_t(ease.PointCount()) - 1;
    // At the last point the search starts in the last segment.
    const int32_t start = std::clamp(ease.FindSegment(u, &onPoint), 0, segments - 1);
    for (int32_t seg = start; seg >= 0 && seg < segments; seg += next ? 1 : -1) {
        ease.PrepareSegment(seg, true);
        double candidates[2] = {none, none};
        for (int k = 0; k < 2; ++k) {
            if (!ease.SegmentSpansValue(keys[k]))
                continue;
            C2Vector results[3];
            const int32_t n = ease.TimesAtValue(*this, keys[k], results);
            if (n == 1)
                candidates[k] = results[0].x;
            else if (n == 2)
                candidates[k] = next ? std::max(results[0].x, results[1].x) : std::min(results[0].x, results[1].x);
        }
        if (next) {
            const double best = std::max(candidates[0], candidates[1]);
            if (best - t > kKeyTolerance)
                return best;
        } else {
            const double best = std::min(candidates[0], candidates[1]);
            if (best < t)
                return best;
        }
    }
    return next ? kNoNextKeyEased : 0.0;
}

double w3dCTimelineBase::PreviousKeyTime(const double* tp)
{
    const double t = *tp;
    if (!KeyCount())
        return 0.0;
    const double first = FirstKeyTime(), last = LastKeyTime();
    if (t - first < -kKeyTolerance)
        return 0.0;
    if (t - last > kKeyTolerance)
        return last;
    if (accelEngine_)
        return EasedNeighbourKeyTime_(t, false);
    int32_t before = 0, after = 0;
    // No key at or after t: it lies past the last key by no more than the tolerance.
    if (!BracketKeys(tp, &before, &after))
        return LastKeyTime();
    // On a key the answer is the one before it. With keys at 5 and 10, t = 7 and t = 10 both give
    // 5, and t = 5 gives 0.0.
    const double kt = KeyAt(before)->time;
    if (t > kt)
        return kt;
    return before == 0 ? 0.0 : KeyAt(before - 1)->time;
}

// The derived part with its key table is already destroyed here, so this may release only what the
// base holds.
w3dCTimelineBase::~w3dCTimelineBase()
{
    ClearEaseEngine();
    SetEvaluator(nullptr, false);
}

// An owned evaluator is deleted when another replaces it. Shared instances must be passed with
// owns false, since other timelines use them too. Passing the current evaluator again changes only
// the ownership.
void w3dCTimelineBase::SetEvaluator(w3dCTimeEvalBase* evaluator, bool owns)
{
    if (ownsEvaluator_ && evaluator_ != evaluator)
        delete evaluator_;
    evaluator_ = evaluator;
    ownsEvaluator_ = (evaluator && owns) ? 1 : 0;
}

void w3dCTimelineBase::ClearEaseEngine()
{
    if (ownsEase_ && accelEngine_)
        delete accelEngine_;
    accelEngine_ = nullptr;
}

// Takes ownership of the engine; null just removes the current one.
void w3dCTimelineBase::SetEaseEngine(w3dCAccelEngine* engine)
{
    ClearEaseEngine();
    accelEngine_ = engine;
    ownsEase_ = engine != nullptr;
}

// Zero without a curve or points; three points give 44 + 84 = 128.
uint32_t w3dCTimelineBase::EaseCurveBlockSize() const
{
    const uint32_t points = accelEngine_ ? accelEngine_->PointCount() : 0;
    return points ? 44 + 28 * points : 0;
}

w3dCKeyframeBase* w3dCTimelineBase::SelectedKey(int32_t n)
{
    if (n < 1)
        return nullptr;
    for (uint32_t i = 0; i < KeyCount(); ++i) {
        w3dCKeyframeBase* key = KeyAt(int32_t(i));
        // The count drops only on selected keys, because the test before it short-circuits.
        if (key->IsSelected() && --n == 0)
            return key;
    }
    return nullptr;
}

int32_t w3dCTimelineBase::MarkKeySelected(int32_t i, bool on)
{
    w3dCKeyframeBase* key = KeyAt(i);
    // Counting only real changes of the bit keeps selectedCount_ right when a key is marked twice.
    if (key->IsSelected() != on) {
        key->SetSelected(on);
        selectedCount_ += on ? 1 : -1;
    }
    return selectedCount_;
}

int32_t w3dCTimelineBase::MarkAllKeysSelected(bool on)
{
    for (uint32_t i = 0; i < KeyCount(); ++i)
        MarkKeySelected(int32_t(i), on);
    return selectedCount_;
}
