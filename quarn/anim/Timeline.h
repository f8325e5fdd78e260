#pragma once
// The keyed timeline: a table of keys sorted by time and the live value it drives. Between two
// keys its evaluator (TimeEval.h) makes the value; without one the timeline steps: each key's
// value holds until the next key. Values compare by ValueEquals_ (numbers exactly, vectors and
// rotations within a small tolerance), so recording an unchanged value adds no key.

#include <cstring>
#include <new>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/TimeEval.h"
#include "quarn/anim/TimelineBase.h"
#include "quarn/math/3dLocation.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"

template <class V>
inline bool ValueEquals_(const V& a, const V& b)
{
    return a == b;
}
inline bool ValueEquals_(const C3dVector& a, const C3dVector& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z;
}
inline bool ValueEquals_(const w3dC3VctL& a, const w3dC3VctL& b)
{
    return NearlyEqualRef(a.x, b.x, 1e-10) && NearlyEqualRef(a.y, b.y, 1e-10) && NearlyEqualRef(a.z, b.z, 1e-10);
}
inline bool ValueEquals_(const w3dC3VctR& a, const w3dC3VctR& b)
{
    const auto near = [](float p, float q) {
        const float d = p - q;
        return (d < 0.0f ? -d : d) < 0.000001f;
    };
    return near(a.x, b.x) && near(a.y, b.y) && near(a.z, b.z);
}
// Rotations: w and the turn count exactly, x, y and z within 1e-10; the flip flag is the
// Euler conversion's own and is not compared.
inline bool ValueEquals_(const w3dCQuatL& a, const w3dCQuatL& b)
{
    return a.w == b.w && NearlyEqualRef(a.x, b.x, 1e-10) && NearlyEqualRef(a.y, b.y, 1e-10) &&
           NearlyEqualRef(a.z, b.z, 1e-10) && a.turns == b.turns;
}
// Locations compare by their position alone.
inline bool ValueEquals_(const C3dLocation& a, const C3dLocation& b)
{
    return ValueEquals_(a.position, b.position);
}

// Copies a value into an existing one: a rotation keeps the destination's flip flag.
template <class V>
inline void AssignValue_(V& dest, const V& source)
{
    dest = source;
}
inline void AssignValue_(w3dCQuatL& dest, const w3dCQuatL& source)
{
    dest.Assign(source);
}
// Locations keep no twist when copied between keys and the live value.
inline void AssignValue_(C3dLocation& dest, const C3dLocation& source)
{
    dest.CopyPosition(source);
}

// Copies a whole value where the destination's own state does not count (new keys, copied
// tables): plain assignment, but locations drop their twist here too.
template <class V>
inline void CopyValue_(V& dest, const V& source)
{
    dest = source;
}
inline void CopyValue_(C3dLocation& dest, const C3dLocation& source)
{
    dest.CopyPosition(source);
}

template <class K, class V>
class w3dCTimelineT : public w3dCTimelineBase {
public:
    using Key = K;
    using Value = V;
    using EvaluatorType = w3dCTimeEvalT<K, V>;

    w3dCTimelineT() : keys_(CDynParms(0, 4)) {}
    ~w3dCTimelineT() override { RemoveAllKeys(); }

    void BindValue(V* value) { bound_ = value; }
    V* BoundValue() const { return bound_; }

    bool IsValid() const override { return keys_.IsValid(); }
    uint32_t KeyCount() const override { return keys_.Used(); }
    K* KeyAt(int32_t i) override { return keys_[uint32_t(i)]; }

