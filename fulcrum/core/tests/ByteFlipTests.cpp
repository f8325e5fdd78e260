/*
 * Checks that flipping an integer or a floating-point value reverses its bytes, both in the calls
 * that return the result and in the _X forms that change their argument in place.
 */
#include "fulcrum/core/ByteFlip.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(ByteFlip, IntegersReverseTheirBytes)
{
    EXPECT_EQ(ByteFlip_(uint16_t(0x1234)), 0x3412);
    EXPECT_EQ(ByteFlip_(int16_t(0x00FF)), int16_t(0xFF00));
    EXPECT_EQ(ByteFlip_(uint32_t(0x11223344)), 0x44332211u);
    // -2 is FF FF FF FE in memory order from the top byte, so the flip brings FE to the top.
    EXPECT_EQ(ByteFlip_(int32_t(-2)), int32_t(0xFEFFFFFF));
    EXPECT_EQ(FulcrumByteFlip_(uint32_t(0x11223344)), 0x44332211u);
    uint32_t v = 0xA1B2C3D4;
    ByteFlip_X(v);
    EXPECT_EQ(v, 0xD4C3B2A1u);
    int16_t s = 0x0102;
    FulcrumByteFlip_X(s);
    EXPECT_EQ(s, 0x0201);
}

TEST(ByteFlip, FloatsReverseTheBytesOfTheirBits)
{
    const double d = 1.0;  // 3F F0 00 00 00 00 00 00
    const double flipped = ByteFlip_(d);
    unsigned char bytes[8], original[8];
    std::memcpy(bytes, &flipped, 8);
    std::memcpy(original, &d, 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(bytes[i], original[7 - i]) << i;
    // A second flip restores 1.0 only if the tiny value in between kept all its bits.
    EXPECT_EQ(ByteFlip_(flipped), d);

    float f = 1.5f;
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    FulcrumByteFlip_X(f);
    uint32_t flippedBits;
    std::memcpy(&flippedBits, &f, 4);
    EXPECT_EQ(flippedBits, __builtin_bswap32(bits));
}
