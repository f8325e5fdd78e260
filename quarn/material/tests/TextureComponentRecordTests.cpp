/*
 * Checks how component records are byte-swapped, copied and converted from the older layout. Whole
 * records are filled with patterned bytes and compared with memcmp, so a change in any field is
 * seen, while single fields are checked by value where the width or meaning of a field matters.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "quarn/material/TextureComponentRecord.h"

namespace {

template <class R>
R PatternedRecord(uint8_t seed)
{
    R record;
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // The step 37 is odd, so the pattern passes through all 256 byte values before it repeats, and
    // neighbouring bytes differ, which makes a swap visible.
    for (size_t i = 0; i < sizeof record; ++i)
        bytes[i] = uint8_t(seed + i * 37);  // includes NaN and denormal bit patterns
    return record;
}

TEST(TextureComponentRecord, SwappingTwiceRestoresEveryBit)
{
    const auto original = PatternedRecord<STextureComponentRecord>(3);
    STextureComponentRecord record = original;
    SwapComponent(record);
    // Without this check a swap that did nothing would pass the round trip.
    EXPECT_NE(std::memcmp(&record, &original, sizeof record), 0);
    SwapComponent(record);
    EXPECT_EQ(std::memcmp(&record, &original, sizeof record), 0);

    const auto oldOriginal = PatternedRecord<STextureOldComponentRecord>(9);
    STextureOldComponentRecord old = oldOriginal;
    SwapOldComponent(old);
    SwapOldComponent(old);
    EXPECT_EQ(std::memcmp(&old, &oldOriginal, sizeof old), 0);
}

TEST(TextureComponentRecord, SwapsFollowTheFieldWidths)
{
    STextureComponentRecord record{};
    record.first = 0x01020304;
    record.a.values[4] = 1.0f;           // 0x3F800000
    record.d.words[2] = 0xAABBCCDD;
    record.e.values[8] = 1.0;            // 0x3FF0000000000000
    record.f.ints[1] = 7;
    std::memset(record.e.runtime, 0x5A, sizeof record.e.runtime);
    SwapComponent(record);
    EXPECT_EQ(record.first, 0x04030201);
    // Swapped floating-point fields are read back as bits with memcpy, since as numbers they have
    // no useful value. 1.0f is 0x3F800000 and must become 0x0000803F, a swap within four bytes;
    // the double is swapped over eight.
    uint32_t bits;
    std::memcpy(&bits, &record.a.values[4], 4);
    EXPECT_EQ(bits, 0x0000803Fu);
    EXPECT_EQ(record.d.words[2], 0xDDCCBBAAu);
    uint64_t wide;
    std::memcpy(&wide, &record.e.values[8], 8);
    EXPECT_EQ(wide, 0xF03Full);
    EXPECT_EQ(record.f.ints[1], 0x07000000);
    for (uint8_t b : record.e.runtime)
        EXPECT_EQ(b, 0x5A);
}

TEST(TextureComponentRecord, CopiesKeepTheRunTimeBytesOfTheDestination)
{
    const auto source = PatternedRecord<STextureComponentRecord>(1);
    STextureComponentRecord dst{};
    std::memset(dst.e.runtime, 0xEE, 8);
    std::memset(dst.f.runtime, 0xFF, 8);
    CopyComponent(dst, source);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(dst.e.runtime[i], 0xEE);
        EXPECT_EQ(dst.f.runtime[i], 0xFF);
    }
    // The whole-record comparison needs the source with the destination's run-time bytes put in.
    // Taking them from dst is sound only because the loop above has already checked them.
    STextureComponentRecord expected = source;
    std::memcpy(expected.e.runtime, dst.e.runtime, 8);
    std::memcpy(expected.f.runtime, dst.f.runtime, 8);
    EXPECT_EQ(std::memcmp(&dst, &expected, sizeof dst), 0);
}

TEST(TextureComponentRecord, OlderIntegersBecomeFloatsByValue)
{
    STextureOldComponentRecord old{};
    old.first = 4;
    old.a.words[0] = 12;
    // The first word of the older block stays an integer and the rest move down one place, so
    // words[5] arrives in values[4]. The conversion is by value: -3 becomes -3.0f, whereas copying
    // its bits would give a NaN.
    old.a.words[5] = -3;
    old.b.words[0] = 99;
    old.b.words[1] = 7;
    old.c.floats[1] = 0.5f;
    old.e.values[0] = 2.5;
    old.f.ints[0] = 6;
    STextureComponentRecord dst{};
    ConvertOldComponent(dst, old);
    EXPECT_EQ(dst.first, 4);
    EXPECT_EQ(dst.a.word, 12);
    EXPECT_EQ(dst.a.values[4], -3.0f);
    EXPECT_EQ(dst.b.word, 99);
    EXPECT_EQ(dst.b.values[0], 7.0f);
    EXPECT_EQ(dst.c.floats[1], 0.5f);
    EXPECT_EQ(dst.e.values[0], 2.5);
    EXPECT_EQ(dst.f.ints[0], 6);
}

} // namespace