    // Sets the repeat mode. Loop mode (1) needs three keys and appends the closing key at
    // closeTime, or at the last key time + closeGap when closeTime is not later; leaving loop
    // mode removes it. With fewer than two keys nothing changes. 9 when the closing key
    // cannot be made (the mode then stays).
    virtual int32_t SetMode(int32_t mode, const double* closeTime, const double* closeGap)
    {
        if (mode == repeatMode_ || KeyCount() < 2)
            return kNoErr;
        if (repeatMode_ == 1)
            if (int32_t err = RemoveKey(int32_t(KeyCount()) - 1))
                return err;
        if (mode == 1) {
            if (KeyCount() < 3)
                return kNoErr;
            const double last = LastKeyTime();
            double at = *closeTime > last ? *closeTime : last + *closeGap;
            bool created = false;
            K* closing = FindOrCreateKey(&at, &created);
            if (!closing)
                return kErrOutOfMemory;
            // Evaluation never reads the closing key's value; it stands for the first key.
            if (created)
                CopyValue_(closing->value, KeyAt(0)->value);
        }
        repeatMode_ = mode;
        return kNoErr;
    }

    virtual bool KeysEqual(int32_t i, int32_t j) { return ValueEquals_(KeyAt(i)->value, KeyAt(j)->value); }

    // Moves every selected key by dt (onto the nearest multiple of *snap when given; never
    // before 0) and re-sorts; true when the first key moved earlier or the last later.
    bool ShiftSelectedKeys(const double* dt, const double* snap) override
    {
        if (!KeyCount())
            return false;
        const double first = FirstKeyTime(), last = LastKeyTime();
        for (uint32_t i = 0; i < KeyCount(); ++i) {
            K* key = keys_[i];
            if (!key->IsSelected())
                continue;
            double v = key->time + *dt;
            if (snap) {
                if (v < 0.0)
                    v = 0.0;
                SnapToStep(*snap, v);
            }
            key->SetTime(&v);
        }
        SortKeys();
        return FirstKeyTime() < first || LastKeyTime() > last;
    }

    // Puts a selected copy right after every selected key and deselects the source, so the
    // selected count stays. 9 when memory runs out, the copies made so far kept.
    int32_t DuplicateSelectedKeys() override
    {
        if (!selectedCount_)
            return kNoErr;
        cursor_ = 0;
        for (int32_t i = int32_t(KeyCount()) - 1; i >= 0; --i) {
            if (!KeyAt(i)->IsSelected())
                continue;
            const K copy = *KeyAt(i);
            if (!keys_.Insert(uint32_t(i) + 1, copy, 1))
                return kErrOutOfMemory;
            KeyAt(i)->SetSelected(false);
        }
        return kNoErr;
    }

    int32_t Evaluate(const double* t, int32_t* evaluated) override
    {
        *evaluated = 0;
        if (!KeyCount())
            return kNoErr;
        *evaluated = 1;
        double u = EvaluationTime_(*t);
        const int32_t i = LocateKey(&u, false);
        K* prev = KeyAt(i);
        if (!evaluator_) {
            if (bound_)
                AssignValue_(*bound_, prev->value);
            return kNoErr;
        }
        auto* evaluator = dynamic_cast<EvaluatorType*>(evaluator_);
        if (!evaluator)
            return kErrGeneric;  // an evaluator of another value type cannot run here
        if (!bound_)
            return kNoErr;
        w3dCEvalDataT<K> data;
        data.prevKey = prev;
        data.time = u;
        data.timeline = this;
        data.prevIndex = i;
        const int32_t n = int32_t(KeyCount());
        K* borrowed = nullptr;
        double borrowedTime = 0.0;
        if (i < n - 1) {
            if (repeatMode_ == 1 && i == n - 2) {
                // Towards the closing key the loop runs back into the first key.
                borrowed = KeyAt(0);
                borrowedTime = borrowed->time;
                borrowed->time = KeyAt(n - 1)->time;
                data.nextKey = borrowed;
                data.nextIndex = 0;
            } else {
                data.nextKey = KeyAt(i + 1);
                data.nextIndex = i + 1;
            }
        }
        const int32_t err = evaluator->Evaluate(*bound_, data);
        EmptyTimelineHook();
        if (borrowed)
            borrowed->time = borrowedTime;
        return err;
    }

