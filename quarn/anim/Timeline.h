#pragma once
// The keyed timeline: a table of keys sorted by time and the live value it drives. Without an
// interpolating evaluator a timeline steps: each key's value holds until the next key.
// Values compare exactly (ValueEquals_), so recording an unchanged value adds no key.

#include <cstring>
#include <new>

#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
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
inline bool ValueEquals_(const w3dCQuatL& a, const w3dCQuatL& b)
{
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w && a.flip == b.flip &&
           a.turns == b.turns;
}
inline bool ValueEquals_(const C3dLocation& a, const C3dLocation& b)
{
    return ValueEquals_(a.position, b.position) && a.tension == b.tension &&
           a.continuity == b.continuity && a.bias == b.bias && a.fourth == b.fourth &&
           a.twist == b.twist && a.sixth == b.sixth;
}

template <class K, class V>
class w3dCTimelineT : public w3dCTimelineBase {
public:
    w3dCTimelineT() : keys_(CDynParms(0, 4)) {}
    ~w3dCTimelineT() override { RemoveAllKeys(); }

    void BindValue(V* value) { bound_ = value; }
    V* BoundValue() const { return bound_; }

    bool IsValid() const override { return keys_.IsValid(); }
    uint32_t KeyCount() const override { return keys_.Used(); }
    K* KeyAt(int32_t i) override { return keys_[uint32_t(i)]; }

    int32_t Evaluate(const double* t, int32_t* evaluated) override
    {
        *evaluated = 0;
        if (!KeyCount())
            return kNoErr;
        *evaluated = 1;
        double u = *t;
        if (u < FirstKeyTime())
            u = FirstKeyTime();
        if (KeyCount() < 2)
            repeatMode_ = 0;
        u = WrapTime(&u);
        if (u > LastKeyTime())
            u = LastKeyTime();
        const int32_t i = LocateKey(&u, false);
        if (bound_)
            *bound_ = KeyAt(i)->value;
        return kNoErr;
    }

    int32_t RecordValue(const double* t, bool* created) override
    {
        return RecordValueAtKeyTime(t, created);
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
        key->value = *bound_;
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
            key.value = *bound_;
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
        auto* dst = dynamic_cast<w3dCTimelineT<K, V>*>(*out);
        if (!dst) {
            delete *out;
            *out = nullptr;
            return kErrUnexpectedType;
        }
        dst->repeatMode_ = repeatMode_;
        if (dst->KeyCount())
            dst->RemoveAllKeys();
        if (!dst->keys_.Grow(nullptr, KeyCount())) {
            delete *out;
            *out = nullptr;
            return kErrOutOfMemory;
        }
        for (uint32_t i = 0; i < KeyCount(); ++i)
            *dst->keys_[i] = *keys_[i];
        w3dCAccelEngine* ease = nullptr;
        if (accelEngine_ && accelEngine_->CopyInto(&ease)) {
            delete *out;
            *out = nullptr;
            return kErrOutOfMemory;
        }
        dst->SetEaseEngine(ease);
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

private:
    CDynTable<K> keys_;
    V* bound_ = nullptr;
};

using w3dCDoubleTimeline = w3dCTimelineT<w3dCKeyframeT<double>, double>;
using w3dCFloatTimeline = w3dCTimelineT<w3dCKeyframeT<float>, float>;
using w3dCLongTimeline = w3dCTimelineT<w3dCKeyframeT<int32_t>, int32_t>;
using w3dCVectorLTimeline = w3dCTimelineT<w3dCKeyframeT<C3dVector>, C3dVector>;
using w3dCQuaternionTimeline = w3dCTimelineT<w3dCKeyframeT<w3dCQuatL>, w3dCQuatL>;
using w3dLocationTimeline = w3dCTimelineT<w3dCKeyframeT<C3dLocation>, C3dLocation>;
