/*
 * Converts channel timelines, single keys and ease curves to and from their stored bytes. Small
 * layout structs say how one value sits in a key record, and the public Encode and Read functions
 * pass the matching struct to the generic coder, which handles the header, the key loop and the
 * size checks. Ease curves look the same for every value type, so the coder and the offset-based
 * curve functions share one writer and one reader. The single-key functions work on raw keys
 * without a size check: a key in the other byte order must go through its Swap function before its
 * Load function.
 */
#include "quarn/anim/StoredTimeline.h"

#include "quarn/anim/LocationEval.h"
#include "quarn/anim/StoredTimelineCodec.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"

namespace stored_timeline {

// Writes the used fields only. The 32 bytes after the count and the last 16 bytes of each point
// stay as they were, so the caller must have zeroed the block first.
void PutEaseBlock(uint8_t* e, const w3dCAccelEngine& ease)
{
    Put(e, int32_t(1));
    Put(e + 4, int32_t(1));
    Put(e + 8, ease.PointCount());
    for (uint32_t i = 0; i < ease.PointCount(); ++i) {
        uint8_t* p = e + kEaseBlockHeaderSize + uint64_t(i) * kEasePointRecordSize;
        Put(p, ease.Point(i).x);
        Put(p + 4, ease.Point(i).y);
        Put(p + 8, ease.Point(i).flags);
    }
}

// The size must match exactly: 2 points need 44 + 2 x 28 = 100 bytes, neither more nor fewer. The
// product is formed in 64 bits so that a huge point count cannot wrap round to a small size that
// fits.
bool EaseBlockIsSound(const uint8_t* e, uint32_t size, bool foreign)
{
    if (size < kEaseBlockHeaderSize)
        return false;
    const uint32_t points = Get<uint32_t>(e + 8, foreign);
    return Get<int32_t>(e, foreign) == 1 &&
           uint64_t(size) == kEaseBlockHeaderSize + uint64_t(points) * kEasePointRecordSize;
}

// The curve is filled completely before the timeline receives it, so running out of memory halfway
// leaves the timeline's present curve in place. Nothing is bounds-checked here: the caller must
// have matched the point count against the available bytes.
int32_t ReadEaseBlock(w3dCTimelineBase& timeline, const uint8_t* e, bool foreign)
{
    auto* ease = NewOrNull_<w3dCAccelEngine>();
    if (!ease || !ease->IsValid()) {
        delete ease;
        return kErrOutOfMemory;
    }
    const uint32_t points = Get<uint32_t>(e + 8, foreign);
    for (uint32_t i = 0; i < points; ++i) {
        const uint8_t* p = e + kEaseBlockHeaderSize + uint64_t(i) * kEasePointRecordSize;
        STimeMap point;
        point.x = Get<float>(p, foreign);
        point.y = Get<float>(p + 4, foreign);
        point.flags = Get<uint32_t>(p + 8, foreign);
        if (!ease->AppendPoint(point)) {
            delete ease;
            return kErrOutOfMemory;
        }
    }
    ease->SetCachedSegment(-1);
    timeline.SetEaseEngine(ease);
    return kNoErr;
}

} // namespace stored_timeline

