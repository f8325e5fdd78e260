#pragma once
// Velocity presets: ease curves the time room keeps in its preset slots, each stored as one
// "aeppreset" resource. The record is the stored ease block with the preset's flag word and slot
// index in its header, in the writer's byte order:
//   0  int32 format (1)          4  int32 byte order (1 as written; another value: swapped)
//   8  int32 point count n       12 int32 preset flags      16 int32 slot index
//   20 24 reserved bytes         44 n x 28 bytes: float x, float y, int32 flags, 16 reserved

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/anim/AccelEngine.h"

// One entry of the preset table. Entry 0 is the straight curve (no curve), filled and protected.
struct SVelocityPresetEntry {
    enum : uint32_t { kFilled = 0x1, kProtected = 0x2 };
    std::unique_ptr<w3dCAccelEngine> curve;  // null: the straight curve from (0, 0) to (1, 1)
    uint32_t flags = 0;
};
using CVelocityPresetTable = std::vector<SVelocityPresetEntry>;

// The highest slot index a record may name; a higher one is refused rather than growing the
// table without bound.
inline constexpr int32_t kMaxVelocityPresetSlot = 1023;

// Reads one record, appending its points to curve (a fresh one; its cached segment then -1): 2 for a format other than
// 1, a record shorter than its points, or a slot index outside 0 .. kMaxVelocityPresetSlot; 9
// without memory; else 0 with the preset's flags and slot.
int32_t ReadVelocityPreset(const uint8_t* data, uint32_t size, w3dCAccelEngine& curve, uint32_t& flags,
                           int32_t& slot);
// The table holding only the straight curve.
void ResetVelocityPresets(CVelocityPresetTable& table);
// Reads a record and stores it at its slot, growing the table with empty entries when the slot
// lies beyond it; factory presets are marked protected. The reader's error, or 9.
int32_t AddVelocityPreset(CVelocityPresetTable& table, const uint8_t* data, uint32_t size, bool factory);
