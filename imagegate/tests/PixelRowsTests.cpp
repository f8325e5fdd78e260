/*
 * Checks the pixel row converters, the rectangle copy between pixel maps, and the resolution,
 * shrink and rotate helpers against small buffers whose results were worked out by hand. The row
 * tests call a converter directly on bytes, while the map tests wrap a vector in a PixelMapInfo
 * and go through CopyPixelMapRect, which must pick the right conversion from mode, depth and
 * planes. Maps point into vectors owned by the test, so the vectors must outlive the maps. The
 * calls that can refuse their input return 0 when they accept it and 1 when they refuse.
 */
#include "imagegate/util/PixelRows.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A map over the given bytes with the layout fields set; tables and channels as the test needs.
PixelMapInfo PixelRowsMap(Bytes& bytes, int32_t mode, int32_t columns, int32_t rows, int32_t depth, int32_t planes,
                          int32_t colBytes, int32_t rowBytes)
{
    // The map borrows the vector's storage, so the vector must not be resized or destroyed while
    // the map is in use.
    PixelMapInfo info;
    info.data = bytes.data();
    info.mode = mode;
    info.columns = columns;
    info.rows = rows;
    info.bitsPerPixel = depth;
    // Maps with several planes get 8 bits per channel, and a single plane uses the whole depth: 24
    // bits in 3 planes gives 8, 2-bit grey gives 2.
    info.bitsPerChannel = planes > 1 ? 8 : depth;
    info.planes = planes;
    info.colBytes = colBytes;
    info.rowBytes = rowBytes;
    // The samples of one pixel lie next to each other, so a step of one byte leads from plane to
    // plane.
    info.planeBytes = 1;
    return info;
}

} // namespace

TEST(PixelRows, ConversionsIntoPixelsFollowTheirLayouts)
{
    struct Case {
        const char* name;
        void (*convert)(int32_t, const uint8_t*, uint8_t*);
        int32_t count;
        Bytes source;
        Bytes expected;
    };
    // The counts and values reach the edges of each layout. Ten 1-bit pixels need only the top two
    // bits of the second byte, and three 4-bit pixels only the high half of theirs. The 555
    // sources are low byte first: {0x00, 0x40} is 0x4000, whose top five-bit field is 16 and
    // widens to 132 in the third output byte. The 565 sources are high byte first: 0x0021 holds
    // blue 1 and green 1, giving 8 and 4.
    const Case cases[] = {
        {"1-bit", Unpack1BitRow, 10, {0xA0, 0xC0}, {1, 0, 1, 0, 0, 0, 0, 0, 1, 1}},
        {"4-bit", Unpack4BitRow, 3, {0x1F, 0x70}, {1, 15, 7}},
        {"555 white", Rgb555RowTo24, 1, {0xFF, 0x7F}, {255, 255, 255}},
        {"555 blue 1", Rgb555RowTo24, 1, {0x01, 0x00}, {8, 0, 0}},
        {"555 red 16", Rgb555RowTo24, 1, {0x00, 0x40}, {0, 0, 132}},
        {"1555 alpha set", Rgb1555RowTo32, 1, {0x1F, 0x80}, {255, 0, 0, 255}},
        {"1555 alpha clear", Rgb1555RowTo32, 1, {0xFF, 0x7F}, {255, 255, 255, 0}},
        {"565 high byte first", Rgb565RowTo32, 2, {0xF8, 0x00, 0x00, 0x21}, {0, 0, 255, 0, 8, 4, 0, 0}},
        {"565 in 32", Rgb565In32RowTo32, 1, {9, 9, 0x07, 0xE0}, {0, 255, 0, 0}},
        {"grey", GrayRowTo32, 2, {7, 200}, {7, 7, 7, 0, 200, 200, 200, 0}},
        {"rgb24", Rgb24RowTo32, 1, {1, 2, 3}, {1, 2, 3, 0}},
        {"bgr24", Bgr24RowTo32, 1, {1, 2, 3}, {3, 2, 1, 0}},
        {"grey alpha", GrayAlphaRowTo32, 1, {9, 77}, {9, 9, 9, 77}},
        {"32 to 24", Pixel32RowTo24, 2, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 5, 6, 7}},
        {"32 to 24 swapped", Pixel32RowTo24Swapped, 1, {1, 2, 3, 4}, {3, 2, 1}},
        {"32 to 24 drop first", Pixel32RowTo24DropFirst, 1, {1, 2, 3, 4}, {2, 3, 4}},
        {"reverse", ReverseBytes32Row, 1, {1, 2, 3, 4}, {4, 3, 2, 1}},
        {"swap red blue", SwapRB32Row, 1, {1, 2, 3, 4}, {3, 2, 1, 4}},
        {"rotate bytes", RotateBytes32Row, 1, {1, 2, 3, 4}, {2, 3, 4, 1}},
        {"copy", Copy32Row, 1, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        // The 0xEE fill makes an output byte that the converter skipped differ from the expected
        // one.
        Bytes out(c.expected.size(), 0xEE);
        c.convert(c.count, c.source.data(), out.data());
        EXPECT_EQ(out, c.expected) << c.name;
    }
    Bytes out(2);
    // Channels count from 0, so channel 2 is the third byte of each four-byte pixel.
    ExtractChannelRow(2, Bytes{1, 2, 3, 4, 5, 6, 7, 8}.data(), out.data(), 2);
    EXPECT_EQ(out, (Bytes{3, 7}));
    // The output is deliberately not reset: finding 3 and 7 from the call before shows that
    // nothing was written.
    ExtractChannelRow(2, Bytes{1, 2, 3, 4, 5, 6, 7, 8}.data(), out.data(), 4);
    EXPECT_EQ(out, (Bytes{3, 7})) << "a channel beyond the pixel converts nothing";
}

