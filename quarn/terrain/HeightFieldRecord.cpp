// A terrain's record: the object part, the terrain part and the elevations.

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/material/3dTexture.h"
#include "quarn/scene/EntityStore.h"
#include "quarn/scene/ObjectRecord.h"
#include "quarn/scene/RecordBytes.h"
#include "quarn/scene/TimelineResWriter.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/terrain/SpoolKeyTimeline.h"
#include "quarn/terrain/TerrainRecords.h"

namespace {

// Texture ids of stored terrains; unique within the process, never a truncated address.
std::atomic<int32_t> gTerrainTextureIds{0};

uint16_t GetBig16Record_(const uint8_t* in) { return uint16_t(uint16_t(in[0]) << 8 | in[1]); }

constexpr double kRecordClipLow = -0.00001;
constexpr double kRecordClipHigh = 1.00001;
// The largest grid side the program makes (the terrain editor's resolutions end at 4096).
constexpr int32_t kRecordLargestSide = 4096;

// The shortest stream of a coding that fills count elevations: 'rle_' pairs of at most 65535
// values and the end pair; 'arle' four byte planes of count / 2 words, each control byte
// repeating at most 127 bytes.
uint32_t LeastCodedLength(uint32_t coding, uint32_t count)
{
    if (coding == kTerrainCodingRle)
        return 4 * ((count + 65534) / 65535) + 4;
    const uint32_t words = count / 2;
    return 4 * 2 * ((words + 126) / 127);
}

}  // namespace

int32_t C3dHeightField::WriteRecord(uint8_t* data, uint32_t size, uint32_t& offset) const
{
    if (int32_t err = C3dObject::WriteRecord(data, size, offset))
        return err;
    if (offset > size || size - offset < STerrainPart::kSize)
        return kErrBufferSize;
    C3dHeightField* self = const_cast<C3dHeightField*>(this);
    const int32_t n = GridSide();
    // The stored bounds are the tight box of the elevations, whether or not the scene had asked
    // for it yet: a terrain read back and asked again gives the same box, so that its record
    // reads as it was written.
    {
        SBoundingBox unused;
        self->ClippedBounds(unused, C34Matrix::Identity());
    }
    STerrainPart part;
    const C3dVector& lo = localBounds.min;
    const C3dVector& hi = localBounds.max;
    const double bounds[6] = {lo.x, lo.y, lo.z, hi.x, hi.y, hi.z};
    std::copy(bounds, bounds + 6, part.localBounds);
    std::copy(boundsAux, boundsAux + 3, part.boundsAux);
    part.clipMin = clipMin;
    part.clipMax = clipMax;
    part.side = n;
    part.symmetric = symmetric;
    std::copy(channelResourceIds, channelResourceIds + 5, part.channelIds);
    // The gradient timeline is stored only with the colour map it belongs to.
    if (!colorMapMemory.HasBlock())
        part.channelIds[2] = 0;
    part.capMask = capMask;
    part.solidCapMask = solidCapMask;
    part.smoothOff = smoothShading ? 0 : 1;
    if (texture) {
        if (!textureResourceId)
            self->textureResourceId = ++gTerrainTextureIds;
        part.textureId = textureResourceId;
    }
    CMemHolder holder(false, self);
    if (!holder.IsHeld())
        return holder.Error();
    const uint32_t count = uint32_t(n) * uint32_t(n);
    const uint32_t raw = 2 * count;
    const uint32_t room = size - offset - STerrainPart::kSize;
    // The run coding is measured first and written straight into the record only where it pays.
    const uint32_t length = EncodeRle(Grid(), count, nullptr);
    if (length < raw) {
        part.coding = kTerrainCodingRle;
        part.codedLength = length;
    }
    const uint32_t body = part.coding == kTerrainCodingRle ? length : raw;
    if (room < body)
        return kErrBufferSize;
    part.Write(data + offset);
    uint8_t* const out = data + offset + STerrainPart::kSize;
    if (part.coding == kTerrainCodingRle)
        EncodeRle(Grid(), count, out);
    else
        std::memcpy(out, Grid(), raw);
    offset += STerrainPart::kSize + body;
    return kNoErr;
}

