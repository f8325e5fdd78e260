/*
 * Stores a material in an entity store and reads it back, as one fixed-size record plus separate
 * entries for its textures and channel timelines. The record names those parts by type and id, so
 * saving hands out the ids and stores the parts first and writes the record last. Reading runs the
 * other way: ReadRecord takes the plain values and leaves the ids in a C3dMaterialLink, from which
 * Load fetches the parts. AddResEntries and Load both drop that link when they finish. A layout
 * table and a channel renumbering cover the older record versions.
 */
#include "quarn/material/MaterialRecord.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/Material.h"
#include "quarn/material/MaterialTimelines.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/PictTexture.h"
#include "quarn/scene/3dAnimBase.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/anim/StoredTimelineCodec.h"

namespace {

// Each row gives version, size, the number of value records and their channels, five byte offsets
// and the number of timeline ids. The ranges are packed: in version 1 five 56-byte colour records
// from 8 end at 288, eight 40-byte value records end at 608, seven floats end at 636 and 19 ids
// end at 712. An offset of 0 marks a field that version does not have.
const SMaterialRecordLayout kMaterialRecordLayouts[3] = {
    {1, 712, 8, {6, 7, 8, 9, 10, 11, 13, 14, -1}, 608, 0, 0, 0, 636, 19},
    {2, 756, 9, {6, 7, 8, 9, 10, 11, 12, 13, 14}, 648, 0, 0, 0, 676, 20},
    {3, 1024, 9, {6, 7, 8, 9, 10, 11, 12, 13, 14}, 648, 676, 732, 736, 864, 22},
};

template <class T>
void PutMat(uint8_t* at, T v)
{
    // Copied bytewise, because a record may begin at any address in its buffer.
    std::memcpy(at, &v, sizeof v);
}

// Reverses each 32-bit word in place, so 01 00 00 00 becomes 00 00 00 01; a rest shorter than four
// bytes is left alone.
void SwapWords4(uint8_t* at, uint32_t bytes)
{
    for (uint32_t i = 0; i + 4 <= bytes; i += 4)
        std::reverse(at + i, at + i + 4);
}

// The first 28 bytes of a colour or value record: three pairs of type and id at 0, 8 and 16, then
// the mode at 24. ReadComponentWords and ReadKeyComponentWords rely on the same places.
void StoreComponentWords(uint8_t* at, CBaseTexture* const (&components)[3], int32_t mode)
{
    for (int32_t k = 0; k < 3; ++k)
        StoreTextureRef(at + 8 * k, components[k]);
    PutMat(at + 24, mode);
}

void PutMatColor(uint8_t* at, const C3dColor& c)
{
    PutMat(at, c.r);
    PutMat(at + 4, c.g);
    PutMat(at + 8, c.b);
}

C3dColor GetMatColor(const uint8_t* at)
{
    C3dColor c;
    std::memcpy(&c.r, at, 4);
    std::memcpy(&c.g, at + 4, 4);
    std::memcpy(&c.b, at + 8, 4);
    return c;
}

template <class T>
T GetMat(const uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

// Takes the pairs only as numbers; no texture is loaded here, since the link keeps them until Load
// can ask the store.
void ReadComponentWords(const uint8_t* at, C3dMaterialLink::SChannelWords& words)
{
    for (int32_t k = 0; k < 3; ++k) {
        words.types[k] = GetMat<uint32_t>(at + 8 * k);
        words.ids[k] = GetMat<int32_t>(at + 8 * k + 4);
    }
    words.mode = GetMat<int32_t>(at + 24);
}

template <class R, class F>
void ForEachKeyRecord(const C3dMaterial& material, int32_t channel, F&& f)
{
    using TL = CComponentTimelineT<R>;
    // A channel without a timeline, or with one of another value type, is passed over, so callers
    // may try any channel number.
    auto* t = dynamic_cast<TL*>(material.Timelines().Timeline(channel));
    if (!t)
        return;
    for (uint32_t i = 0; i < t->KeyCount(); ++i)
        f(t->KeyAt(int32_t(i))->value);
}

// Stored keys of the channel timelines, for the generic timeline coder.
struct SColorComponentKeyLayout {
    static constexpr uint32_t kKeySize = kStoredColorKeySize;
    static void Put_(uint8_t* at, const CColorComponent& v) { StoreColorComponent(at, v); }
};
struct SValueComponentKeyLayout {
    static constexpr uint32_t kKeySize = kStoredValueKeySize;
    static void Put_(uint8_t* at, const CValueComponent& v) { StoreValueComponent(at, v); }
};
// The volume colour's keys: three floats.
struct SFloatColorKeyLayout {
    static constexpr uint32_t kKeySize = 56;
    static void Put_(uint8_t* at, const C3dColor& v) { PutMatColor(at, v); }
};

// The version-3 places of the colour records.
constexpr int32_t kStoredColorChannels[5] = {kMatDiffuseC, kMatAmbientC, kMatSpecularC, kMatSpecExp, kMatTransC};
// The first 8 bytes hold the version and the flags. These places belong to version 3 and must
// agree with its row in the layout table: 8 + 5 * 56 = 288, and 864 is the row's id offset.
constexpr uint32_t kMaterialColorsAt = 8;
constexpr uint32_t kMaterialValuesAt = 288;
constexpr uint32_t kMaterialIdsAt = 864;

// The entry is named by the channel's name and the id that AssignTimelineIdentities found; a
// failed encoding stores nothing.
template <class Layout, class TL>
int32_t WriteMaterialTimeline(TL* timeline, int32_t channel, int32_t id, C3dEntityStore& store)
{
    STimelineResWriter context;
    context.spoolSystem = &store;
    context.SetEntry(C3dMaterial::ChannelName(uint32_t(channel)), id);
    if (int32_t err = stored_timeline::Encode<Layout>(*timeline, context.block))
        return err;
    return StoreResourceEntry(context);
}

// The texture {type, id} of a link: from its table, else loaded from the store and entered
// (the table holding one reference). 6 when the store has no such texture or the type is not
// a texture type.
int32_t ResolveLinkTexture(C3dEntityStore& store, C3dMaterialLink& link, uint32_t type, int32_t id,
                           CBaseTexture*& out)
{
    out = nullptr;
    // Looking in the table first makes two slots that name the same type and id share one texture
    // object instead of loading it twice.
    for (uint32_t i = 0; i < link.textures.Used(); ++i) {
        const C3dMaterialLink::STextureIOCacheEntry* e = link.textures.GetEntry(i);
        if (e->type == type && e->id == id) {
            out = e->texture;
            return kNoErr;
        }
    }
    CBaseTexture* texture = nullptr;
    if (int32_t err = LoadTextureByType(store, type, id, texture))
        return err;
    // The table's own reference, given back by the link's destructor when countsTextures is set.
    // If the entry cannot be added, it has to be given back here.
    MaterialTextureOps().Reference(texture);
    const C3dMaterialLink::STextureIOCacheEntry entry{type, id, texture};
    if (!link.textures.Grow(entry, 1)) {
        MaterialTextureOps().Release(texture);
        return kErrOutOfMemory;
    }
    out = texture;
    return kNoErr;
}

// Component k of record becomes texture (counted).
template <class R>
void PutLoadedTexture(R& record, int32_t k, CBaseTexture* texture)
{
    // Without this test, putting the same texture again would only take and give back a reference.
    if (record.components[k] == texture)
        return;
    if (texture)
        MaterialTextureOps().Reference(texture);
    // The new texture is counted and in the slot before the old one is released, so the slot does
    // not point at a released texture at any moment.
    CBaseTexture* old = record.components[k];
    record.components[k] = texture;
    if (old)
        MaterialTextureOps().Release(old);
}

// While keys are read: where their textures come from, and the first error.
struct SKeyTextureResolver {
    C3dEntityStore* store = nullptr;
    C3dMaterialLink* link = nullptr;
    int32_t error = kNoErr;
};
// The key readers are static functions without a context argument, so the store and link reach
// them through this pointer. Load sets it around the reading of one channel's keys and clears it
// afterwards; while it is null, keys get empty texture slots.
SKeyTextureResolver* gMaterialKeyResolver = nullptr;

template <class R>
void ReadKeyComponentWords(const uint8_t* at, bool foreign, R& v)
{
    for (int32_t k = 0; k < 3; ++k) {
        const uint32_t type = stored_timeline::Get<uint32_t>(at + 8 * k, foreign);
        const int32_t id = stored_timeline::Get<int32_t>(at + 8 * k + 4, foreign);
        CBaseTexture* texture = nullptr;
        // Type 0 means an empty slot. After the first real error no more textures are asked for,
        // but the remaining keys are still read.
        if (type && gMaterialKeyResolver && !gMaterialKeyResolver->error) {
            const int32_t err = ResolveLinkTexture(*gMaterialKeyResolver->store, *gMaterialKeyResolver->link, type, id,
                                                   texture);
            // A texture missing from the store is no error: the key is kept with that slot empty.
            if (err && err != kErrNotFound)
                gMaterialKeyResolver->error = err;
        }
        PutLoadedTexture(v, k, texture);
    }
    v.blendMode = stored_timeline::Get<int32_t>(at + 24, foreign);
}

// The offsets repeat those of StoreColorComponent: constantA at 28, constantB at 40 and constantC
// at 52. A change to one needs the same change in the other.
struct SColorKeyReader {
    static constexpr uint32_t kKeySize = kStoredColorKeySize;
    static void Get_(const uint8_t* at, bool foreign, CColorComponent& v)
    {
        ReadKeyComponentWords(at, foreign, v);
        const auto get = [&](uint32_t o) { return stored_timeline::Get<float>(at + o, foreign); };
        v.constantA.SetRGB(get(28), get(32), get(36));
        v.constantB.SetRGB(get(40), get(44), get(48));
        v.constantC = get(52);
    }
};
struct SValueKeyReader {
    static constexpr uint32_t kKeySize = kStoredValueKeySize;
    // Mirrors StoreValueComponent, with single floats at 28, 32 and 36 where the colour record has
    // triples.
    static void Get_(const uint8_t* at, bool foreign, CValueComponent& v)
    {
        ReadKeyComponentWords(at, foreign, v);
        v.constantA = stored_timeline::Get<float>(at + 28, foreign);
        v.constantB = stored_timeline::Get<float>(at + 32, foreign);
        v.constantC = stored_timeline::Get<float>(at + 36, foreign);
    }
};
struct SFloatColorKeyReader {
    static constexpr uint32_t kKeySize = 56;
    static void Get_(const uint8_t* at, bool foreign, C3dColor& v)
    {
        v.SetRGB(stored_timeline::Get<float>(at, foreign), stored_timeline::Get<float>(at + 4, foreign),
                 stored_timeline::Get<float>(at + 8, foreign));
    }
};

// The counterpart of WriteMaterialTimeline: it finds the entry by the same name and id, and the
// reader type must match the layout type used for writing.
template <class Reader, class TL>
int32_t ReadMaterialTimeline(TL* timeline, const char* name, int32_t id, C3dEntityStore& store)
{
    STimelineResWriter context;
    context.spoolSystem = &store;
    context.SetEntry(name, id);
    if (int32_t err = LoadResourceEntry(context))
        return err;
    return stored_timeline::Read<Reader>(*timeline, context.block.data(), uint32_t(context.block.size()));
}

} // namespace

const SMaterialRecordLayout& MaterialRecordLayout(int32_t version)
{
    // Any number other than 1 and 2 gets the version-3 row, so the result is always a valid
    // layout.
    return kMaterialRecordLayouts[version == 1 ? 0 : (version == 2 ? 1 : 2)];
}

int32_t MaterialIdChannel(int32_t version, uint32_t place)
{
    const SMaterialRecordLayout& layout = MaterialRecordLayout(version);
    if (place >= layout.idCount)
        return -1;
    // Places 0 to 2 mean the same channel in the three versions, and version 3 stores its ids in
    // channel order. Place 0 must not reach the conversion, which uses 0 as its answer for unknown
    // numbers.
    if (layout.version == 3 || place < 3)
        return int32_t(place);
    return ConvertOldChannelNumber(layout.version, int32_t(place));
}

// Older records number their channels without some that exist now, so later numbers move up. Old 3
// becomes 4 in both versions; old 11 becomes 13 in version 1 and 12 in version 2; old 18 becomes
// 20 and 19. Channel 3 is never an answer, and numbers outside the known range give 0.
int32_t ConvertOldChannelNumber(int32_t version, int32_t old)
{
    if (old == 1 || old == 2)
        return old;
    if (old >= 3 && old <= 10)
        return old + 1;
    if (old == 11)
        return version == 1 ? 13 : 12;
    if (old >= 12 && old <= 18)
        return version == 1 ? old + 2 : old + 1;
    if (old == 19)
        return version == 1 ? 0 : 20;
    return 0;
}

void StoreTextureRef(uint8_t* at, const CBaseTexture* texture)
{
    // A null texture is stored as type 0 and id 0, which readers take as an empty slot. The id is
    // the entity's current one, so it must be assigned before a record that refers to it is
    // written.
    uint32_t type = 0;
    int32_t id = 0;
    if (texture) {
        auto* t = const_cast<CBaseTexture*>(texture);
        type = MaterialTextureOps().TypeCode(t);
        if (const C3dAnimBase* entity = MaterialTextureOps().Entity(t))
            id = entity->ResourceId();
    }
    PutMat(at, type);
    PutMat(at + 4, id);
}

// Fills 56 bytes: the 28 shared ones, two colours of 12 bytes each and one float.
void StoreColorComponent(uint8_t* at, const CColorComponent& record)
{
    StoreComponentWords(at, record.components, record.blendMode);
    PutMatColor(at + 28, record.constantA);
    PutMatColor(at + 40, record.constantB);
    PutMat(at + 52, record.constantC);
}

void StoreValueComponent(uint8_t* at, const CValueComponent& record)
{
    StoreComponentWords(at, record.components, record.blendMode);
    PutMat(at + 28, record.constantA);
    PutMat(at + 32, record.constantB);
    PutMat(at + 36, record.constantC);
}

void StoreColorKey(uint8_t* at, const w3dCKeyframeT<CColorComponent>& key)
{
    // The key's header does not use every byte before the value at 44; clearing first keeps
    // leftover memory out of the stored key.
    std::memset(at, 0, kStoredColorKeySize);
    PutMat(at, key.time);
    PutMat(at + 8, GetKeyframeMode(key));
    StoreColorComponent(at + 44, key.value);
}

void StoreValueKey(uint8_t* at, const w3dCKeyframeT<CValueComponent>& key)
{
    std::memset(at, 0, kStoredValueKeySize);
    PutMat(at, key.time);
    PutMat(at + 8, GetKeyframeMode(key));
    StoreValueComponent(at + 44, key.value);
}

void SwapColorComponent(uint8_t* at) { SwapWords4(at, kStoredColorRecordSize); }

void SwapValueComponent(uint8_t* at) { SwapWords4(at, kStoredValueRecordSize); }

// The version word is turned round too, so the caller must have decoded the version beforehand and
// pass it in its native form.
void SwapMaterialRecord(uint8_t* record, int32_t version)
{
    // Every field of every version is one 32-bit word; the unused ranges are zero.
    SwapWords4(record, MaterialRecordLayout(version).size);
}

C3dMaterialLink::C3dMaterialLink() : textures(CDynParms(0, 32)) {}

C3dMaterialLink::~C3dMaterialLink()
{
    // Only a link filled by Load holds references. Links built for saving or removing list
    // textures without counting them, and releasing those would take away references held by the
    // channels.
    if (countsTextures)
        for (uint32_t i = 0; i < textures.Used(); ++i)
            MaterialTextureOps().Release(textures.GetEntry(i)->texture);
}

bool C3dMaterialLink::HoldsTexture(const CBaseTexture* texture) const
{
    // Compares the objects themselves, while AddTexture compares type and id.
    for (uint32_t i = 0; i < textures.Used(); ++i)
        if (textures.GetEntry(i)->texture == texture)
            return true;
    return false;
}

int32_t C3dMaterialLink::AddTexture(CBaseTexture* texture)
{
    uint8_t key[8];
    StoreTextureRef(key, texture);
    STextureIOCacheEntry entry{GetMat<uint32_t>(key), GetMat<int32_t>(key + 4), texture};
    for (uint32_t i = 0; i < textures.Used(); ++i) {
        const STextureIOCacheEntry* e = textures.GetEntry(i);
        // Two textures with the same type and id share one entry, so their stored entry is handled
        // once. That counts as success.
        if (e->type == entry.type && e->id == entry.id)
            return kNoErr;
    }
    return textures.Grow(entry, 1) ? kNoErr : kErrOutOfMemory;
}

int32_t RegisterChannelTextures(C3dMaterialLink& link, CBaseTexture* const (&components)[3], bool assign)
{
    for (CBaseTexture* texture : components) {
        // A texture used in several places is skipped after its first entry; otherwise, when
        // saving, it would be given a second id and the first would be lost.
        if (!texture || link.HoldsTexture(texture))
            continue;
        // The new id must be set before AddTexture, which copies type and id into the table.
        if (assign)
            if (C3dAnimBase* entity = MaterialTextureOps().Entity(texture))
                entity->SetResourceId(C3dBase::NewUnattachedId());
        if (int32_t err = link.AddTexture(texture))
            return err;
    }
    return kNoErr;
}

int32_t RegisterKeyTextures(const C3dMaterial& material, C3dMaterialLink& link, bool assign)
{
    int32_t err = kNoErr;
    // After the first error the remaining records are still walked but no longer entered, and that
    // first error is the answer.
    const auto each = [&](const auto& record) {
        if (!err)
            err = RegisterChannelTextures(link, record.components, assign);
    };
    for (int32_t c = 0; c < 6; ++c)
        ForEachKeyRecord<CColorComponent>(material, c, each);
    for (int32_t c = 6; c < 15; ++c)
        ForEachKeyRecord<CValueComponent>(material, c, each);
    return err;
}

int32_t AssignTimelineIdentities(const C3dMaterial& material, C3dEntityStore& store, int32_t (&ids)[22])
{
    for (int32_t c = 0; c < 22; ++c) {
        // 0 stands for a channel with nothing to store: no timeline, no name or no keys. After a
        // failed search the later places are not filled in, so the array may be used only on
        // success.
        ids[c] = 0;
        const w3dCTimelineBase* t = material.Timelines().Timeline(c);
        const char* name = C3dMaterial::ChannelName(uint32_t(c));
        if (!t || !name || t->KeyCount() == 0)
            continue;
        // The zeroed buffer takes at most 15 characters of the name, so it always ends in a zero.
        char type[16] = {};
        std::memcpy(type, name, std::min<size_t>(std::strlen(name), 15));
        if (int32_t err = FindFreeChannelResourceId(store, type, ids[c]))
            return err;
    }
    return kNoErr;
}

int32_t C3dMaterial::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dBase::WriteRecord(data, size, offset))
        return err;
    // The first test keeps the unsigned subtraction from wrapping round when offset already lies
    // past the end.
    if (offset > size || size - offset < kRecordSize)
        return kErrBufferSize;
    uint8_t* rec = data + offset;
    // Ranges that no field fills are stored as zeros.
    std::memset(rec, 0, kRecordSize);
    const SMaterialRecordLayout& layout = MaterialRecordLayout(3);
    PutMat(rec, int32_t(3));
    PutMat(rec + 4, flags_);
    // These five colours sit at the same places in the three versions; the anisotropic colour came
    // with version 3 and is written separately after the scalars.
    for (uint32_t i = 0; i < 5; ++i)
        StoreColorComponent(rec + kMaterialColorsAt + kStoredColorRecordSize * i, colorChannels_[kStoredColorChannels[i]]);
    for (uint32_t i = 0; i < layout.valueCount; ++i)
        StoreValueComponent(rec + kMaterialValuesAt + kStoredValueRecordSize * i, ValueChannel(layout.valueChannels[i]));
    PutMatColor(rec + layout.volumeColor, volumeColor);
    const float scalars[4] = {refract, htEdge, htSharp, htQuality};
    for (uint32_t i = 0; i < 4; ++i)
        PutMat(rec + layout.volumeColor + 12 + 4 * i, scalars[i]);
    StoreColorComponent(rec + layout.anisotropicColor, colorChannels_[kMatAnisotropicC]);
    PutMat(rec + layout.anisotropic, anisotropic);
    PutMat(rec + layout.secondWord, shadingWord_);
    offset += kRecordSize;
    // The timeline ids exist only in the link that AddResEntries installs before it calls the base
    // class. Without that link the record would name no timelines, so writing fails.
    const auto* link = dynamic_cast<const C3dMaterialLink*>(loadLink_);
    if (!link)
        return kErrUnexpectedStatus;
    for (uint32_t c = 0; c < kChannelCount; ++c)
        PutMat(rec + kMaterialIdsAt + 4 * c, link->timelineIds[c]);
    return kNoErr;
}

