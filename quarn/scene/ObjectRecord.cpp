/*
 * Converts a scene object to and from its stored record and the resources the record names: its
 * material and one timeline entry per animated channel. On storing, AddResEntries settles the
 * material id and the channel ids first, because WriteRecord copies them into the record. On
 * loading, ReadRecord restores the matrices and plain fields and parks the ids in loadLink_; Load
 * then reads the material, and LoadChannelTimelines reads the keys and drops the link. Records are
 * written as version 2 in the machine's own byte order, while versions 1 and 2 are read in either
 * order.
 */
#include "quarn/scene/ObjectRecord.h"

#include <cmath>
#include <cstring>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/ResRef.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dObject.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"

namespace {

// Field offsets of the object record.
enum : uint32_t {
    kVersionAt = 0,
    kFlagsAt = 4,
    kAttributesAt = 8,
    kMaterialCodeAt = 12,
    kMaterialIdAt = 16,
    kOriginAt = 20,
    // A matrix takes 12 doubles, 96 bytes, so this one ends at 212, where kFamilyAt begins. The
    // matrices start at 20 and 116, which are not multiples of 8, so their doubles are moved with
    // memcpy and not through a typed pointer.
    kMainAt = 116,
    kFamilyAt = 212,
    kFamilyAuxAt = 216,
    kChannelIdsAt = 220,
    kPathParameterAt = 248,
    kStateFlagsAt = 252,
    kLinkTextAt = 256,
    kExtraTextAt = 512,
    kStoredInt1At = 768,
    kStoredInt2At = 772,
    kToleranceAt = 776,
};

template <class T>
void Flip(uint8_t* at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    v = ByteFlip_(v);
    std::memcpy(at, &v, sizeof v);
}

// The record is a local copy of the exact record size; every offset lies inside it.
template <class T>
T Field(const uint8_t* record, uint32_t at)
{
    T v;
    std::memcpy(&v, record + at, sizeof v);
    return v;
}
template <class T>
void SetField(uint8_t* record, uint32_t at, T v)
{
    std::memcpy(record + at, &v, sizeof v);
}

void ReadMatrix(uint8_t* record, uint32_t at, C34Matrix& out)
{
    double stored[12];
    std::memcpy(stored, record + at, sizeof stored);
    CopySanitizedMatrix(stored, out);
    std::memcpy(record + at, stored, sizeof stored);
}

// Element [r][c] becomes double r * 3 + c, the order CopySanitizedMatrix reads back. Row 3, the
// translation, fills doubles 9 to 11.
void WriteMatrix(uint8_t* record, uint32_t at, const C34Matrix& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            SetField(record, at + uint32_t(r * 3 + c) * 8, m.m[r][c]);
}

void SwapCommonFields(uint8_t* r)
{
    for (uint32_t at : {kVersionAt, kFlagsAt, kAttributesAt, kMaterialCodeAt, kMaterialIdAt})
        Flip<uint32_t>(r + at);
    // One run covers both matrices, (212 - 20) / 8 = 24 doubles, and so relies on kMainAt
    // following the origin matrix without a gap. The text fields are single bytes and need no
    // swap.
    for (uint32_t at = kOriginAt; at < kFamilyAt; at += 8)
        Flip<double>(r + at);
    Flip<uint32_t>(r + kFamilyAt);
    Flip<uint32_t>(r + kFamilyAuxAt);
    for (uint32_t i = 0; i < C3dObject::kChannelCount; ++i)
        Flip<uint32_t>(r + kChannelIdsAt + 4 * i);
    Flip<float>(r + kPathParameterAt);
    Flip<uint32_t>(r + kStateFlagsAt);
}

// A bounded copy of a 256-byte field into a text member of 257 bytes, always terminated.
void ReadText(const uint8_t* field, char* text)
{
    std::memcpy(text, field, C3dObject::kTextSize);
    text[C3dObject::kTextSize] = 0;
}

void WriteText(uint8_t* field, const char* text)
{
    // No terminator is written: a text of 256 characters fills the field, and ReadText adds the
    // zero. After a shorter text the rest of the field keeps its content, so WriteRecord must zero
    // the record first.
    std::memcpy(field, text, strnlen(text, C3dObject::kTextSize));
}

// How each channel's timeline travels to and from its entry.
struct SChannelIo {
    int32_t (*write)(STimelineResWriter&);
    int32_t (*read)(STimelineResWriter&);
};
// Rows are indexed by channel number, so their order must match that of the timelines and of the
// ids in the record.
const SChannelIo kChannelIo[C3dObject::kChannelCount] = {
    {&WriteDoubleTimelineEntry, &ReadScalarKeys},           // unused: never has a timeline
    {&WriteFloatKeysEntry, &ReadStoredLinks},                 // path parameter
    {&WriteLocationTimelineEntry, &ReadLocationKeys},       // position
    {&WriteRotationKeysEntry, &ReadRotationKeysAnyVersion}, // orientation
    {&WriteVectorKeysEntry, &ReadVectorKeys},               // scale
    {&WriteVectorKeysEntry, &ReadVectorKeys},               // shears
    {&WriteLocationTimelineEntry, &ReadLocationKeys},       // origin position
};

const char* ChannelTypeName(uint32_t channel)
{
    return C3dObject::ChannelResourceType(channel);
}

// Where the search for a free channel entry id starts: a fresh value per timeline, in place of
// an address, so that files come out the same from one run to the next.
int32_t gNextChannelId = 0;

int32_t NextChannelIdCandidate()
{
    if (++gNextChannelId <= 0)
        gNextChannelId = 1;
    return gNextChannelId;
}

// A positive id from the framework's global seed.
int32_t RandomChannelId()
{
    // The shift clears the top bit, so the value is never negative as an int32. Zero is drawn
    // again because a channel id of 0 means that the channel has no entry.
    int32_t id;
    do
        id = int32_t(CRandom::uint32_(CRandom::gs) >> 1);
    while (id == 0);
    return id;
}

} // namespace

