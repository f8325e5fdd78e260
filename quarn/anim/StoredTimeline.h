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