int32_t C3dMaterial::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dBase::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    if (offset > size || size - offset < 4)
        return kErrDamagedData;
    // A stored 2 from a machine of the other byte order arrives as 0x02000000. It has to be
    // recognised before swapping, because the version decides how many bytes there are to check,
    // copy and swap.
    const int32_t stored = GetMat<int32_t>(data + offset);
    // The version as stored decides the layout: another machine's 1 and 2 read as
    // 0x01000000 and 0x02000000; any other number has the version-3 layout.
    const int32_t version = foreign ? (stored == 0x01000000 ? 1 : (stored == 0x02000000 ? 2 : 3))
                                    : (stored == 1 || stored == 2 ? stored : 3);
    const SMaterialRecordLayout& layout = MaterialRecordLayout(version);
    if (size - offset < layout.size)
        return kErrDamagedData;
    // Works on a copy, so that swapping leaves the caller's bytes as they are.
    uint8_t rec[kRecordSize];
    std::memcpy(rec, data + offset, layout.size);
    if (foreign)
        SwapMaterialRecord(rec, version);

    auto* link = NewOrNull_<C3dMaterialLink>();
    if (!link || !link->IsValid()) {
        delete link;
        return kErrOutOfMemory;
    }
    // Takes numbers only: the texture pairs go into the link, and the record's texture slots are
    // not changed until Load resolves them.
    const auto takeColor = [&](int32_t c, const uint8_t* at) {
        CColorComponent& r = colorChannels_[c];
        ReadComponentWords(at, link->channels[c]);
        r.blendMode = link->channels[c].mode;
        r.constantA = GetMatColor(at + 28);
        r.constantB = GetMatColor(at + 40);
        r.constantC = GetMat<float>(at + 52);
    };
    flags_ = GetMat<uint32_t>(rec + 4);
    for (uint32_t i = 0; i < 5; ++i)
        takeColor(kStoredColorChannels[i], rec + kMaterialColorsAt + kStoredColorRecordSize * i);
    for (uint32_t i = 0; i < layout.valueCount; ++i) {
        const int32_t c = layout.valueChannels[i];
        const uint8_t* at = rec + kMaterialValuesAt + kStoredValueRecordSize * i;
        CValueComponent& r = ValueChannel(c);
        ReadComponentWords(at, link->channels[c]);
        r.blendMode = link->channels[c].mode;
        r.constantA = GetMat<float>(at + 28);
        r.constantB = GetMat<float>(at + 32);
        r.constantC = GetMat<float>(at + 36);
    }
    volumeColor = GetMatColor(rec + layout.volumeColor);
    refract = GetMat<float>(rec + layout.volumeColor + 12);
    htEdge = GetMat<float>(rec + layout.volumeColor + 16);
    htSharp = GetMat<float>(rec + layout.volumeColor + 20);
    htQuality = GetMat<float>(rec + layout.volumeColor + 24);
    anisotropic = 0.0f;
    shadingWord_ = 0;
    // Version-1 materials are marked for the older mapping, which MapTextures_ then uses for their
    // textures.
    if (version == 1)
        flags_ |= kOlderMapping;
    if (layout.anisotropicColor) {
        takeColor(kMatAnisotropicC, rec + layout.anisotropicColor);
        anisotropic = GetMat<float>(rec + layout.anisotropic);
        shadingWord_ = GetMat<int32_t>(rec + layout.secondWord);
    }
    // With none of the bits 0x700 set, the density channel and its settings go back to fixed
    // values. The link's words are cleared as well, or Load would fetch the textures again.
    if (!(flags_ & 0x700)) {
        ClearChannelTextures(ValueChannel(kMatHTDensity));
        link->channels[kMatHTDensity] = {};
        ValueChannel(kMatHTDensity).constantA = 0.0f;
        htEdge = 0.0f;
        htSharp = 1.0f;
        htQuality = 0.75f;
    }
    std::fill(std::begin(channelRecordIds_), std::end(channelRecordIds_), 0);
    // The ids of older records are moved to their present channels: place 11 of version 1 goes to
    // channel 13.
    for (uint32_t place = 0; place < layout.idCount; ++place) {
        const int32_t c = MaterialIdChannel(version, place);
        if (c < 0)
            continue;
        const int32_t id = GetMat<int32_t>(rec + layout.ids + 4 * place);
        link->timelineIds[c] = id;
        channelRecordIds_[c] = id;
    }
    // Advances by the size of the version found, for example 712 for version 1, so whatever
    // follows is read from the right place.
    offset += layout.size;
    // From here the link belongs to the material; the steps since its validity check have no early
    // return, so it cannot be lost on the way.
    SetLoadLink(link);
    return kNoErr;
}

