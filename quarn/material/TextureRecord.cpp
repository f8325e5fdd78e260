// The stored form of textures: the description's file form and its versions, the procedural
// texture's record part, and the key records of the five texture channels with the order in
// which a texture's entries are written and loaded.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/TextureComponentRecord.h"
#include "quarn/scene/RaytraceParm.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"

namespace {

// Where the file form leaves the memory form: the word after the result's colour is dropped.
constexpr uint32_t kTxFileResultColour = offsetof(STextureDescription, output);
// The colour takes four bytes. In the file the gradient follows at once; in memory it starts one
// word later, so file byte 900 is memory byte 904.
constexpr uint32_t kTxFileAfterColour = kTxFileResultColour + 4;
constexpr uint32_t kTxMemoryAfterColour = kTxFileAfterColour + 4;
constexpr uint32_t kTxFileComponentsAt = offsetof(STextureDescription, components);
constexpr uint32_t kTxFileDistortionAt = offsetof(STextureDescription, distortion);
// Run-time bytes (routine addresses) within the file form.
constexpr uint32_t kTxFileTransformAt = 932;
// Relative to the transform: the eight bytes at 932 + 72 = 1004, just behind its nine doubles and
// in front of the integers at 1012.
constexpr uint32_t kTxRuntimeInTransform = 72;
constexpr uint32_t kTxComponentRuntime[2] = {168, 256};
// The part after the texture base: version, description, key record identity.
constexpr uint32_t kTxPartIdAt = 4 + kDescriptionFileSize;

// Both sizes come to the file form plus eight bytes. In memory these are the dropped word and a
// trailing word; in the record part they are the version in front and the key record identity
// behind. If a field is added to the description, these checks stop the build until the offsets
// are brought into line.
static_assert(kTxMemoryAfterColour + (kDescriptionFileSize - kTxFileAfterColour) == C3dTexture::kDescriptionSize - 4);
static_assert(kTxPartIdAt + 4 == C3dTexture::kDescriptionSize);

// {offset, count, width}: count fields of width bytes reversed each.
struct STxSwapRun {
    // Offset in bytes from the start of the file form.
    uint32_t at;
    uint32_t count;
    uint32_t width;
};
// Counts, blends, distortion, output filter and colour block; the result; the distortion
// transform's doubles; its octaves, variant, the six kinds, output kinds and colour conversion;
// the reserved ints. The gradient component count and the input transform word stay.
constexpr STxSwapRun kTxDescriptionHeadRuns[] = {{0, 20, 4}, {896, 1, 4}, {900, 4, 8}};
// The nine doubles end at 1004 and the ten integers run from 1012 to 1052. The eight bytes from
// 1004 are the run-time address and the eight from 1052 the two fields that stay, so neither gap
// may be closed by lengthening a run.
constexpr STxSwapRun kTxDescriptionTailRuns[] = {{932, 9, 8}, {1012, 10, 4}, {1060, 5, 4}};

void SwapTextureRuns(uint8_t* bytes, const STxSwapRun* runs, size_t count)
{
    for (size_t r = 0; r < count; ++r)
        for (uint32_t i = 0; i < runs[r].count; ++i) {
            // Works on bytes, so a field needs no alignment; the doubles at 900, for one, are not
            // on an eight-byte boundary.
            uint8_t* at = bytes + runs[r].at + i * runs[r].width;
            std::reverse(at, at + runs[r].width);
        }
}

// An address means nothing in another run of the program. Clearing it on writing keeps the stored
// bytes independent of the run, and clearing it on reading keeps a stored address out of the live
// description.
void ZeroTextureRuntimeBytes(uint8_t* file)
{
    std::memset(file + kTxFileTransformAt + kTxRuntimeInTransform, 0, 8);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t at : kTxComponentRuntime)
            std::memset(file + kTxFileComponentsAt + i * sizeof(STextureComponentRecord) + at, 0, 8);
}