namespace {

using stored_timeline::Get;
using stored_timeline::Put;

// How each key value is laid out from offset 44 of its key record.
struct SDoubleValue {
    // Key sizes include the 44 bytes ahead of the value, here 44 + 8 = 52. Put_ and Get_ receive
    // the address of the value, not of the key.
    static constexpr uint32_t kKeySize = kDoubleKeyRecordSize;
    static void Put_(uint8_t* at, const double& v) { Put(at, v); }
    static void Get_(const uint8_t* at, bool foreign, double& v) { v = Get<double>(at, foreign); }
};
struct SVectorValue {
    static constexpr uint32_t kKeySize = kVectorKeyRecordSize;
    static void Put_(uint8_t* at, const C3dVector& v)
    {
        Put(at, v.x);
        Put(at + 8, v.y);
        Put(at + 16, v.z);
    }
    static void Get_(const uint8_t* at, bool foreign, C3dVector& v)
    {
        v.x = Get<double>(at, foreign);
        v.y = Get<double>(at + 8, foreign);
        v.z = Get<double>(at + 16, foreign);
    }
};
struct SFloatValue {
    static constexpr uint32_t kKeySize = kFloatKeyRecordSize;
    static void Put_(uint8_t* at, const float& v) { Put(at, v); }
    static void Get_(const uint8_t* at, bool foreign, float& v) { v = Get<float>(at, foreign); }
};
// Whole numbers share the float's 48-byte key, as a 32-bit integer.
struct SLongValue {
    static constexpr uint32_t kKeySize = kLongKeyRecordSize;
    static void Put_(uint8_t* at, const int32_t& v) { Put(at, v); }
    static void Get_(const uint8_t* at, bool foreign, int32_t& v) { v = Get<int32_t>(at, foreign); }
};
// Rotations: x, y, z, w, then (in the later form only) the turn count as a float. The older
// form reads with no extra turns.
struct SOldRotationValue {
    // This layout has no Put_, so it serves reading only; 44 + 4 x 8 = 76.
    static constexpr uint32_t kKeySize = kOldRotationKeyRecordSize;
    static void Get_(const uint8_t* at, bool foreign, w3dCQuatL& v)
    {
        double* parts[] = {&v.x, &v.y, &v.z, &v.w};
        for (int i = 0; i < 4; ++i)
            *parts[i] = Get<double>(at + 8 * i, foreign);
        v.turns = 0.0f;
    }
};
struct SRotationValue {
    static constexpr uint32_t kKeySize = kRotationKeyRecordSize;
    static void Put_(uint8_t* at, const w3dCQuatL& v)
    {
        const double parts[] = {v.x, v.y, v.z, v.w};
        for (int i = 0; i < 4; ++i)
            Put(at + 8 * i, parts[i]);
        Put(at + 32, v.turns);
    }
    static void Get_(const uint8_t* at, bool foreign, w3dCQuatL& v)
    {
        // The older form's reader sets turns to 0, so the stored count has to be read after it.
        SOldRotationValue::Get_(at, foreign, v);
        v.turns = Get<float>(at + 32, foreign);
    }
};
// The value takes 24 bytes of position and six 4-byte fields, 48 in all, which makes the key 44 +
// 48 = 92 bytes.
struct SLocationValue {
    static constexpr uint32_t kKeySize = kLocationKeyRecordSize;
    static void Put_(uint8_t* at, const C3dLocation& v)
    {
        SVectorValue::Put_(at, v.position);
        Put(at + 24, v.tension);
        Put(at + 28, v.continuity);
        Put(at + 32, v.bias);
        Put(at + 36, v.fourth);
        Put(at + 40, v.twist);
        Put(at + 44, v.sixth);
    }
    static void Get_(const uint8_t* at, bool foreign, C3dLocation& v)
    {
        SVectorValue::Get_(at, foreign, v.position);
        // A NaN coordinate becomes 0 by itself and its neighbours keep their values. Infinities
        // pass through, as do the float fields below.
        for (double* c : {&v.position.x, &v.position.y, &v.position.z})
            if (std::isnan(*c))
                *c = 0.0;
        v.tension = Get<float>(at + 24, foreign);
        v.continuity = Get<float>(at + 28, foreign);
        v.bias = Get<float>(at + 32, foreign);
        v.fourth = Get<float>(at + 36, foreign);
        v.twist = Get<float>(at + 40, foreign);
        v.sixth = Get<uint32_t>(at + 44, foreign);
    }
};

} // namespace

// Two keys without ease points give a block of 148 + 2 x 52 = 252 bytes.
int32_t EncodeDoubleTimeline(w3dCDoubleTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<SDoubleValue>(timeline, block);
}

int32_t EncodeLocationTimeline(w3dLocationTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<SLocationValue>(timeline, block);
}

