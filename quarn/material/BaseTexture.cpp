/*
 * Holds what textures share: mapping, scale, offset and rotation, kept as animated channels 0 to
 * 3, as a fixed block in a record and as a matrix for sample coordinates. Reading and writing let
 * C3dBase handle its part first, then take the texture block at the offset it left, and step over
 * the block only on success. Timelines are bound to the object's own members, which BindTimelines
 * sets up again. Free functions scale, mirror and tile sample coordinates. CTxtRepTable pairs
 * source textures with copies and swaps the copies into the slots that held the sources.
 */
#include "quarn/material/BaseTexture.h"

#include <cmath>
#include <cstring>

#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimelineCodec.h"
#include "quarn/material/MaterialTextureOps.h"
#include "quarn/scene/RecordBytes.h"

namespace {

using CTextureMappingTimeline = w3dCTextureMappingTimeline;

// Mapping keys: mode and flags from byte 44 of the key record.
struct STextureMappingKeyLayout {
    static constexpr uint32_t kKeySize = kMappingKeyRecordSize;
    static void Put_(uint8_t* at, const CBaseTexture::STextureMapping& v)
    {
        stored_timeline::Put(at, v.mode);
        stored_timeline::Put(at + 4, v.flags);
    }
    static void Get_(const uint8_t* at, bool foreign, CBaseTexture::STextureMapping& v)
    {
        v.mode = stored_timeline::Get<int32_t>(at, foreign);
        v.flags = stored_timeline::Get<int32_t>(at + 4, foreign);
    }
};

// Field offsets of the texture block.
constexpr uint32_t kTexBlockMode = 4;
constexpr uint32_t kTexBlockFlags = 8;
// The fields are packed without gaps: scale and offset are three doubles each and rotation four,
// so 12 + 24 = 36, 36 + 24 = 60 and 60 + 32 = 92; four 4-byte identities then reach 108. The block
// reader and writer step through the doubles by 8 and rely on this order.
constexpr uint32_t kTexBlockScale = 12;
constexpr uint32_t kTexBlockOffset = 36;
constexpr uint32_t kTexBlockRotation = 60;
constexpr uint32_t kTexBlockIds = 92;
constexpr uint32_t kTexBlockTurns = 108;
constexpr uint32_t kTexBlockReserved = 112;

} // namespace

const char* const CBaseTexture::kChannelNames[kChannels] = {"Btx_eMapping", "Btx_eTrnScale", "Btx_eTrnOffset",
                                                              "Btx_eTrnRot"};

CBaseTexture::CBaseTexture()
{
    rotation.x = rotation.y = rotation.z = rotation.w = 0.0;
}

CBaseTexture::~CBaseTexture()
{
    delete loadLink;
}

uint32_t CBaseTexture::FamilyCode() const { return FourCC("txtr"); }

bool CBaseTexture::IsFamily(uint32_t code) const { return code == FourCC("txtr"); }

int32_t CBaseTexture::CopyValuesTo(C3dBase* other) const
{
    C3dBase::CopyValuesTo(other);
    auto* texture = dynamic_cast<CBaseTexture*>(other);
    // An object that is not a texture gets just the base values, and the call still succeeds.
    // Timeline identities and the load link are not copied to a texture either.
    if (!texture)
        return kNoErr;
    texture->scale = scale;
    texture->offset = offset;
    texture->rotation.x = rotation.x;
    texture->rotation.y = rotation.y;
    texture->rotation.z = rotation.z;
    texture->rotation.w = rotation.w;
    texture->rotation.turns = rotation.turns;
    texture->mapping = mapping;
    return kNoErr;
}

void CBaseTexture::SetDefaults()
{
    C3dAnimBase::SetDefaults();
    mapping = STextureMapping{};
    scale.SetAll(0.51);
    offset.Clear();
    rotation = w3dCQuatL{};
}

void CBaseTexture::DropLoadLink()
{
    delete loadLink;
    loadLink = nullptr;
}