void ByteSwapObjectRecord1(uint8_t* record)
{
    SwapCommonFields(record);
}

void ByteSwapObjectRecord2(uint8_t* record)
{
    SwapCommonFields(record);
    Flip<uint32_t>(record + kStoredInt1At);
    Flip<uint32_t>(record + kStoredInt2At);
    Flip<float>(record + kToleranceAt);
}

// Finite values pass unchanged. A NaN or infinity becomes 1 on the diagonal (indices 0, 4 and 8)
// and 0 elsewhere, so a wholly unusable matrix turns into the identity without translation. Index
// 10, for example, lands in m[3][1]. The repair is made in stored as well as in out.
void CopySanitizedMatrix(double stored[12], C34Matrix& out)
{
    for (int i = 0; i < 12; ++i) {
        if (!std::isfinite(stored[i]))
            stored[i] = (i == 0 || i == 4 || i == 8) ? 1.0 : 0.0;
        out.m[i / 3][i % 3] = stored[i];
    }
}

int32_t C3dObject::CreateLinkRecord()
{
    DropLoadLink();
    loadLink_ = NewOrNull_<C3dObjectLink>();
    return loadLink_ ? kNoErr : kErrOutOfMemory;
}

int32_t C3dObject::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dAnimBase::ReadRecord(data, size, offset))
        return err;
    const bool foreign = RecordIsForeign(data);
    int32_t version = 0;
    if (!GetRecordField(data, size, offset, foreign, version))
        return kErrDamagedData;
    // A record of an unknown version would leave every later part read from the wrong place.
    const uint32_t recordSize = version == 1 ? kRecordSizeV1 : version == 2 ? kRecordSize : 0;
    if (!recordSize)
        return kErrInvalidFormat;
    if (size - offset < recordSize)
        return kErrDamagedData;
    // Byte swapping and matrix repair work on this local copy, so the caller's data stays as it
    // was.
    uint8_t r[kRecordSize] = {};
    std::memcpy(r, data + offset, recordSize);
    if (foreign)
        (version == 1 ? ByteSwapObjectRecord1 : ByteSwapObjectRecord2)(r);

    transform_.validBits = 0;
    ReadMatrix(r, kOriginAt, transform_.originMatrix);
    transform_.validBits = 0;
    ReadMatrix(r, kMainAt, transform_.mainMatrix);
    flags_ = Field<uint32_t>(r, kFlagsAt);
    attributeFlags_ = Field<uint32_t>(r, kAttributesAt);
    family_ = Field<int32_t>(r, kFamilyAt);
    familyAux_ = Field<uint32_t>(r, kFamilyAuxAt);
    pathParameter_ = Field<float>(r, kPathParameterAt);
    stateFlags_ = Field<uint32_t>(r, kStateFlagsAt);
    // Version 1 leaves the texts and the two stored integers at their present values and sets a
    // fixed tolerance. A version 2 record without kStoresTolerance leaves the object's present
    // tolerance alone.
    if (version == 1) {
        triangleTolerance_ = 0.01f;
    } else {
        ReadText(r + kLinkTextAt, linkText_);
        ReadText(r + kExtraTextAt, extraText_);
        storedInt1_ = Field<int32_t>(r, kStoredInt1At);
        storedInt2_ = Field<int32_t>(r, kStoredInt2At);
        if (stateFlags_ & kStoresTolerance)
            triangleTolerance_ = Field<float>(r, kToleranceAt);
    }
    offset += recordSize;
    if (int32_t err = CreateLinkRecord())
        return err;
    loadLink_->materialCode = Field<uint32_t>(r, kMaterialCodeAt);
    loadLink_->materialIndex = Field<int32_t>(r, kMaterialIdAt);
    // The ids are kept twice: the copy in loadLink_ goes when loading ends, while
    // channelResourceIds_ stays and tells RemoveResEntries which entries to remove.
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        channelResourceIds_[i] = Field<int32_t>(r, kChannelIdsAt + 4 * i);
        loadLink_->channelIds[i] = channelResourceIds_[i];
    }
    // The bounds are not part of the record, so whatever the stored flags say, they are marked
    // stale here. The transform's parts are not stored either and are derived from the two
    // matrices below.
    flags_ |= kFrameBoundsStale | kWorldBoundsStale;
    transform_.MainMatrixToParts();
    transform_.OriginMatrixToParts();
    return kNoErr;
}

