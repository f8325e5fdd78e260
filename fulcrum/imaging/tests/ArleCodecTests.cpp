/*
 * Tests the run-length coding of pixels both as exact bytes and as round trips. Small builders
 * assemble the expected packets: a run is a count and a value, a literal is 0x80 plus its length
 * and then the bytes. Single planes are checked first, then whole images of four planes, and last
 * the decoder on empty, truncated and oversized packets. Random pixels come from fixed seeds, so a
 * failure repeats.
 */
#include "fulcrum/imaging/ArleCodec.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Codes a plane given as bytes, laid out as byte 0 of consecutive pixels.
Bytes EncodePlane(const Bytes& plane)
{
    // The coder reads one byte out of every four, so each plane byte is widened to a pixel. On a
    // little-endian machine the value lands in byte 0.
    std::vector<uint32_t> pixels(plane.size());
    for (size_t i = 0; i < plane.size(); ++i)
        pixels[i] = plane[i];
    // The buffer gets the worst-case size before coding, then is cut to the length the coder
    // returns.
    Bytes out(ArleCodec::MaxBytes(plane.size()));
    out.resize(ArleCodec::EncodePlane(reinterpret_cast<const uint8_t*>(pixels.data()), uint32_t(plane.size()), out.data()));
    return out;
}

