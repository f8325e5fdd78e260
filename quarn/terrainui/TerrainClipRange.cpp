/*
 * Turns a 258-entry colour table, a rotation offset and a clip range into preview colours, and
 * does the arithmetic for bracket drags, grid scaling and popup choices. BuildClipPalette takes
 * each colour from ClipRangeColour, so the palette and the ramp agree. ClipBracketAt picks the
 * value that MoveClipBracket then expects as which. Nothing is stored between calls.
 */
#include "quarn/terrainui/TerrainClipRange.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/imaging/ImVector.h"
#include "quarn/terrainui/TerrainEditor.h"

uint32_t ClipRangeColour(const uint32_t* table, int32_t i, int32_t offset, double low, double high)
{
    const int32_t k = 256 - i;
    if (i < (1.0 - high) * 256.0) {
        CImVector above(table[0]);
        above.Scale255RGB(uint32_t(std::clamp(k + 44, 0, 255)));
        return above.Get() & 0x00FFFFFFu;
    }
    // The slack of 2 keeps a full range free of darkening: with low at 0 the limit is 258, past
    // the last row 257.
    if (i > (1.0 - low) * 256.0 + 2.0) {
        CImVector below(table[257]);
        below.Scale255RGB(uint32_t(std::clamp(k + 94, 0, 255)));
        return below.Get() & 0x00FFFFFFu;
    }
    // The remainder keeps its sign in C++, so 256 is added to bring negative offsets into 0..255.
    // Offset -10 gives 246, and row 20 then gives f = 266 % 257 = 9, table entry 248.
    const int32_t d = ((offset % 256) + 256) % 256;
    int32_t f = (d + i) % 257;
    // f stays within 1..256, so entries 0 and 257 colour only rows outside the clip range.
    if (f == 0)
        f = 1;
    return table[257 - f] & 0x00FFFFFFu;
}

void BuildClipPalette(const uint32_t* table, int32_t offset, double low, double high, uint32_t* palette,
                      uint32_t* ramp)
{
    for (int32_t k = 0; k < 256; ++k)
        palette[k] = ClipRangeColour(table, 256 - k, offset, low, high);
    if (ramp)
        for (int32_t i = 0; i < 258; ++i)
            ramp[i] = ClipRangeColour(table, i, offset, low, high);
}

int32_t ClipBracketAt(double height, double low, double high)
{
    // For a range of 0.2 to 0.7, heights above 0.65 take the top bracket and those below 0.25 the
    // bottom one.
    const double g = (high - low) * 0.1;
    if (height > high - g)
        return kClipBracketTop;
    if (height < low + g)
        return kClipBracketBottom;
    return kClipBracketsBoth;
}

void MoveClipBracket(int32_t which, int32_t dy, int32_t height, double& low, double& high)
{
    const double move = height > 0 ? double(dy) / double(height) : 0.0;
    switch (which) {
    case kClipBracketTop:
        high = std::min(1.0, std::max(high - move, low + kClipBracketGap));
        break;
    case kClipBracketBottom:
        low = std::max(0.0, std::min(low - move, high - kClipBracketGap));
        break;
    default: {
        // Both brackets move together, stopping at either end with the range's width kept.
        const double width = high - low;
        // The inner max keeps the clamp's bounds in order when the width exceeds 1.
        low = std::clamp(low - move, 0.0, std::max(0.0, 1.0 - width));
        high = low + width;
        break;
    }
    }
}

void CropGridInto(const uint16_t* source, uint16_t* destination, int32_t n, const SGridFrame& frame)
{
    const int32_t size = std::max(1, frame.lastColumn - frame.firstColumn);
    if (size >= n && frame.firstColumn == 0 && frame.firstRow == 0) {
        std::memmove(destination, source, size_t(n) * size_t(n) * sizeof(uint16_t));
        return;
    }
    // 16.16 fixed point: 64 columns spread over n = 256 give a step of 16384, so column 5 reads
    // frame column 1. This path needs separate buffers, as written cells would be read again.
    const int64_t step = (int64_t(size) << 16) / n;
    for (int32_t r = 0; r < n; ++r) {
        const int32_t sr = std::clamp(frame.firstRow + int32_t((r * step) >> 16), 0, n - 1);
        for (int32_t c = 0; c < n; ++c) {
            const int32_t sc = std::clamp(frame.firstColumn + int32_t((c * step) >> 16), 0, n - 1);
            destination[size_t(r) * size_t(n) + size_t(c)] = source[size_t(sr) * size_t(n) + size_t(sc)];
        }
    }
}

void FitGridInto(const uint16_t* source, uint16_t* destination, int32_t n, const SGridFrame& frame)
{
    // Clearing first leaves 0 around the frame, and means source and destination must not be the
    // same buffer.
    std::fill(destination, destination + size_t(n) * size_t(n), uint16_t(0));
    const int32_t size = std::max(1, frame.lastColumn - frame.firstColumn);
    const int64_t step = (int64_t(n) << 16) / size;
    for (int32_t r = 0; r < size; ++r) {
        const int32_t dr = frame.firstRow + r;
        if (dr < 0 || dr >= n)
            continue;
        const int32_t sr = std::min(n - 1, int32_t((r * step) >> 16));
        for (int32_t c = 0; c < size; ++c) {
            const int32_t dc = frame.firstColumn + c;
            if (dc < 0 || dc >= n)
                continue;
            const int32_t sc = std::min(n - 1, int32_t((c * step) >> 16));
            destination[size_t(dr) * size_t(n) + size_t(dc)] = source[size_t(sr) * size_t(n) + size_t(sc)];
        }
    }
}

int32_t ColourMapChoiceAfterDrag(int32_t first, int32_t dx)
{
    // Division truncates towards zero, so drags under 18 pixels either way change nothing; from 3,
    // a drag of -40 gives 1.
    return std::clamp(std::clamp(first, 0, 14) + dx / 18, 0, 14);
}

int32_t ResolutionSideForItem(int32_t item)
{
    return item >= 1 && item <= 9 ? 16 << (item - 1) : 512;
}

int32_t ResolutionItemForSide(int32_t side)
{
    for (int32_t item = 1; item <= 9; ++item)
        if (ResolutionSideForItem(item) == side)
            return item;
    return 0;
}
