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

#include "fulcrum/imaging/Image.h"
#include "quarn/anim/AccelEngine.h"

class CSpoolSys;

// One entry of the preset table. Entry 0 is the straight curve (no curve), filled and protected.
// The thumbnail is the slot picture of the curve (drawn by the time room).
struct SVelocityPresetEntry {
    enum : uint32_t { kFilled = 0x1, kProtected = 0x2 };
    std::unique_ptr<w3dCAccelEngine> curve;  // null: the straight curve from (0, 0) to (1, 1)
    std::unique_ptr<CImage> thumbnail;
    uint32_t flags = 0;

    bool IsFilled() const { return (flags & kFilled) != 0; }
    bool IsProtected() const { return (flags & kProtected) != 0; }
    void SetFlag(uint32_t bits, bool on) { flags = on ? (flags | bits) : (flags & ~bits); }
    void SetFilled(bool on) { SetFlag(kFilled, on); }
    // A preset that is not editable is protected: never deleted, never saved.
    void SetEditable(bool on) { SetFlag(kProtected, !on); }
    // Deletes the curve and the picture; the preset is no longer filled.
    void Release();
    // Makes the picture (width x height, in the spool environment) when there is none yet; 9
    // when it cannot be made.
    int32_t MakeThumbnail(CSpoolSys* spool, uint32_t width, uint32_t height);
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
// Puts the preset at its index: the table grows to it when shorter; an empty record there takes
// it, a filled one and those after it move up one (no preset is lost). 9 without memory.
int32_t InsertPreset(CVelocityPresetTable& table, size_t index, SVelocityPresetEntry&& entry);