TEST(PixelRows, PalettesTakeTheirEntriesAndFiveAndSixBitValuesRepeatTheirTopBits)
{
    const Bytes palette4 = {10, 11, 12, 13, 20, 21, 22, 23};
    const Bytes palette3 = {10, 11, 12, 20, 21, 22};
    Bytes out(8);
    // Index 1 selects the entry at byte 4 of the four-byte palette and at byte 3 of the three-byte
    // one. The fourth output byte is 0 in both, so the palette's own fourth byte, 23 here, is not
    // carried over.
    Palette4RowTo32(2, Bytes{1, 0}.data(), out.data(), palette4.data());
    EXPECT_EQ(out, (Bytes{20, 21, 22, 0, 10, 11, 12, 0}));
    Palette3RowTo32(2, Bytes{1, 0}.data(), out.data(), palette3.data());
    EXPECT_EQ(out, (Bytes{20, 21, 22, 0, 10, 11, 12, 0}));

    const struct {
        uint32_t v;
        // The top bits refill the low ones: 16 as five bits is 16 << 3 | 16 >> 2 = 132, and as six
        // bits 16 << 2 | 16 >> 4 = 65.
        uint8_t five, six;
    } widen[] = {{0, 0, 0}, {1, 8, 4}, {16, 132, 65}, {31, 255, 125}, {63, 0, 255}};
    for (const auto& w : widen) {
        // 63 does not fit in five bits, so its five-bit column is only a filler.
        if (w.v < 32) {
            EXPECT_EQ(Widen5(w.v), w.five) << w.v;
        }
        EXPECT_EQ(Widen6(w.v), w.six) << w.v;
    }
}

TEST(PixelRows, BackwardConversionsWorkInPlace)
{
    // Each source occupies the front of the buffer its wider result fills.
    Bytes buffer(16, 0xEE);
    buffer[0] = 0xA0;
    Unpack1BitRow(4, buffer.data(), buffer.data());
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{1, 0, 1, 0}));

    buffer = {5, 6, 7, 8};
    buffer.resize(16);
    // Pixels must be converted from last to first. Going forward, pixel 0 would fill bytes 0 to 3
    // and destroy the greys 6, 7 and 8 before they were read.
    GrayRowTo32(4, buffer.data(), buffer.data());
    EXPECT_EQ(buffer, (Bytes{5, 5, 5, 0, 6, 6, 6, 0, 7, 7, 7, 0, 8, 8, 8, 0}));

    buffer = {1, 2, 3, 4, 5, 6};
    buffer.resize(8);
    Bgr24RowTo32(2, buffer.data(), buffer.data());
    EXPECT_EQ(buffer, (Bytes{3, 2, 1, 0, 6, 5, 4, 0}));

    buffer = {0xFF, 0x7F, 0x01, 0x00};
    buffer.resize(6);
    // Two bytes become three, so pixel 0's third byte lands on index 2, where pixel 1's low byte
    // is stored. Pixel 1 has to be read before that.
    Rgb555RowTo24(2, buffer.data(), buffer.data());
    EXPECT_EQ(buffer, (Bytes{255, 255, 255, 8, 0, 0}));
}