int32_t C3dMaterial::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    // A temporary table that names each texture entry once, even if several channels or keys use
    // it. No ids are assigned, because the entries to remove are stored under the present ones.
    auto* link = NewOrNull_<C3dMaterialLink>();
    if (link && link->IsValid()) {
        int32_t err = kNoErr;
        for (int32_t c = 0; c < 15 && !err; ++c)
            err = RegisterChannelTextures(*link, ChannelTextures(c), false);
        if (!err)
            err = RegisterKeyTextures(*this, *link, false);
        for (uint32_t i = 0; i < link->textures.Used(); ++i) {
            const C3dMaterialLink::STextureIOCacheEntry& e = *link->textures.GetEntry(i);
            if (C3dAnimBase* entity = MaterialTextureOps().Entity(e.texture))
                entity->RemoveResEntries(store, e.id);
        }
    }
    delete link;
    // The material's own entries are removed in any case, even when the texture table could not be
    // built.
    return C3dBase::RemoveResEntries(store, id);
}

int32_t C3dMaterial::AddResEntries(C3dEntityStore& store)
{
    auto* link = NewOrNull_<C3dMaterialLink>();
    if (!link || !link->IsValid()) {
        delete link;
        return kErrOutOfMemory;
    }
    // Frees the link whoever owns it at that moment: before SetLoadLink it is a plain local
    // object, afterwards the material holds it and deleting it directly would leave loadLink_
    // dangling.
    const auto finish = [&](int32_t err) {
        if (loadLink_ == link)
            DropLoadLink();
        else
            delete link;
        return err;
    };
    // Textures of channels and keys get their new ids before anything is stored, since both the
    // timeline entries and the record quote them.
    for (int32_t c = 0; c < 15; ++c)
        if (int32_t err = RegisterChannelTextures(*link, ChannelTextures(c), true))
            return finish(err);
    if (int32_t err = RegisterKeyTextures(*this, *link, true))
        return finish(err);
    for (uint32_t i = 0; i < link->textures.Used(); ++i)
        if (C3dAnimBase* entity = MaterialTextureOps().Entity(link->textures.GetEntry(i)->texture))
            if (int32_t err = entity->AddResEntries(store))
                return finish(err);
    int32_t ids[kChannelCount];
    // The texture entries are in the store by now, and the ids for timelines are searched in that
    // same store.
    if (int32_t err = AssignTimelineIdentities(*this, store, ids))
        return finish(err);
    w3dCTimelineList& list = Timelines();
    for (int32_t c = 0; c < int32_t(kChannelCount); ++c) {
        if (!ids[c])
            continue;
        int32_t err = kNoErr;
        w3dCTimelineBase* t = list.Timeline(c);
        // The value type of the timeline picks the key layout. Plain float timelines have a writer
        // of their own and do not go through the templates.
        if (auto* colour = dynamic_cast<CColorComponentTimeline*>(t))
            err = WriteMaterialTimeline<SColorComponentKeyLayout>(colour, c, ids[c], store);
        else if (auto* value = dynamic_cast<CValueComponentTimeline*>(t))
            err = WriteMaterialTimeline<SValueComponentKeyLayout>(value, c, ids[c], store);
        else if (auto* vol = dynamic_cast<CFloatColorTimeline*>(t))
            err = WriteMaterialTimeline<SFloatColorKeyLayout>(vol, c, ids[c], store);
        else if (auto* scalar = dynamic_cast<w3dCFloatTimeline*>(t)) {
            STimelineResWriter context;
            context.spoolSystem = &store;
            context.SetEntry(ChannelName(uint32_t(c)), ids[c]);
            err = WriteFloatKeys(*scalar, context);
        }
        if (err)
            return finish(err);
    }
    // The link passes the ids to WriteRecord, while the material keeps its own copy after the link
    // is gone.
    std::copy(std::begin(ids), std::end(ids), link->timelineIds);
    std::copy(std::begin(ids), std::end(ids), channelRecordIds_);
    SetLoadLink(link);
    // The argument is evaluated first, so the base class still finds the link in place; only then
    // does finish drop it.
    return finish(C3dBase::AddResEntries(store));
}

