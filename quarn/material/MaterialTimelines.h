#pragma once
// Timelines of a material's colour and value channels. A key holds a whole channel record, its
// textures by counted reference. Evaluation steps: the live record takes the key at or before
// the time. When the time lies between two keys (farther than 0.0001 from both) whose records
// differ in mode or in a texture, the changed word is 0x80000000, so that the material can
// blend the two keys' textures at hits.

#include <cstdint>

#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/Timeline.h"
#include "quarn/material/MaterialChannels.h"

using CColorComponentKF = w3dCKeyframeT<CColorComponent>;
using CValueComponentKF = w3dCKeyframeT<CValueComponent>;

template <class R>
class CComponentTimelineT : public w3dCTimelineT<w3dCKeyframeT<R>, R> {
    using Base = w3dCTimelineT<w3dCKeyframeT<R>, R>;

public:
    using Key = w3dCKeyframeT<R>;
    static constexpr int32_t kBetweenDifferentKeys = int32_t(0x80000000u);

    CComponentTimelineT() = default;
    ~CComponentTimelineT() override { ReleaseKeyTextures_(); }

    // The time the keys are looked up at: limited to the keys, folded by the repeat mode and,
    // with an ease curve, mapped through it.
    double EvaluationTime(double t)
    {
        const double first = this->FirstKeyTime();
        double u = t < first ? first : t;
        u = this->WrapTime(&u);
        if (u > this->LastKeyTime())
            u = this->LastKeyTime();
        if (w3dCAccelEngine* ease = this->GetAccelEngine()) {
            const double span = this->Duration();
            double x = span != 0.0 ? (u - first) / span : 0.0;
            x = x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
            ease->MapTime(*this, x);
            u = x;
        }
        return u;
    }

    int32_t Evaluate(const double* t, int32_t* evaluated) override
    {
        *evaluated = 0;
        if (!this->KeyCount())
            return 0;
        double u = EvaluationTime(*t);
        const int32_t i = this->LocateKey(&u, false);
        const Key* k0 = this->KeyAt(i);
        if (R* live = this->BoundValue())
            AssignComponent(*live, k0->value);
        *evaluated = 1;
        if (uint32_t(i) + 1 < this->KeyCount()) {
            const Key* k1 = this->KeyAt(i + 1);
            if (u - k0->time > w3dCTimelineBase::kKeyTolerance && k1->time - u > w3dCTimelineBase::kKeyTolerance &&
                ComponentTexturesDiffer(k0->value, k1->value))
                *evaluated = kBetweenDifferentKeys;
        }
        return 0;
    }

    int32_t RecordValueAtKeyTime(const double* t, bool* created) override
    {
        *created = false;
        const double u = this->WrapTime(t);
        R* live = this->BoundValue();
        if (!live)
            return kErrInvalidParameter;
        if (this->IsValueKeyedAt(&u))
            return 0;
        const uint32_t before = this->KeyCount();
        Key* key = this->FindOrCreateKey(&u, created);
        if (!key)
            return kErrOutOfMemory;
        if (this->KeyCount() != before)  // a new key holds an uncounted copy of the live record
            ReferenceComponentTextures(key->value);
        AssignComponent(key->value, *live);
        return 0;
    }

    int32_t RemoveKey(int32_t i) override
    {
        ReleaseComponentTextures(this->KeyAt(i)->value);
        return Base::RemoveKey(i);
    }
    int32_t RemoveAllKeys() override
    {
        ReleaseKeyTextures_();
        return Base::RemoveAllKeys();
    }

    int32_t NewEmptyLike(w3dCTimelineBase** out) const override
    {
        auto* t = NewOrNull_<CComponentTimelineT<R>>();
        if (!t || !t->IsValid()) {
            delete t;
            return kErrOutOfMemory;
        }
        *out = t;
        return 0;
    }

    // The keys are copied with their textures counted.
    int32_t CopyTo(w3dCTimelineBase** out) const override
    {
        auto* self = const_cast<CComponentTimelineT<R>*>(this);
        w3dCTimelineBase* made = nullptr;
        if (!*out) {
            if (int32_t err = NewEmptyLike(&made))
                return err;
            made->SetChannelId(this->ChannelId());
            *out = made;
        }
        auto* dst = dynamic_cast<CComponentTimelineT<R>*>(*out);
        const auto fail = [&](int32_t err) {
            delete *out;
            *out = nullptr;
            return err;
        };
        if (!dst)
            return fail(kErrUnexpectedType);
        dst->SetRepeatMode(this->RepeatMode());
        if (dst->KeyCount())
            dst->RemoveAllKeys();
        if (this->KeyCount() && !dst->GrowKeys(this->KeyCount()))
            return fail(kErrOutOfMemory);
        for (uint32_t i = 0; i < this->KeyCount(); ++i) {
            const Key* from = self->KeyAt(int32_t(i));
            Key* to = dst->KeyAt(int32_t(i));
            to->time = from->time;
            to->flags = from->flags;
            AssignComponent(to->value, from->value);
        }
        w3dCAccelEngine* ease = nullptr;
        if (this->GetAccelEngine() && this->GetAccelEngine()->CopyInto(&ease))
            return fail(kErrOutOfMemory);
        dst->SetEaseEngine(ease);
        return 0;
    }

private:
    void ReleaseKeyTextures_()
    {
        for (uint32_t i = 0; i < this->KeyCount(); ++i)
            ReleaseComponentTextures(this->KeyAt(int32_t(i))->value);
    }
};

using CColorComponentTimeline = CComponentTimelineT<CColorComponent>;
using CValueComponentTimeline = CComponentTimelineT<CValueComponent>;

// The volume colour's timeline: a float colour, stepped like the other channels.
inline bool ValueEquals_(const C3dColor& a, const C3dColor& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}
using CFloatColorTimeline = w3dCTimelineT<w3dCKeyframeT<C3dColor>, C3dColor>;
