/*
 * Plays back and records animation keys whose values are whole vertex tables. Evaluating a
 * timeline picks a key and passes it, with its successor, to the evaluator, which either points
 * the live holder at the key's table or fills a new table with blended vertices. Recording goes
 * the other way and points a key at the live table. A live holder must be bound first: without
 * one, evaluating does nothing and recording fails.
 */
#include "quarn/geometry/PathVertexTimeline.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/LerpVector.h"

namespace {

float PathVtxBlendFloat(float a, float b, double u)
{
    // u is not clamped, so values outside 0 to 1 extrapolate. From 2 to 4 at u = 0.25 the result
    // is 2.5.
    return float(a + (b - a) * u);
}

} // namespace

void BlendPathVertex(const CPathVertex& a, const CPathVertex& b, double u, CPathVertex& out)
{
    const C3dLocation& p = a.location;
    const C3dLocation& q = b.location;
    C3dLocation& l = out.location;
    LerpVector(p.position, q.position, u, l.position);
    l.tension = PathVtxBlendFloat(p.tension, q.tension, u);
    l.continuity = PathVtxBlendFloat(p.continuity, q.continuity, u);
    l.bias = PathVtxBlendFloat(p.bias, q.bias, u);
    l.fourth = PathVtxBlendFloat(p.fourth, q.fourth, u);
    l.twist = PathVtxBlendFloat(p.twist, q.twist, u);
    // This field keeps a float's bits in an integer. It is blended as a float and packed again,
    // because interpolating the raw bits would not give the value in between.
    l.sixth = std::bit_cast<uint32_t>(
        PathVtxBlendFloat(std::bit_cast<float>(p.sixth), std::bit_cast<float>(q.sixth), u));
    LerpVector(a.inHandle, b.inHandle, u, out.inHandle);
    LerpVector(a.outHandle, b.outHandle, u, out.outHandle);
}

w3dCPathVtxEval* w3dCPathVtxEval::Shared()
{
    // Built on the first call and kept until the program ends, so timelines hold it by plain
    // pointer and must not delete it.
    static w3dCPathVtxEval shared;
    return &shared;
}

int32_t w3dCPathVtxEval::Evaluate(CPathVertexHolder& live, const w3dCPathVertexKey& prev,
                                  const w3dCPathVertexKey* next, double t) const
{
    const CPathVertexTable* p = prev.value.Get();
    if (!p)
        return kNoErr;
    if (p->Count() < 2)
        return kErrGeneric;
    // After the last key, or before a key without a table, the previous shape is held.
    if (!next || !next->value) {
        live = prev.value;
        return kNoErr;
    }
    // For keys at 2 and 6, a time of 3 gives u = 0.25.
    const double u = (t - prev.time) / (next->time - prev.time);
    // Written as a negation so that NaN is caught too: two keys at the same time, evaluated at
    // that time, give 0 / 0 and take the previous table. At the key itself the table is shared,
    // not copied.
    if (!(std::fabs(u) >= 1e-10)) {
        live = prev.value;
        return kNoErr;
    }
    // Keep the key tables alive while the live holder lets go of one of them.
    const CPathVertexHolder from = prev.value;
    const CPathVertexHolder to = next->value;
    // The blend needs a table of its own, since writing into a shared one would change the key.
    if (live.CreateVertexTable() != kNoErr)
        return kErrOutOfMemory;
    // Tables of 5 and 3 vertices blend to 3.
    const size_t n = std::min(from->vertices.size(), to->vertices.size());
    std::vector<CPathVertex>& out = live->vertices;
    // Reserving everything here means the push_back calls below cannot run out of memory halfway.
    if (!TryAllocatingChange([&] { out.reserve(n); }))
        return kErrOutOfMemory;
    for (size_t i = 0; i < n; ++i) {
        // A new vertex each round, because BlendPathVertex leaves the flag word alone and it must
        // not carry over from the one before.
        CPathVertex v;
        BlendPathVertex(from->vertices[i], to->vertices[i], u, v);
        out.push_back(v);
    }
    return kNoErr;
}

int32_t w3dCPathVertexTimeline::Evaluate(const double* t, int32_t* evaluated)
{
    double u = 0.0;
    const int32_t i = EvaluationKey_(t, evaluated, u);
    if (!bound_ || i < 0)
        return kNoErr;
    const w3dCPathVertexKey& prev = keys_[size_t(i)];
    const w3dCPathVertexKey* next = size_t(i) + 1 < keys_.size() ? &keys_[size_t(i) + 1] : nullptr;
    // Without an evaluator the shape jumps from key to key.
    if (!evaluator_) {
        *bound_ = prev.value;
        return kNoErr;
    }
    return evaluator_->Evaluate(*bound_, prev, next, u);
}

int32_t w3dCPathVertexTimeline::RecordValueAtKeyTime(const double* t, bool* created)
{
    *created = false;
    const double u = WrapTime(t);
    if (!bound_)
        return kErrInvalidParameter;
    // An existing key is pointed at the live table and created stays false.
    if (w3dCPathVertexKey* key = KeyAtTime(u))
        return key->value.Attach(bound_->Get());
    const size_t at = InsertionIndex(u);
    w3dCPathVertexKey key;
    key.time = u;
    key.flags = 2;
    key.value.Attach(bound_->Get());
    if (!TryAllocatingChange([&] { keys_.insert(keys_.begin() + std::ptrdiff_t(at), std::move(key)); }))
        return kErrOutOfMemory;
    // The cursor and created change only once the key is in, so a failed insertion leaves both as
    // they were.
    cursor_ = int32_t(at);
    *created = true;
    return kNoErr;
}

int32_t w3dCPathVertexTimeline::NewEmptyLike(w3dCTimelineBase** out) const
{
    auto* t = NewOrNull_<w3dCPathVertexTimeline>();
    if (!t)
        return kErrOutOfMemory;
    // The evaluator is handed on, but the new timeline has no live holder until BindValue is
    // called.
    t->evaluator_ = evaluator_;
    *out = t;
    return kNoErr;
}

int32_t w3dCPathVertexTimeline::CopyTo(w3dCTimelineBase** out) const
{
    if (int32_t err = CopyKeyTableTo_<w3dCPathVertexTimeline>(out))
        return err;
    static_cast<w3dCPathVertexTimeline*>(*out)->evaluator_ = evaluator_;
    return kNoErr;
}

bool w3dCPathVertexTimeline::IsValueKeyedAt(const double* t)
{
    if (keys_.empty() || !bound_)
        return false;
    // The empty check above matters here because the located index is used directly.
    const w3dCPathVertexKey& key = keys_[size_t(LocateKey(t, false))];
    return NearlyEqualRef(key.time, *t, kKeyTolerance) && key.value.TablesEqual(*bound_);
}

int32_t w3dCPathVertexTimeline::FirstValuePass()
{
    for (w3dCPathVertexKey& key : keys_)
        key.value.Retain();
    return kNoErr;
}

int32_t w3dCPathVertexTimeline::SecondValuePass()
{
    // Undoes the counts added by FirstValuePass, so the two passes must be run in pairs over the
    // same keys.
    for (w3dCPathVertexKey& key : keys_)
        key.value.Unretain();
    return kNoErr;
}