int32_t C3dObject::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dAnimBase::WriteRecord(data, size, offset))
        return err;
    // The first test guards the unsigned subtraction: with size 100 and offset 120 the difference
    // would wrap to a huge number and pass the second test.
    if (offset > size || size - offset < kRecordSize)
        return kErrBufferSize;
    uint8_t* r = data + offset;
    // Bytes that hold no field are zero, so that nothing of memory reaches the file.
    std::memset(r, 0, kRecordSize);
    SetField<int32_t>(r, kVersionAt, 2);
    SetField(r, kFlagsAt, flags_);
    SetField(r, kAttributesAt, attributeFlags_);
    // A type code of 0 stands for no material, and Load creates none when it finds it.
    SetField<uint32_t>(r, kMaterialCodeAt, material_ ? material_->TypeCode() : 0);
    SetField<int32_t>(r, kMaterialIdAt, material_ ? material_->ResourceId() : 0);
    WriteMatrix(r, kOriginAt, transform_.originMatrix);
    WriteMatrix(r, kMainAt, transform_.mainMatrix);
    SetField(r, kFamilyAt, family_);
    SetField(r, kFamilyAuxAt, familyAux_);
    for (uint32_t i = 0; i < kChannelCount; ++i)
        SetField(r, kChannelIdsAt + 4 * i, channelResourceIds_[i]);
    SetField(r, kPathParameterAt, pathParameter_);
    SetField(r, kStateFlagsAt, stateFlags_);
    WriteText(r + kLinkTextAt, linkText_);
    WriteText(r + kExtraTextAt, extraText_);
    SetField(r, kStoredInt1At, storedInt1_);
    SetField(r, kStoredInt2At, storedInt2_);
    // Without the flag the field stays zero, and ReadRecord tests the same flag before using it.
    if (stateFlags_ & kStoresTolerance)
        SetField(r, kToleranceAt, triangleTolerance_);
    offset += kRecordSize;
    return kNoErr;
}

// Ids are chosen only for channels whose timeline has at least one key; the others stay 0, which
// later steps take as nothing to write, read or remove. On an error the array may be partly
// filled.
int32_t C3dObject::AssignChannelResourceIds(C3dEntityStore& store, int32_t ids[kChannelCount])
{
    for (uint32_t i = 0; i < kChannelCount; ++i)
        ids[i] = 0;
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        const w3dCTimelineBase* t = Timelines().Timeline(int32_t(i));
        if (!t || t->KeyCount() == 0)
            continue;
        if (int32_t err = FindFreeChannelResourceId(store, ChannelTypeName(i), ids[i]))
            return err;
    }
    return kNoErr;
}

// Tries the counter's next value first and random ids after that, with at most kMaxIdDraws lookups
// before kErrDuplicated. The id is assigned only on success. The lookup does not reserve it; it
// counts as taken once an entry has been written under it.
int32_t FindFreeChannelResourceId(C3dEntityStore& store, const char* channelName, int32_t& id)
{
    CResRef ref(channelName, NextChannelIdCandidate());
    for (int tries = 1;; ++tries) {
        bool taken = true;
        if (int32_t err = store.LookUpResEntry(ref, taken))
            return err;
        if (!taken)
            break;
        if (tries == C3dBase::kMaxIdDraws)
            return kErrDuplicated;
        // A file from an earlier run may hold a long stretch of counter ids: the further
        // candidates are drawn, as the other id searches do, which a bounded search needs.
        ref.SetIdentity(RandomChannelId());
    }
    id = ref.Identity();
    return kNoErr;
}

