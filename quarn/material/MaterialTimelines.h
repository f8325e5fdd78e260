#pragma once
// Timelines of a material's colour and value channels. A key holds a whole channel record, its
// textures by counted reference. Evaluation: within 0.0001 of a key the live record is that key's;
// between two keys it takes the earlier key's textures and mode, and its numbers blend linearly
// towards the later key's. When either key links a texture and the two differ in mode or in a
// texture, the numbers stay the earlier key's and the changed word is 0x80000000, so that the
// material can blend the two keys' textures at hits.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/Timeline.h"
#include "quarn/material/MaterialChannels.h"
#include "quarn/scene/3dAnimBase.h"

using CColorComponentKF = w3dCKeyframeT<CColorComponent>;
using CValueComponentKF = w3dCKeyframeT<CValueComponent>;

// Whether either record links a texture.
template <class R>
bool AnyOfThreeWordsSet(const R& a, const R& b)
{
    for (int32_t k = 0; k < 3; ++k)
        if (a.components[k] || b.components[k])
            return true;
    return false;
}

// Moves the numbers of out (a key's on entry) the fraction u of the way to next's.
inline void BlendComponentNumbers(CValueComponent& out, const CValueComponent& next, double u)
{
    const float f = float(u);
    out.constantA += f * (next.constantA - out.constantA);
    out.constantB += f * (next.constantB - out.constantB);
    out.constantC += f * (next.constantC - out.constantC);
}
inline void BlendComponentNumbers(CColorComponent& out, const CColorComponent& next, double u)
{
    const float f = float(u);
    const auto blend = [f](C3dColor& c, const C3dColor& n) {
        c.r += f * (n.r - c.r);
        c.g += f * (n.g - c.g);
        c.b += f * (n.b - c.b);
    };
    blend(out.constantA, next.constantA);
    blend(out.constantB, next.constantB);
    out.constantC += f * (next.constantC - out.constantC);
}

// The evaluators of the component timelines: between the two keys the numbers of out (the earlier
// key's on entry) move linearly towards the later key's; textures and mode stay. One shared
// instance of each serves every channel; the key's interpolation bits are not read.
template <class R>
int32_t EvaluateComponentNumbers(R& out, const w3dCEvalDataT<w3dCKeyframeT<R>>& data)
{
    const w3dCKeyframeT<R>* prev = data.prevKey;
    const w3dCKeyframeT<R>* next = data.nextKey;
    if (prev && next && next->time != prev->time)
        BlendComponentNumbers(out, next->value, (data.time - prev->time) / (next->time - prev->time));
    return 0;
}

class CValueComponentEval : public w3dCTimeEvalT<CValueComponentKF, CValueComponent> {
public:
    CValueComponentEval() { kind = kComponentKind; }
    static CValueComponentEval* Shared()
    {
        static CValueComponentEval shared;
        return &shared;
    }
    int32_t Evaluate(CValueComponent& out, const w3dCEvalDataT<CValueComponentKF>& data) override
    {
        return EvaluateComponentNumbers(out, data);
    }
};

class CColorComponentEval : public w3dCTimeEvalT<CColorComponentKF, CColorComponent> {
public:
    CColorComponentEval() { kind = kComponentKind; }
    static CColorComponentEval* Shared()
    {
        static CColorComponentEval shared;
        return &shared;
    }
    int32_t Evaluate(CColorComponent& out, const w3dCEvalDataT<CColorComponentKF>& data) override
    {
        return EvaluateComponentNumbers(out, data);
    }
};

template <class R>
struct SComponentEvalOf;
template <>
struct SComponentEvalOf<CValueComponent> {
    using Type = CValueComponentEval;
};
template <>
struct SComponentEvalOf<CColorComponent> {
    using Type = CColorComponentEval;
};

template <class R>
class CComponentTimelineT : public w3dCTimelineT<w3dCKeyframeT<R>, R> {
    using Base = w3dCTimelineT<w3dCKeyframeT<R>, R>;

public:
    using Key = w3dCKeyframeT<R>;
    static constexpr int32_t kBetweenDifferentKeys = int32_t(0x80000000u);

    // Every component timeline evaluates through the shared evaluator of its record type.
    CComponentTimelineT() { this->SetEvaluator(SComponentEvalOf<R>::Type::Shared(), false); }
    ~CComponentTimelineT() override { ReleaseKeyTextures_(); }