int32_t C3dHeightField::ReadRecord(const uint8_t* data, uint32_t size, uint32_t& offset)
{
    if (int32_t err = C3dObject::ReadRecord(data, size, offset))
        return err;
    if (offset > size || size - offset < STerrainPart::kSize)
        return kErrInvalidFormat;
    const bool foreign = RecordIsForeign(data);
    STerrainPart part;
    part.Read(data + offset, foreign);
    offset += STerrainPart::kSize;
    const int32_t n = part.side;
    // The side sizes the grid allocated below: no larger than the program makes, and no larger
    // than the stored elevations can fill. It is even, as every side the program makes: the
    // ray tests' cells span -n/2 .. n/2 - 1, which leaves an odd grid's last row and column out.
    if (n <= 0 || n > kRecordLargestSide || n % 2 != 0)
        return kErrInvalidFormat;
    const uint32_t count = uint32_t(n) * uint32_t(n);
    const uint32_t raw = 2 * count;
    const uint32_t left = size - offset;
    uint32_t body = raw;
    if (part.coding != kTerrainCodingRaw) {
        if (part.codedLength >= raw || (part.coding != kTerrainCodingRle && part.coding != kTerrainCodingArle))
            return kErrInvalidFormat;
        body = part.codedLength;
        if (body < LeastCodedLength(part.coding, count))
            return kErrInvalidFormat;
    }
    if (left < body)
        return kErrInvalidFormat;

    const double* b = part.localBounds;
    localBounds.min = C3dVector(b[0], b[1], b[2]);
    localBounds.max = C3dVector(b[3], b[4], b[5]);
    std::copy(part.boundsAux, part.boundsAux + 3, boundsAux);
    clipMin = std::clamp(part.clipMin, kRecordClipLow, kRecordClipHigh);
    clipMax = std::clamp(part.clipMax, kRecordClipLow, kRecordClipHigh);
    capMask = part.capMask;
    solidCapMask = 63;
    smoothShading = part.smoothOff == 0 ? 1 : 0;
    symmetric = part.symmetric;
    const double half = double(n / 2) + 0.01;
    localBounds.min.x = -half;
    localBounds.max.x = half;
    localBounds.min.z = -half;
    localBounds.max.z = half;

    if (int32_t err = gridMemory.AllocateBlock(raw))
        return err;
    gridMemory.SetGridSide(n);
    CMemHolder holder(true, this);
    {
        if (!holder.IsHeld())
            return holder.Error();
        const uint8_t* in = data + offset;
        uint16_t* grid = Grid();
        int32_t err = kNoErr;
        if (part.coding == kTerrainCodingRaw) {
            std::memcpy(grid, in, raw);
            if (foreign)
                for (uint32_t k = 0; k < count; ++k)
                    grid[k] = ByteFlip_(grid[k]);
        } else if (part.coding == kTerrainCodingRle) {
            err = DecodeRle(in, body, grid, count);
        } else {
            err = DecodeArle(raw, in, body, grid);
        }
        if (err)
            return err;
    }
    offset += body;


    delete terrainLink_;
    terrainLink_ = new (std::nothrow) C3dHeightFieldLink;
    if (!terrainLink_)
        return kErrOutOfMemory;
    std::copy(part.channelIds, part.channelIds + 5, terrainLink_->channelIds);
    std::copy(part.channelIds, part.channelIds + 5, channelResourceIds);

    // A stored texture id gives the terrain a texture under that id, which Load fills in.
    textureResourceId = part.textureId;
    if (!part.textureId) {
        CopyTerrainTexture(this, nullptr);
    } else {
        if (!texture && !(texture = new (std::nothrow) C3dTexture()))
            return kErrOutOfMemory;
        texture->SetResourceId(part.textureId);
    }
    return BuildRayAccelerators(1, kRecordClipLow, kRecordClipHigh);
}

void C3dHeightField::DropLoadLink()
{
    if (!keepTerrainLink_) {
        delete terrainLink_;
        terrainLink_ = nullptr;
    }
    C3dObject::DropLoadLink();
}

int32_t C3dHeightField::ReadOldTerrainBlock(const uint8_t* block, uint32_t size)
{
    if (size < 8)
        return kErrInvalidFormat;
    const int32_t side = int16_t(GetBig16Record_(block));
    const int32_t lowCode = int16_t(GetBig16Record_(block + 2));
    const int32_t highCode = int16_t(GetBig16Record_(block + 6));
    if (side <= 0 || side % 2 != 0 || (size - 8) / 2 < uint32_t(side) * uint32_t(side))
        return kErrInvalidFormat;
    if (int32_t err = SetGridSide(side))
        return err;
    clipMax = (highCode + 1024) / 2048.0 + 0.0001;
    clipMin = (lowCode + 1024) / 2048.0 - 0.0001;
    {
        CMemHolder holder(true, this);
        if (!holder.IsHeld())
            return holder.Error();
        const uint32_t count = uint32_t(side) * uint32_t(side);
        for (uint32_t k = 0; k < count; ++k)
            Grid()[k] = OldTerrainElevation(int16_t(GetBig16Record_(block + 8 + 2 * k)), symmetric != 0, lowCode, highCode);
    }
    C3dObjectTransform& t = GetTransform();
    t.MainMatrixToParts();
    t.mainComponents.Scale.x *= side;
    t.mainComponents.Scale.y *= side;
    t.mainComponents.Scale.z *= side;
    RebuildTransformMatrix();
    UpdateBounds();
    RescaleForGridSide(0);
    return RebuildRayStates();
}

