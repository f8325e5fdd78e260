/*
 * Exercises a gradient's two pivot tables, colours and alphas, from their defaults through adding,
 * removing, spacing and merging to the stored record. Both tables are kept in position order, so
 * many checks compare the list of positions as read from first to last. The record tests write a
 * gradient to bytes, alter those bytes, and read them into a second gradient that already holds
 * entries, which shows whether a read replaces them and whether a refused one leaves them alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fulcrum/core/ByteFlip.h"
#include "fulcrum/core/FcTypes.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/Gradient.h"

namespace {

class GradientEntity : public GlobalPoolTest {};

// Keeps the table's own order, so comparing the result checks the sorting as well as the contents.
std::vector<float> ColorPositions(const C3dGradient& g)
{
    std::vector<float> out;
    for (uint32_t i = 0; i < g.ColorCount(); ++i)
        out.push_back(g.ColorPivot(i).position);
    return out;
}

std::vector<uint8_t> WriteGradient(const C3dGradient& g)
{
    // The filler is nonzero so that a byte the writer skips stays visible; the layout test relies
    // on this when it expects zeros in unused places.
    std::vector<uint8_t> bytes(g.PersistentSize(), 0xCD);
    uint32_t offset = 0;
    EXPECT_EQ(g.WriteRecord(bytes.data(), uint32_t(bytes.size()), offset), kNoErr);
    EXPECT_EQ(offset, bytes.size());
    return bytes;
}

// Swaps every 32-bit word of the record except the name: header words and the whole block.
void SwapGradientRecord(std::vector<uint8_t>& bytes)
{
    auto swapAt = [&](size_t at) {
        uint32_t w;
        std::memcpy(&w, bytes.data() + at, 4);
        w = ByteFlip_(w);
        std::memcpy(bytes.data() + at, &w, 4);
    };
    // Only the first two header words are swapped; the rest of the header, the name included, is
    // left as it is.
    swapAt(0);
    swapAt(4);
    for (size_t at = C3dBase::kHeaderSize; at + 4 <= bytes.size(); at += 4)
        swapAt(at);
}

void PutWord(std::vector<uint8_t>& bytes, size_t at, int32_t value) { std::memcpy(bytes.data() + at, &value, 4); }

} // namespace

TEST_F(GradientEntity, ConstructionDefaultsAndCodes)
{
    C3dGradient g;
    EXPECT_TRUE(g.IsValid());
    EXPECT_STREQ(g.Name(), "Gradient");
    EXPECT_EQ(g.ColorCount(), 0u);
    EXPECT_EQ(g.AlphaCount(), 0u);
    EXPECT_EQ(g.FamilyCode(), FourCC("grad"));
    EXPECT_EQ(g.TypeCode(), FourCC("base"));
    EXPECT_TRUE(g.IsFamily(FourCC("grad")));
    EXPECT_FALSE(g.IsFamily(FourCC("txtr")));
    EXPECT_STREQ(g.ResourceTypeName(), "C3dBaseGradient");

    // Changed first, so the zero below proves that SetDefaults resets the settings as well as the
    // tables.
    g.firstSetting = 5;
    g.SetDefaults();
    EXPECT_EQ(g.firstSetting, 0);
    ASSERT_EQ(g.ColorCount(), 2u);
    ASSERT_EQ(g.AlphaCount(), 2u);
    EXPECT_FLOAT_EQ(g.ColorPivot(0).red, 1.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(0).position, 0.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(1).blue, 0.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(1).position, 1.0f);
    EXPECT_FLOAT_EQ(g.AlphaPivot(0).alpha, 1.0f);
    EXPECT_FLOAT_EQ(g.AlphaPivot(1).alpha, 1.0f);
    EXPECT_FLOAT_EQ(g.AlphaPivot(1).position, 1.0f);
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(g.ColorPivot(i).midpoint, 0.5f);
        EXPECT_FLOAT_EQ(g.AlphaPivot(i).midpoint, 0.5f);
    }
    // Defaults again replace, never add.
    g.SetDefaults();
    EXPECT_EQ(g.ColorCount(), 2u);
    // A colour pivot takes 28 bytes and an alpha pivot 20 on top of a fixed 316, so the defaults
    // come to 316 + 56 + 40 = 412.
    EXPECT_EQ(g.PersistentSize(), 316u + 2 * 28 + 2 * 20);
}

TEST_F(GradientEntity, InsertionKeepsPositionOrderAndRemovalNeedsExactBytes)
{
    C3dGradient g;
    g.SetDefaults();
    ASSERT_EQ(g.AddColorPivot(CImVector(uint8_t(255), uint8_t(128), uint8_t(0)), 0.5f, 0.25f), kNoErr);
    EXPECT_EQ(ColorPositions(g), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    // A copy, since the table is altered before this entry is used to remove its original.
    const C3dGradient::SGradientColorEntry mid = g.ColorPivot(1);
    EXPECT_FLOAT_EQ(mid.red, 1.0f);
    EXPECT_NEAR(mid.green, 128 / 255.0f, 1e-6);
    EXPECT_FLOAT_EQ(mid.blue, 0.0f);
    EXPECT_FLOAT_EQ(mid.midpoint, 0.25f);

    ASSERT_EQ(g.AddAlphaPivot(0.3f, 0.2f, 0.5f), kNoErr);
    EXPECT_FLOAT_EQ(g.AlphaPivot(1).position, 0.2f);

    C3dGradient::SGradientColorEntry other = mid;
    // Moves the midpoint by the smallest step a float can take, which is already enough for no
    // match.
    other.midpoint = std::nextafter(other.midpoint, 1.0f);
    EXPECT_EQ(g.RemoveColorEntry(other), kErrNotFound);
    EXPECT_EQ(g.ColorCount(), 3u);
    EXPECT_EQ(g.RemoveColorEntry(mid), kNoErr);
    EXPECT_EQ(ColorPositions(g), (std::vector<float>{0.0f, 1.0f}));
    // The midpoint is not set here, so the match depends on a new entry's default being the 0.5
    // that was added above.
    C3dGradient::SGradientAlphaEntry alpha;
    alpha.alpha = 0.3f;
    alpha.position = 0.2f;
    EXPECT_EQ(g.RemoveAlphaEntry(alpha), kNoErr);
    EXPECT_EQ(g.RemoveAlphaEntry(alpha), kErrNotFound);

    // Copying a gradient's own table doubles it once.
    ASSERT_EQ(g.CopyColorPivots(g), kNoErr);
    // Equal positions do not merge, so two entries become four. Since source and target are one
    // table, the copy must stop at the entries present at the start.
    EXPECT_EQ(ColorPositions(g), (std::vector<float>{0.0f, 0.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(g.ClearColorPivots());
    EXPECT_EQ(g.ColorCount(), 0u);
}

TEST_F(GradientEntity, ColoursFromATableAreEvenlySpaced)
{
    struct Case {
        uint32_t count;
        std::vector<float> positions;
    };
    // With n colours, entry i lands at i / (n - 1), so four give steps of 1/3. A single colour
    // would divide by zero and is placed at 0 instead.
    const Case cases[] = {
        {0, {0.0f, 1.0f}}, // unchanged defaults
        {1, {0.0f}},
        {4, {0.0f, 1.0f / 3, 2.0f / 3, 1.0f}},
    };
    for (const Case& c : cases) {
        C3dGradient g;
        g.SetDefaults();
        CDynTable<C3dColor> colours;
        for (uint32_t i = 0; i < c.count; ++i)
            ASSERT_TRUE(colours.Grow(C3dColor(0.1f * float(i), 0.2f, 0.3f), 1));
        ASSERT_EQ(g.SetColorsFromTable(colours), kNoErr);
        const std::vector<float> got = ColorPositions(g);
        ASSERT_EQ(got.size(), c.positions.size()) << c.count;
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_NEAR(got[i], c.positions[i], 1e-6) << c.count;
        if (c.count == 4) {
            EXPECT_FLOAT_EQ(g.ColorPivot(3).red, 0.3f);
        }
        EXPECT_EQ(g.AlphaCount(), 2u);
    }
}

TEST_F(GradientEntity, RecordLayoutAndRoundTripInBothByteOrders)
{
    C3dGradient g;
    g.SetDefaults();
    g.firstSetting = 7;
    g.secondSetting = -3;
    g.SetName("Sunset");
    std::vector<uint8_t> bytes = WriteGradient(g);
    // The block is 52 bytes of fixed fields, then two colour pivots of 28 and two alpha pivots of
    // 20: 52 + 56 + 40 = 148.
    ASSERT_EQ(bytes.size(), C3dBase::kHeaderSize + 148u);
    const uint8_t* block = bytes.data() + C3dBase::kHeaderSize;
    int32_t words[5];
    std::memcpy(words, block, sizeof words);
    // After the first word come the two settings, then the colour count and the alpha count.
    EXPECT_EQ(words[0], 1);
    EXPECT_EQ(words[1], 7);
    EXPECT_EQ(words[2], -3);
    EXPECT_EQ(words[3], 2);
    EXPECT_EQ(words[4], 2);
    // Colour pivots start at 52 and alpha pivots at 52 + 56 = 108. The places probed hold no value
    // and must be written as zero, not left with the buffer's filler.
    for (uint32_t at : {20u, 40u, 52u + 20, 52u + 24, 52u + 28 + 20, 108u + 12, 108u + 16, 128u + 12})
        EXPECT_EQ(block[at], 0) << at;
    float position;
    std::memcpy(&position, block + 52 + 28 + 12, 4);
    EXPECT_FLOAT_EQ(position, 1.0f);

    for (bool swap : {false, true}) {
        std::vector<uint8_t> record = bytes;
        // Pivots stored out of order come back sorted.
        float early = 0.75f;
        std::memcpy(record.data() + C3dBase::kHeaderSize + 52 + 28 + 12, &early, 4);
        if (swap)
            SwapGradientRecord(record);
        C3dGradient read;
        read.SetDefaults();
        // An extra pivot at 0.5 in the target must be gone after the read, which shows that the
        // stored entries replace the old ones.
        ASSERT_EQ(read.AddColorPivot(CImVector(0u), 0.5f, 0.5f), kNoErr);
        uint32_t offset = 0;
        ASSERT_EQ(read.ReadRecord(record.data(), uint32_t(record.size()), offset), kNoErr) << swap;
        EXPECT_EQ(offset, record.size());
        EXPECT_STREQ(read.Name(), "Sunset");
        EXPECT_EQ(read.firstSetting, 7);
        EXPECT_EQ(read.secondSetting, -3);
        EXPECT_EQ(ColorPositions(read), (std::vector<float>{0.0f, 0.75f}));
        EXPECT_FLOAT_EQ(read.ColorPivot(0).green, 1.0f);
        ASSERT_EQ(read.AlphaCount(), 2u);
        EXPECT_FLOAT_EQ(read.AlphaPivot(1).position, 1.0f);
    }

    // One byte too few is enough for the write to be refused.
    std::vector<uint8_t> small(bytes.size() - 1);
    uint32_t offset = 0;
    EXPECT_EQ(g.WriteRecord(small.data(), uint32_t(small.size()), offset), kErrBufferSize);
}

TEST_F(GradientEntity, DamagedRecordsAreRefused)
{
    C3dGradient g;
    g.SetDefaults();
    const std::vector<uint8_t> good = WriteGradient(g);
    // The two counts are the fourth and fifth words of the block, at 12 and 16.
    const size_t counts = C3dBase::kHeaderSize + 12;
    struct Case {
        const char* what;
        int32_t n, m;
        size_t cut;
    };
    // Three colours would need 52 + 84 + 40 = 176 bytes of a 148-byte block. For the wrapping
    // case, 0x7fffffff * 48 + 52 is 4 in 32 bits, which would seem to fit, so the size has to be
    // worked out more widely. The cut inside the header leaves 40 of its 52 bytes.
    const Case cases[] = {
        {"negative colour count", -1, 2, 0},
        {"negative alpha count", 2, -5, 0},
        {"colour count beyond the block", 3, 2, 0},
        {"count whose size wraps 32 bits", 0x7fffffff, 0x7fffffff, 0},
        {"block cut inside the last alpha pivot", 2, 2, 1},
        {"block cut inside its header", 0, 0, good.size() - C3dBase::kHeaderSize - 40},
        {"header only", 0, 0, good.size() - C3dBase::kHeaderSize},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> record = good;
        PutWord(record, counts, c.n);
        PutWord(record, counts + 4, c.m);
        record.resize(record.size() - c.cut);
        C3dGradient read;
        read.SetDefaults();
        uint32_t offset = 0;
        EXPECT_EQ(read.ReadRecord(record.data(), uint32_t(record.size()), offset), kErrDamagedData) << c.what;
        // The target keeps its two default colours, so the counts must be checked before the old
        // entries are cleared.
        EXPECT_EQ(read.ColorCount(), 2u) << c.what;
    }
}

TEST_F(GradientEntity, NanPositionsSortLast)
{
    C3dGradient g;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN compares false with every number, so a plain less-than gives no usable order. The NaNs
    // come first and in the middle here, and the later numbers must still be placed ahead of them.
    for (float p : {nan, 0.7f, nan, 0.1f, 0.4f}) {
        C3dGradient::SGradientColorEntry e;
        e.position = p;
        ASSERT_EQ(g.AddColorEntry(e), kNoErr);
    }
    const std::vector<float> got = ColorPositions(g);
    EXPECT_FLOAT_EQ(got[0], 0.1f);
    EXPECT_FLOAT_EQ(got[1], 0.4f);
    EXPECT_FLOAT_EQ(got[2], 0.7f);
    EXPECT_TRUE(std::isnan(got[3]) && std::isnan(got[4]));
}

TEST_F(GradientEntity, FactoryGivesDefaults)
{
    // The factory's gradient is already filled with defaults, unlike a constructed one, and
    // belongs to the caller.
    C3dGradient* g = NewGradient();
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->ColorCount(), 2u);
    delete g;
}

TEST_F(GradientEntity, EntriesFromPixelsAppendAndRemove)
{
    C3dGradient g;
    g.SetDefaults();
    // Red is the third byte from the bottom and blue the lowest: 0xFF336699 gives red 0x33 and
    // blue 0x99. The three colours replace the two defaults and are spaced at 0, 0.5 and 1.
    const uint32_t pixels[] = {0xFF336699u, 0x00FF0000u, 0x80000080u};
    ASSERT_EQ(SetGradientFromPixels(g, pixels, 3), kNoErr);
    ASSERT_EQ(g.ColorCount(), 3u);
    EXPECT_FLOAT_EQ(g.ColorPivot(0).red, 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(0).blue, 0x99 / 255.0f);
    EXPECT_FLOAT_EQ(g.ColorPivot(1).position, 0.5f);
    EXPECT_FLOAT_EQ(g.ColorPivot(2).blue, 0x80 / 255.0f);
    EXPECT_EQ(g.AlphaCount(), 2u) << "the pixels' alpha bytes do not touch the alpha entries";
    // 316 + 3 * 28 + 2 * 20 = 440.
    EXPECT_EQ(g.PersistentSize(), 440u);

    // Removal needs every value to match.
    struct Case {
        uint32_t pixel;
        float position, midpoint;
        int32_t result;
    };
    const Case cases[] = {
        {0x00336698u, 0.0f, 0.5f, kErrNotFound}, // blue one step off
        {0x00336699u, 0.01f, 0.5f, kErrNotFound},
        {0x00336699u, 0.0f, 0.4f, kErrNotFound},
        {0x12336699u, 0.0f, 0.5f, kNoErr},       // the alpha byte is not compared
    };
    // The cases share one gradient, so the three misses must leave the entry in place for the last
    // case to remove.
    for (const Case& c : cases) {
        const uint32_t before = g.ColorCount();
        EXPECT_EQ(RemoveGradientColorEntryPixel(g, c.pixel, c.position, c.midpoint), c.result) << std::hex << c.pixel;
        EXPECT_EQ(g.ColorCount(), before - (c.result == kNoErr ? 1u : 0u));
    }
    // The same division by 255 that the pixel went through is needed here, since the values must
    // match exactly.
    EXPECT_EQ(RemoveGradientColorEntry(g, C3dColor(0.0f, 0.0f, 0x80 / 255.0f), 1.0f, 0.5f), kNoErr);
    EXPECT_EQ(RemoveGradientAlphaEntry(g, 1.0f, 1.0f, 0.25f), kErrNotFound);
    EXPECT_EQ(RemoveGradientAlphaEntry(g, 1.0f, 1.0f, 0.5f), kNoErr);
    EXPECT_EQ(g.AlphaCount(), 1u);

    // Appending merges both tables in position order.
    C3dGradient other;
    other.SetDefaults();
    ASSERT_EQ(AppendGradientEntries(other, g), kNoErr);
    // Only the colour at 0.5 is left in g, and it slots between the defaults at 0 and 1. The one
    // remaining alpha joins two others.
    EXPECT_EQ(ColorPositions(other), (std::vector<float>{0.0f, 0.5f, 1.0f}));
    EXPECT_EQ(other.AlphaCount(), 3u);

    // No pixels: nothing changes.
    ASSERT_EQ(SetGradientFromPixels(other, nullptr, 0), kNoErr);
    // With a count of 0 the null pixel pointer is accepted and the existing entries stay.
    EXPECT_EQ(other.ColorCount(), 3u);
}
