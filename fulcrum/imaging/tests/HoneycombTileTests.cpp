/*
 * Renders honeycomb noise into small images and checks a copy of the pixels. The first test draws
 * two tiles whose starting points lie one period apart and expects equal words, each a grey with
 * zero alpha. The second limits drawing to an active area and expects the pixels around it to keep
 * their fill.
 */
#include "fulcrum/core/Random.h"

#include "fulcrum/imaging/tests/ImageFixture.h"

#include <set>
#include <vector>

namespace {

using HoneycombTileTest = ImageFixture;

std::vector<uint32_t> Pixels(CImage& image)
{
    CHolder hold(&image);
    // The words are copied while the hold is alive, so the vector outlives it. Callers index it as
    // y * width + x, which needs rows without padding.
    return std::vector<uint32_t>(reinterpret_cast<uint32_t*>(image.Get()),
                                 reinterpret_cast<uint32_t*>(image.Get()) + image.TotalUnits());
}

TEST_F(HoneycombTileTest, TileIsGreyWithoutAlphaAndRepeatsWithItsPeriod)
{
    auto a = MakeImage(scratch_.get(), 24, 10);
    auto b = MakeImage(scratch_.get(), 24, 10);
    ASSERT_TRUE(CRandom::honeycomb_(a.get(), 0.25, 1.5, -3.0, 2.5f));
    // Size 2.5 tiles along (1, 2, 2): starting one period further gives the same tile.
    ASSERT_TRUE(CRandom::honeycomb_(b.get(), 1.25, 3.5, -1.0, 2.5f));
    const std::vector<uint32_t> pa = Pixels(*a);
    EXPECT_EQ(pa, Pixels(*b));

    std::set<uint32_t> greys;
    for (uint32_t p : pa) {
        const uint32_t g = p & 0xFF;
        EXPECT_EQ(p, (g << 16) | (g << 8) | g);
        greys.insert(g);
    }
    EXPECT_GT(greys.size(), 20u);
}

TEST_F(HoneycombTileTest, OnlyTheActiveAreaIsWritten)
{
    auto image = MakeImage(scratch_.get(), 8, 6);
    ASSERT_TRUE(image->SetVs(CImVector(0xFF123456u)));
    // CiRect takes top, left, bottom, right: this area is rows 1 to 4 and columns 2 to 5.
    ASSERT_TRUE(image->SetActiveArea(CiRect(1, 2, 5, 6)));
    ASSERT_TRUE(CRandom::honeycomb_(image.get(), 0.0, 0.0, 0.0, 0.5f));
    const std::vector<uint32_t> p = Pixels(*image);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const bool inside = y >= 1 && y < 5 && x >= 2 && x < 6;
            EXPECT_EQ(p[y * 8 + x] == 0xFF123456u, !inside) << x << "," << y;
        }
    EXPECT_FALSE(CRandom::honeycomb_(nullptr, 0.0, 0.0, 0.0, 1.0f));
}

} // namespace
