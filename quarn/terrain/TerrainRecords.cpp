/*
 * Converts the terrain part of a record between its fields and a fixed 260-byte layout, and packs
 * or unpacks 16-bit elevations. Write and Read share one table of offsets, so a change to one
 * needs the same change in the other; SwapTerrainPart runs through both. EncodeRle and DecodeRle
 * are inverses as long as the coding was not cut short. The decoders check each run against the
 * remaining input and the remaining room before storing it, and an error leaves the grid partly
 * filled. Nothing is kept between calls; all work happens in the caller's buffers.
 */
#include "quarn/terrain/TerrainRecords.h"

#include <cstring>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/RecordBytes.h"

namespace {

// Assembled byte by byte, so the result depends neither on the machine's byte order nor on
// alignment.
uint16_t GetBig16Terrain_(const uint8_t* in) { return uint16_t(uint16_t(in[0]) << 8 | in[1]); }

}  // namespace

void STerrainPart::Write(uint8_t* out) const
{
    // Clears bytes 4 to 7 and 148 to 259, which no field covers, so that equal fields always give
    // equal bytes.
    std::memset(out, 0, kSize);
    PutRecordField(out, kSize, 0, marker);
    for (uint32_t k = 0; k < 6; ++k)
        PutRecordField(out, kSize, 8 + 8 * k, localBounds[k]);
    for (uint32_t k = 0; k < 3; ++k)
        PutRecordField(out, kSize, 56 + 8 * k, boundsAux[k]);
    PutRecordField(out, kSize, 80, clipMin);
    PutRecordField(out, kSize, 88, clipMax);
    PutRecordField(out, kSize, 96, side);
    PutRecordField(out, kSize, 100, symmetric);
    PutRecordField(out, kSize, 104, coding);
    PutRecordField(out, kSize, 108, codedLength);
    for (uint32_t k = 0; k < 5; ++k)
        PutRecordField(out, kSize, 112 + 4 * k, channelIds[k]);
    PutRecordField(out, kSize, 132, capMask);
    PutRecordField(out, kSize, 136, solidCapMask);
    PutRecordField(out, kSize, 140, smoothOff);
    PutRecordField(out, kSize, 144, textureId);
}

void STerrainPart::Read(const uint8_t* in, bool foreign)
{
    GetRecordField(in, kSize, 0, foreign, marker);
    for (uint32_t k = 0; k < 6; ++k)
        GetRecordField(in, kSize, 8 + 8 * k, foreign, localBounds[k]);
    for (uint32_t k = 0; k < 3; ++k)
        GetRecordField(in, kSize, 56 + 8 * k, foreign, boundsAux[k]);
    GetRecordField(in, kSize, 80, foreign, clipMin);
    GetRecordField(in, kSize, 88, foreign, clipMax);
    GetRecordField(in, kSize, 96, foreign, side);
    GetRecordField(in, kSize, 100, foreign, symmetric);
    GetRecordField(in, kSize, 104, foreign, coding);
    GetRecordField(in, kSize, 108, foreign, codedLength);
    for (uint32_t k = 0; k < 5; ++k)
        GetRecordField(in, kSize, 112 + 4 * k, foreign, channelIds[k]);
    GetRecordField(in, kSize, 132, foreign, capMask);
    GetRecordField(in, kSize, 136, foreign, solidCapMask);
    GetRecordField(in, kSize, 140, foreign, smoothOff);
    GetRecordField(in, kSize, 144, foreign, textureId);
}

// Read has taken every field before Write clears the buffer, which is what allows working in
// place. Bytes outside the fields do not survive: they come back as 0.
void SwapTerrainPart(uint8_t* part)
{
    STerrainPart fields;
    fields.Read(part, true);
    fields.Write(part);
}