int32_t C3dMaterial::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = C3dBase::Load(store, id))
        return err;
    auto* link = dynamic_cast<C3dMaterialLink*>(loadLink_);
    // Without a link there are no textures or timelines to fetch, and the plain values already
    // read are enough.
    if (!link)
        return kNoErr;
    // Set before the first texture is resolved, because ResolveLinkTexture takes a reference for
    // each entry it adds and the destructor must give these back.
    link->countsTextures = true;
    // Used on every way out from here, so that even a load that stops early drops the link and
    // leaves the textured flag and bindings in step with the textures that did arrive.
    const auto finish = [&](int32_t err) {
        DropLoadLink();
        UpdateTexturedFlag();
        RebindChannelTextures();
        return err;
    };
    // The first failed timeline read is the answer; the channels after it are still read.
    int32_t result = kNoErr;
    const auto keep = [&](int32_t err) {
        if (!result)
            result = err;
    };
    w3dCTimelineList& list = Timelines();
    for (int32_t c = 0; c < SKeyBlendRecord::kChannels; ++c) {
        const C3dMaterialLink::SChannelWords& words = link->channels[c];
        for (int32_t k = 0; k < 3; ++k) {
            if (!words.types[k])
                continue;
            CBaseTexture* texture = nullptr;
            const int32_t err = ResolveLinkTexture(store, *link, words.types[k], words.ids[k], texture);
            // A missing texture leaves its slot alone and the load goes on; any other error ends
            // it.
            if (err == kErrNotFound)
                continue;
            if (err)
                return finish(err);
            if (c < 6)
                PutLoadedTexture(colorChannels_[c], k, texture);
            else
                PutLoadedTexture(valueChannels_[c - 6], k, texture);
        }
        if (!link->timelineIds[c])
            continue;
        // The timeline has to exist before its type can be tested below and its keys read into it.
        if (int32_t err = CreateChannelTimeline(uint32_t(c)))
            return finish(err);
        SKeyTextureResolver resolver;
        resolver.store = &store;
        resolver.link = link;
        // Points at a local object, so it must be cleared again before this pass of the loop ends.
        gMaterialKeyResolver = &resolver;
        w3dCTimelineBase* t = list.Timeline(c);
        if (auto* colour = dynamic_cast<CColorComponentTimeline*>(t))
            keep(ReadMaterialTimeline<SColorKeyReader>(colour, ChannelName(uint32_t(c)), link->timelineIds[c], store));
        else if (auto* value = dynamic_cast<CValueComponentTimeline*>(t))
            keep(ReadMaterialTimeline<SValueKeyReader>(value, ChannelName(uint32_t(c)), link->timelineIds[c], store));
        gMaterialKeyResolver = nullptr;
        // Unlike a failed timeline read, which is only remembered, a failed texture load inside
        // the keys ends the whole load.
        if (resolver.error)
            return finish(resolver.error);
    }
    // These channels hold a colour or plain floats and no textures, so no resolver is needed.
    for (int32_t c = kMatVolC; c < int32_t(kChannelCount); ++c) {
        if (!link->timelineIds[c])
            continue;
        if (int32_t err = CreateChannelTimeline(uint32_t(c)))
            return finish(err);
        w3dCTimelineBase* t = list.Timeline(c);
        if (auto* vol = dynamic_cast<CFloatColorTimeline*>(t)) {
            keep(ReadMaterialTimeline<SFloatColorKeyReader>(vol, ChannelName(uint32_t(c)), link->timelineIds[c], store));
        } else if (auto* scalar = dynamic_cast<w3dCFloatTimeline*>(t)) {
            STimelineResWriter context;
            context.spoolSystem = &store;
            context.SetEntry(ChannelName(uint32_t(c)), link->timelineIds[c]);
            context.timeline = scalar;
            keep(::ReadStoredLinks(context));
        }
    }
    // Records from before the second values: the value channels blend fully to value 2.
    if (!(flags_ & 0x10000)) {
        // The bit is set so that a material saved after this is not treated as old again. Keys are
        // changed along with the channels, or an animated channel would fall back to its old
        // values; this is why the step follows the reading of timelines.
        flags_ |= 0x10000;
        for (int32_t c = kMatDiffuse; c < kMatHTDensity; ++c) {
            ValueChannel(c).constantB = ValueChannel(c).constantC = 1.0f;
            if (auto* t = dynamic_cast<CValueComponentTimeline*>(list.Timeline(c)))
                for (uint32_t i = 0; i < t->KeyCount(); ++i)
                    t->KeyAt(int32_t(i))->value.constantB = t->KeyAt(int32_t(i))->value.constantC = 1.0f;
        }
    }
    BindTimelines();
    // Keeps the first remembered timeline error as the answer, while the textures are still
    // refreshed after the bindings have been renewed.
    const int32_t err = finish(result);
    RefreshTextures();
    return err;
}