int32_t CBaseTexture::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dBase::ReadRecord(data, size, offset))
        return err;
    // The new link is filled completely before the old one is deleted, so a damaged block leaves
    // the previous link in place.
    auto* link = NewOrNull_<CBaseTxtLink>();
    if (!link)
        return kErrOutOfMemory;
    if (!ReadTextureBlock(data, size, offset, RecordIsForeign(data), *this, link->timelineIds)) {
        delete link;
        return kErrDamagedData;
    }
    delete loadLink;
    loadLink = link;
    offset += kBlockSize;
    return kNoErr;
}

int32_t CBaseTexture::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dBase::WriteRecord(data, size, offset))
        return err;
    // The block includes timelineIds, so these must be set before the record is written.
    if (!WriteTextureBlock(data, size, offset, *this))
        return kErrBufferSize;
    offset += kBlockSize;
    return kNoErr;
}

int32_t CBaseTexture::CreateChannelTimeline(uint32_t channel)
{
    if (int32_t err = C3dAnimBase::CreateChannelTimeline(channel))
        return err;
    w3dCTimelineList& list = Timelines();
    switch (channel) {
    case 0: {
        auto* t = NewOrNull_<CTextureMappingTimeline>();
        if (!t)
            return kErrOutOfMemory;
        t->SetChannelId(0);
        // The mapping timeline is given no evaluator here, while scale and offset get a linear one
        // and rotation a spherical one.
        t->BindValue(&mapping);
        // Ownership passes to the list only when SetTimeline succeeds; otherwise the timeline is
        // deleted below.
        const int32_t err = t->IsValid() ? list.SetTimeline(0, t) : kErrOutOfMemory;
        if (err)
            delete t;
        return err;
    }
    case 1:
        return list.AddVectorLTimeline(1, &scale, SharedLerpEval<C3dVector>());
    case 2:
        return list.AddVectorLTimeline(2, &offset, SharedLerpEval<C3dVector>());
    case 3:
        return list.AddQuaternionTimeline(3, &rotation, SharedSlerpEval());
    default:
        // A channel beyond the four is no error here, so a derived class can add its own.
        return kNoErr;
    }
}

void CBaseTexture::BindTimelines()
{
    w3dCTimelineList& list = Timelines();
    if (!list.Count())
        return;
    // A missing timeline or one of another type makes the cast null, and that channel is left
    // unbound.
    if (auto* t = dynamic_cast<CTextureMappingTimeline*>(list.Timeline(0)))
        t->BindValue(&mapping);
    if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(list.Timeline(1)))
        t->BindValue(&scale);
    if (auto* t = dynamic_cast<w3dCVectorLTimeline*>(list.Timeline(2)))
        t->BindValue(&offset);
    if (auto* t = dynamic_cast<w3dCQuaternionTimeline*>(list.Timeline(3)))
        t->BindValue(&rotation);
}

int32_t CBaseTexture::GetChannelName(uint32_t channel, char* text, uint32_t size) const
{
    if (!text || size == 0)
        return kErrBufferSize;
    text[0] = 0;
    if (channel >= kChannels)
        return kErrNotFound;
    const char* name = kChannelNames[channel];
    const size_t length = std::strlen(name);
    // One byte more than the length is needed for the terminator: "Btx_eMapping" has 12 characters
    // and needs a size of 13. On this error, as for an unknown channel, the text is left empty.
    if (length >= size)
        return kErrOutOfMemory;
    std::memcpy(text, name, length + 1);
    return kNoErr;
}

bool CBaseTexture::IsEqual(const CBaseTexture* other) const
{
    // Only the type and the current values count: textures whose values match now are equal even
    // when their timelines differ.
    if (other == this)
        return true;
    if (!other)
        return false;
    // The rotation takes part: textures that differ only in rotation give different images, and
    // equal textures share one evaluation result in a material's texture cache.
    return TypeCode() == other->TypeCode() && mapping == other->mapping && scale == other->scale &&
           offset == other->offset && rotation.x == other->rotation.x && rotation.y == other->rotation.y &&
           rotation.z == other->rotation.z && rotation.w == other->rotation.w &&
           rotation.turns == other->rotation.turns;
}

