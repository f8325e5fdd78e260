// Vertex animation of a path: channel 7 holds whole vertex tables as keys. The keys are stored
// beside the path record as the resource "Obj_eUnused" under the id the record keeps:
//   0    int32     format: 1
//   4    int32     byte-order word: 1 (other: the header and key headers are byte-reversed)
//   8    int32     key count K
//   12   int32     0
//   16   uint32    size of the ease block at the end (44 + 28 per point), 0 without one
//   20   int32     the timeline's repeat mode
//   24   124 bytes zero
//   148  K keys: a 56-byte header (0 double time, 8 int32 interpolation kind, 12 zero,
//        44 int32 vertex count m, 48 int32 byte size 100 m, 52 uint32 user word 3 of the key's
//        table), then its m vertices in the 100-byte record form, every field byte-reversed
//        whatever the byte-order word says
//   then the ease block.

#include <cmath>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/AccelEngine.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/geometry/3dPath.h"
#include "quarn/geometry/PathVertexTimeline.h"
#include "quarn/scene/CompanionHost.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"

namespace {

// Keeps a path's vertex animation: it creates the channel 7 timeline, binds it to the path's own
// vertex table holder, keys it on request and stores it apart from the path record. Saving runs
// from AddResEntries, which picks a resource id, to WriteVertexTimeline; loading runs from Load
// through CreateChannelTimeline to ReadVertexTimeline, which fills the timeline made just before.
// vertexTimelineResId ties the two together, and 0 in it means that no vertex keys are stored.
// Work on other channels goes to C3dObject.
constexpr uint32_t kPathAnimHeaderSize = 148;
// The fixed part of a key, and so the least space one can take. Two keys of 3 vertices each
// without an ease block need 148 + 2 * (56 + 300) = 860 bytes: the key headers lie at 148 and 504,
// their vertices at 204 and 560.
constexpr uint32_t kPathAnimKeySize = 56;

} // namespace

// Null when channel 7 has no timeline or one of another type, so callers test the answer before
// use.
w3dCPathVertexTimeline* C3dPath::VertexTimeline() const
{
    return dynamic_cast<w3dCPathVertexTimeline*>(Timelines().Timeline(int32_t(kVertexChannel)));
}

int32_t C3dPath::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (channel != kVertexChannel)
        return C3dObject::GetChannelName(channel, text, size);
    return CopyChannelDisplayName(1, 0, kVertexTimelineResType, text, size);
}

int32_t C3dPath::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dObject::CreateChannelTimeline(channel))
        return err;
    if (channel != kVertexChannel)
        return kNoErr;
    auto* t = NewOrNull_<w3dCPathVertexTimeline>();
    if (!t || !t->IsValid()) {
        delete t;
        return kErrOutOfMemory;
    }
    // The address is that of the holder member, not of the table in it, so it stays good when the
    // holder takes another table.
    t->BindValue(&vertices);
    t->SetChannelId(int32_t(kVertexChannel));
    t->SetEvaluator(w3dCPathVtxEval::Shared());
    // The timeline belongs to this method until the list has accepted it, so a refusal deletes it
    // here.
    if (Timelines().SetTimeline(int32_t(kVertexChannel), t) != kNoErr) {
        delete t;
        return kErrOutOfMemory;
    }
    return kNoErr;
}

void C3dPath::BindTimelines()
{
    C3dObject::BindTimelines();
    if (w3dCPathVertexTimeline* t = VertexTimeline())
        t->BindValue(&vertices);
}

int32_t C3dPath::EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel)
{
    // While the document does not animate, this succeeds without touching changed, and the current
    // vertices stay as they are.
    if (!C3dCompanionHost::CurrentAnimates())
        return kNoErr;
    return C3dObject::EvaluateAtTime(t, changed, channel);
}

