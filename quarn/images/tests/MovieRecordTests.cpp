// The movie record's wire copy, which a network job keeps in a file, and the extension rule of
// movie file names.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/images/MovieRecord.h"

namespace {

PluginMovieRecord MovieRecordSample()
{
    PluginMovieRecord r{};
    std::strcpy(r.movieFileName, "flight0000.tga");
    std::strcpy(r.typeName, "Frame Sequence");
    std::strcpy(r.extension, "0000.tga");
    std::strcpy(r.destination.path, "/movies/flight0000.tga");
    std::strcpy(r.compressionText, "Targa frames");
    r.replaced = 1;
    r.settings = &r;  // never written
    r.resolution = 72.0f;
    r.bitsPerPixel = 32;
    r.width = 320;
    r.height = 240;
    r.rowBytes = 1280;
    r.rowCount = 240;
    r.pixels = reinterpret_cast<uint32_t*>(&r);  // never written
    r.framesPerSecond = 29.97f;
    r.frameIndex = 3;
    r.frameNumber = 103;
    r.animationFrames = 300;
    return r;
}

uint32_t MovieRecordWord(const uint8_t* wire, size_t at)
{
    return uint32_t(wire[at]) | uint32_t(wire[at + 1]) << 8 | uint32_t(wire[at + 2]) << 16 |
           uint32_t(wire[at + 3]) << 24;
}

} // namespace

// Written and read back, field by field; the pointer words are 0 and come back null; the
// values stand at their offsets of the wire layout.
TEST(MovieRecordTest, TheWireCopyKeepsEveryFieldAndNoPointer)
{
    const PluginMovieRecord r = MovieRecordSample();
    uint8_t wire[kMovieRecordWireSize];
    WriteMovieRecordWire(r, wire);
    EXPECT_STREQ(reinterpret_cast<const char*>(wire + 564), "/movies/flight0000.tga");
    EXPECT_EQ(MovieRecordWord(wire, 828), 0u);
    EXPECT_EQ(MovieRecordWord(wire, 1140), 0u);
    EXPECT_EQ(MovieRecordWord(wire, 1112), 0x42900000u);  // 72.0f
    EXPECT_EQ(MovieRecordWord(wire, 1116), 32u);
    EXPECT_EQ(MovieRecordWord(wire, 1160), 103u);
    EXPECT_EQ(MovieRecordWord(wire, 1164), 300u);

    PluginMovieRecord back{};
    ASSERT_EQ(ReadMovieRecordWire(wire, sizeof wire, back), kNoErr);
    EXPECT_STREQ(back.movieFileName, r.movieFileName);
    EXPECT_STREQ(back.typeName, r.typeName);
    EXPECT_STREQ(back.extension, r.extension);
    EXPECT_STREQ(back.destination.path, r.destination.path);
    EXPECT_STREQ(back.compressionText, r.compressionText);
    EXPECT_EQ(back.replaced, 1);
    EXPECT_EQ(back.settings, nullptr);
    EXPECT_EQ(back.pixels, nullptr);
    EXPECT_EQ(back.resolution, 72.0f);
    EXPECT_EQ(back.width, 320);
    EXPECT_EQ(back.height, 240);
    EXPECT_EQ(back.rowBytes, 1280);
    EXPECT_EQ(back.rowCount, 240);
    EXPECT_EQ(back.framesPerSecond, 29.97f);
    EXPECT_EQ(back.frameIndex, 3);
    EXPECT_EQ(back.frameNumber, 103);
    EXPECT_EQ(back.animationFrames, 300);
}

// A copy cut at any length, an unterminated text and impossible frame fields answer 2 (or keep
// the text inside its field), never a read past the bytes given.
TEST(MovieRecordTest, DamagedCopiesAnswerTheFormatError)
{
    const PluginMovieRecord r = MovieRecordSample();
    uint8_t wire[kMovieRecordWireSize];
    WriteMovieRecordWire(r, wire);
    for (size_t n = 0; n < kMovieRecordWireSize; ++n) {
        std::vector<uint8_t> cut(wire, wire + n);
        PluginMovieRecord out{};
        EXPECT_EQ(ReadMovieRecordWire(cut.data(), cut.size(), out), kErrInvalidFormat) << n;
    }

    uint8_t open[kMovieRecordWireSize];
    std::memcpy(open, wire, sizeof open);
    std::memset(open, 'x', 260);  // no terminator in the file name
    PluginMovieRecord out{};
    ASSERT_EQ(ReadMovieRecordWire(open, sizeof open, out), kNoErr);
    EXPECT_EQ(std::strlen(out.movieFileName), 259u);

    struct SCase {
        size_t offset;
        uint32_t value;
    };
    const SCase cases[] = {
        {1120, 0xFFFFFFFFu},  // negative width
        {1124, 70000},        // height beyond any picture
        {1128, 100},          // row bytes shorter than a row
        {1136, 241},          // more rows than the picture
        {1156, 0x80000000u},  // negative frame index
        {1152, 0x7FC00000u},  // frame rate no number
    };
    for (const SCase& c : cases) {
        uint8_t bad[kMovieRecordWireSize];
        std::memcpy(bad, wire, sizeof bad);
        for (int i = 0; i < 4; ++i)
            bad[c.offset + i] = uint8_t(c.value >> (8 * i));
        EXPECT_EQ(ReadMovieRecordWire(bad, sizeof bad, out), kErrInvalidFormat) << c.offset;
    }
    EXPECT_EQ(ReadMovieRecordWire(nullptr, 5000, out), kErrInvalidFormat);
}

// Digits of the plug-in's extension stand for any digits: a numbered frame name keeps its
// length, any other name gets the extension appended.
TEST(MovieRecordTest, TheExtensionReplacesAMatchingTailAndIsAppendedOtherwise)
{
    EXPECT_TRUE(MatchesWithDigits("0000.tga", "1234.tga"));
    EXPECT_FALSE(MatchesWithDigits("0000.tga", "12a4.tga"));
    EXPECT_FALSE(MatchesWithDigits("0000.tga", "234.tga"));
    EXPECT_FALSE(MatchesWithDigits(".avi", ".AVI"));
    EXPECT_FALSE(MatchesWithDigits(nullptr, "x"));
    EXPECT_FALSE(MatchesWithDigits("x", nullptr));

    struct SCase {
        const char* name;
        const char* extension;
        const char* result;
    };
    const SCase cases[] = {
        {"flight0042.tga", "0000.tga", "flight0000.tga"},
        {"flight.tga", "0000.tga", "flight.tga0000.tga"},
        {"flight", ".avi", "flight.avi"},
        {"flight.avi", ".avi", "flight.avi"},
        {"ab", "0000.tga", "ab0000.tga"},
        {"flight", "", "flight"},
    };
    for (const SCase& c : cases) {
        char name[260];
        std::strcpy(name, c.name);
        ApplyMovieExtension(name, sizeof name, c.extension);
        EXPECT_STREQ(name, c.result) << c.name << " + " << c.extension;
    }
    char small[8] = "abcdefg";
    ApplyMovieExtension(small, sizeof small, ".avi");
    EXPECT_STREQ(small, "abcdefg");  // no room: cut at the buffer
}
