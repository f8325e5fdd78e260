// Vertex animation of a triangle mesh: the keys of channel 7 point at whole frames of the mesh
// (all vertex positions and normals) that the mesh keeps in its frame list; the frame at the
// document time is written back into the tables after every evaluation. Nothing of it acts
// without the animation bit of the attribute word.
//
// The keys are stored beside the mesh record as the resource "Tri_eVertMesh", in the writer's
// byte order (a byte-order word other than 1 means every field is swapped):
//   0    int32     format: 1
//   4    int32     byte-order word: 1
//   8    int32     key count K
//   12   int32     0
//   16   uint32    size of the ease block at the end (44 + 28 per point), 0 without one
//   20   int32     the timeline's repeat mode
//   24   int32     1: keys present (0: an empty resource)
//   28   120 bytes zero
//   148  K keys: a 52-byte record (0 double time, 8 int32 interpolation kind, 12 zero,
//        44 int32 vertex count, 48 int32 normal count), then the vertices and the normals as
//        three doubles each
//   then the ease block.

#include <cmath>
#include <cstring>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"

namespace {

constexpr uint32_t kMeshAnimHeaderSize = 148;
constexpr uint32_t kMeshAnimKeySize = 52;

} // namespace

w3dMeshTimeline* C3dTriangleMesh::MeshTimeline() const
{
    return dynamic_cast<w3dMeshTimeline*>(Timelines().Timeline(int32_t(kMeshChannel)));
}

int32_t C3dTriangleMesh::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel != kMeshChannel)
        return C3dObject::GetChannelName(channel, text, size);
    return CopyChannelDisplayName(15, 0, kMeshAnimationResType, text, size);
}

int32_t C3dTriangleMesh::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dObject::CreateChannelTimeline(channel))
        return err;
    if (channel != kMeshChannel || !(AttributeFlags() & kAnimatedMesh))
        return kNoErr;
    auto* t = NewOrNull_<w3dMeshTimeline>();
    if (!t || !t->IsValid()) {
        delete t;
        return kErrOutOfMemory;
    }
    t->SetChannelId(int32_t(kMeshChannel));
    t->BindValue(&currentState);
    const int32_t err = Timelines().SetTimeline(int32_t(kMeshChannel), t);
    if (err)
        delete t;
    return err;
}

w3dMeshState* C3dTriangleMesh::AddFrame(const w3dMeshState& source, double time)
{
    try {
        frames.push_back(std::make_unique<w3dMeshState>(source));
        frameTimes.push_back(time);
    } catch (const std::bad_alloc&) {
        if (frames.size() > frameTimes.size())
            frames.pop_back();
        return nullptr;
    }
    return frames.back().get();
}

void C3dTriangleMesh::BindTimelines()
{
    C3dObject::BindTimelines();
    w3dMeshTimeline* t = MeshTimeline();
    if (!t)
        return;
    t->BindValue(&currentState);
    // Keys copied from another mesh point at that mesh's frames: this mesh takes copies of its
    // own, so that its keys never outlive their frames.
    for (uint32_t i = 0; i < t->KeyCount(); ++i) {
        w3dMeshKey* key = t->KeyAt(int32_t(i));
        if (!key->value)
            continue;
        bool own = false;
        for (const auto& f : frames)
            own = own || f.get() == key->value;
        if (!own)
            key->value = AddFrame(*key->value, key->time);
    }
}

int32_t C3dTriangleMesh::SetKeyAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    const bool meshChannel = channel == -1 || channel == int32_t(kMeshChannel);
    if ((AttributeFlags() & kAnimatedMesh) && meshChannel) {
        w3dMeshTimeline* timeline = MeshTimeline();
        w3dMeshKey* key = timeline ? timeline->KeyAtTime(*t) : nullptr;
        if (key && key->value) {
            // A key at this time keeps its own frame.
            currentState = key->value;
        } else {
            // A new key points at a new frame of the list: the live frame as it is now.
            currentState = AddFrame(animatedState, *t);
            if (!currentState) {
                currentState = &animatedState;
                return kErrOutOfMemory;
            }
        }
    }
    const int32_t err = C3dObject::SetKeyAtTime(t, changed, channel);
    // Between recordings the timeline reads and writes the live frame.
    currentState = &animatedState;
    return err;
}

