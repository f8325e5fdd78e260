#pragma once
// What the triangle cache of an object keeps for the ray tests besides its triangles: the hit
// its nearest-hit query found beyond the current search segment, one record per render thread
// (the single-thread path uses the first).

#include <cstdint>

struct SDeferredHit {
    uint32_t word = 0;
    double values[6] = {0, 0, 0, 0, 0, 0};
    uint32_t words[2] = {0, 0};
    double distance = 0.0;  // the hit distance
};

struct STriangleCache {
    static constexpr uint32_t kThreadSlots = 8;
    SDeferredHit deferredHits[kThreadSlots];
};
