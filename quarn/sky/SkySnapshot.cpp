/*
 * Holds one process-wide snapshot that each store overwrites, so pointers returned earlier show
 * the sky stored last.
 */
#include "quarn/sky/SkySnapshot.h"

#include "quarn/sky/3dSky.h"

namespace {

SSkySnapshot gSnapshot;

} // namespace

SSkySnapshot& CurrentSkySnapshot() { return gSnapshot; }

SSkySnapshot* StoreSkySnapshot(const C3dSky* sky)
{
    if (!sky)
        return &gSnapshot;
    // The loop indexes both sides with one count, so the two must agree.
    static_assert(SSkySnapshot::kDots == C3dSky::kMemoryDots);
    for (uint32_t i = 0; i < SSkySnapshot::kDots; ++i) {
        gSnapshot.settings[i] = sky->DotSettings[i];
        gSnapshot.dotUsed[i] = sky->DotUsed[i];
        gSnapshot.dotValues[i] = sky->DotValues[i];
    }
    return &gSnapshot;
}
