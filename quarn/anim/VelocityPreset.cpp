/*
 * Decodes stored preset records into ease curves and keeps them in a table indexed by slot.
 * AddVelocityPreset allocates a curve, has ReadVelocityPreset fill it, and moves it into an entry
 * that InsertPreset places. The table is touched only in that last step, so a refused record
 * leaves it as it was.
 */
#include "quarn/anim/VelocityPreset.h"

#include <new>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimelineCodec.h"

namespace {

constexpr int32_t kVelocityPresetRefused = 2;

} // namespace

int32_t ReadVelocityPreset(const uint8_t* data, uint32_t size, w3dCAccelEngine& curve, uint32_t& flags,
                           int32_t& slot)
{
    using stored_timeline::Get;
    if (!data || size < kEaseBlockHeaderSize)
        return kVelocityPresetRefused;
    // Read unswapped, this word is 1 only if the writer's byte order matches; otherwise the reads
    // below swap, the format word's included.
    const bool foreign = Get<int32_t>(data + 4, false) != 1;
    if (Get<int32_t>(data, foreign) != 1)
        return kVelocityPresetRefused;
    const uint32_t points = Get<uint32_t>(data + 8, foreign);
    // The sum needs 64 bits: 0x40000000 points of 28 bytes come to 0x700000000, which 32 bits
    // would cut to 0 and let through.
    if (uint64_t(kEaseBlockHeaderSize) + uint64_t(points) * kEasePointRecordSize > size)
        return kVelocityPresetRefused;
    const int32_t index = Get<int32_t>(data + 16, foreign);
    if (index < 0 || index > kMaxVelocityPresetSlot)
        return kVelocityPresetRefused;
    for (uint32_t i = 0; i < points; ++i) {
        const uint8_t* p = data + kEaseBlockHeaderSize + uint64_t(i) * kEasePointRecordSize;
        STimeMap point;
        point.x = Get<float>(p, foreign);
        point.y = Get<float>(p + 4, foreign);
        point.flags = Get<uint32_t>(p + 8, foreign);
        // Points appended before a failure stay in the curve, while flags and slot are still
        // unset; AddVelocityPreset then drops the curve.
        if (!curve.AppendPoint(point))
            return kErrOutOfMemory;
    }
    curve.SetCachedSegment(-1);
    flags = Get<uint32_t>(data + 12, foreign);
    slot = index;
    return kNoErr;
}

void SVelocityPresetEntry::Release()
{
    curve.reset();
    thumbnail.reset();
    SetFilled(false);
}

int32_t SVelocityPresetEntry::MakeThumbnail(CSpoolSys* spool, uint32_t width, uint32_t height)
{
    if (thumbnail)
        return kNoErr;
    if (width == 0 || height == 0)
        return kErrOutOfMemory;
    CImParms parms;
    std::unique_ptr<CImage> picture(new (std::nothrow) CImage(CImCreation(spool, width, height), parms));
    if (!picture || !picture->IsValid())
        return kErrOutOfMemory;
    thumbnail = std::move(picture);
    return kNoErr;
}

void ResetVelocityPresets(CVelocityPresetTable& table)
{
    table.clear();
    table.emplace_back();
    table[0].flags = SVelocityPresetEntry::kFilled | SVelocityPresetEntry::kProtected;
}

int32_t AddVelocityPreset(CVelocityPresetTable& table, const uint8_t* data, uint32_t size, bool factory)
{
    std::unique_ptr<w3dCAccelEngine> curve(new (std::nothrow) w3dCAccelEngine);
    if (!curve || !curve->IsValid())
        return kErrOutOfMemory;
    uint32_t flags = 0;
    int32_t slot = 0;
    if (int32_t err = ReadVelocityPreset(data, size, *curve, flags, slot))
        return err;
    SVelocityPresetEntry entry;
    entry.curve = std::move(curve);
    // A protected bit stored in the record survives even when factory is false.
    entry.flags = flags | (factory ? uint32_t(SVelocityPresetEntry::kProtected) : 0u);
    return InsertPreset(table, size_t(slot), std::move(entry));
}

int32_t InsertPreset(CVelocityPresetTable& table, size_t index, SVelocityPresetEntry&& entry)
{
    try {
        if (table.size() < index + 1)
            table.resize(index + 1);
        // Both tests count: the straight entry is filled without a curve, and a record's flags may
        // lack the filled bit although its curve is there.
        if (table[index].IsFilled() || table[index].curve)
            table.insert(table.begin() + std::ptrdiff_t(index), std::move(entry));
        else
            table[index] = std::move(entry);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    return kNoErr;
}