TEST(PixelRows, PixelMapLayoutsAreCheckedByModeDepthAndPlanes)
{
    // The expected column is the return value, 0 for a layout that is taken and 1 for one that is
    // refused. Several rows differ from an accepted one in one respect only, such as 32-bit RGB
    // with 3 planes instead of 4, or 8-bit grey that claims 16 bits per channel.
    const struct {
        int32_t mode, depth, planes, bitsPerChannel, expected;
    } cases[] = {
        {kPixelMapBitmap, 1, 1, 1, 0},    {kPixelMapBitmap, 8, 1, 8, 1},    {kPixelMapGrayscale, 1, 1, 1, 1},
        {kPixelMapGrayscale, 2, 1, 2, 0}, {kPixelMapGrayscale, 8, 1, 8, 0}, {kPixelMapGrayscale, 8, 1, 16, 1},
        {kPixelMapIndexed, 4, 1, 4, 0},   {kPixelMapIndexed, 8, 2, 8, 1},   {kPixelMapRGB, 24, 3, 8, 0},
        {kPixelMapRGB, 32, 4, 8, 0},      {kPixelMapRGB, 32, 3, 8, 1},      {kPixelMapRGB, 48, 3, 16, 1},
        {7, 8, 1, 8, 1},
    };
    for (const auto& c : cases) {
        PixelMapInfo info;
        info.mode = c.mode;
        info.bitsPerPixel = c.depth;
        info.planes = c.planes;
        info.bitsPerChannel = c.bitsPerChannel;
        EXPECT_EQ(CheckPixelMapLayout(info), c.expected) << c.mode << "/" << c.depth << "/" << c.planes;
    }
}

TEST(PixelRows, PackedGreyIndexedAndBitmapSourcesBecomeGreyOrColourPixels)
{
    Bytes out(16, 0xEE);
    PixelMapInfo dst = PixelRowsMap(out, kPixelMapRGB, 4, 1, 32, 4, 4, 16);
    // Rectangles are given as top, left, bottom, right with the last two exclusive, so this is one
    // row of four columns.
    const SPixelRect row{0, 0, 1, 4};

    // 0x1B is 00 01 10 11 in binary, the levels 0 to 3 from the high bits down; each is multiplied
    // by 85 to span 0 to 255.
    Bytes grey = {0x1B};
    const PixelMapInfo grey2 = PixelRowsMap(grey, kPixelMapGrayscale, 4, 1, 2, 1, 1, 1);
    ASSERT_EQ(CopyPixelMapRect(grey2, row, dst, row, nullptr), 0);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 85, 85, 85, 0, 170, 170, 170, 0, 255, 255, 255, 0}));

    uint8_t red[256] = {}, green[256] = {}, blue[256] = {};
    red[2] = 200, green[2] = 100, blue[2] = 50;
    // The high half of a byte comes first, so the indices are 0, 2, 2, 0. Entry 2 is written blue,
    // green, red as 50, 100, 200.
    Bytes indexed = {0x02, 0x20};
    PixelMapInfo indexed4 = PixelRowsMap(indexed, kPixelMapIndexed, 4, 1, 4, 1, 1, 2);
    indexed4.redLut = red, indexed4.greenLut = green, indexed4.blueLut = blue;
    ASSERT_EQ(CopyPixelMapRect(indexed4, row, dst, row, nullptr), 0);
    EXPECT_EQ(out, (Bytes{0, 0, 0, 0, 50, 100, 200, 0, 50, 100, 200, 0, 0, 0, 0, 0}));

    // Equal table entries: a clear bit takes the complement of the set bit's value.
    Bytes bits = {0xA0};
    PixelMapInfo bitmap = PixelRowsMap(bits, kPixelMapBitmap, 4, 1, 1, 1, 1, 1);
    bitmap.redLut = green; // entries 0 and 1 are both 0
    Bytes out3(12, 0xEE);
    const PixelMapInfo dst3 = PixelRowsMap(out3, kPixelMapRGB, 4, 1, 24, 3, 3, 12);
    ASSERT_EQ(CopyPixelMapRect(bitmap, row, dst3, row, nullptr), 0);
    EXPECT_EQ(out3, (Bytes{0, 0, 0, 255, 255, 255, 0, 0, 0, 255, 255, 255}));
    // With two different entries the table is taken as it stands: a set bit reads entry 1 (40), a
    // clear bit entry 0 (30). The red table alone supplies all three bytes.
    red[0] = 30, red[1] = 40;
    bitmap.redLut = red;
    ASSERT_EQ(CopyPixelMapRect(bitmap, row, dst3, row, nullptr), 0);
    EXPECT_EQ(out3, (Bytes{40, 40, 40, 30, 30, 30, 40, 40, 40, 30, 30, 30}));
}

