#pragma once
// The stored form of one channel timeline, the contents of its resource entry. Written in the
// machine's order; a reader that finds the byte-order word other than 1 swaps every field.
//
// Header (148 bytes):
//   0   int32  record version, 1
//   4   int32  byte-order word, 1
//   8   int32  key count n
//   12  int32  0
//   16  int32  size of the ease-curve block after the keys (44 + 28 x points), or 0
//   20  int32  the timeline's mode word
//   24  124 bytes zero
// Then n key records in time order, each:
//   0   double key time, seconds
//   8   int32  interpolation mode (0, 1 or 2)
//   12  int32  skip flag, written 0; a reader ignores a key whose flag is not 0
//   16  28 bytes zero
//   44  the value: one float or 32-bit integer (48-byte keys), one double (52), three doubles (68), a
//       rotation x, y, z, w as doubles (76, older) or with a float turn count after them
//       (80), or a location, three doubles and six 32-bit fields (92)
// Then the ease-curve block, when its size is not 0:
//   0   int32  version, 1
//   4   int32  byte-order word, 1
//   8   int32  point count p
//   12  32 bytes zero
//   44  p x 28 bytes: the curve's point, float x, float y, uint32 flags, then 16 zero bytes

#include <cstdint>
#include <vector>

#include "quarn/anim/Timeline.h"

constexpr uint32_t kStoredTimelineHeaderSize = 148;
constexpr uint32_t kFloatKeyRecordSize = 48;
constexpr uint32_t kLongKeyRecordSize = 48;
constexpr uint32_t kDoubleKeyRecordSize = 52;
constexpr uint32_t kVectorKeyRecordSize = 68;
constexpr uint32_t kOldRotationKeyRecordSize = 76;
constexpr uint32_t kRotationKeyRecordSize = 80;
constexpr uint32_t kLocationKeyRecordSize = 92;
constexpr uint32_t kEaseBlockHeaderSize = 44;
constexpr uint32_t kEasePointRecordSize = 28;

// Replaces block with the timeline's record; 9 when memory runs out.
int32_t EncodeDoubleTimeline(w3dCDoubleTimeline& timeline, std::vector<uint8_t>& block);
int32_t EncodeLocationTimeline(w3dLocationTimeline& timeline, std::vector<uint8_t>& block);
int32_t EncodeFloatTimeline(w3dCFloatTimeline& timeline, std::vector<uint8_t>& block);
int32_t EncodeLongTimeline(w3dCLongTimeline& timeline, std::vector<uint8_t>& block);
int32_t EncodeVectorTimeline(w3dCVectorLTimeline& timeline, std::vector<uint8_t>& block);
// Rotations are written in the later 80-byte form, which keeps the turn count.
int32_t EncodeRotationTimeline(w3dCQuaternionTimeline& timeline, std::vector<uint8_t>& block);

// Append the keys of a record to the timeline and take its mode word. A record of the wrong
// version or size answers 2 and changes nothing; keys whose time is not a finite number, or
// whose skip flag is set, are dropped; negative times read as 0. 9 when memory runs out.
int32_t ReadScalarKeys(w3dCDoubleTimeline& timeline, const uint8_t* data, uint32_t size);
int32_t ReadVectorKeys(w3dCVectorLTimeline& timeline, const uint8_t* data, uint32_t size);
int32_t ReadLocationKeys(w3dLocationTimeline& timeline, const uint8_t* data, uint32_t size);
int32_t ReadFloatKeys(w3dCFloatTimeline& timeline, const uint8_t* data, uint32_t size);
int32_t ReadLongKeys(w3dCLongTimeline& timeline, const uint8_t* data, uint32_t size);
int32_t ReadRotationKeys76(w3dCQuaternionTimeline& timeline, const uint8_t* data, uint32_t size);
int32_t ReadRotationKeys80(w3dCQuaternionTimeline& timeline, const uint8_t* data, uint32_t size);
// The older form first, then the later one when the older answers 2.
int32_t ReadRotationKeysAnyVersion(w3dCQuaternionTimeline& timeline, const uint8_t* data, uint32_t size);

// ---- Single stored keys, ease curves at an offset, read key values --------------------------
// A stored key outside a timeline record: double time at 0, int32 mode at 8, 32 bytes the
// operations here do not use, the value from 44. Load reads the machine's order; Swap reverses
// a key in place (the header, then the value's fields), so a reader swaps before it loads.
constexpr uint32_t kStoredKeyValueOffset = 44;

void SwapKeyHeader(uint8_t* key);
// Rotation: x, y, z, w doubles at 44, the float turn count at 76 (80-byte key).
void StoreRotationKey(uint8_t* key, double time, int32_t mode, const w3dCQuatL& value);
void LoadRotationKey(const uint8_t* key, double& time, int32_t& mode, w3dCQuatL& value);
void SwapRotationKey(uint8_t* key);
// Four doubles at 44 (76-byte key).
void LoadDouble4Key(const uint8_t* key, double& time, int32_t& mode, double (&value)[4]);
void SwapDouble4Key(uint8_t* key);
// One int32 at 44 (48-byte key); two at 44 and 48 (52-byte key).
void LoadLongKey(const uint8_t* key, double& time, int32_t& mode, int32_t& value);
void SwapLongKey(uint8_t* key);
void LoadLong2Key(const uint8_t* key, double& time, int32_t& mode, int32_t (&value)[2]);
void SwapLong2Key(uint8_t* key);

// Appends the timeline's ease curve (none: no points) at offset of block (0: at its end), the
// block growing by the curve's size: format word 1, order word 1, count n, 32 unused bytes, then
// n 28-byte points. 9 when the block cannot grow, 16 for an offset past the end.
[[nodiscard]] int32_t WriteAccelCurve(const w3dCTimelineBase& timeline, std::vector<uint8_t>& block, uint32_t offset);
// Reads the ease curve at offset (swapped when its order word is not 1) into a new curve that
// replaces the timeline's: 2 when the format word is not 1, the count is negative or the points
// run past the block, 9 when memory runs out. On an error the timeline keeps its curve.
[[nodiscard]] int32_t ReadAccelCurve(w3dCTimelineBase& timeline, const uint8_t* data, uint32_t size, uint32_t offset);

// A read key value and whether it was found unusable.
struct SKeyValueCheck {
    double value = 0.0;
    bool invalid = false;
};
// Marks the value invalid when it is NaN or beyond the largest finite double; the flag.
bool CheckKeyValue(SKeyValueCheck& check);