int32_t EncodeFloatTimeline(w3dCFloatTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<SFloatValue>(timeline, block);
}

int32_t EncodeVectorTimeline(w3dCVectorLTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<SVectorValue>(timeline, block);
}

int32_t EncodeRotationTimeline(w3dCQuaternionTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<SRotationValue>(timeline, block);
}

int32_t EncodeLongTimeline(w3dCLongTimeline& timeline, std::vector<uint8_t>& block)
{
    return stored_timeline::Encode<SLongValue>(timeline, block);
}

// Float and integer keys are both 48 bytes and the header holds no value type, so the size check
// cannot tell one record from the other. The caller must know which kind it has.
int32_t ReadLongKeys(w3dCLongTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SLongValue>(timeline, data, size);
}

int32_t ReadFloatKeys(w3dCFloatTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SFloatValue>(timeline, data, size);
}

int32_t ReadRotationKeys76(w3dCQuaternionTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SOldRotationValue>(timeline, data, size);
}

int32_t ReadRotationKeys80(w3dCQuaternionTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SRotationValue>(timeline, data, size);
}

// The exact size check tells the forms apart: 3 keys without a curve take 148 + 228 = 376 bytes in
// the older form and 148 + 240 = 388 in the later one. A format error is returned before the
// timeline is touched, so the second attempt starts clean. Running out of memory is not retried.
int32_t ReadRotationKeysAnyVersion(w3dCQuaternionTimeline& timeline, const uint8_t* data, uint32_t size)
{
    const int32_t err = ReadRotationKeys76(timeline, data, size);
    return err == kErrInvalidFormat ? ReadRotationKeys80(timeline, data, size) : err;
}

int32_t ReadScalarKeys(w3dCDoubleTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SDoubleValue>(timeline, data, size);
}

int32_t ReadVectorKeys(w3dCVectorLTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SVectorValue>(timeline, data, size);
}

int32_t ReadLocationKeys(w3dLocationTimeline& timeline, const uint8_t* data, uint32_t size)
{
    return stored_timeline::Read<SLocationValue>(timeline, data, size);
}

namespace {

// Reversing is its own inverse, so the Swap functions convert in either direction, and a second
// call undoes the first.
void SwapStoredField(uint8_t* at, uint32_t bytes) { std::reverse(at, at + bytes); }

void LoadKeyHeader(const uint8_t* key, double& time, int32_t& mode)
{
    time = Get<double>(key, false);
    mode = Get<int32_t>(key + 8, false);
}

} // namespace

// Bytes 12 to 43 are left unswapped.
void SwapKeyHeader(uint8_t* key)
{
    SwapStoredField(key, 8);
    SwapStoredField(key + 8, 4);
}

void StoreRotationKey(uint8_t* key, double time, int32_t mode, const w3dCQuatL& value)
{
    // Clears all 80 bytes, so those between the mode and the value do not carry over old memory;
    // the skip flag at 12 thus reads as 0.
    std::memset(key, 0, kRotationKeyRecordSize);
    Put(key, time);
    Put(key + 8, mode);
    SRotationValue::Put_(key + kStoredKeyValueOffset, value);
}

void LoadRotationKey(const uint8_t* key, double& time, int32_t& mode, w3dCQuatL& value)
{
    LoadKeyHeader(key, time, mode);
    SRotationValue::Get_(key + kStoredKeyValueOffset, false, value);
}

void SwapRotationKey(uint8_t* key)
{
    SwapKeyHeader(key);
    // Each double is reversed on its own; reversing all 32 bytes at once would also exchange x
    // with w and y with z.
    for (uint32_t i = 0; i < 4; ++i)
        SwapStoredField(key + kStoredKeyValueOffset + 8 * i, 8);
    SwapStoredField(key + kStoredKeyValueOffset + 32, 4);
}

void LoadDouble4Key(const uint8_t* key, double& time, int32_t& mode, double (&value)[4])
{
    LoadKeyHeader(key, time, mode);
    for (uint32_t i = 0; i < 4; ++i)
        value[i] = Get<double>(key + kStoredKeyValueOffset + 8 * i, false);
}