uint32_t EncodeRle(const uint16_t* values, uint32_t count, uint8_t* out)
{
    // This is the raw size in bytes. Five equal values code to 8 bytes against 10 and pay; three
    // different ones stop after two pairs, and the answer of 12 against 6 tells the caller to
    // store them raw.
    const uint64_t limit = uint64_t(count) * 2;
    uint64_t used = 0;
    uint32_t i = 0;
    while (i < count && used < limit) {
        const uint16_t v = values[i];
        uint32_t run = 1;
        // The count is a 16-bit word, so 70000 equal values become runs of 65535 and 4465.
        while (run < 65535 && i + run < count && values[i + run] == v)
            ++run;
        if (out) {
            out[used] = uint8_t(run >> 8);
            out[used + 1] = uint8_t(run);
            out[used + 2] = uint8_t(v >> 8);
            out[used + 3] = uint8_t(v);
        }
        used += 4;
        i += run;
    }
    // The end pair fits in the 2 count + 4 bytes unless the coding already failed to pay.
    if (out && used <= limit)
        std::memset(out + used, 0, 4);
    // Summed in 64 bits and capped, so a huge count cannot wrap round to a small length that seems
    // to pay.
    const uint64_t length = used + 4;
    return length > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(length);
}

int32_t DecodeRle(const uint8_t* stream, uint32_t length, uint16_t* grid, uint32_t count)
{
    uint32_t at = 0;
    uint32_t filled = 0;
    for (;;) {
        // at never passes length, so the unsigned difference cannot wrap; the test against count -
        // filled below relies on the same rule.
        if (length - at < 4)
            return kErrInvalidFormat;
        const uint32_t run = GetBig16Terrain_(stream + at);
        const uint16_t value = GetBig16Terrain_(stream + at + 2);
        at += 4;
        if (run == 0)
            break;
        if (run > count - filled)
            return kErrInvalidFormat;
        for (uint32_t k = 0; k < run; ++k)
            grid[filled + k] = value;
        filled += run;
    }
    for (; filled < count; ++filled)
        grid[filled] = 0;
    return kNoErr;
}

int32_t DecodeArle(uint32_t rawLength, const uint8_t* stream, uint32_t length, uint16_t* grid)
{
    // Each word holds two elevations, and only whole words are filled.
    const uint32_t words = rawLength / 4;
    uint32_t at = 0;
    // Planes come in the order of byte 3, 2, 1, 0 of every word.
    for (int32_t plane = 3; plane >= 0; --plane) {
        uint32_t w = 0;
        while (w < words) {
            if (at >= length)
                return kErrInvalidFormat;
            // Bytes from 128 up announce c - 128 literal bytes; lower ones repeat the next byte c
            // times. So 0x83 copies three bytes and 0x05 repeats one byte five times. An empty run
            // still consumes input, so the loop always ends.
            const uint8_t c = stream[at++];
            const bool literal = c >= 128;
            const uint32_t run = literal ? c - 128u : c;
            if (run > words - w)
                return kErrInvalidFormat;
            if (literal ? length - at < run : length - at < 1)
                return kErrInvalidFormat;
            for (uint32_t k = 0; k < run; ++k) {
                const uint8_t b = literal ? stream[at + k] : stream[at];
                // Byte b of little-endian word w: the low or high byte of value 2w or 2w + 1.
                uint16_t& v = grid[2 * (w + k) + uint32_t(plane >> 1)];
                // The other half of the value is kept, because it belongs to another plane. Plane
                // 3 sets the high byte of value 2w + 1, plane 0 the low byte of value 2w.
                v = (plane & 1) ? uint16_t((v & 0x00FF) | (b << 8)) : uint16_t((v & 0xFF00) | b);
            }
            at += literal ? run : 1;
            w += run;
        }
    }
    return kNoErr;
}

uint16_t OldTerrainElevation(int16_t code, bool symmetric, int32_t lowCode, int32_t highCode)
{
    if (symmetric) {
        // The distance from the middle code 1024 is scaled by span / 2048. With codes 0 to 2048,
        // code 512 stays 512 and gives 32768.
        const int32_t v = int32_t((int64_t(code) - 1024) * (highCode - lowCode) / 2048);
        const int16_t w = int16_t(uint16_t(v + 1024));
        if (w >= 1024)
            return 65535;
        return w < 0 ? 0 : uint16_t(w * 64);
    }
    if (code >= 1024)
        return 65535;
    // Code 0 gives 32768 and 1023 gives 65504; 1024 would reach 65536 and wrap to 0, hence the
    // test above.
    return uint16_t(uint32_t(int32_t(code) * 32 + 32768));
}