int32_t C3dObject::AddResEntries(C3dEntityStore& store)
{
    // A material that has an owner is not stored here. One without an owner needs a nonzero id
    // before its entries are added, since the object's record refers to it by that id.
    if (material_ && !material_->Owner()) {
        if (material_->ResourceId() == 0)
            material_->SetResourceId(NewUnattachedId());
        if (int32_t err = material_->AddResEntries(store))
            return err;
    }
    if (int32_t err = AssignChannelResourceIds(store, channelResourceIds_))
        return err;
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        if (!channelResourceIds_[i])
            continue;
        context.timeline = Timelines().Timeline(int32_t(i));
        context.SetEntry(ChannelTypeName(i), channelResourceIds_[i]);
        if (int32_t err = kChannelIo[i].write(context))
            return err;
    }
    return C3dAnimBase::AddResEntries(store);
}

// Removes the material's entries, then the channels', then the object's own, and stops at the
// first failure, so earlier removals stay done. A channel entry that cannot be removed is reported
// as kErrGeneric, whatever the store answered.
int32_t C3dObject::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    if (material_)
        if (int32_t err = material_->RemoveResEntries(store, material_->ResourceId()))
            return err;
    for (uint32_t i = 0; i < kChannelCount; ++i)
        if (channelResourceIds_[i] &&
            store.RemoveResEntry(CResRef(ChannelTypeName(i), channelResourceIds_[i])) != kNoErr)
            return kErrGeneric;
    return C3dAnimBase::RemoveResEntries(store, id);
}

// The base class loads first, since the material code and the channel ids used below come from the
// link that ReadRecord fills. The material is complete before any timeline is read.
int32_t C3dObject::Load(C3dEntityStore& store, int32_t id)
{
    if (int32_t err = C3dAnimBase::Load(store, id))
        return err;
    if (loadLink_ && loadLink_->materialCode) {
        C3dAnimBase* material = sMaterialCreator ? sMaterialCreator() : nullptr;
        if (!material)
            return kErrOutOfMemory;
        // Held before it loads, so that a failed load leaves it with the object.
        SetMaterial(material);
        if (int32_t err = material->Load(store, loadLink_->materialIndex))
            return err;
    }
    return LoadChannelTimelines(store);
}

int32_t C3dObject::LoadChannelTimelines(C3dEntityStore& store)
{
    // The link is dropped after a successful pass, so a second call returns here and does not read
    // the keys again. After an error the link is still there.
    if (!loadLink_)
        return kNoErr;
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t i = 0; i < kChannelCount; ++i) {
        const int32_t id = loadLink_->channelIds[i];
        if (!id)
            continue;
        context.SetEntry(ChannelTypeName(i), id);
        if (int32_t err = CreateChannelTimeline(i))
            return err;
        context.timeline = Timelines().Timeline(int32_t(i));
        // A channel may still have no timeline after CreateChannelTimeline; its stored id is then
        // passed over without an error.
        if (!context.timeline)
            continue;
        if (int32_t err = kChannelIo[i].read(context))
            return err;
    }
    ApplySingleKeyChannels();
    DropLoadLink();
    return kNoErr;
}

// Evaluates each timeline that holds exactly one key at that key's own time, so that the constant
// value shows in the object right after loading. Timelines with no keys or with several are left
// alone.
void C3dObject::ApplySingleKeyChannels()
{
    bool mainChanged = false;
    for (uint32_t i = 0; i < kChannelCount && i < Timelines().Count(); ++i) {
        w3dCTimelineBase* t = Timelines().Timeline(int32_t(i));
        if (!t || t->KeyCount() != 1)
            continue;
        const double time = t->FirstKeyTime();
        int32_t evaluated = 0;
        SyncShearToChannel_();
        t->Evaluate(&time, &evaluated);
        // Channel 6 moves only the origin, so its position goes straight into row 3 of the origin
        // matrix. Channels 2 to 5 change parts of the main transform, and channel 1, the path
        // parameter, touches neither matrix.
        if (i == 6) {
            const C3dVector& p = transform_.originComponents.Position.position;
            transform_.originMatrix.m[3][0] = p.x;
            transform_.originMatrix.m[3][1] = p.y;
            transform_.originMatrix.m[3][2] = p.z;
        } else if (i >= 2) {
            SyncShearFromChannel_();
            mainChanged = true;
        }
        transform_.validBits = 0;
    }
    // The main matrix is rebuilt once, after position, orientation, scale and shears have all had
    // their turn, because it combines the four.
    if (mainChanged)
        transform_.MainPartsToMatrix();
}
