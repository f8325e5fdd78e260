/*
 * Copies, stores, swaps and compares small fixed-layout values. Stored keys and word pairs are
 * accessed through memcpy, so they may start at any address. The routines keep no state between
 * calls, and only the hit copy for a render thread checks its arguments.
 */
#include "quarn/scene/RecordRoutines.h"

#include <cstring>

#include "fulcrum/core/ByteFlip.h"
#include "quarn/math/EdgeList.h"

// The difference is rounded to float first; the product and the sum then run in double and are
// rounded once on return.
float LerpFloat(float a, float b, double t) { return float(double(a) + double(b - a) * t); }

void CopyDeferredHit(const SDeferredHit& record, SDeferredHit& destination) { destination = record; }

void CopyDeferredHit(const SDeferredHit& record, STriangleCache& cache) { cache.deferredHits[0] = record; }

bool CopyDeferredHit(const SDeferredHit& record, STriangleCache& cache, uint32_t thread)
{
    // Slot 0 is also what the overload without a thread writes, so thread 0 shares its record with
    // the single-thread path.
    if (thread >= STriangleCache::kThreadSlots)
        return false;
    cache.deferredHits[thread] = record;
    return true;
}

namespace {

// The argument's own type sets how many bytes are written, so a key member that changes type also
// changes its share of the stored layout.
template <class T>
void PutAt(uint8_t* at, T v)
{
    std::memcpy(at, &v, sizeof v);
}

}  // namespace

void StoreLocationKey(const w3dCKeyframeT<C3dLocation>& key, uint8_t stored[92])
{
    PutAt(stored, key.time);
    PutAt(stored + 8, GetKeyframeMode(key));
    const C3dLocation& v = key.value;
    PutAt(stored + 44, v.position.x);
    PutAt(stored + 52, v.position.y);
    PutAt(stored + 60, v.position.z);
    PutAt(stored + 68, v.tension);
    PutAt(stored + 72, v.continuity);
    PutAt(stored + 76, v.bias);
    PutAt(stored + 80, v.fourth);
    PutAt(stored + 84, v.twist);
    PutAt(stored + 88, v.sixth);
}

void SwapWordPair(void* record)
{
    auto* bytes = static_cast<uint8_t*>(record);
    for (int i = 0; i < 2; ++i) {
        uint32_t w;
        std::memcpy(&w, bytes + 4 * i, 4);
        w = ByteFlip_(w);
        std::memcpy(bytes + 4 * i, &w, 4);
    }
}

SUnsignedKeyTable::SUnsignedKeyTable() : words{0, 0, 0, 0}, counters{0, 0, 0}, compare(&CompareUnsigned32) {}

namespace {

int64_t SquaredDistance(const uint8_t a[3], const uint8_t b[3])
{
    int64_t sum = 0;
    for (int i = 0; i < 3; ++i) {
        const int64_t d = int64_t(a[i]) - int64_t(b[i]);
        sum += d * d;
    }
    return sum;
}

} // namespace

bool ColorsDiffer(int32_t threshold, const uint8_t reference[3], const uint8_t second[3], const uint8_t third[3],
                  const uint8_t fourth[3])
{
    // Squared in 64 bits because a threshold of 50000 gives 2500000000, beyond a signed 32-bit
    // integer. The sign drops out: -10 acts as 10.
    const int64_t limit = int64_t(threshold) * int64_t(threshold);
    // The test is strict: with threshold 10, black against (6, 8, 0) gives 36 + 64 = 100 and
    // passes as equal, while (6, 8, 1) gives 101 and differs.
    return SquaredDistance(reference, second) > limit || SquaredDistance(reference, third) > limit ||
           SquaredDistance(reference, fourth) > limit || SquaredDistance(second, fourth) > limit;
}
