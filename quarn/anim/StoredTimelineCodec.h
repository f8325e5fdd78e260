#pragma once
// The generic coder of stored timelines (the format is described in StoredTimeline.h): a key
// layout names the key record's size and how its value sits from byte 44. Owners of their own
// value types instantiate Encode and Read with a layout of their own.

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/StoredTimeline.h"

namespace stored_timeline {

inline constexpr uint32_t kKeyValueOffset = 44;

// Callers have checked the record's size before any access.
template <class T>
inline void Put(uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}
template <class T>
inline T Get(const uint8_t* at, bool foreign)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return foreign ? ByteFlip_(v) : v;
}

// The ease-curve block of a timeline with a curve, at the given place.
void PutEaseBlock(uint8_t* e, const w3dCAccelEngine& ease);
// The ease block at the end of a record: version 1 and a size that matches its point count.
bool EaseBlockIsSound(const uint8_t* e, uint32_t size, bool foreign);
// Reads a block that EaseBlockIsSound accepted into a new curve owned by the timeline.
int32_t ReadEaseBlock(w3dCTimelineBase& timeline, const uint8_t* e, bool foreign);

// Replaces block with the timeline's record; 9 when memory runs out.
template <class Layout, class K, class V>
int32_t Encode(w3dCTimelineT<K, V>& timeline, std::vector<uint8_t>& block)
{
    const uint32_t n = timeline.KeyCount();
    const w3dCAccelEngine* ease = timeline.GetAccelEngine();
    const uint32_t points = ease ? ease->PointCount() : 0;
    const uint64_t easeSize = points ? kEaseBlockHeaderSize + uint64_t(points) * kEasePointRecordSize : 0;
    const uint64_t keysSize = uint64_t(n) * Layout::kKeySize;
    const uint64_t size = kStoredTimelineHeaderSize + keysSize + easeSize;
    if (size > UINT32_MAX)
        return kErrOutOfMemory;
    try {
        block.assign(size_t(size), 0);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    uint8_t* d = block.data();
    Put(d, int32_t(1));
    Put(d + 4, int32_t(1));
    Put(d + 8, int32_t(n));
    Put(d + 12, int32_t(0));
    Put(d + 16, uint32_t(easeSize));
    Put(d + 20, timeline.RepeatMode());
    for (uint32_t i = 0; i < n; ++i) {
        uint8_t* k = d + kStoredTimelineHeaderSize + uint64_t(i) * Layout::kKeySize;
        const K* key = timeline.KeyAt(int32_t(i));
        Put(k, key->time);
        Put(k + 8, GetKeyframeMode(*key));
        Layout::Put_(k + kKeyValueOffset, key->value);
    }
    if (easeSize)
        PutEaseBlock(d + kStoredTimelineHeaderSize + keysSize, *ease);
    return kNoErr;
}

// Appends the record's keys to the timeline (see StoredTimeline.h for the answers).
template <class Layout, class K, class V>
int32_t Read(w3dCTimelineT<K, V>& timeline, const uint8_t* data, uint32_t size)
{
    if (!data || size < kStoredTimelineHeaderSize)
        return kErrInvalidFormat;
    const bool foreign = Get<int32_t>(data + 4, false) != 1;
    const int32_t version = Get<int32_t>(data, foreign);
    const uint32_t n = Get<uint32_t>(data + 8, foreign);
    const uint32_t easeSize = Get<uint32_t>(data + 16, foreign);
    const int32_t mode = Get<int32_t>(data + 20, foreign);
    const uint64_t keysSize = uint64_t(n) * Layout::kKeySize;
    if (version != 1 || uint64_t(size) != kStoredTimelineHeaderSize + keysSize + easeSize)
        return kErrInvalidFormat;
    const uint8_t* keys = data + kStoredTimelineHeaderSize;
    if (easeSize && !EaseBlockIsSound(keys + keysSize, easeSize, foreign))
        return kErrInvalidFormat;

    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* k = keys + uint64_t(i) * Layout::kKeySize;
        if (std::isfinite(Get<double>(k, foreign)) && Get<int32_t>(k + 12, foreign) == 0)
            ++kept;
    }
    timeline.SetRepeatMode(mode);
    K* out = kept ? timeline.GrowKeys(kept) : nullptr;
    if (kept && !out)
        return kErrOutOfMemory;
    for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* k = keys + uint64_t(i) * Layout::kKeySize;
        const double t = Get<double>(k, foreign);
        if (!std::isfinite(t) || Get<int32_t>(k + 12, foreign) != 0)
            continue;
        out->SetTime(&t);
        SetKeyModeFlags(*out, Get<int32_t>(k + 8, foreign));
        Layout::Get_(k + kKeyValueOffset, foreign, out->value);
        ++out;
    }
    return easeSize ? ReadEaseBlock(timeline, keys + keysSize, foreign) : kNoErr;
}

} // namespace stored_timeline