C34Matrix CBaseTexture::TextureTransform(const C3dVector& scale, const C3dVector& offset, const w3dCQuatL& rotation)
{
    C34Matrix m;
    if (HasTextureRotation(rotation))
        m.SetQuaternion(rotation);
    // The offset is added after scaling and so is not scaled itself: without rotation, scale 2 and
    // offset 0.5 take x = 1 to 2.5. Adding it earlier would move every scaled texture.
    m.ScaleColumns(scale.x, scale.y, scale.z);
    m.m[3][0] += offset.x;
    m.m[3][1] += offset.y;
    m.m[3][2] += offset.z;
    return m;
}

void ApplyTextureTransform(const C34Matrix& transform, double* coordinates)
{
    C3dVector p(coordinates[0], coordinates[1], coordinates[2]);
    // The same vector is input and result, so TransformPoint has to cope with both being one
    // object.
    transform.TransformPoint(p, p);
    coordinates[0] = p.x;
    coordinates[1] = p.y;
    coordinates[2] = p.z;
}

void ClearTextureSample(STextureSample& sample)
{
    // Clears just the coordinates, tangents, gradient and colour; value, valid and the request
    // flags keep what the caller set.
    for (int32_t i = 0; i < 3; ++i) {
        sample.coordinates[i] = 0.0;
        sample.tangentU[i] = 0.0;
        sample.tangentV[i] = 0.0;
        sample.gradient[i] = 0.0;
    }
    sample.colour.Clear();
}

C3dVector PictureTextureScale(const C3dVector& scale, int32_t flags, STextureSample& sample)
{
    // With kInvertScale the factor is the reciprocal, so 0.25 gives 4, and a scale within 1e-10 of
    // zero gives 1 instead of a division by zero. Otherwise the factor is linear: 0 gives 1 and
    // the default 0.51 gives 17 * 0.51 + 1 = 9.67.
    auto convert = [flags](double s) {
        if (flags & CBaseTexture::kInvertScale)
            return std::fabs(s) < 1e-10 ? 1.0 : 1.0 / s;
        return 17.0 * s + 1.0;
    };
    if (flags & CBaseTexture::kInvertScale)
        sample.repeat = 0;
    return C3dVector(convert(scale.x), convert(scale.y), convert(scale.z));
}

void MirrorTextureCoordinates(STextureSample& sample)
{
    // Each axis turns one tangent component only: the first of tangentU and the second of
    // tangentV.
    double* const tangent[2] = {&sample.tangentU[0], &sample.tangentV[1]};
    for (int axis = 0; axis < 2; ++axis) {
        double& c = sample.coordinates[axis];
        // Brings the coordinate into a period of 2, whose second half runs backwards. 2.25 gives a
        // = 0.25 and stays 0.25; 1.25 is folded to 0.75; -0.3 gives a = 1.7 and is folded to 0.3.
        // In the folded half the texture runs the other way, so the tangent changes sign.
        const double a = c > 0.0 ? c - 2.0 * std::trunc(c / 2.0) : 2.0 - ((-c) - 2.0 * std::trunc(-c / 2.0));
        if (a > 1.0) {
            c = 2.0 - a;
            *tangent[axis] = -*tangent[axis];
        } else {
            c = a;
        }
        // Keeps the result short of the far edge: 0.995 and 1.0 both become 0.99.
        if (c > 0.99)
            c = 0.99;
    }
}

void TileTextureCoordinates(STextureSample& sample)
{
    for (int axis = 0; axis < 2; ++axis) {
        double& c = sample.coordinates[axis];
        // Keeps the fraction, which trunc leaves negative for negative input: 2.25 gives 0.25, and
        // -0.25 is lifted to 0.75. Tiling does not reverse direction, so the tangents stay as they
        // are.
        c -= std::trunc(c);
        if (c < 0.0)
            c += 1.0;
    }
}

