#pragma once
// The program-wide sky snapshot: the memory dots of a sky (five settings snapshots, their used
// marks and their values), taken by the document's per-object pass and by the sky.

#include <cstdint>

#include "quarn/sky/SkySettings.h"

class C3dSky;

struct SSkySnapshot {
    static constexpr uint32_t kDots = 5;
    SSkySettings settings[kDots];
    int32_t dotUsed[kDots] = {};
    int32_t dotValues[kDots] = {};
};

// Copies the sky's five dot settings and its ten dot values into the program-wide snapshot
// and answers it; a null sky leaves the snapshot as it is.
SSkySnapshot* StoreSkySnapshot(const C3dSky* sky);
SSkySnapshot& CurrentSkySnapshot();