    // Keys the bound value at t folded by the repeat mode and, within the keys, mapped through
    // the ease curve.
    int32_t RecordValue(const double* t, bool* created) override
    {
        double u = WrapTime(t);
        if (accelEngine_ && u >= FirstKeyTime() && u <= LastKeyTime())
            u = EasedTime_(u);
        return RecordValueAtKeyTime(&u, created);
    }
    int32_t RecordValueAtKeyTime(const double* t, bool* created) override
    {
        *created = false;
        const double u = WrapTime(t);
        if (!bound_)
            return kErrInvalidParameter;
        if (IsValueKeyedAt(&u))
            return kNoErr;
        K* key = FindOrCreateKey(&u, created);
        if (!key)
            return kErrOutOfMemory;
        AssignValue_(key->value, *bound_);
        return kNoErr;
    }

    // The key at exactly t, or a new key inserted in time order (flags 2; its value is a
    // copy of the bound value until the caller stores one). Null when memory is short.
    K* FindOrCreateKey(const double* t, bool* created)
    {
        *created = false;
        const int32_t i = LocateKey(t, false);
        if (i >= 0 && KeyAt(i)->time == *t)
            return KeyAt(i);
        int32_t at = i + 1;
        if (!KeyCount())
            at = 0;
        else if (i == 0)
            at = *t < KeyAt(0)->time ? 0 : 1;
        K key;
        key.time = *t;
        key.flags = 2;
        if (bound_)
            CopyValue_(key.value, *bound_);
        if (!keys_.Insert(uint32_t(at), key, 1))
            return nullptr;
        cursor_ = at;
        *created = true;
        return KeyAt(at);
    }
    K* CreateKey(const double* t)
    {
        bool created = false;
        return FindOrCreateKey(t, &created);
    }

    // The n-th selected key counting from 1, or null.
    K* SelectedKey(int32_t n) override { return static_cast<K*>(w3dCTimelineBase::SelectedKey(n)); }

    // Sorts the keys by time; keys of equal times keep no particular order.
    int32_t SortKeys() override
    {
        keys_.Sort([](const K* a, const K* b) -> int32_t {
            if (a->time == b->time)
                return 0;
            return a->time < b->time ? -1 : 1;
        });
        cursor_ = 0;
        return kNoErr;
    }

    // Removes the keys within 1e-10 of the given key's time that hold its value; 6 when none.
    virtual int32_t RemoveMatchingKey(const K* key)
    {
        if (!KeyCount())
            return kErrNotFound;
        // The given key may be one of ours, which the removal moves.
        const double t = key->time;
        const V value = key->value;
        int32_t i = LocateKey(&t, false);
        if (KeyAt(i)->time < t && !NearlyEqualRef(KeyAt(i)->time, t, kSameTime))
            ++i;
        bool removed = false;
        while (i < int32_t(KeyCount()) && NearlyEqualRef(KeyAt(i)->time, t, kSameTime)) {
            if (!ValueEquals_(KeyAt(i)->value, value)) {
                ++i;
                continue;
            }
            if (int32_t err = RemoveKey(i))
                return err;
            removed = true;
        }
        cursor_ = 0;
        return removed ? kNoErr : kErrNotFound;
    }

    int32_t RemoveKey(int32_t i) override
    {
        SelectKey(i, false);
        cursor_ = 0;
        keys_.Remove(uint32_t(i), 1);
        return kNoErr;
    }
    int32_t RemoveEqualKey(const w3dCKeyframeBase& key) override
    {
        const K& wanted = static_cast<const K&>(key);
        for (uint32_t i = 0; i < KeyCount(); ++i) {
            const K* k = KeyAt(int32_t(i));
            if (k->time == wanted.time && k->flags == wanted.flags && ValueEquals_(k->value, wanted.value))
                return RemoveKey(int32_t(i));
        }
        return kErrNotFound;
    }
    int32_t RemoveAllKeys() override
    {
        cursor_ = 0;
        SelectAll(false);
        keys_.RemoveAll();
        return kNoErr;
    }