void FoldTextureCoordinates(STextureSample& sample, int32_t flags)
{
    // Mirroring wins when both flags are set; with neither, the coordinates are left alone.
    if (flags & CBaseTexture::kMirror)
        MirrorTextureCoordinates(sample);
    else if (flags & CBaseTexture::kTile)
        TileTextureCoordinates(sample);
}

bool ReadTextureBlock(const uint8_t* data, uint32_t size, uint32_t offset, bool foreign, CBaseTexture& texture,
                      int32_t* timelineIds)
{
    // The offset is checked first because the subtraction is unsigned: size 100 and offset 120
    // would give 4294967276 and pass the second test.
    if (!data || offset > size || size - offset < CBaseTexture::kBlockSize)
        return false;
    const uint8_t* block = data + offset;
    const uint32_t n = CBaseTexture::kBlockSize;
    int32_t version = 0;
    // Everything is read into locals first, so the texture is unchanged when a field cannot be
    // read.
    CBaseTexture::STextureMapping mapping;
    double values[10];
    int32_t ids[CBaseTexture::kChannels];
    float turns = 0.0f;
    bool ok = GetRecordField(block, n, 0, foreign, version) && GetRecordField(block, n, kTexBlockMode, foreign, mapping.mode) &&
              GetRecordField(block, n, kTexBlockFlags, foreign, mapping.flags);
    // Six doubles cover scale and offset in one run, as the offset starts right after the scale:
    // 12 + 8 * 3 = 36.
    for (uint32_t i = 0; i < 6; ++i)
        ok = ok && GetRecordField(block, n, kTexBlockScale + 8 * i, foreign, values[i]);
    for (uint32_t i = 0; i < 4; ++i)
        ok = ok && GetRecordField(block, n, kTexBlockRotation + 8 * i, foreign, values[6 + i]);
    for (uint32_t i = 0; i < CBaseTexture::kChannels; ++i)
        ok = ok && GetRecordField(block, n, kTexBlockIds + 4 * i, foreign, ids[i]);
    ok = ok && GetRecordField(block, n, kTexBlockTurns, foreign, turns);
    if (!ok)
        return false;
    texture.mapping = mapping;
    texture.scale.Set(values[0], values[1], values[2]);
    texture.offset.Set(values[3], values[4], values[5]);
    texture.rotation.x = values[6];
    texture.rotation.y = values[7];
    texture.rotation.z = values[8];
    texture.rotation.w = values[9];
    texture.rotation.turns = turns;
    std::memcpy(texture.timelineIds, ids, sizeof ids);
    // The caller may also want the identities for itself, as ReadRecord does for the load link;
    // null skips this.
    if (timelineIds)
        std::memcpy(timelineIds, ids, sizeof ids);
    return true;
}

bool WriteTextureBlock(uint8_t* data, uint32_t size, uint32_t offset, const CBaseTexture& texture)
{
    if (!data || offset > size || size - offset < CBaseTexture::kBlockSize)
        return false;
    uint8_t* block = data + offset;
    const uint32_t n = CBaseTexture::kBlockSize;
    const double values[10] = {texture.scale.x,    texture.scale.y,    texture.scale.z,    texture.offset.x,
                               texture.offset.y,   texture.offset.z,   texture.rotation.x, texture.rotation.y,
                               texture.rotation.z, texture.rotation.w};
    PutRecordField<int32_t>(block, n, 0, 1);
    PutRecordField<int32_t>(block, n, kTexBlockMode, texture.mapping.mode);
    PutRecordField<int32_t>(block, n, kTexBlockFlags, texture.mapping.flags);
    // One run covers scale, offset and rotation: value 6, the rotation's x, lands at 12 + 48 = 60.
    // The order of the array above must therefore follow the block.
    for (uint32_t i = 0; i < 10; ++i)
        PutRecordField<double>(block, n, kTexBlockScale + 8 * i, values[i]);
    for (uint32_t i = 0; i < CBaseTexture::kChannels; ++i)
        PutRecordField<int32_t>(block, n, kTexBlockIds + 4 * i, texture.timelineIds[i]);
    PutRecordField<float>(block, n, kTexBlockTurns, texture.rotation.turns);
    // Clears the rest of the block, so bytes left in the caller's buffer do not end up in the
    // record.
    std::memset(block + kTexBlockReserved, 0, n - kTexBlockReserved);
    return true;
}

