/*
 * Converts a list of keys to one contiguous stored block and back. Encoding adds up the full size
 * first, then writes the header and, key by key, a record and its swapped data. Decoding walks the
 * same layout, checks each length against the bytes left before using it, and collects the keys in
 * a local list, so a damaged record adds none to the caller's. Both directions hold a key's memory
 * block while they touch its bytes and release it afterwards.
 */
#include "quarn/terrain/SpoolKeyRecords.h"

#include <cmath>
#include <cstring>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimeline.h"
#include "quarn/scene/RecordBytes.h"

namespace {

// Copies count bytes between machine order and big-endian words of wordSize bytes (the same
// operation both ways).
void SwapSpoolWords_(uint8_t* out, const uint8_t* in, uint32_t count, uint32_t wordSize)
{
    // Each word is reversed by itself, so 34 12 becomes 12 34 for 2-byte words; a tail shorter
    // than a word is not written.
    for (uint32_t k = 0; k + wordSize <= count; k += wordSize)
        for (uint32_t b = 0; b < wordSize; ++b)
            out[k + b] = in[k + wordSize - 1 - b];
}

}  // namespace

int32_t EncodeSpoolKeyTimeline(const std::vector<const w3dCSpoolKey*>& keys, int32_t mode, uint32_t wordSize,
                               std::vector<uint8_t>& block)
{
    if (wordSize != 2 && wordSize != 4)
        return kErrInvalidParameter;
    // The sum is 64-bit so that it cannot wrap before the limit test. Two keys of 32 bytes each
    // give 148 + 2 * (60 + 32) = 332.
    uint64_t total = kStoredTimelineHeaderSize;
    for (const w3dCSpoolKey* key : keys) {
        if (!key || !key->value.HasBlock())
            return kErrInvalidParameter;
        total += kSpoolKeyRecordSize + key->value.Block()->Size();
    }
    if (total > 0x7FFFFFFF)
        return kErrOutOfMemory;
    try {
        block.assign(size_t(total), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    uint8_t* out = block.data();
    PutRecordField(out, uint32_t(total), 0, int32_t(1));
    // The decoder hands this word to RecordIsForeign to learn the byte order of the fields. The
    // ease length at 16 stays 0 here, for the caller to fill in when it appends an ease block.
    PutRecordField(out, uint32_t(total), 4, int32_t(1));
    PutRecordField(out, uint32_t(total), 8, int32_t(keys.size()));
    PutRecordField(out, uint32_t(total), 20, mode);
    size_t at = kStoredTimelineHeaderSize;
    for (const w3dCSpoolKey* key : keys) {
        CSpoolMem* b = key->value.Block();
        const uint32_t length = b->Size();
        PutRecordField(out, uint32_t(total), uint32_t(at), key->time);
        PutRecordField(out, uint32_t(total), uint32_t(at) + 8, GetKeyframeMode(*key));
        PutRecordField(out, uint32_t(total), uint32_t(at) + 44, int32_t(length));
        PutRecordField(out, uint32_t(total), uint32_t(at) + 56, b->UserData(CSpoolMem::kUserData3));
        at += kSpoolKeyRecordSize;
        // The data pointer is fetched only after Hold succeeds. A failure here leaves the block
        // partly filled, so the caller must not store it.
        if (!b->Hold())
            return kErrOutOfMemory;
        SwapSpoolWords_(out + at, reinterpret_cast<const uint8_t*>(b->Get()), length, wordSize);
        b->Release(false, false);
        at += length;
    }
    return kNoErr;
}

int32_t DecodeSpoolKeyTimeline(const uint8_t* data, uint32_t size, uint32_t wordSize,
                               std::vector<std::unique_ptr<w3dCSpoolKey>>& keys, int32_t& mode,
                               std::vector<uint8_t>& ease)
{
    if (wordSize != 2 && wordSize != 4)
        return kErrInvalidParameter;
    if (size < kStoredTimelineHeaderSize)
        return kErrInvalidFormat;
    // The flag governs the header and record fields only; key data is swapped the same way
    // whatever its value.
    const bool foreign = RecordIsForeign(data + 4);
    int32_t version = 0, count = 0, easeLength = 0, storedMode = 0;
    GetRecordField(data, size, 0, foreign, version);
    GetRecordField(data, size, 8, foreign, count);
    GetRecordField(data, size, 16, foreign, easeLength);
    GetRecordField(data, size, 20, foreign, storedMode);
    if (version != 1)
        return kErrInvalidFormat;
    // Dividing avoids an overflowing product and also bounds the reserve below: 268 bytes leave
    // room for (268 - 148) / 60 = 2 keys at most.
    if (count < 0 || easeLength < 0 || uint32_t(count) > (size - kStoredTimelineHeaderSize) / kSpoolKeyRecordSize)
        return kErrInvalidFormat;

    std::vector<std::unique_ptr<w3dCSpoolKey>> read;
    try {
        read.reserve(size_t(count));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    uint32_t at = kStoredTimelineHeaderSize;
    for (int32_t k = 0; k < count; ++k) {
        // The count test ignored the keys' data, so room for each record is checked again. As at
        // never passes size, the unsigned subtraction cannot wrap.
        if (size - at < kSpoolKeyRecordSize)
            return kErrInvalidFormat;
        double time = 0.0;
        int32_t keyMode = 0, length = 0, side = 0;
        GetRecordField(data, size, at, foreign, time);
        GetRecordField(data, size, at + 8, foreign, keyMode);
        GetRecordField(data, size, at + 44, foreign, length);
        GetRecordField(data, size, at + 56, foreign, side);
        at += kSpoolKeyRecordSize;
        // The sign is tested before the cast, since a negative length would turn into a huge
        // unsigned one.
        if (!std::isfinite(time) || length < 0 || uint32_t(length) > size - at || length % int32_t(wordSize))
            return kErrInvalidFormat;
        // A grid key's side sizes every later read of its block; it is even, as the terrain's own.
        if (wordSize == 2 && (side <= 0 || side % 2 != 0 || uint64_t(side) * uint64_t(side) * 2 > uint64_t(length)))
            return kErrInvalidFormat;
        std::unique_ptr<w3dCSpoolKey> key(new (std::nothrow) w3dCSpoolKey);
        if (!key)
            return kErrOutOfMemory;
        key->SetTime(&time);
        SetKeyModeFlags(*key, keyMode);
        if (int32_t err = key->value.AllocateBlock(uint32_t(length)))
            return err;
        key->value.SetGridSide(side);
        CSpoolMem* b = key->value.Block();
        if (!b->Hold())
            return kErrOutOfMemory;
        SwapSpoolWords_(reinterpret_cast<uint8_t*>(b->Get()), data + at, uint32_t(length), wordSize);
        b->Release(true, false);
        at += uint32_t(length);
        read.push_back(std::move(key));
    }
    // The ease bytes follow the last key's data directly. They are handed over unswapped and
    // uninterpreted, so the caller still has to check them and apply the byte order.
    if (uint32_t(easeLength) > size - at)
        return kErrInvalidFormat;
    try {
        ease.assign(data + at, data + at + easeLength);
        for (auto& key : read)
            keys.push_back(std::move(key));
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    mode = storedMode;
    return kNoErr;
}
