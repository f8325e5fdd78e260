#pragma once
// The evaluators of keyed timelines: from the key at or before a time and the key after it they
// write the channel's value at that time into the live member. The linear and spherical ones keep
// no state, so one shared instance per value type serves every channel of that type.

#include <cmath>
#include <cstdint>

#include "quarn/anim/TimelineBase.h"
#include "quarn/math/3dColor.h"
#include "quarn/math/3dVector.h"
#include "quarn/math/Quaternion.h"

// A 2-D vector value of float or double components.
template <class T>
struct w3dC2VectorT {
    T x = T(0);
    T y = T(0);

    bool operator==(const w3dC2VectorT& o) const { return x == o.x && y == o.y; }
};

// What a timeline hands its evaluator: the key at or before the time (never null), the key after
// it (null after the last key), the time, the timeline and the two key indexes (the next one 0
// when there is no next key).
template <class K>
struct w3dCEvalDataT {
    K* prevKey = nullptr;
    K* nextKey = nullptr;
    double time = 0.0;
    w3dCTimelineBase* timeline = nullptr;
    int32_t prevIndex = 0;
    int32_t nextIndex = 0;
};

// The evaluators of a timeline of K keys driving a V value.
template <class K, class V>
class w3dCTimeEvalT : public w3dCTimeEvalBase {
public:
    // Writes the value at data.time into out; 0 on success.
    virtual int32_t Evaluate(V& out, const w3dCEvalDataT<K>& data) = 0;
};

// Linear blends prev + (next - prev) * u, each in the value's own precision.
inline void LerpValue(const double& a, const double& b, double u, double& out)
{
    out = a + (b - a) * u;
}
// Floats: the difference, its product with u and the sum are each rounded to float.
inline void LerpValue(const float& a, const float& b, double u, float& out)
{
    const float diff = b - a;
    const float step = float(diff * u);
    out = step + a;
}
// Integers: the difference and the sum wrap in 32 bits; the step is truncated towards zero.
inline int32_t LerpIntStep_(int32_t diff, double u)
{
    const double step = std::trunc(double(diff) * u);
    // Far past the keys (or at an undefined u) the step has no integer: hold the previous value.
    if (!(step > -9.0e18 && step < 9.0e18))
        return 0;
    return int32_t(uint32_t(uint64_t(int64_t(step))));
}
inline void LerpValue(const int32_t& a, const int32_t& b, double u, int32_t& out)
{
    const int32_t diff = int32_t(uint32_t(b) - uint32_t(a));
    out = int32_t(uint32_t(a) + uint32_t(LerpIntStep_(diff, u)));
}
inline void LerpValue(const uint32_t& a, const uint32_t& b, double u, uint32_t& out)
{
    out = a + uint32_t(LerpIntStep_(int32_t(b - a), u));
}
inline void LerpValue(const C3dVector& a, const C3dVector& b, double u, C3dVector& out)
{
    out.x = a.x + (b.x - a.x) * u;
    out.y = a.y + (b.y - a.y) * u;
    out.z = a.z + (b.z - a.z) * u;
    EmptyValueHook();
}
inline void LerpValue(const w3dC3VctL& a, const w3dC3VctL& b, double u, w3dC3VctL& out)
{
    out.x = a.x + (b.x - a.x) * u;
    out.y = a.y + (b.y - a.y) * u;
    out.z = a.z + (b.z - a.z) * u;
    EmptyValueHook();
}
inline void LerpValue(const w3dC3VctR& a, const w3dC3VctR& b, double u, w3dC3VctR& out)
{
    LerpValue(a.x, b.x, u, out.x);
    LerpValue(a.y, b.y, u, out.y);
    LerpValue(a.z, b.z, u, out.z);
    EmptyValueHook();
}
inline void LerpValue(const C3dColor& a, const C3dColor& b, double u, C3dColor& out)
{
    LerpValue(a.r, b.r, u, out.r);
    LerpValue(a.g, b.g, u, out.g);
    LerpValue(a.b, b.b, u, out.b);
}
inline void LerpValue(const w3dC2VectorT<double>& a, const w3dC2VectorT<double>& b, double u, w3dC2VectorT<double>& out)
{
    out.x = a.x + (b.x - a.x) * u;
    out.y = a.y + (b.y - a.y) * u;
}
// Float 2-vectors round u to float first and compute wholly in float.
inline void LerpValue(const w3dC2VectorT<float>& a, const w3dC2VectorT<float>& b, double u, w3dC2VectorT<float>& out)
{
    const float f = float(u);
    out.x = (b.x - a.x) * f + a.x;
    out.y = (b.y - a.y) * f + a.y;
}

// The linear evaluator. Keys closer than 1e-4 count as one key; u is not clamped, so a time
// outside the two keys extrapolates.
template <class K, class V>
class w3dCLerpEvalT : public w3dCTimeEvalT<K, V> {
public:
    w3dCLerpEvalT() { this->kind = w3dCTimeEvalBase::kLerpKind; }

    // The one instance every channel of this type shares, made on first use.
    static w3dCLerpEvalT* Shared()
    {
        static w3dCLerpEvalT shared;
        return &shared;
    }

    int32_t Evaluate(V& out, const w3dCEvalDataT<K>& data) override
    {
        const K& prev = *data.prevKey;
        if (!data.nextKey || std::fabs(data.nextKey->time - prev.time) < 0.0001) {
            out = prev.value;
            return 0;
        }
        const double u = (data.time - prev.time) / (data.nextKey->time - prev.time);
        LerpValue(prev.value, data.nextKey->value, u, out);
        return 0;
    }
};

// The spherical evaluator of rotations: the shorter arc, plus the next key's turn count of extra
// half turns per unit. The output's flip flag is never written; its turn count only where a key
// is copied whole (after the last key, at either key, or between keys closer than 1e-7).
template <class K>
class w3dCSlerpEvalT : public w3dCTimeEvalT<K, w3dCQuatL> {
public:
    w3dCSlerpEvalT() { this->kind = w3dCTimeEvalBase::kSlerpKind; }

    static w3dCSlerpEvalT* Shared()
    {
        static w3dCSlerpEvalT shared;
        return &shared;
    }

    int32_t Evaluate(w3dCQuatL& out, const w3dCEvalDataT<K>& data) override
    {
        const K& prev = *data.prevKey;
        const K* next = data.nextKey;
        const double t = data.time;
        if (!next || std::fabs(t - prev.time) < 1e-10) {
            out.Assign(prev.value);
            return 0;
        }
        if (std::fabs(t - next->time) < 1e-10) {
            out.Assign(next->value);
            return 0;
        }
        if (std::fabs(next->time - prev.time) < 1e-7) {
            out.Assign(prev.value);
            return 0;
        }
        const double u = (t - prev.time) / (next->time - prev.time);
        out.Slerp(u, prev.value, next->value, next->value.turns);
        EmptyValueHook2();
        return 0;
    }
};

// The shared evaluators scene channels are bound with: linear for numbers, vectors and colours,
// spherical for rotations.
template <class V>
inline w3dCTimeEvalBase* SharedLerpEval()
{
    return w3dCLerpEvalT<w3dCKeyframeT<V>, V>::Shared();
}
inline w3dCTimeEvalBase* SharedSlerpEval()
{
    return w3dCSlerpEvalT<w3dCKeyframeT<w3dCQuatL>>::Shared();
}