// A version-1 file form turned into version 2 in place: the integer groups become floats.
void WidenTextureFileV1(uint8_t* file)
{
    // The bytes must already be in native order, since the conversion reads the old integers as
    // numbers. Old and new groups share the same start, so the old one is copied out before the
    // new one is written over it.
    STextureOldGroup7 oldDistortion;
    STextureGroupB distortion;
    std::memcpy(&oldDistortion, file + kTxFileDistortionAt, sizeof oldDistortion);
    ConvertGroup7(distortion, oldDistortion);
    std::memcpy(file + kTxFileDistortionAt, &distortion, sizeof distortion);
    for (uint32_t i = 0; i < 3; ++i) {
        // Components lie at the same spacing in both versions, which is why the widening can be
        // done in place.
        uint8_t* at = file + kTxFileComponentsAt + i * sizeof(STextureComponentRecord);
        STextureOldComponentRecord old;
        // Starts zeroed, so whatever the conversion does not set is stored as zero.
        STextureComponentRecord wide{};
        std::memcpy(&old, at, sizeof old);
        ConvertOldComponent(wide, old);
        std::memcpy(at, &wide, sizeof wide);
    }
}

// Description keys: two unused words around the file form.
template <int32_t Version>
struct STextureDescriptionKeyLayout {
    // Version matters for reading alone: it tells Get_ whether the integer groups need widening.
    // Put_ writes the current form whatever Version is, so keys are encoded with layout 2 only.
    static constexpr uint32_t kKeySize = kDescriptionKeyRecordSize;
    static void Put_(uint8_t* at, const C3dTexture::SData& v)
    {
        stored_timeline::Put(at, int32_t(0));
        // No separate output is passed, so a key carries the result held in its own description.
        DescriptionToFile(v, nullptr, at + 4);
        stored_timeline::Put(at + 4 + kDescriptionFileSize, int32_t(0));
    }
    static void Get_(const uint8_t* at, bool foreign, C3dTexture::SData& v)
    {
        uint8_t file[kDescriptionFileSize];
        // The stored block is read-only, so the byte order is changed in a copy. This has to come
        // before DescriptionFromFile, which expects native order.
        std::memcpy(file, at + 4, sizeof file);
        if (foreign)
            SwapDescriptionFile(file);
        v = C3dTexture::SData();
        // The result can be ignored: the layout is used with versions 1 and 2 only, and those are
        // the ones accepted.
        DescriptionFromFile(file, Version, v);
    }
};

// The mapping channel through a resource entry.
int32_t WriteTextureMappingEntry(STimelineResWriter& context)
{
    // A missing timeline and one of another kind both end in this error, before anything is
    // encoded or stored.
    auto* t = dynamic_cast<w3dCTextureMappingTimeline*>(context.timeline);
    if (!t)
        return kErrUnexpectedType;
    // The encoded keys go into the context's block, which is then stored under the name and
    // identity the caller gave to SetEntry.
    if (int32_t err = EncodeMappingTimeline(*t, context.block))
        return err;
    return StoreResourceEntry(context);
}

int32_t ReadTextureMappingEntry(STimelineResWriter& context)
{
    return ReadTimelineEntry<w3dCTextureMappingTimeline>(context, &ReadMappingKeys);
}

struct STextureChannelIo {
    int32_t (*write)(STimelineResWriter&);
    int32_t (*read)(STimelineResWriter&);
};
// Indexed by channel number: mapping, scale, offset, rotation. The order must match kChannelNames
// and the timelines. The functions are called without a null check, so a new channel needs its
// entry here too.
constexpr STextureChannelIo kTextureChannelIo[CBaseTexture::kChannels] = {
    {&WriteTextureMappingEntry, &ReadTextureMappingEntry},
    {&WriteVectorKeysEntry, &ReadVectorKeys},
    {&WriteVectorKeysEntry, &ReadVectorKeys},
    {&WriteRotationKeysEntry, &ReadRotationKeysAnyVersion},
};

// A channel stored with a single key holds the record's value at time 0.
template <class T, class V>
void SettleSingleTextureKey(w3dCTimelineBase* timeline, const V& value)
{
    // A timeline of another type, or with no key or several, is left as it is. One scale key
    // stored at time 2, for example, moves to 0 and takes the scale read from the record.
    auto* t = dynamic_cast<T*>(timeline);
    if (!t || t->KeyCount() != 1)
        return;
    const double zero = 0.0;
    t->KeyAt(0)->SetTime(&zero);
    t->KeyAt(0)->value = value;
}

