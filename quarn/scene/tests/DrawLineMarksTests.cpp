// The working view's line-mark passes over rows of every width up to a few blocks, against a
// pixel-at-a-time reading of what each pass does.

#include "quarn/scene/DrawLineMarks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

namespace {

bool Opaque(uint32_t v) { return (v >> 24) == 0xFFu; }

// Rows of the width with opaque pixels, pixels one alpha step short of it and clear ones.
std::vector<uint32_t> MarkRow(std::mt19937& random, size_t width, bool allOpaque)
{
    std::vector<uint32_t> row(width);
    for (uint32_t& v : row) {
        const uint32_t colour = random() & 0x00FFFFFFu;
        const uint32_t kind = random() % 4;
        v = colour | (allOpaque || kind < 2 ? 0xFF000000u : kind == 2 ? 0xFE000000u : 0x7F000000u);
    }
    return row;
}

TEST(DrawLineMarks, EachPassOverARowIsThePixelByPixelOne)
{
    std::mt19937 random(7);
    for (size_t width = 0; width <= 100; ++width) {
        SCOPED_TRACE(width);
        for (int round = 0; round < 4; ++round) {
            // Opaque rows, and rows with one pixel that is not, at every place.
            // Cleared when all opaque; otherwise left exactly as it was (other pixels' bits too).
            std::vector<uint32_t> row = MarkRow(random, width, true), cleared = row;
            for (uint32_t& v : cleared)
                v &= 0xFEFFFFFFu;
            for (size_t at = 0; at < width; ++at) {
                std::vector<uint32_t> one = MarkRow(random, width, true);
                one[at] = random() % 2 ? one[at] & 0xFEFFFFFFu : (one[at] & 0x00FFFFFFu) | 0x7F000000u;
                if (random() % 2 && at + 1 < width)
                    one[width - 1] = (one[width - 1] & 0x00FFFFFFu) | 0x01000000u;
                const std::vector<uint32_t> before = one;
                EXPECT_FALSE(DrawRowClearIfOpaque(one.data(), one.size())) << at;
                EXPECT_EQ(one, before) << at;
            }
            EXPECT_TRUE(DrawRowClearIfOpaque(row.data(), row.size()));
            EXPECT_EQ(row, cleared);

            for (const bool set : {false, true}) {
                std::vector<uint32_t> bits = MarkRow(random, width, false), expected = bits;
                for (uint32_t& v : expected)
                    v = set ? v | 0x01000000u : v & 0xFEFFFFFFu;
                DrawRowLineBit(bits.data(), bits.size(), set);
                EXPECT_EQ(bits, expected) << set;
            }

            for (const bool fresh : {false, true}) {
                std::vector<uint32_t> pixels = MarkRow(random, width, false), expectedPixels = pixels;
                std::vector<uint8_t> marks(width), expectedMarks(width);
                for (size_t x = 0; x < width; ++x)
                    marks[x] = expectedMarks[x] = uint8_t(random() % 2);
                for (size_t x = 0; x < width; ++x) {
                    const uint8_t line = Opaque(expectedPixels[x]) ? 1 : 0;
                    expectedMarks[x] = fresh ? line : uint8_t(expectedMarks[x] | line);
                    expectedPixels[x] |= 0xFF000000u;
                }
                DrawRowTakeLines(pixels.data(), marks.data(), width, fresh);
                EXPECT_EQ(pixels, expectedPixels) << fresh;
                EXPECT_EQ(marks, expectedMarks) << fresh;
            }

            // Put back where marked: sparse marks (most groups of 16 without one) and dense.
            for (const uint32_t oneIn : {1u, 2u, 40u}) {
                std::vector<uint32_t> pixels = MarkRow(random, width, true), earlier = MarkRow(random, width, true);
                std::vector<uint8_t> marks(width);
                std::vector<uint32_t> expected = pixels;
                for (size_t x = 0; x < width; ++x) {
                    marks[x] = random() % oneIn == 0 ? uint8_t(1 + random() % 255) : 0;
                    if (marks[x])
                        expected[x] = earlier[x];
                }
                DrawRowPutBack(pixels.data(), marks.data(), earlier.data(), width);
                EXPECT_EQ(pixels, expected) << oneIn;
            }
        }
    }
}

} // namespace