TEST(PixelRows, RgbPlanesAreCopiedByChannelAndStopAtAChannelTheDestinationLacks)
{
    // Source: 3x2 interleaved RGB with channels 1, 2, 3; destination interleaved with 1 and 2 only.
    Bytes src(18);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = uint8_t(i + 1);
    PixelMapInfo source = PixelRowsMap(src, kPixelMapRGB, 3, 2, 24, 3, 3, 9);
    source.channelMap[0] = 1, source.channelMap[1] = 2, source.channelMap[2] = 3;
    Bytes out(16, 0);
    PixelMapInfo dest = PixelRowsMap(out, kPixelMapRGB, 2, 2, 32, 4, 4, 8);
    // Pixels stay four bytes apart, but only planes 0 and 1 count, so the last two channelMap
    // entries must not be matched.
    dest.planes = 2;
    dest.channelMap[0] = 2, dest.channelMap[1] = 1, dest.channelMap[2] = 9, dest.channelMap[3] = 9;
    // The first number is the count, followed by that many channels: 1, 3 and 2, handled in this
    // order.
    const int16_t channels[] = {3, 1, 3, 2};
    // The source rectangle starts at column 1; the destination's is clipped to its 2 x 2.
    ASSERT_EQ(CopyPixelMapRect(source, SPixelRect{0, 1, 2, 3}, dest, SPixelRect{0, 0, 5, 5}, channels), 0);
    EXPECT_EQ(out, (Bytes{0, 4, 0, 0, 0, 7, 0, 0, 0, 13, 0, 0, 0, 16, 0, 0}))
        << "channel 1 was copied into plane 1; the stop at channel 3 left channel 2 uncopied";
}

TEST(PixelRows, RectangleCopyRefusesWhatWouldReachOutsideItsMaps)
{
    Bytes src(16, 1), dst(16, 0);
    const PixelMapInfo source = PixelRowsMap(src, kPixelMapGrayscale, 4, 4, 8, 1, 1, 4);
    PixelMapInfo dest = PixelRowsMap(dst, kPixelMapRGB, 4, 1, 32, 4, 4, 16);
    const SPixelRect whole{0, 0, 4, 4};
    EXPECT_EQ(CopyPixelMapRect(source, SPixelRect{-1, 0, 4, 4}, dest, whole, nullptr), 1);
    EXPECT_EQ(CopyPixelMapRect(source, whole, dest, SPixelRect{0, -2, 1, 4}, nullptr), 1);
    EXPECT_EQ(CopyPixelMapRect(source, SPixelRect{3, 0, 2, 4}, dest, whole, nullptr), 1) << "negative height";
    EXPECT_EQ(CopyPixelMapRect(source, SPixelRect{2, 0, 2, 4}, dest, whole, nullptr), 0) << "empty";
    // Neither the refused calls nor the empty one may have written a byte.
    EXPECT_EQ(dst, Bytes(16, 0));
    // Each map below is a copy of the source with one field changed.
    PixelMapInfo noData = source;
    noData.data = nullptr;
    EXPECT_EQ(CopyPixelMapRect(noData, whole, dest, whole, nullptr), 1);
    PixelMapInfo oddMode = source;
    oddMode.mode = 5;
    EXPECT_EQ(CopyPixelMapRect(oddMode, whole, dest, whole, nullptr), 1);
    PixelMapInfo oddDepth = source;
    oddDepth.bitsPerPixel = 16;
    EXPECT_EQ(CopyPixelMapRect(oddDepth, whole, dest, whole, nullptr), 1);
    // A step of 2 bytes is too small for a 32-bit pixel. This changes the shared destination
    // itself, so it has to come last.
    dest.colBytes = 2;
    EXPECT_EQ(CopyPixelMapRect(source, whole, dest, whole, nullptr), 1);
}

