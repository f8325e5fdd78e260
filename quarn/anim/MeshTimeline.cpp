#include "quarn/anim/MeshTimeline.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"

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

void BlendMeshArray(const std::vector<C3dVector>& a, const std::vector<C3dVector>& b, double f,
                    std::vector<C3dVector>& out)
{
    out.resize(a.size());
    for (size_t i = 0; i < a.size(); ++i)
        out[i] = C3dVector(a[i].x + (b[i].x - a[i].x) * f, a[i].y + (b[i].y - a[i].y) * f,
                           a[i].z + (b[i].z - a[i].z) * f);
}

} // namespace

int32_t w3dMeshTimeline::Evaluate(const double* t, int32_t* evaluated)
{
    double u = 0.0;
    const int32_t i = EvaluationKey_(t, evaluated, u);
    if (!bound_ || !*bound_ || i < 0)
        return kNoErr;
    w3dMeshState& out = **bound_;
    const w3dMeshKey& a = keys_[size_t(i)];
    const bool last = size_t(i) + 1 >= keys_.size();
    const w3dMeshKey* b = last ? nullptr : &keys_[size_t(i) + 1];
    const bool blend = b && b->time > a.time && a.state.vertices.size() == b->state.vertices.size() &&
                       a.state.normals.size() == b->state.normals.size();
    if (&out == &a.state)
        return kNoErr;
    const bool done = TryAllocatingChange([&] {
        if (!blend) {
            out = a.state;
            return;
        }
        const double f = (u - a.time) / (b->time - a.time);
        BlendMeshArray(a.state.vertices, b->state.vertices, f, out.vertices);
        BlendMeshArray(a.state.normals, b->state.normals, f, out.normals);
    });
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