// A stored step count is any 32-bit number; the filters take at most what the editor makes.
void BoundTextureFilterSteps(STextureDescription& description)
{
    // Components beyond the component count are bounded as well, so raising the count later cannot
    // bring an oversized number into use.
    description.outputFilter.steps = std::min(description.outputFilter.steps, kMostFilterSteps);
    for (STextureComponent& component : description.components)
        component.filter.steps = std::min(component.filter.steps, kMostFilterSteps);
}

} // namespace

// file must have room for kDescriptionFileSize bytes. The description itself is not changed; the
// run-time addresses are cleared in the file bytes only.
void DescriptionToFile(const C3dTexture::SData& description, const STextureOutput* output, uint8_t* file)
{
    const uint8_t* memory = description.Bytes();
    std::memcpy(file, memory, kTxFileAfterColour);
    std::memcpy(file + kTxFileAfterColour, memory + kTxMemoryAfterColour, kDescriptionFileSize - kTxFileAfterColour);
    if (output) {
        // Replaces the description's own result with the one passed in. The fields are packed:
        // colour at 896, then gradient and value from 900 on without the word that separates them
        // in memory.
        std::memcpy(file + kTxFileResultColour, &output->colour, 4);
        std::memcpy(file + kTxFileAfterColour, output->gradient, sizeof output->gradient);
        std::memcpy(file + kTxFileAfterColour + sizeof output->gradient, &output->value, sizeof output->value);
    }
    ZeroTextureRuntimeBytes(file);
}

// Takes the file form in native byte order. For an unknown version it returns false before
// touching the description; otherwise all kDescriptionSize bytes of it are written.
bool DescriptionFromFile(const uint8_t* file, int32_t version, C3dTexture::SData& description)
{
    if (version != 1 && version != 2)
        return false;
    uint8_t wide[kDescriptionFileSize];
    std::memcpy(wide, file, sizeof wide);
    if (version == 1)
        WidenTextureFileV1(wide);
    // Comes after the widening, because that rewrites whole component slots, including the places
    // where the addresses lie.
    ZeroTextureRuntimeBytes(wide);
    uint8_t* memory = description.Bytes();
    std::memcpy(memory, wide, kTxFileAfterColour);
    // The file has no bytes for this word or for the last one, so both are set to zero rather than
    // left with old contents.
    std::memset(memory + kTxFileAfterColour, 0, 4);
    std::memcpy(memory + kTxMemoryAfterColour, wide + kTxFileAfterColour, kDescriptionFileSize - kTxFileAfterColour);
    std::memset(memory + C3dTexture::kDescriptionSize - 4, 0, 4);
    BoundTextureFilterSteps(description);
    return true;
}

// Covers the fields in front of the distortion transform at 932. Both versions are swapped with
// the same layout, before any widening.
void SwapDescriptionHead(uint8_t* description)
{
    SwapTextureRuns(description, kTxDescriptionHeadRuns, std::size(kTxDescriptionHeadRuns));
    for (uint32_t i = 0; i < 3; ++i) {
        uint8_t* at = description + kTxFileComponentsAt + i * sizeof(STextureComponentRecord);
        STextureComponentRecord component;
        // Copied out and back because the byte buffer need not be aligned for the component's
        // fields.
        std::memcpy(&component, at, sizeof component);
        SwapComponent(component);
        std::memcpy(at, &component, sizeof component);
    }
}

void SwapDescriptionFile(uint8_t* file)
{
    SwapDescriptionHead(file);
    SwapTextureRuns(file, kTxDescriptionTailRuns, std::size(kTxDescriptionTailRuns));
}

int32_t EncodeDescriptionTimeline(w3dCTextureDataTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<STextureDescriptionKeyLayout<2>>(timeline, block);
}