int32_t C3dTriangleMesh::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    currentState = &animatedState;
    if (int32_t err = C3dObject::EvaluateAtTime(t, changed, channel))
        return err;
    if (AttributeFlags() & kAnimatedMesh)
        ApplyAnimatedState();
    return kNoErr;
}

int32_t C3dTriangleMesh::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    if (PendingKeyFlags() & kMeshEditedBit) {
        const bool automatic = C3dCompanionHost::sCurrent && C3dCompanionHost::sCurrent->AnimationMode();
        if (automatic || force == 1)
            if (SetKeyAtTime(t, changed, int32_t(kMeshChannel)) != kNoErr)
                SetPendingKeyFlags(PendingKeyFlags() & ~kMeshEditedBit);
    }
    return C3dObject::AutoRecordKeys(t, changed, redraw, force);
}

void C3dTriangleMesh::ApplyAnimatedState()
{
    if (animatedState.vertices.empty() || animatedState.normals.empty())
        return;
    // Held look-ups of normals answer into the normals the state replaces (the flat normals'
    // refresh of the locators ends any other loan).
    EndLoanOf_(kLentNormals);
    try {
        vertices.assign(animatedState.vertices.begin(), animatedState.vertices.end());
        normals.assign(animatedState.normals.begin(), animatedState.normals.end());
    } catch (const std::bad_alloc&) {
        return;
    }
    faceTableBuilt = 0;
    ComputeBounds();
    MarkChanged();
    RecomputeFlatNormals(false);
    RebuildFaceTable();
    NotifyChanged(NextSerial(), 6);
}

// ---- The resource ------------------------------------------------------------------------------