    // A free-standing copy of key i (null when memory is short), deleted with DeleteKeyCopy.
    K* CopyKey(int32_t i) override { return NewOrNull_<K>(*KeyAt(i)); }
    void DeleteKeyCopy(w3dCKeyframeBase* key) override { delete static_cast<K*>(key); }
    int32_t InsertKeyInOrder(const w3dCKeyframeBase& key) override { return InsertKey(static_cast<const K*>(&key)); }

    int32_t SelectAll(bool on) override
    {
        for (uint32_t i = 0; i < KeyCount(); ++i)
            SelectKey(int32_t(i), on);
        return selectedCount_;
    }
    int32_t SelectKey(int32_t i, bool on) override
    {
        K* key = KeyAt(i);
        if (key->IsSelected() != on) {
            key->SetSelected(on);
            selectedCount_ += on ? 1 : -1;
        }
        return selectedCount_;
    }

    // Overwrites key i with the given key (no re-sort); the selected count follows the bits.
    virtual int32_t ReplaceKey(int32_t i, const K* key)
    {
        const K copy = *key;
        K* target = KeyAt(i);
        target->time = copy.time;
        target->flags = copy.flags;
        AssignValue_(target->value, copy.value);
        RecountSelected_();
        return kNoErr;
    }
    // Inserts a copy of the key before any key of the same time; 9 when memory is short.
    virtual int32_t InsertKey(const K* key)
    {
        const K copy = *key;
        const int32_t at = LocateKey(&copy.time, true);
        if (!keys_.Insert(uint32_t(at), copy, 1))
            return kErrOutOfMemory;
        if (copy.IsSelected())
            ++selectedCount_;
        return kNoErr;
    }
    // The key at the given key's time (made when missing) takes its value, time and flags.
    virtual int32_t SetKeyFrom(const K* key, bool* created)
    {
        const K copy = *key;
        K* target = FindOrCreateKey(&copy.time, created);
        if (!target)
            return kErrOutOfMemory;
        target->time = copy.time;
        target->flags = copy.flags;
        AssignValue_(target->value, copy.value);
        RecountSelected_();
        return kNoErr;
    }

    int32_t NewEmptyLike(w3dCTimelineBase** out) const override
    {
        auto* t = NewOrNull_<w3dCTimelineT<K, V>>();
        if (!t || !t->IsValid()) {
            delete t;
            return kErrOutOfMemory;
        }
        *out = t;
        return kNoErr;
    }

    // The copy shares this timeline's evaluator (as the evaluator answers) and owns a copy of
    // its ease curve; its selected count follows the copied keys' bits.
    int32_t CopyTo(w3dCTimelineBase** out) const override
    {
        if (!*out) {
            const int32_t err = NewEmptyLike(out);
            if (err) {
                *out = nullptr;
                return err;
            }
            (*out)->SetChannelId(channelId_);
        }
        const auto fail = [out](int32_t err) {
            delete *out;
            *out = nullptr;
            return err;
        };
        auto* dst = dynamic_cast<w3dCTimelineT<K, V>*>(*out);
        if (!dst)
            return fail(kErrUnexpectedType);
        w3dCTimeEvalBase* shared = nullptr;
        if (evaluator_)
            if (int32_t err = evaluator_->Self(&shared))
                return fail(err);
        dst->SetEvaluator(shared, false);
        if (int32_t err = CopyKeysInto_(*dst))
            return fail(err);
        return kNoErr;
    }

    // Appends n keys (flags 2, default value) for a reader to fill; null when the table cannot
    // grow.
    K* GrowKeys(uint32_t n)
    {
        const uint32_t first = KeyCount();
        K key;
        key.flags = 2;
        if (!n || !keys_.Grow(&key, n))
            return nullptr;
        return keys_[first];
    }