int32_t EncodeMappingTimeline(w3dCTextureMappingTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<STextureMappingKeyLayout>(timeline, block);
}

int32_t ReadMappingKeys(w3dCTextureMappingTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<STextureMappingKeyLayout>(timeline, data, size);
}

CTxtRepTable::CTxtRepTable() : CDynTable<STxtReplicate>(CDynParms(0, kGrowth)) {}

int32_t CTxtRepTable::AddTexture(CBaseTexture* texture)
{
    // A null texture or one that already has a copy counts as done, so a texture used in several
    // slots is copied once.
    if (!texture || DuplicateOf(texture))
        return kNoErr;
    const CMaterialTextureOps& ops = MaterialTextureOps();
    CBaseTexture* copy = ops.Clone(texture);
    if (!copy)
        return kErrOutOfMemory;
    C3dAnimBase* from = ops.Entity(texture);
    C3dAnimBase* to = ops.Entity(copy);
    const STxtReplicate entry{texture, copy};
    // The table entry is added last, once the copy is complete. If the timelines cannot be copied
    // or the table cannot grow, the copy is disposed of and no entry refers to it.
    if ((from && to && from->CopyTimelinesTo(to)) || !Grow(entry, 1)) {
        ops.Dispose(copy);
        return kErrOutOfMemory;
    }
    return kNoErr;
}

CBaseTexture* CTxtRepTable::DuplicateOf(const CBaseTexture* source) const
{
    // A linear search by address. Null means that the source is unknown or that its copy has been
    // released.
    for (uint32_t i = 0; i < Used(); ++i)
        if (GetEntry(i)->source == source)
            return GetEntry(i)->duplicate;
    return nullptr;
}

void CTxtRepTable::ReplaceTexture(CBaseTexture*& slot) const
{
    // A slot that is empty or whose texture has no copy in the table is left as it is.
    CBaseTexture* copy = slot ? DuplicateOf(slot) : nullptr;
    if (!copy)
        return;
    const CMaterialTextureOps& ops = MaterialTextureOps();
    // The copy gains its use and is in the slot before the old texture loses one, since that
    // release may be the old texture's last.
    ops.Reference(copy);
    CBaseTexture* old = slot;
    slot = copy;
    ops.Release(old);
}

int32_t CTxtRepTable::ReleaseCopies()
{
    for (uint32_t i = 0; i < Used(); ++i) {
        STxtReplicate* entry = (*this)[i];
        if (entry->duplicate) {
            MaterialTextureOps().Dispose(entry->duplicate);
            // The entries stay in the table with a null copy, so a second call does not dispose
            // twice and later look-ups find nothing for them. Slots have to be replaced before
            // this runs.
            entry->duplicate = nullptr;
        }
    }
    return kNoErr;
}

void CopyTextureTransform(const CBaseTexture& from, CBaseTexture& to)
{
    // Copies the transform alone; unlike CopyValuesTo it leaves the target's mapping and base
    // values unchanged.
    to.scale = from.scale;
    to.offset = from.offset;
    to.rotation.x = from.rotation.x;
    to.rotation.y = from.rotation.y;
    to.rotation.z = from.rotation.z;
    to.rotation.w = from.rotation.w;
    to.rotation.turns = from.rotation.turns;
}
