#pragma once
// Small record routines shared with the renderer's triangle cache, the animation store, the
// tree record reader and the mesh conversion of objects.

#include <cstdint>

#include "quarn/anim/Timeline.h"
#include "quarn/scene/TriangleCache.h"

// a + (b - a) * t, as a float.
float LerpFloat(float a, float b, double t);

void CopyDeferredHit(const SDeferredHit& record, SDeferredHit& destination);
// Into the single-thread record of the cache (its first).
void CopyDeferredHit(const SDeferredHit& record, STriangleCache& cache);
// Into the record of a render thread; false for a thread index outside the cache's table.
bool CopyDeferredHit(const SDeferredHit& record, STriangleCache& cache, uint32_t thread);

// Fills a 92-byte stored location key from a key: time at 0, interpolation mode at 8, point
// at 44, the six further fields at 68 (host order, as the timeline writer stores keys).
// Bytes 12 to 43 are left as they are.
void StoreLocationKey(const w3dCKeyframeT<C3dLocation>& key, uint8_t stored[92]);

// Byte-swaps the first two 32-bit words of a record in place.
void SwapWordPair(void* record);

// True when the squared distance between the reference colour and any of the other three, or
// between the second and the fourth, exceeds threshold squared. Colours are 8-bit R, G, B.
bool ColorsDiffer(int32_t threshold, const uint8_t reference[3], const uint8_t second[3], const uint8_t third[3],
                  const uint8_t fourth[3]);

// The ordering table of the mesh conversion: unsigned 32-bit keys.
struct SUnsignedKeyTable {
    using CompareProc = int (*)(const uint32_t*, const uint32_t*);
    uintptr_t words[4];
    uint32_t counters[3];
    CompareProc compare;

    SUnsignedKeyTable();
};