int32_t C3dTriangleMesh::WriteMeshAnimation(C3dEntityStore& store)
{
    animResourceId = 0;
    w3dMeshTimeline* timeline = (AttributeFlags() & kAnimatedMesh) ? MeshTimeline() : nullptr;
    if (!timeline || timeline->KeyCount() == 0)
        return kNoErr;
    int32_t id = 0;
    if (int32_t err = FindFreeChannelResourceId(store, kMeshAnimationResType, id))
        return err;
    const uint32_t k = timeline->KeyCount();
    const w3dCAccelEngine* ease = timeline->GetAccelEngine();
    const uint64_t easeSize = timeline->EaseCurveBlockSize();
    uint64_t size = kMeshAnimHeaderSize + uint64_t(kMeshAnimKeySize) * k + easeSize;
    for (uint32_t i = 0; i < k; ++i) {
        if (const w3dMeshState* s = timeline->KeyAt(int32_t(i))->value)
            size += 24ull * (s->vertices.size() + s->normals.size());
    }
    if (size > UINT32_MAX)
        return kErrOutOfMemory;
    std::vector<uint8_t> block;
    try {
        block.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    using stored_timeline::Put;
    uint8_t* d = block.data();
    Put(d, int32_t(1));
    Put(d + 4, int32_t(1));
    Put(d + 8, int32_t(k));
    Put(d + 16, uint32_t(easeSize));
    Put(d + 20, timeline->RepeatMode());
    Put(d + 24, int32_t(1));
    uint8_t* at = d + kMeshAnimHeaderSize;
    for (uint32_t i = 0; i < k; ++i) {
        const w3dMeshKey& key = *timeline->KeyAt(int32_t(i));
        static const w3dMeshState kNoFrame;
        const w3dMeshState& frame = key.value ? *key.value : kNoFrame;
        Put(at, key.time);
        Put(at + 8, GetKeyframeMode(key));
        Put(at + 44, int32_t(frame.vertices.size()));
        Put(at + 48, int32_t(frame.normals.size()));
        at += kMeshAnimKeySize;
        for (const auto* table : {&frame.vertices, &frame.normals})
            for (const C3dVector& v : *table) {
                Put(at, v.x);
                Put(at + 8, v.y);
                Put(at + 16, v.z);
                at += 24;
            }
    }
    if (easeSize && ease)
        stored_timeline::PutEaseBlock(at, *ease);
    const CResRef ref(kMeshAnimationResType, id);
    if (int32_t err = store.AddResEntry(ref))
        return err;
    if (int32_t err = store.WriteResEntry(ref, block.data(), uint32_t(block.size())))
        return err;
    animResourceId = id;
    return kNoErr;
}

int32_t C3dTriangleMesh::ReadMeshAnimation(C3dEntityStore& store) { return ReadMeshAnimation_(store, true); }

int32_t C3dTriangleMesh::ReadMeshAnimationByField(C3dEntityStore& store) { return ReadMeshAnimation_(store, false); }

int32_t C3dTriangleMesh::ReadMeshAnimation_(C3dEntityStore& store, bool withKind)
{
    w3dMeshTimeline* timeline = MeshTimeline();
    if (!timeline)
        return kNoErr;
    std::vector<uint8_t> block;
    if (int32_t err = store.ReadResEntry(CResRef(kMeshAnimationResType, animResourceId), block))
        return err;
    using stored_timeline::Get;
    const uint8_t* d = block.data();
    const uint64_t size = block.size();
    if (size < kMeshAnimHeaderSize)
        return kErrDamagedData;
    const bool foreign = Get<int32_t>(d + 4, false) != 1;
    if (Get<int32_t>(d + 24, foreign) == 0)
        return kNoErr;
    if (Get<int32_t>(d, foreign) != 1)
        return kErrInvalidFormat;
    const int32_t count = Get<int32_t>(d + 8, foreign);
    const uint32_t easeSize = Get<uint32_t>(d + 16, foreign);
    if (count < 0 || easeSize > size - kMeshAnimHeaderSize)
        return kErrDamagedData;
    // Every key record and its arrays must lie before the ease block.
    const uint64_t end = size - easeSize;
    if (uint64_t(count) * kMeshAnimKeySize > end - kMeshAnimHeaderSize)
        return kErrDamagedData;
    timeline->SetRepeatMode(Get<int32_t>(d + 20, foreign));
    uint64_t at = kMeshAnimHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        if (end - at < kMeshAnimKeySize)
            return kErrDamagedData;
        const uint8_t* r = d + at;
        const double time = Get<double>(r, foreign);
        const int32_t nv = Get<int32_t>(r + 44, foreign);
        const int32_t nn = Get<int32_t>(r + 48, foreign);
        at += kMeshAnimKeySize;
        if (!std::isfinite(time) || nv < 0 || nn < 0 || 24ull * (uint64_t(nv) + uint64_t(nn)) > end - at)
            return kErrDamagedData;
        w3dMeshState* frame = AddFrame(w3dMeshState(), time);
        if (!frame)
            return kErrOutOfMemory;
        w3dMeshKey* key = timeline->GrowKeys(1);
        if (!key)
            return kErrOutOfMemory;
        key->SetTime(&time);
        SetKeyModeFlags(*key, withKind ? Get<int32_t>(r + 8, foreign) : 0);
        key->value = frame;
        try {
            frame->vertices.resize(size_t(nv));
            frame->normals.resize(size_t(nn));
        } catch (const std::bad_alloc&) {
            return kErrGeneric;
        }
        for (auto* table : {&frame->vertices, &frame->normals})
            for (C3dVector& v : *table) {
                v = C3dVector(Get<double>(d + at, foreign), Get<double>(d + at + 8, foreign),
                              Get<double>(d + at + 16, foreign));
                at += 24;
            }
    }
    if (!easeSize)
        return kNoErr;
    if (!stored_timeline::EaseBlockIsSound(d + end, easeSize, foreign))
        return kErrInvalidFormat;
    return stored_timeline::ReadEaseBlock(*timeline, d + end, foreign);
}