const char* C3dHeightField::TerrainChannelType(uint32_t channel)
{
    static const char* const kTypes[5] = {"HF_eGradShift", "HF_eHFMem", "HF_eGradient", "HF_eClipMin", "HF_eClipMax"};
    return channel >= kFirstTerrainChannel && channel < kChannelCount ? kTypes[channel - kFirstTerrainChannel] : nullptr;
}

int32_t C3dHeightField::ChooseChannelResourceIds(C3dEntityStore& store, int32_t ids[5])
{
    for (uint32_t c = kFirstTerrainChannel; c < kChannelCount; ++c) {
        int32_t& id = ids[c - kFirstTerrainChannel];
        id = 0;
        const w3dCTimelineBase* t = Timelines().Timeline(int32_t(c));
        if (!t || !t->KeyCount())
            continue;
        if (int32_t err = FindFreeChannelResourceId(store, TerrainChannelType(c), id))
            return err;
    }
    return kNoErr;
}

int32_t C3dHeightField::AddResEntries(C3dEntityStore& store)
{
    if (int32_t err = ChooseChannelResourceIds(store, channelResourceIds))
        return err;
    // Colour keys are kept only with a colour map.
    if (!colorMapMemory.HasBlock())
        channelResourceIds[9 - kFirstTerrainChannel] = 0;
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t c = kFirstTerrainChannel; c < kChannelCount; ++c) {
        const int32_t id = channelResourceIds[c - kFirstTerrainChannel];
        if (!id)
            continue;
        context.timeline = Timelines().Timeline(int32_t(c));
        context.SetEntry(TerrainChannelType(c), id);
        int32_t err = kNoErr;
        if (c == 7)
            err = WriteLongTimelineEntry(context);
        else if (c == 8 || c == 9)
            err = WriteSpoolKeyTimeline(context, c == 8 ? 2 : 4);
        else
            err = WriteDoubleTimelineEntry(context);
        if (err)
            return err;
        if (terrainLink_)
            terrainLink_->channelIds[c - kFirstTerrainChannel] = id;
    }
    // The texture's entries go under the id the record names (a store that has it taken gives
    // the texture another, which the record then names).
    if (texture) {
        if (!textureResourceId)
            textureResourceId = ++gTerrainTextureIds;
        texture->SetResourceId(textureResourceId);
        if (int32_t err = texture->AddResEntries(store))
            return err;
        textureResourceId = texture->ResourceId();
    }
    return C3dObject::AddResEntries(store);
}

int32_t C3dHeightField::Load(C3dEntityStore& store, int32_t id)
{
    // The object's load reads the record, which makes the terrain's link, and drops the links
    // when it ends: the terrain's is kept for the channels below.
    keepTerrainLink_ = true;
    const int32_t loaded = C3dObject::Load(store, id);
    keepTerrainLink_ = false;
    std::unique_ptr<C3dHeightFieldLink> link(terrainLink_);
    terrainLink_ = nullptr;
    if (loaded)
        return loaded;
    if (!link)
        return kNoErr;
    STimelineResWriter context;
    context.spoolSystem = &store;
    for (uint32_t c = kFirstTerrainChannel; c < kChannelCount; ++c) {
        const int32_t channelId = link->channelIds[c - kFirstTerrainChannel];
        channelResourceIds[c - kFirstTerrainChannel] = channelId;
        if (!channelId)
            continue;
        if (int32_t err = CreateChannelTimeline(c))
            return err;
        context.timeline = Timelines().Timeline(int32_t(c));
        context.SetEntry(TerrainChannelType(c), channelId);
        int32_t err = kNoErr;
        if (c == 7)
            err = ReadLongTimeline(context);
        else if (c == 8 || c == 9)
            err = ReadSpoolKeyTimeline(context, c == 8 ? 2 : 4);
        else
            err = ReadScalarKeys(context);
        // A missing colour timeline leaves the channel without keys.
        if (err == kErrNotFound && c == 9)
            err = kNoErr;
        if (err)
            return err;
    }
    // A texture that cannot be read keeps its defaults: the terrain itself has loaded.
    if (texture && textureResourceId)
        texture->Load(store, textureResourceId);
    return kNoErr;
}

int32_t C3dHeightField::RemoveResEntries(C3dEntityStore& store, int32_t id)
{
    for (uint32_t c = kFirstTerrainChannel; c < kChannelCount; ++c) {
        const int32_t channelId = channelResourceIds[c - kFirstTerrainChannel];
        if (channelId && store.RemoveResEntry(CResRef(TerrainChannelType(c), channelId)) != kNoErr)
            return kErrGeneric;
    }
    if (texture && textureResourceId &&
        store.RemoveResEntry(CResRef(texture->ResourceTypeName(), textureResourceId)) != kNoErr)
        return kErrGeneric;
    return C3dObject::RemoveResEntries(store, id);
}
