#pragma once
// The steps and results that our test nodes and test jobs exchange: a step is seven 32-bit
// words in network order (frame, top, left, bottom, right, progress, 1); a result is a 56-byte
// header of fourteen words (word 0 the pixel count) and one word per pixel of the region, row by
// row, all in network order. A pixel's value tells where it belongs.

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

struct SNetTestTile {
    int32_t frame = 0, top = 0, left = 0, bottom = 0, right = 0, progress = 0, one = 1;
};

inline std::vector<uint8_t> NetTestTileBytes(const SNetTestTile& tile)
{
    const int32_t words[7] = {tile.frame, tile.top, tile.left, tile.bottom, tile.right, tile.progress, tile.one};
    std::vector<uint8_t> bytes(28);
    for (int i = 0; i < 7; ++i) {
        const uint32_t wire = htonl(uint32_t(words[i]));
        std::memcpy(bytes.data() + 4 * i, &wire, 4);
    }
    return bytes;
}

inline bool NetTestTileFrom(const void* data, size_t size, SNetTestTile& tile)
{
    if (size != 28)
        return false;
    int32_t words[7];
    for (int i = 0; i < 7; ++i) {
        uint32_t wire = 0;
        std::memcpy(&wire, static_cast<const uint8_t*>(data) + 4 * i, 4);
        words[i] = int32_t(ntohl(wire));
    }
    tile = {words[0], words[1], words[2], words[3], words[4], words[5], words[6]};
    return tile.top >= 0 && tile.left >= 0 && tile.bottom > tile.top && tile.right > tile.left &&
           tile.bottom <= 10000 && tile.right <= 10000;
}

inline uint32_t NetTestPixel(int32_t frame, int32_t row, int32_t column)
{
    return (uint32_t(frame & 0xFF) << 24) | (uint32_t(row & 0xFFF) << 12) | uint32_t(column & 0xFFF);
}

inline std::vector<uint8_t> NetTestTileResult(const SNetTestTile& tile)
{
    const uint32_t pixels = uint32_t((tile.bottom - tile.top) * (tile.right - tile.left));
    std::vector<uint8_t> result(56 + 4 * size_t(pixels), 0);
    uint32_t word = htonl(pixels);
    std::memcpy(result.data(), &word, 4);
    word = htonl(1); // one tile's worth in the sum word
    std::memcpy(result.data() + 4, &word, 4);
    // Ray and test counts (words 2, 3, 5, 6) and sums the host derives itself (4, 7).
    for (const auto& [index, value] : {std::pair<int, uint32_t>{2, 2}, {3, 3}, {4, 999}, {5, 5}, {6, 6}, {7, 999}}) {
        word = htonl(value);
        std::memcpy(result.data() + 4 * index, &word, 4);
    }
    uint8_t* at = result.data() + 56;
    for (int32_t row = tile.top; row < tile.bottom; ++row)
        for (int32_t column = tile.left; column < tile.right; ++column, at += 4) {
            word = htonl(NetTestPixel(tile.frame, row, column));
            std::memcpy(at, &word, 4);
        }
    return result;
}