int32_t C3dPath::AutoRecordKeys(const double* t, uint8_t* changed, uint32_t redraw, uint32_t force)
{
    // A nonzero force lets pending requests through even when the document does not animate.
    if (PendingKeyFlags() == 0 || (!C3dCompanionHost::CurrentAnimates() && force == 0))
        return kNoErr;
    if (PendingKeyFlags() & kVertexKeyRequest) {
        if (int32_t err = SetKeyAtTime(t, changed, int32_t(kVertexChannel)))
            return err;
        // Cleared only after the key is set, so a failed request stays pending. With 0x82 pending,
        // channel 7 is keyed here and 0x02 goes on to the base class; with 0x80 alone the base
        // class is not called.
        SetPendingKeyFlags(PendingKeyFlags() & ~kVertexKeyRequest);
    }
    if (PendingKeyFlags() == 0)
        return kNoErr;
    return C3dObject::AutoRecordKeys(t, changed, redraw, force);
}

// ---- The resource ------------------------------------------------------------------------------

int32_t C3dPath::AddResEntries(C3dEntityStore& store)
{
    // Cleared first, so a path that has lost its keys does not keep the id of an earlier save. The
    // id is final before the base class runs, so a record written from there carries the right
    // one.
    vertexTimelineResId = 0;
    const w3dCPathVertexTimeline* timeline = VertexTimeline();
    if (timeline && timeline->KeyCount() > 0) {
        int32_t id = 0;
        if (int32_t err = FindFreeChannelResourceId(store, kVertexTimelineResType, id))
            return err;
        vertexTimelineResId = uint32_t(id);
        if (int32_t err = WriteVertexTimeline(store))
            return err;
    }
    return C3dObject::AddResEntries(store);
}

int32_t C3dPath::WriteVertexTimeline(C3dEntityStore& store)
{
    w3dCPathVertexTimeline* timeline = VertexTimeline();
    if (!timeline)
        return kNoErr;
    const uint32_t k = timeline->KeyCount();
    const w3dCAccelEngine* ease = timeline->GetAccelEngine();
    const uint64_t easeSize = timeline->EaseCurveBlockSize();
    // Summed in 64 bits so that a total too large for the store's 32-bit size is caught before the
    // cast. The sum must match the writing loop below byte for byte, or the loop would run past
    // the block.
    uint64_t size = kPathAnimHeaderSize + uint64_t(kPathAnimKeySize) * k + easeSize;
    for (uint32_t i = 0; i < k; ++i)
        if (const CPathVertexTable* table = timeline->KeyAt(int32_t(i))->value.Get())
            size += uint64_t(CPathVertex::kRecordBytes) * table->Count();
    if (size > UINT32_MAX)
        return kErrOutOfMemory;
    std::vector<uint8_t> block;
    // The zero fill supplies the reserved stretches of the header and of the key headers, which
    // are not written below.
    if (!TryAllocatingChange([&] { block.assign(size_t(size), 0); }))
        return kErrOutOfMemory;
    using stored_timeline::Put;
    uint8_t* d = block.data();
    Put(d, int32_t(1));
    // Written in the machine's own order: a machine of the other order reads 16777216 instead of 1
    // and then knows to reverse the header fields.
    Put(d + 4, int32_t(1));
    Put(d + 8, int32_t(k));
    Put(d + 16, uint32_t(easeSize));
    Put(d + 20, timeline->RepeatMode());
    uint8_t* at = d + kPathAnimHeaderSize;
    for (uint32_t i = 0; i < k; ++i) {
        const w3dCPathVertexKey& key = *timeline->KeyAt(int32_t(i));
        const CPathVertexTable* table = key.value.Get();
        // A key without a table is stored with m = 0 and comes back as a key with an empty table.
        const uint32_t m = table ? table->Count() : 0;
        Put(at, key.time);
        Put(at + 8, GetKeyframeMode(key));
        Put(at + 44, int32_t(m));
        Put(at + 48, int32_t(CPathVertex::kRecordBytes * m));
        Put(at + 52, table ? table->userWords[3] : 0u);
        at += kPathAnimKeySize;
        // Store here and Restore in ReadVertexTimeline must be given the same reversed value;
        // changing one alone would scramble the vertices.
        for (uint32_t v = 0; v < m; ++v, at += CPathVertex::kRecordBytes)
            table->vertices[v].Store(at, true);
    }
    if (easeSize && ease)
        stored_timeline::PutEaseBlock(at, *ease);
    const CResRef ref(kVertexTimelineResType, int32_t(vertexTimelineResId));
    if (int32_t err = store.AddResEntry(ref))
        return err;
    return store.WriteResEntry(ref, block.data(), uint32_t(block.size()));
}