// Packets as (header, data bytes) pairs, for readable expectations.
Bytes RunOf(uint8_t count, uint8_t v) { return {count, v}; }
Bytes Literal(const Bytes& data)
{
    // The header holds the length in its low bits: three bytes give 0x83.
    Bytes out{uint8_t(0x80 + data.size())};
    out.insert(out.end(), data.begin(), data.end());
    return out;
}
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(ArleCodec, PlanesCodeIntoRunsAndLiteralsAsSpecifiedByTheirLimits)
{
    struct SCase {
        const char* what;
        Bytes plane;
        Bytes coded;
    };
    // The ramp wraps from 255 to 0, yet neighbours always differ, so it contains no run.
    Bytes thousand(1000, 7), ramp(300);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = uint8_t(i);
    Bytes thousandCoded;
    // Seven full runs cover 7 * 126 = 882 of the 1000 bytes. Of the 118 left, 117 form a run and
    // the last byte becomes a literal.
    for (int k = 0; k < 7; ++k)
        thousandCoded = Cat({thousandCoded, RunOf(126, 7)});
    thousandCoded = Cat({thousandCoded, RunOf(117, 7), Literal({7})});

    // The cases pin how a plane ends as well as the packet limits. Five equal bytes are a run of 4
    // and a literal of 1, while the 4 left over from 130 are all literal. Without runs, the last
    // three bytes get a literal of their own: 300 different bytes split into 125, 125, 47 and 3.
    const SCase cases[] = {
        {"1000 equal", thousand, thousandCoded},
        {"130 equal", Bytes(130, 9), Cat({RunOf(126, 9), Literal({9, 9, 9, 9})})},
        {"5 equal", Bytes(5, 1), Cat({RunOf(4, 1), Literal({1})})},
        {"5 different", {1, 2, 3, 4, 5}, Cat({Literal({1, 2}), Literal({3, 4, 5})})},
        {"one byte", {42}, Literal({42})},
        {"empty", {}, {}},
        {"literal up to three equal", {1, 2, 3, 3, 3, 3, 4, 5},
         Cat({Literal({1, 2}), RunOf(4, 3), Literal({4, 5})})},
        {"two equal are no run", {1, 1, 2, 2, 3, 4, 5}, Cat({Literal({1, 1, 2, 2}), Literal({3, 4, 5})})},
        {"long literal is cut at 125",
         ramp,
         Cat({Literal(Bytes(ramp.begin(), ramp.begin() + 125)), Literal(Bytes(ramp.begin() + 125, ramp.begin() + 250)),
              Literal(Bytes(ramp.begin() + 250, ramp.begin() + 297)), Literal(Bytes(ramp.begin() + 297, ramp.end()))})},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(EncodePlane(c.plane), c.coded) << c.what;
}

TEST(ArleCodec, WorstCaseSizeDoesNotWrap)
{
    // The expected sizes follow n * 65 / 16 + 16: nothing gives 16, and 16 pixels give 65 + 16 =
    // 81.
    EXPECT_EQ(ArleCodec::MaxBytes(0), 16u);
    EXPECT_EQ(ArleCodec::MaxBytes(16), 81u);
    // 65 x n no longer fits 32 bits here; the size must still be about 4.06 n.
    EXPECT_EQ(ArleCodec::MaxBytes(66076420), 268435472u);
    // Here the true size is above 32 bits, and the result is expected to stop at the largest value
    // instead of wrapping to a small one.
    EXPECT_EQ(ArleCodec::MaxBytes(4ull << 30), 0xFFFFFFFFu);
}

// Pixels in stretches of 37 that alternate between noise, short runs and a constant, so that a
// plane switches between literals and runs many times.
std::vector<uint32_t> MixedPixels(uint32_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint32_t> pixels(count);
    for (uint32_t i = 0; i < count; ++i) {
        switch ((i / 37) % 3) {
        case 0: pixels[i] = random(); break;                                  // noise
        // The grey changes every 5 pixels, which gives runs just long enough to matter.
        case 1: pixels[i] = 0xFF000000u | (i / 5) * 0x010101u; break;          // grey runs
        default: pixels[i] = 0x80FF8040u; break;                             // flat colour
        }
    }
    return pixels;
}

TEST(ArleCodec, ImagesRoundTripWithinTheWorstCaseAndThePixelsStayUntouched)
{
    // The counts include the empty image, the shortest planes, and 126 and 127 on both sides of
    // the longest run.
    for (uint32_t count : {0u, 1u, 2u, 4u, 5u, 126u, 127u, 1000u, 4096u}) {
        for (uint32_t seed : {1u, 2u}) {
            const std::vector<uint32_t> pixels = MixedPixels(count, seed * 31 + count);
            const std::vector<uint32_t> copy = pixels;
            const uint32_t room = ArleCodec::MaxBytes(count);
            // Eight extra bytes with a known value lie behind the worst case; the first of them
            // shows whether the coder wrote too far.
            Bytes coded(room + 8, 0xEE);
            const uint32_t n = ArleCodec::Encode(pixels.data(), count, coded.data());
            ASSERT_LE(n, room) << count;
            EXPECT_EQ(coded[room], 0xEE) << "nothing written past the worst case";
            EXPECT_EQ(pixels, copy);

            // Filled with a pattern first, so a pixel that the decoder skips does not pass for a
            // decoded one.
            std::vector<uint32_t> back(count, 0x12345678u);
            // An empty image is decoded with a null pixel pointer and must still succeed.
            ASSERT_EQ(ArleCodec::Decode(coded.data(), n, count ? back.data() : nullptr, count), 0) << count;
            EXPECT_EQ(back, pixels) << count;
        }
    }
    // Noise is the worst case: literals all the way, with short ones at the plane ends.
    std::mt19937 random(5);
    // Going through every count up to 300 passes the literal limit of 125 twice and meets each way
    // a plane can end near it.
    for (uint32_t count = 1; count <= 300; ++count) {
        std::vector<uint32_t> noise(count);
        for (uint32_t& v : noise)
            v = random();
        Bytes coded(ArleCodec::MaxBytes(count));
        const uint32_t n = ArleCodec::Encode(noise.data(), count, coded.data());
        ASSERT_LE(n, coded.size()) << count;
        coded.resize(n);
        std::vector<uint32_t> back(count);
        ASSERT_EQ(ArleCodec::Decode(coded.data(), n, back.data(), count), 0);
        EXPECT_EQ(back, noise);
    }
}

TEST(ArleCodec, PlanesAreTransformedAgainstRed)
{
    // One pixel: alpha 0x80, red 0x10, green 0x05, blue 0x20.
    const uint32_t pixel = 0x80100520u;
    Bytes coded(ArleCodec::MaxBytes(1));
    coded.resize(ArleCodec::Encode(&pixel, 1, coded.data()));
    // The planes follow in the order alpha, red, green, blue, with green and blue stored as
    // differences from red modulo 256: 0x05 - 0x10 gives 0xF5 and 0x20 - 0x10 gives 0x10.
    EXPECT_EQ(coded, Cat({Literal({0x80}), Literal({0x10}), Literal({0xF5}), Literal({0x10})}));
}

TEST(ArleCodec, EmptyPacketsConsumeTheirBytesAndWriteNothing)
{
    // Alpha: a run of none, a literal of none, then a literal of two; the rest plain.
    const Bytes coded = Cat({RunOf(0, 0x55), {0x80}, Literal({1, 2}), RunOf(2, 3), RunOf(2, 4), RunOf(2, 5)});
    std::vector<uint32_t> pixels(2, 0);
    ASSERT_EQ(ArleCodec::Decode(coded.data(), uint32_t(coded.size()), pixels.data(), 2), 0);
    // Red is 3 and is added back to the stored differences: green is 3 + 4 = 7 and blue 3 + 5 = 8.
    EXPECT_EQ(pixels[0], 0x01030708u);
    EXPECT_EQ(pixels[1], 0x02030708u);
}

TEST(ArleCodec, MalformedCodeFailsWithoutStrayReadsOrWrites)
{
    const std::vector<uint32_t> pixels = MixedPixels(300, 3);
    Bytes coded(ArleCodec::MaxBytes(300));
    coded.resize(ArleCodec::Encode(pixels.data(), 300, coded.data()));
    // Every cut of a good block runs out of bytes before its planes are full. Each cut is
    // copied to a block of exactly its size, so the sanitizer sees any read past it.
    for (size_t cut = 0; cut < coded.size(); ++cut) {
        const Bytes head(coded.begin(), coded.begin() + cut);
        std::vector<uint32_t> back(300);
        EXPECT_EQ(ArleCodec::Decode(head.data(), uint32_t(head.size()), back.data(), 300), 2) << cut;
    }

    struct SCase {
        const char* what;
        Bytes coded;
        uint32_t pixels;
    };
    // Each case breaks one limit: 0x85, for instance, announces five bytes but only two follow.
    // Pixels is the size of the plane being filled.
    const SCase cases[] = {
        {"run past the plane", RunOf(5, 1), 4},
        {"literal past the plane", Literal({1, 2, 3}), 2},
        {"literal past the bytes", {0x85, 1, 2}, 8},
        {"run without its byte", {3}, 8},
        {"nothing", {}, 1},
    };
    for (const SCase& c : cases) {
        // One pixel more than the decoder is told about, as a marker behind the image.
        std::vector<uint32_t> back(c.pixels + 1, 0xA5A5A5A5u);
        EXPECT_EQ(ArleCodec::Decode(c.coded.data(), uint32_t(c.coded.size()), back.data(), c.pixels), 2) << c.what;
        EXPECT_EQ(back[c.pixels], 0xA5A5A5A5u) << c.what << ": the pixel after the image is untouched";
    }
}

} // namespace
