/*
 * Blends two mesh frames into the live frame and copies mesh timelines. Evaluate takes the key
 * frames around the requested time, turns that time into a fraction and hands both to
 * BlendMeshFrame, which writes through the live pointer. Key frames are only read on that path.
 */
#include "quarn/anim/MeshTimeline.h"

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/LerpVector.h"

void BlendMeshFrame(const w3dMeshState& a, const w3dMeshState& b, w3dMeshState& out, double u)
{
    if (a.vertices.size() != b.vertices.size() || a.normals.size() != b.normals.size()) {
        const w3dMeshState& nearer = u > 0.5 ? b : a;
        // out may be the nearer frame itself, which then already holds the result.
        if (&out != &nearer)
            out = nearer;
        return;
    }
    // Sizes match from here on, so when out is a or b this resize leaves that input intact.
    out.vertices.resize(a.vertices.size());
    for (size_t i = 0; i < a.vertices.size(); ++i)
        LerpVector(a.vertices[i], b.vertices[i], u, out.vertices[i]);
    out.normals.resize(a.normals.size());
    for (size_t i = 0; i < a.normals.size(); ++i)
        LerpVector(a.normals[i], b.normals[i], u, out.normals[i]);
}

int32_t w3dCMeshLerpEval::Evaluate(w3dMeshState*& live, const w3dCEvalDataT<w3dMeshKey>& data)
{
    const w3dMeshKey& prev = *data.prevKey;
    const w3dMeshKey* next = data.nextKey;
    const w3dMeshState* a = prev.value;
    const w3dMeshState* b = next ? next->value : a;
    if (!live || !a || !b)
        return kNoErr;
    // Keys' frames are only read: a live pointer at one of them is not written through.
    if (live == a || live == b)
        return kNoErr;
    // Keys less than 1e-7 apart have no interval to divide by: the earlier frame holds.
    const double span = next ? next->time - prev.time : 0.0;
    // Keys at 2.0 and 4.0 with time 2.5 give u = 0.5 / 2.0 = 0.25.
    const double u = span >= 1e-7 ? (data.time - prev.time) / span : 0.0;
    const bool done = TryAllocatingChange([&] { BlendMeshFrame(*a, span >= 1e-7 ? *b : *a, *live, u); });
    return done ? kNoErr : kErrOutOfMemory;
}

int32_t w3dMeshTimeline::CopyTo(w3dCTimelineBase** out) const
{
    if (!*out) {
        auto* made = NewOrNull_<w3dMeshTimeline>();
        if (!made || !made->IsValid()) {
            delete made;
            *out = nullptr;
            return kErrOutOfMemory;
        }
        made->SetChannelId(ChannelId());
        *out = made;
    }
    auto* dst = dynamic_cast<w3dMeshTimeline*>(*out);
    if (!dst) {
        // A target the caller supplied is deleted too, so *out must be null or a heap object the
        // caller can give up.
        delete *out;
        *out = nullptr;
        return kErrUnexpectedType;
    }
    if (int32_t err = CopyKeysInto_(*dst)) {
        delete *out;
        *out = nullptr;
        return err;
    }
    return kNoErr;
}
