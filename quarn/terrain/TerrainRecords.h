#pragma once
// Stored forms of a terrain's elevations and of the terrain part of its record.
//
// The terrain part (260 bytes) follows the object part of a terrain's record; the elevations
// follow it, raw (2n^2 bytes in the record's byte order) or coded. Two codings are read: 'rle_'
// (the only one written) of big-endian (count, value) word pairs closed by a zero count, and
// 'arle', four byte planes of the grid taken as little-endian 32-bit words, each coded with
// control bytes.

#include <cstdint>

// The coding codes as 32-bit integers in the machine's order; on disk 'rle_' is the bytes
// 5F 65 6C 72 and 'arle' 65 6C 72 61.
constexpr uint32_t kTerrainCodingRaw = 0;
constexpr uint32_t kTerrainCodingRle = 0x726C655Fu;
constexpr uint32_t kTerrainCodingArle = 0x61726C65u;

struct STerrainPart {
    static constexpr uint32_t kSize = 260;

    int32_t marker = 1;
    double localBounds[6] = {0, 0, 0, 0, 0, 0};  // minimum x, y, z, maximum x, y, z
    double boundsAux[3] = {0, 0, 0};
    double clipMin = 0.0;
    double clipMax = 0.0;
    int32_t side = 0;
    int32_t symmetric = 0;
    uint32_t coding = kTerrainCodingRaw;
    uint32_t codedLength = 0;
    int32_t channelIds[5] = {0, 0, 0, 0, 0};  // timelines of channels 7 ... 11
    uint32_t capMask = 0;
    uint32_t solidCapMask = 63;
    int32_t smoothOff = 0;
    int32_t textureId = 0;

    // The 260 bytes in the machine's order, reserved bytes 0.
    void Write(uint8_t* out) const;
    // From 260 bytes, every field swapped when foreign.
    void Read(const uint8_t* in, bool foreign);
};

// Swaps every field of a 260-byte terrain part in place (the byte order of the other machine).
void SwapTerrainPart(uint8_t* part);

// Codes count values into out, which holds 2 count + 4 bytes. Stops early once the output
// reaches 2 count bytes. Answers the length, end pair included; a length not below 2 count
// means the coding does not pay and the stream is incomplete. A null out only measures.
uint32_t EncodeRle(const uint16_t* values, uint32_t count, uint8_t* out);
// Decodes a stream of length bytes into the count values of grid; values the stream does not
// reach become 0. 2 when a run passes the end of the grid or the stream ends before its end
// pair.
int32_t DecodeRle(const uint8_t* stream, uint32_t length, uint16_t* grid, uint32_t count);
// Decodes an 'arle' stream into a grid of rawLength bytes (count values); 2 when a run passes
// the end of a plane or the stream ends first.
int32_t DecodeArle(uint32_t rawLength, const uint8_t* stream, uint32_t length, uint16_t* grid);

// The elevation of an older document's terrain code f: for the symmetric lattice scaled by the
// clip codes' span, for the plain one 32 steps per code from the middle.
uint16_t OldTerrainElevation(int16_t code, bool symmetric, int32_t lowCode, int32_t highCode);