int32_t ReadTextureDataKeysForm1(w3dCTextureDataTimeline& t, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<STextureDescriptionKeyLayout<1>>(t, data, size);
}

int32_t ReadTextureDataKeysForm2(w3dCTextureDataTimeline& t, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<STextureDescriptionKeyLayout<2>>(t, data, size);
}

// The version is not taken from the key block: Load passes the one ReadRecord found in the
// texture's own record. Keys and record therefore have to be written in the same form.
int32_t ReadDescriptionKeys(w3dCTextureDataTimeline& timeline, int32_t version, const uint8_t* data, uint32_t size)
{
    if (version == 1)
        return ReadTextureDataKeysForm1(timeline, data, size);
    if (version == 2)
        return ReadTextureDataKeysForm2(timeline, data, size);
    return kErrInvalidFormat;
}

int32_t C3dTexture::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = CBaseTexture::WriteRecord(data, size, offset))
        return err;
    // The first test protects the second: with offset beyond size the unsigned difference would
    // wrap to a huge number and pass.
    if (offset > size || size - offset < kDescriptionSize)
        return kErrBufferSize;
    uint8_t* part = data + offset;
    PutRecordField<int32_t>(part, kDescriptionSize, 0, kDescriptionVersion);
    // With several render threads the last result lives in the first thread's entry.
    DescriptionToFile(this->data, GetProcessorCount() >= 2 ? &outputMT_[0] : nullptr, part + 4);
    // The identity AddResEntries chose, or 0 when there are no description keys. It must be
    // settled before the record is written.
    PutRecordField<int32_t>(part, kDescriptionSize, kTxPartIdAt, descriptionRecordId);
    offset += kDescriptionSize;
    return kNoErr;
}

int32_t C3dTexture::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = CBaseTexture::ReadRecord(data, size, offset))
        return err;
    if (offset > size || size - offset < kDescriptionSize)
        return kErrDamagedData;
    // Byte order is judged from the start of the whole record, not from this part.
    const bool foreign = RecordIsForeign(data);
    const uint8_t* part = data + offset;
    int32_t version = 0, id = 0;
    GetRecordField(part, kDescriptionSize, 0, foreign, version);
    GetRecordField(part, kDescriptionSize, kTxPartIdAt, foreign, id);
    // Any other version would leave the description unread and misplace what follows it.
    if (version != 1 && version != 2)
        return kErrInvalidFormat;
    // Allocated before the description is changed, so running out of memory leaves the old
    // description and link in place.
    auto* link = NewOrNull_<C3dTextureLink>();
    if (!link)
        return kErrOutOfMemory;
    uint8_t file[kDescriptionFileSize];
    std::memcpy(file, part + 4, sizeof file);
    if (foreign)
        SwapDescriptionFile(file);
    DescriptionFromFile(file, version, this->data);
    // WriteRecord takes the result from the first of these entries when there are several threads,
    // so without this copy a texture loaded and saved again would lose its stored result.
    if (GetProcessorCount() >= 2)
        for (STextureOutput& out : outputMT_)
            out = this->data.output;
    // Kept for Load, which needs it to decode the description keys.
    dataWord = uint32_t(version);
    link->descriptionTimelineId = id;
    delete textureLink;
    textureLink = link;
    descriptionRecordId = id;
    // An identity of 0 means no key record; the texture then keeps the timeline identity it
    // already had.
    if (id)
        descriptionTimelineId = id;
    // The stored routine addresses were cleared on the way in, so the texture has to be prepared
    // again before it is evaluated.
    PrepareEvaluation(true);
    offset += kDescriptionSize;
    return kNoErr;
}

