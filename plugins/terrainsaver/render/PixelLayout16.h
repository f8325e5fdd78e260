// The process-wide layout of the 16-bit pixels the renderer composes: five significant bits per
// channel from the top of each field down, and the masks that split and average such pixels. Set
// when a 16-bit target is attached; 5-5-5 until then.
#pragma once

#include <cstdint>

struct CPB_Layout16 {
    int32_t redShift = 10;
    int32_t greenShift = 5;
    int32_t blueShift = 0;
    uint32_t redBlueMask = 0x7C1F;
    uint32_t halvingMask = 0xFFFFFBDE;  // every bit but the low bit of each channel's five
};

const CPB_Layout16& CPB_Get16BitLayout();
// Bits per channel; (0, 0, 0) and layouts that are no 16-bit pixel of 5 or 6 bits a channel
// select 5-5-5.
void CPB_Set16BitLayout(int redBits, int greenBits, int blueBits);

void CPB_ZeroFill(void* bytes, int32_t count);
void CPB_ByteFill(void* bytes, int32_t count, int value);
