#pragma once
// SRayPacket: up to eight coherent rays of one render thread (camera rays of neighbouring
// pixels, or the shadow rays of their hits) traced through the object ray interface together.
// Each lane is a whole ray record of its own; the packet only names them. Every batched test
// leaves each lane exactly as the single-ray test of that lane would have left it: the same
// hit, the same distance, the same hit data, bit for bit.

#include <cstdint>

#include "quarn/scene/Ray.h"

struct SRayPacket {
    static constexpr uint32_t kLanes = 8;
    static constexpr uint32_t kAllLanes = (1u << kLanes) - 1;
    SRay* lanes[kLanes] = {};
    uint32_t count = 0;  // lanes 0 .. count - 1 are used

    // The mask of the used lanes.
    uint32_t Used() const { return count >= kLanes ? kAllLanes : (1u << count) - 1; }
    SRay& operator[](uint32_t k) const { return *lanes[k]; }
};

// Runs f(ray, lane) for every lane of the mask, lowest first.
template <class F>
inline void ForEachLane(const SRayPacket& packet, uint32_t mask, F&& f)
{
    for (; mask != 0; mask &= mask - 1) {
        const uint32_t k = uint32_t(__builtin_ctz(mask));
        f(*packet.lanes[k], k);
    }
}
