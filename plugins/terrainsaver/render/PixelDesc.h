// The description of every pixel buffer of the renderer (targets, depth, textures, the
// environment picture): where the pixels lie, their layout, and the derived row steps.
#pragma once

#include <cstdint>

struct CPB_PixelDesc {
    uint8_t* bits = nullptr;  // the pixel memory as allocated (lowest address)
    int32_t rowBytes = 0;     // from one row to the next in memory, positive
    int32_t width = 0;
    int32_t height = 0;       // never negative
    int32_t bitsPerPixel = 0;
    int32_t depth = 0;        // a second copy of bitsPerPixel
    int32_t bytesPerPixel = 0;
    int32_t topDown = 0;      // 1: row 0 at bits; 0: row 0 is the last row in memory
    uint8_t* firstRow = nullptr;  // derived: the address of row 0
    int32_t rowRemainder = 0;     // derived: rowBytes - usedBytes
    int32_t usedBytes = 0;        // derived: width x bytesPerPixel
    int32_t rowStep = 0;          // derived: signed step from row y to row y + 1
    int32_t stepRemainder = 0;    // derived: rowStep - usedBytes
    int32_t formatCode = 0;       // 16-bit layout code; 0 for other depths
    uint8_t valid = 1;

    // Fills the given fields (the height as its absolute value), sets valid and updates.
    void Init(uint8_t* bits, int32_t rowBytes, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t depth,
              int32_t bytesPerPixel, bool topDown, int32_t formatCode);
    // Recomputes the derived fields when valid is set.
    void Update();
};
