#pragma once
// The stored record of a scene object: the part that follows the 264-byte entity header, in the
// writer's byte order (a reader that finds the block's first word other than 1 swaps it).
//
// Version 2 (1024 bytes):
//   0    int32       version, 2
//   4    uint32      main flag word
//   8    uint32      attribute flag word
//   12   uint32      material type code (four-character code), 0 without a material
//   16   int32       material resource id, 0 without a material
//   20   double[12]  origin matrix O: rows 0-2, then the translation row
//   116  double[12]  main matrix M, laid out as O
//   212  int32       family index
//   216  uint32      second family word
//   220  int32[7]    resource ids of the channel timelines 0-6, 0 for a channel without keys
//   248  float       path parameter
//   252  uint32      state flag word
//   256  char[256]   link text, zero-padded; a text of 256 characters has no terminator
//   512  char[256]   extra text, as the link text
//   768  int32       stored integer 1
//   772  int32       stored integer 2
//   776  float       triangle tolerance: written, and read, only with state flag 0x4000000
//   780  244 bytes   zero
// Version 1 (376 bytes): offsets 0-255 as version 2 (version word 1); bytes 256-375 unused.
// Texts are never swapped.

#include <cstdint>

#include "quarn/math/34Matrix.h"

constexpr uint32_t kObjectRecordMatrixBytes = 96;

class C3dEntityStore;
// A free entry id for a channel timeline of the given channel name: the program's counter of
// channel ids first (never an address, so that files come out the same from run to run), then
// drawn ids; the store's error when a look-up fails, 7 when no free id turns up.
[[nodiscard]] int32_t FindFreeChannelResourceId(C3dEntityStore& store, const char* channelName, int32_t& id);

// Swap the numeric fields of a record of version 1 or 2 in place; record holds its whole size.
void ByteSwapObjectRecord1(uint8_t* record);
void ByteSwapObjectRecord2(uint8_t* record);

// Copies a stored matrix (12 doubles, rows then translation) to out. An element that is not a
// finite number is first replaced, in stored as well, by the identity's element at its place.
void CopySanitizedMatrix(double stored[12], C34Matrix& out);