int32_t C3dPath::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = C3dObject::Load(store, id))
        return err;
    if (vertexTimelineResId == 0)
        return kNoErr;
    if (int32_t err = CreateChannelTimeline(kVertexChannel))
        return err;
    return VertexTimeline() ? ReadVertexTimeline(store) : kNoErr;
}

int32_t C3dPath::ReadVertexTimeline(C3dEntityStore& store)
{
    w3dCPathVertexTimeline* timeline = VertexTimeline();
    if (!timeline)
        return kNoErr;
    std::vector<uint8_t> block;
    if (int32_t err = store.ReadResEntry(CResRef(kVertexTimelineResType, int32_t(vertexTimelineResId)), block))
        return err;
    using stored_timeline::Get;
    const uint8_t* d = block.data();
    const uint64_t size = block.size();
    if (size < kPathAnimHeaderSize)
        return kErrDamagedData;
    const bool foreign = Get<int32_t>(d + 4, false) != 1;
    if (Get<int32_t>(d, foreign) != 1)
        return kErrInvalidFormat;
    const int32_t count = Get<int32_t>(d + 8, foreign);
    const uint32_t easeSize = Get<uint32_t>(d + 16, foreign);
    // The size is at least 148 here, so the subtraction cannot wrap round.
    if (count < 0 || easeSize > size - kPathAnimHeaderSize)
        return kErrDamagedData;
    // Every key header and its vertices must lie before the ease block.
    const uint64_t end = size - easeSize;
    // Bounds the count by the key headers alone before memory is reserved for it: an 860-byte
    // block without an ease block has room for at most 12 headers.
    if (uint64_t(count) * kPathAnimKeySize > end - kPathAnimHeaderSize)
        return kErrDamagedData;
    timeline->SetRepeatMode(Get<int32_t>(d + 20, foreign));
    if (int32_t err = timeline->ReserveKeys(uint32_t(count)))
        return err;
    uint64_t at = kPathAnimHeaderSize;
    for (int32_t i = 0; i < count; ++i) {
        // The count test above left out the vertices, so the room for a header is tested again for
        // each key. at never passes end, so the difference cannot wrap.
        if (end - at < kPathAnimKeySize)
            return kErrDamagedData;
        const uint8_t* r = d + at;
        const double time = Get<double>(r, foreign);
        const int32_t m = Get<int32_t>(r + 44, foreign);
        const int32_t bytes = Get<int32_t>(r + 48, foreign);
        // Moved past the header first, so that end - at is the room left for the vertices. A
        // negative byte size becomes a huge unsigned number and fails the comparison with 100 m.
        at += kPathAnimKeySize;
        // The byte size must be that of the m vertices, and they must lie in the block.
        if (!std::isfinite(time) || m < 0 || uint64_t(bytes) != uint64_t(CPathVertex::kRecordBytes) * uint64_t(m) ||
            uint64_t(bytes) > end - at)
            return kErrDamagedData;
        w3dCPathVertexKey* key = timeline->AppendKey(time, Get<int32_t>(r + 8, foreign));
        if (!key || key->value.CreateVertexTable() != kNoErr)
            return kErrOutOfMemory;
        CPathVertexTable& table = *key->value.Get();
        table.userWords[3] = Get<uint32_t>(r + 52, foreign);
        if (!TryAllocatingChange([&] { table.vertices.resize(size_t(m)); }))
            return kErrOutOfMemory;
        for (CPathVertex& v : table.vertices) {
            v.Restore(d + at, true);
            at += CPathVertex::kRecordBytes;
        }
    }
    if (!easeSize)
        return kNoErr;
    // Checked beforehand because ReadEaseBlock is given no size at which to stop.
    if (!stored_timeline::EaseBlockIsSound(d + end, easeSize, foreign))
        return kErrInvalidFormat;
    return stored_timeline::ReadEaseBlock(*timeline, d + end, foreign);
}

int32_t C3dPath::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    // Any failure of the store is answered as kErrGeneric, and the base class is then not called,
    // so its entries are not removed.
    if (vertexTimelineResId &&
        store.RemoveResEntry(CResRef(kVertexTimelineResType, int32_t(vertexTimelineResId))) != kNoErr)
        return kErrGeneric;
    return C3dObject::RemoveResEntries(store, id);
}