    // The key range reaches over the keys of the textures linked by the first and the last key.
    double LastKeyTime() override
    {
        if (!this->KeyCount())
            return 0.0;
        const Key* last = this->KeyAt(int32_t(this->KeyCount()) - 1);
        double t = last->time;
        for (CBaseTexture* texture : last->value.components)
            if (C3dAnimBase* entity = texture ? MaterialTextureOps().Entity(texture) : nullptr)
                t = std::max(t, entity->Timelines().LatestKeyTime());
        return t;
    }
    double FirstKeyTime() override
    {
        if (!this->KeyCount())
            return 0.0;
        const Key* first = this->KeyAt(0);
        double t = first->time;
        for (CBaseTexture* texture : first->value.components)
            if (C3dAnimBase* entity = texture ? MaterialTextureOps().Entity(texture) : nullptr)
                t = std::min(t, entity->Timelines().EarliestKeyTime());
        return t;
    }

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
        const Key* k1 = uint32_t(i) + 1 < this->KeyCount() ? this->KeyAt(i + 1) : nullptr;
        R* live = this->BoundValue();
        *evaluated = 1;
        // Within 0.0001 of a key the live record is that key's.
        if (!k1 || std::fabs(u - k0->time) < w3dCTimelineBase::kKeyTolerance) {
            if (live)
                AssignComponent(*live, k0->value);
            return 0;
        }
        if (std::fabs(u - k1->time) < w3dCTimelineBase::kKeyTolerance) {
            if (live)
                AssignComponent(*live, k1->value);
            return 0;
        }
        if (live)
            AssignComponent(*live, k0->value);
        if (AnyOfThreeWordsSet(k0->value, k1->value) && ComponentTexturesDiffer(k0->value, k1->value)) {
            // The material blends the two keys at its hits; the live record stays the first.
            *evaluated = kBetweenDifferentKeys;
        } else if (live) {
            w3dCEvalDataT<Key> data;
            data.prevKey = const_cast<Key*>(k0);
            data.nextKey = const_cast<Key*>(k1);
            data.time = u;
            data.timeline = this;
            data.prevIndex = i;
            data.nextIndex = i + 1;
            if (auto* evaluator = dynamic_cast<w3dCTimeEvalT<Key, R>*>(this->Evaluator()))
                evaluator->Evaluate(*live, data);
            else
                EvaluateComponentNumbers(*live, data);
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

    // The key operations below copy whole records: every copy gains its own texture references,
    // every overwritten record gives up its old ones. Moves inside the key table count nothing.
    int32_t DuplicateSelectedKeys() override
    {
        for (int32_t i = int32_t(this->KeyCount()) - 1; i >= 0; --i) {
            if (!this->KeyAt(i)->IsSelected())
                continue;
            // The copy takes over the selection, so the selected count stays.
            Key copy = *this->KeyAt(i);
            if (!this->InsertKeyAt_(uint32_t(i) + 1, copy))
                return kErrOutOfMemory;
            ReferenceComponentTextures(copy.value);
            this->KeyAt(i)->SetSelected(false);
        }
        return 0;
    }
    int32_t ReplaceKey(int32_t i, const Key* key) override
    {
        const Key source = *key;  // key may be the one overwritten
        Key* target = this->KeyAt(i);
        AssignComponent(target->value, source.value);
        target->time = source.time;
        target->flags = source.flags;
        return Base::ReplaceKey(i, target);
    }
    int32_t InsertKey(const Key* key) override
    {
        const Key source = *key;
        if (int32_t err = Base::InsertKey(&source))
            return err;
        ReferenceComponentTextures(source.value);
        return 0;
    }
    int32_t SetKeyFrom(const Key* key, bool* created) override
    {
        const Key source = *key;  // textures stay held by the caller's key meanwhile
        Key* target = this->FindOrCreateKey(&source.time, created);
        if (!target)
            return kErrOutOfMemory;
        if (*created)
            target->value = R();  // a new key holds an uncounted copy of the live record
        return ReplaceKey(int32_t(target - this->KeyAt(0)), &source);
    }
    // A loop's closing key is a copy of the first key and holds its own references.
    int32_t SetMode(int32_t mode, const double* closeTime, const double* closeGap) override
    {
        const uint32_t before = this->KeyCount();
        const bool wasLoop = this->RepeatMode() == 1;
        if (int32_t err = Base::SetMode(mode, closeTime, closeGap))
            return err;
        if (!wasLoop && this->RepeatMode() == 1 && this->KeyCount() == before + 1)
            ReferenceComponentTextures(this->KeyAt(int32_t(this->KeyCount()) - 1)->value);
        return 0;
    }
    // A free-standing copy holding its own texture references, given back with DeleteKeyCopy.
    Key* CopyKey(int32_t i) override
    {
        Key* copy = Base::CopyKey(i);
        if (copy)
            ReferenceComponentTextures(copy->value);
        return copy;
    }
    void DeleteKeyCopy(w3dCKeyframeBase* key) override
    {
        if (key)
            ReleaseComponentTextures(static_cast<Key*>(key)->value);
        Base::DeleteKeyCopy(key);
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