void SwapDouble4Key(uint8_t* key)
{
    SwapKeyHeader(key);
    for (uint32_t i = 0; i < 4; ++i)
        SwapStoredField(key + kStoredKeyValueOffset + 8 * i, 8);
}

void LoadLongKey(const uint8_t* key, double& time, int32_t& mode, int32_t& value)
{
    LoadKeyHeader(key, time, mode);
    value = Get<int32_t>(key + kStoredKeyValueOffset, false);
}

void SwapLongKey(uint8_t* key)
{
    SwapKeyHeader(key);
    SwapStoredField(key + kStoredKeyValueOffset, 4);
}

void LoadLong2Key(const uint8_t* key, double& time, int32_t& mode, int32_t (&value)[2])
{
    LoadKeyHeader(key, time, mode);
    value[0] = Get<int32_t>(key + kStoredKeyValueOffset, false);
    value[1] = Get<int32_t>(key + kStoredKeyValueOffset + 4, false);
}

void SwapLong2Key(uint8_t* key)
{
    // This already swaps the header and the first value, leaving only the second one at 48.
    SwapLongKey(key);
    SwapStoredField(key + kStoredKeyValueOffset + 4, 4);
}

int32_t WriteAccelCurve(const w3dCTimelineBase& timeline, std::vector<uint8_t>& block, uint32_t offset)
{
    const w3dCAccelEngine* ease = timeline.GetAccelEngine();
    const uint64_t points = ease ? ease->PointCount() : 0;
    const uint64_t bytes = kEaseBlockHeaderSize + points * kEasePointRecordSize;
    const uint64_t at = offset ? offset : block.size();
    // With the start no further than the old end, growing by the curve's size guarantees that the
    // whole curve fits.
    if (at > block.size())
        return kErrInvalidParameter;
    if (block.size() + bytes > UINT32_MAX)
        return kErrOutOfMemory;
    try {
        block.resize(size_t(block.size() + bytes), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    // Taken after the resize, which may move the block's storage.
    uint8_t* e = block.data() + at;
    std::memset(e, 0, size_t(bytes));
    if (ease) {
        stored_timeline::PutEaseBlock(e, *ease);
    } else {
        // No curve is stored as a header with count 0, left by the memset. ReadAccelCurve accepts
        // it and gives the timeline a curve without points.
        Put(e, int32_t(1));
        Put(e + 4, int32_t(1));
    }
    return kNoErr;
}

int32_t ReadAccelCurve(w3dCTimelineBase& timeline, const uint8_t* data, uint32_t size, uint32_t offset)
{
    // The offset is compared first because size - offset is unsigned and would wrap for an offset
    // past the end.
    if (!data || offset > size || size - offset < kEaseBlockHeaderSize)
        return kErrInvalidFormat;
    const uint8_t* e = data + offset;
    // The order word is read unswapped: 1 means the machine's own order, and any other value
    // selects swapping. A word that is simply garbage is left for the format check to catch.
    const bool foreign = Get<int32_t>(e + 4, false) != 1;
    const int32_t count = Get<int32_t>(e + 8, foreign);
    // The count comes from the file: checked in 64 bits against what remains.
    if (Get<int32_t>(e, foreign) != 1 || count < 0 ||
        kEaseBlockHeaderSize + uint64_t(count) * kEasePointRecordSize > uint64_t(size - offset))
        return kErrInvalidFormat;
    // Bytes may follow the curve, unlike in EaseBlockIsSound, which demands an exact size.
    return stored_timeline::ReadEaseBlock(timeline, e, foreign);
}

// The flag is only ever set, so a check that arrives marked invalid stays invalid even with a good
// value.
bool CheckKeyValue(SKeyValueCheck& check)
{
    // The comparison catches both infinities; NaN needs its own test because it compares false
    // with everything.
    if (std::isnan(check.value) || std::fabs(check.value) > std::numeric_limits<double>::max())
        check.invalid = true;
    return check.invalid;
}
