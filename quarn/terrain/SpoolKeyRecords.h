#pragma once
// The stored timelines of a terrain's key-memory channels (the elevation grids and the colour
// map): the common 148-byte timeline header, then per key a 60-byte record followed at once by
// the key's data, every word of it big-endian (16-bit words for grids, 32-bit for colours).
//
// Key record: 0 double time, 8 int32 mode, 44 int32 data length, 56 int32 the block's user
// datum 3 (a grid key's side); other bytes 0.

#include <cstdint>
#include <memory>
#include <vector>

#include "quarn/terrain/HeightMapAnimation.h"

constexpr uint32_t kSpoolKeyRecordSize = 60;

// The keys in order into block (header, records and data; no ease block). wordSize is 2 or 4.
// 9 when memory fails or a key's block cannot be held, 16 for another word size or a key
// without a block.
int32_t EncodeSpoolKeyTimeline(const std::vector<const w3dCSpoolKey*>& keys, int32_t mode, uint32_t wordSize,
                               std::vector<uint8_t>& block);
// Reads the keys of a stored timeline and its mode word; the ease block's bytes, when there is
// one, go to ease. 2 for a damaged record: another version, a count or length that passes the
// end, a data length that is not whole words, a grid key whose side needs more data than it
// has, a time that is not a number. 9 when memory fails. Nothing is appended on failure.
int32_t DecodeSpoolKeyTimeline(const uint8_t* data, uint32_t size, uint32_t wordSize,
                               std::vector<std::unique_ptr<w3dCSpoolKey>>& keys, int32_t& mode,
                               std::vector<uint8_t>& ease);