TEST(PixelRows, ResolutionIsSixteenDotSixteenWithZeroAs72)
{
    // A fresh map is expected to hold 0 as its resolution, which reads as 72.
    PixelMapInfo info;
    EXPECT_EQ(HorizontalResolution(info), 72.0L);
    info.horizontalRes = 300 << 16;
    // 0x0048 is 72 and 0x8000 / 65536 is 0.5.
    info.verticalRes = 0x00488000;
    EXPECT_EQ(HorizontalResolution(info), 300.0L);
    EXPECT_EQ(VerticalResolution(info), 72.5L);
}

TEST(PixelRows, ShrinkingAveragesWholeStepsAndRefusesStepsBelowOne)
{
    const Bytes src = {0, 0, 0, 0, 10, 20, 30, 40, 100, 100, 100, 100, 200, 200, 200, 201, 9, 9, 9, 9};
    Bytes out(12, 0xEE);
    ASSERT_EQ(ShrinkRow32(5, 3, src.data(), out.data(), 2.0f), 0);
    // Pixels 0-1, 2-3, then 4 would pass the end and moves back to 3-4.
    EXPECT_EQ(out, (Bytes{5, 10, 15, 20, 150, 150, 150, 150, 104, 104, 104, 105}));

    const Bytes src24 = {0, 0, 0, 3, 6, 9, 30, 30, 30};
    Bytes out24(3);
    // The step of 2.5 averages two whole pixels, 0-1, and the sums 3, 6 and 9 halve to 1, 3 and 4
    // because fractions are dropped.
    ASSERT_EQ(ShrinkRow24(3, 1, src24.data(), out24.data(), 2.5f), 0);
    EXPECT_EQ(out24, (Bytes{1, 3, 4}));

    // 6.0 exceeds the five source pixels. NaN compares false with everything, so a range check
    // must be written to refuse it too.
    for (float step : {0.0f, 0.5f, -3.0f, 6.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(ShrinkRow32(5, 3, src.data(), out.data(), step), 1) << step;
}

TEST(PixelRows, RotationMovesEveryPixelAndMirrorReversesRows)
{
    // 3 x 2: pixel values 1..6 in byte 0, the fourth byte 0xFF.
    auto make = [] {
        Bytes b(24);
        for (int i = 0; i < 6; ++i)
            b[4 * i] = uint8_t(i + 1), b[4 * i + 3] = 0xFF;
        return b;
    };
    auto firstBytes = [](const Bytes& b) {
        Bytes v;
        for (size_t i = 0; i < b.size(); i += 4)
            v.push_back(b[i]);
        return v;
    };
    // Positive angles turn clockwise: the rows 1 2 3 and 4 5 6 become 4 1, 5 2 and 6 3. 270 and
    // -90 must agree.
    const struct {
        int32_t angle, width, height;
        Bytes order;
    } cases[] = {
        {90, 2, 3, {4, 1, 5, 2, 6, 3}},
        {-90, 2, 3, {3, 6, 2, 5, 1, 4}},
        {270, 2, 3, {3, 6, 2, 5, 1, 4}},
        {180, 3, 2, {6, 5, 4, 3, 2, 1}},
    };
    for (const auto& c : cases) {
        Bytes b = make();
        int32_t w = 0, h = 0, rb = 0;
        ASSERT_EQ(RotateImage32InPlace(b.data(), 12, 3, 2, w, h, rb, c.angle), 0) << c.angle;
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        EXPECT_EQ(rb, c.width * 4);
        EXPECT_EQ(firstBytes(b), c.order) << c.angle;
        // Rotation uses the lowest bit of the fourth byte as a mark and leaves it clear, so 0xFF
        // comes back as 0xFE.
        EXPECT_EQ(b[3], 0xFE) << "the marking bit is lost";
    }
    Bytes b = make();
    int32_t w = 0, h = 0, rb = 0;
    EXPECT_EQ(RotateImage32InPlace(b.data(), 12, 3, 2, w, h, rb, 45), 1);
    EXPECT_EQ(RotateImage32InPlace(b.data(), 16, 3, 2, w, h, rb, 90), 1) << "padded rows";
    // A refused call must leave even the fourth bytes at 0xFF, so refusal has to come before any
    // marking.
    EXPECT_EQ(b, make());

    MirrorRows32(b.data(), 12, 3, 2);
    EXPECT_EQ(firstBytes(b), (Bytes{3, 2, 1, 6, 5, 4}));
}