int32_t C3dTexture::AddResEntries(C3dEntityStore& store)
{
    auto* timeline = dynamic_cast<w3dCTextureDataTimeline*>(Timelines().Timeline(int32_t(kDescriptionChannel)));
    // Cleared first, so a texture without description keys is written with 0 and Load looks for
    // none.
    descriptionRecordId = 0;
    if (timeline && timeline->KeyCount() > 0) {
        // A texture never saved has no identity yet: it starts from a fresh channel identity,
        // since 0 would name no record.
        if (descriptionTimelineId == 0 &&
            FindFreeChannelResourceId(store, "3dTxt_TxtData", descriptionTimelineId) != kNoErr)
            descriptionTimelineId = 0;
        int32_t id = 0;
        if (int32_t err = FindFreeDescriptionId(*this, store, id))
            return err;
        if (id == 0)
            return kErrDuplicated;
        STimelineResWriter context;
        context.spoolSystem = &store;
        context.SetEntry("3dTxt_TxtData", id);
        if (int32_t err = EncodeDescriptionTimeline(*timeline, context.block))
            return err;
        if (int32_t err = StoreResourceEntry(context))
            return err;
        descriptionTimelineId = descriptionRecordId = id;
    }
    return CBaseTexture::AddResEntries(store);
}

int32_t C3dTexture::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = CBaseTexture::Load(store, id)) {
        DropLoadLink();
        return err;
    }
    // Read out before the link is dropped; 0 means that no description keys were stored.
    const int32_t recordId = textureLink ? textureLink->descriptionTimelineId : 0;
    int32_t err = kNoErr;
    if (recordId) {
        err = CreateChannelTimeline(kDescriptionChannel);
        auto* t = dynamic_cast<w3dCTextureDataTimeline*>(Timelines().Timeline(int32_t(kDescriptionChannel)));
        if (!err && t) {
            STimelineResWriter context;
            context.spoolSystem = &store;
            context.SetEntry("3dTxt_TxtData", recordId);
            // A failure is only noted here, not returned at once, so that every path still reaches
            // DropLoadLink.
            if (!(err = LoadResourceEntry(context)))
                err = ReadDescriptionKeys(*t, int32_t(dataWord), context.block.data(), uint32_t(context.block.size()));
        }
    }
    DropLoadLink();
    return err;
}

int32_t CBaseTexture::AddResEntries(C3dEntityStore& store)
{
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t i = 0; i < kChannels; ++i) {
        // A channel without keys keeps this 0, which Load reads as nothing stored.
        timelineIds[i] = 0;
        w3dCTimelineBase* t = Timelines().Timeline(int32_t(i));
        if (!t || t->KeyCount() == 0)
            continue;
        int32_t id = 0;
        if (int32_t err = FindFreeChannelResourceId(store, kChannelNames[i], id))
            return err;
        context.timeline = t;
        context.SetEntry(kChannelNames[i], id);
        if (int32_t err = kTextureChannelIo[i].write(context))
            return err;
        timelineIds[i] = id;
    }
    // The channel identities are part of the texture's record, so they are all assigned before the
    // base class takes its turn.
    return C3dAnimBase::AddResEntries(store);
}

int32_t CBaseTexture::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = C3dAnimBase::Load(store, id))
        return err;
    // Without a link there are no identities to follow, and the texture is complete as loaded.
    if (!loadLink)
        return kNoErr;
    // The identities are copied and the link released before anything that can fail, so the early
    // returns below leave no link behind.
    int32_t ids[kChannels];
    std::memcpy(ids, loadLink->timelineIds, sizeof ids);
    delete loadLink;
    loadLink = nullptr;
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t i = 0; i < kChannels; ++i) {
        if (!ids[i])
            continue;
        if (int32_t err = CreateChannelTimeline(i))
            return err;
        context.timeline = Timelines().Timeline(int32_t(i));
        if (!context.timeline)
            continue;
        context.SetEntry(kChannelNames[i], ids[i]);
        if (int32_t err = kTextureChannelIo[i].read(context))
            return err;
    }
    w3dCTimelineList& list = Timelines();
    // Done once all channels are read. The mapping channel is not settled: its single key keeps
    // its stored time and value.
    if (ids[1])
        SettleSingleTextureKey<w3dCVectorLTimeline>(list.Timeline(1), scale);
    if (ids[2])
        SettleSingleTextureKey<w3dCVectorLTimeline>(list.Timeline(2), offset);
    if (ids[3])
        SettleSingleTextureKey<w3dCQuaternionTimeline>(list.Timeline(3), rotation);
    return kNoErr;
}
