#include "quarn/anim/MeshTimeline.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/LerpVector.h"

namespace {

bool MeshStatesEqual(const w3dMeshState& a, const w3dMeshState& b)
{
    const auto same = [](const std::vector<C3dVector>& x, const std::vector<C3dVector>& y) {
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i].x != y[i].x || x[i].y != y[i].y || x[i].z != y[i].z)
                return false;
        return true;
    };
    return same(a.vertices, b.vertices) && same(a.normals, b.normals);
}

} // namespace

void BlendMeshFrame(const w3dMeshState& a, const w3dMeshState& b, w3dMeshState& out, double u)
{
    if (a.vertices.size() != b.vertices.size() || a.normals.size() != b.normals.size()) {
        const w3dMeshState& nearer = u > 0.5 ? b : a;
        if (&out != &nearer)
            out = nearer;
        return;
    }
    out.vertices.resize(a.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i)
        LerpVector(a.vertices[i], b.vertices[i], u, out.vertices[i]);
    out.normals.resize(a.normals.size());
    for (size_t i = 0; i < a.normals.size(); ++i)
        LerpVector(a.normals[i], b.normals[i], u, out.normals[i]);
}

int32_t w3dMeshTimeline::Evaluate(const double* t, int32_t* evaluated)
{
    double u = 0.0;
    const int32_t i = EvaluationKey_(t, evaluated, u);
    if (!bound_ || !*bound_ || i < 0)
        return kNoErr;
    w3dMeshState& out = **bound_;
    const w3dMeshKey& a = keys_[size_t(i)];
    const bool last = size_t(i) + 1 >= keys_.size();
    // After the last key (or towards a key less than 1e-7 later) the earlier frame holds.
    const w3dMeshKey& b = last ? a : keys_[size_t(i) + 1];
    const double f = b.time - a.time >= 1e-7 ? (u - a.time) / (b.time - a.time) : 0.0;
    // A live pointer at a key's own state is never written through.
    if (&out == &a.state || &out == &b.state)
        return kNoErr;
    const bool done = TryAllocatingChange([&] { BlendMeshFrame(a.state, b.state, out, f); });
    return done ? kNoErr : kErrOutOfMemory;
}

int32_t w3dMeshTimeline::RecordValueAtKeyTime(const double* t, bool* created)
{
    *created = false;
    const double u = WrapTime(t);
    if (!bound_ || !*bound_)
        return kErrInvalidParameter;
    const w3dMeshState& value = **bound_;
    if (w3dMeshKey* key = KeyAtTime(u)) {
        if (&key->state != &value && !TryAllocatingChange([&] { key->state = value; }))
            return kErrOutOfMemory;
        return kNoErr;
    }
    const size_t at = InsertionIndex(u);
    w3dMeshKey key;
    key.time = u;
    key.flags = 2;
    if (!TryAllocatingChange([&] {
            key.state = value;
            keys_.insert(keys_.begin() + std::ptrdiff_t(at), std::move(key));
        }))
        return kErrOutOfMemory;
    cursor_ = int32_t(at);
    *created = true;
    return kNoErr;
}

int32_t w3dMeshTimeline::NewEmptyLike(w3dCTimelineBase** out) const
{
    auto* t = NewOrNull_<w3dMeshTimeline>();
    if (!t)
        return kErrOutOfMemory;
    *out = t;
    return kNoErr;
}

int32_t w3dMeshTimeline::CopyTo(w3dCTimelineBase** out) const
{
    return CopyKeyTableTo_<w3dMeshTimeline>(out);
}

bool w3dMeshTimeline::IsValueKeyedAt(const double* t)
{
    if (keys_.empty() || !bound_ || !*bound_)
        return false;
    const w3dMeshKey& key = keys_[size_t(LocateKey(t, false))];
    return NearlyEqualRef(key.time, *t, kKeyTolerance) && MeshStatesEqual(key.state, **bound_);
}

bool w3dMeshTimeline::KeyValuesEqual(const w3dMeshKey& a, const w3dMeshKey& b) const
{
    return MeshStatesEqual(a.state, b.state);
}