    bool IsValueKeyedAt(const double* t) override
    {
        if (!KeyCount() || !bound_)
            return false;
        K* key = KeyAt(LocateKey(t, false));
        return NearlyEqualRef(key->time, *t, kKeyTolerance) && ValueEquals_(key->value, *bound_);
    }

protected:
    // CopyTo's work past the evaluator: dst takes the repeat mode, a copy of the ease curve and
    // a copy of every key in order; 9 when memory is short.
    int32_t CopyKeysInto_(w3dCTimelineT& dst) const
    {
        dst.repeatMode_ = repeatMode_;
        w3dCAccelEngine* ease = nullptr;
        if (accelEngine_ && accelEngine_->CopyInto(&ease))
            return kErrOutOfMemory;
        dst.SetEaseEngine(ease);
        if (dst.KeyCount())
            dst.RemoveAllKeys();
        if (KeyCount() && !dst.keys_.Grow(nullptr, KeyCount()))
            return kErrOutOfMemory;
        for (uint32_t i = 0; i < KeyCount(); ++i) {
            K* key = dst.keys_[i];
            key->time = keys_[i]->time;
            key->flags = keys_[i]->flags;
            CopyValue_(key->value, keys_[i]->value);
        }
        dst.RecountSelected_();
        return kNoErr;
    }

    // The key time an evaluation at t reads: t limited to the keys, folded by the repeat mode
    // (cleared with fewer than two keys) and mapped through the ease curve.
    double EvaluationTime_(double t)
    {
        double u = t < FirstKeyTime() ? FirstKeyTime() : t;
        if (KeyCount() < 2)
            repeatMode_ = 0;
        u = WrapTime(&u);
        if (u > LastKeyTime())
            u = LastKeyTime();
        return accelEngine_ ? EasedTime_(u) : u;
    }
    // A key time within the keys mapped through the ease curve.
    double EasedTime_(double u)
    {
        const double span = Duration();
        double x = span != 0.0 ? (u - FirstKeyTime()) / span : 0.0;
        x = ClampDouble(x, 0.0, 1.0);
        accelEngine_->MapTime(*this, x);
        return x;
    }

protected:
    // Puts a raw copy of key before index at (no value handling); false when memory is short.
    bool InsertKeyAt_(uint32_t at, const K& key) { return keys_.Insert(at, key, 1); }

    void RecountSelected_()
    {
        int32_t n = 0;
        for (uint32_t i = 0; i < KeyCount(); ++i)
            n += keys_[i]->IsSelected() ? 1 : 0;
        selectedCount_ = n;
    }

private:
    CDynTable<K> keys_;
    V* bound_ = nullptr;
};

using w3dCDoubleTimeline = w3dCTimelineT<w3dCKeyframeT<double>, double>;
using w3dCFloatTimeline = w3dCTimelineT<w3dCKeyframeT<float>, float>;
using w3dCLongTimeline = w3dCTimelineT<w3dCKeyframeT<int32_t>, int32_t>;
using w3dCULongTimeline = w3dCTimelineT<w3dCKeyframeT<uint32_t>, uint32_t>;
using w3dCVectorLTimeline = w3dCTimelineT<w3dCKeyframeT<C3dVector>, C3dVector>;
using w3dCVectorRTimeline = w3dCTimelineT<w3dCKeyframeT<w3dC3VctR>, w3dC3VctR>;
using w3dCQuaternionTimeline = w3dCTimelineT<w3dCKeyframeT<w3dCQuatL>, w3dCQuatL>;
// The generic timeline of locations; w3dLocationTimeline (LocationEval.h) adds the trajectory
// evaluator of position channels.
using w3dCLocationKeyTimeline = w3dCTimelineT<w3dCKeyframeT<C3dLocation>, C3dLocation>;
class w3dLocationTimeline;
