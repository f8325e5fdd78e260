#include "fulcrum/imaging/LineKernels.h"

#include "fulcrum/imaging/tests/ImageOpsFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using PixelRow = std::vector<uint32_t>;

PixelRow Words(const std::vector<CImVector>& v)
{
    return PixelRow(v.begin(), v.end());
}

TEST(LineKernelsTest, TheSwitchCannotTurnOnWhatTheProcessorLacks)
{
    MmxScope scope(true);
    const uint8_t present = mmx64::hasmmx_;
#if defined(__x86_64__)
    EXPECT_TRUE(mmx64::HasMMX_());
    EXPECT_EQ(present, 1);
#endif
    mmx64::DisableMMX();
    EXPECT_FALSE(mmx64::HasMMX());
    mmx64::EnableMMX();
    EXPECT_EQ(mmx64::HasMMX(), present != 0);
    mmx64::hasmmx_ = 0;
    mmx64::EnableMMX();
    EXPECT_FALSE(mmx64::HasMMX());
    mmx64::hasmmx_ = present;
}

// Both result sets sample alike: each row blended across by fx, then down by fy, every
// channel floor-rounded; a weight of 0 reads no neighbour (the rows here are exactly as long
// as the samples need, so a read past them shows under the address sanitizer).
TEST(LineKernelsTest, BilinearSamplesAlongLines)
{
    for (bool mmx : {false, true}) {
        MmxScope scope(mmx);
        const std::vector<CImVector> top{CImVector(0u), CImVector(0xFFFFFFFFu)};
        const std::vector<CImVector> bottom{CImVector(0xFFFFFFFFu), CImVector(0xFFFFFFFFu)};
        std::vector<CImVector> out(3);
        // fx 64: top 63; bottom 255; fy 128: 63 + 96. dx 0 repeats the sample.
        mmx64::BiLine(top.data(), bottom.data(), 128, 0x4000, 0, out.data(), 3);
        EXPECT_EQ(Words(out), PixelRow(3, 0x9F9F9F9Fu));
        // Steps of half a pixel, the last one landing exactly on the last column.
        mmx64::BiLine(top.data(), bottom.data(), 0, 0, 0x8000, out.data(), 3);
        EXPECT_EQ(Words(out), (PixelRow{0u, 0x7F7F7F7Fu, 0xFFFFFFFFu}));

        const CImVector single[1] = {CImVector(0x12345678u)};
        mmx64::BiLine(single, single, 0, 0, 0, out.data(), 3);
        EXPECT_EQ(Words(out), PixelRow(3, 0x12345678u)) << "fx and fy 0 give p00 exactly";

        // TransLine: n + 1 pixels in 20.12 steps; n = 0 writes one.
        const uint32_t source[4] = {0u, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};   // 2 x 2
        std::vector<CImVector> line(3, CImVector(0xABABABABu));
        mmx64::TransLine(line.data(), reinterpret_cast<const uint8_t*>(source), 8, 0x800, 0, 0, 0, 0);
        EXPECT_EQ(Words(line), (PixelRow{0x7F7F7F7Fu, 0xABABABABu, 0xABABABABu}));
        mmx64::TransLine(line.data(), reinterpret_cast<const uint8_t*>(source), 8, 0, 0, 0x1000, 0x1000, 1);
        EXPECT_EQ(Words(line), (PixelRow{0u, 0xFFFFFFFFu, 0xABABABABu})) << "diagonal to the last pixel";
    }
}

TEST(LineKernelsTest, TransLineBlendLaysSamplesOverByTheirAlpha)
{
    const uint32_t source[3] = {0x00000000u, 0xFF000000u, 0x80000000u};
    std::vector<CImVector> line(3, CImVector(0xFFFFFFFFu));
    mmx64::TransLineBlend(line.data(), reinterpret_cast<const uint8_t*>(source), 12, 0, 0, 0x1000, 0, 2);
    EXPECT_EQ(Words(line), (PixelRow{0xFFFFFFFFu, 0xFF000000u, 0x007F7F7Fu}));
}

TEST(LineKernelsTest, LiquidTilesSampleTheDisplacedGrid)
{
    MmxScope scope(true);
    constexpr uint32_t kSize = 8;
    std::vector<CImVector> source(kSize * kSize);
    for (uint32_t y = 0; y < kSize; ++y) {
        for (uint32_t x = 0; x < kSize; ++x)
            source[y * kSize + x] = CImVector(0xFF000000u | (y * 16) << 8 | x * 16);
    }
    auto tile = [&](uint32_t row, uint32_t column, int32_t dx, int32_t dy) {
        std::vector<CImVector> out(kSize * kSize);
        const int32_t grid[8] = {dx, dy, dx, dy, dx, dy, dx, dy};
        mmx64::LiquidTileAAI(kSize, out.data(), source.data(), row, column, kSize, grid, 4);
        return out;
    };
    // No displacement: the tile is the source's own 4 x 4 block (written from out on).
    auto out = tile(0, 0, 0, 0);
    for (uint32_t j = 0; j < 4; ++j) {
        for (uint32_t k = 0; k < 4; ++k)
            EXPECT_EQ(out[j * kSize + k], source[j * kSize + k]) << j << "," << k;
    }
    // Half a pixel to the right: each pixel halfway to its right neighbour (16 apart: +8).
    out = tile(0, 0, 128, 0);
    EXPECT_EQ(out[2 * kSize + 1].Get(), 0xFF002018u);
    // Displaced far out, corners clamp inside the source: the last column's 2 x 2 block.
    out = tile(1, 1, 100000, 100000);
    const uint32_t corner = mmx64::Bilinear(&source[6 * kSize + 6], kSize * 4, 255, 255).Get();
    EXPECT_EQ(out[0].Get(), corner);
    EXPECT_EQ(out[3 * kSize + 3].Get(), corner);
}

TEST(LineKernelsTest, LiquidBlendResultSetsDifferInTheLowSixBits)
{
    const C2iVector v1[2] = {C2iVector(64, -128), C2iVector(63, -1)};
    const C2iVector v2[2] = {C2iVector(192, 640), C2iVector(0, 0)};
    C2iVector plain[2], grouped[2];
    mmx64::LiquidBlendCPP_(v1, v2, v1, v2, plain, 64, 64, 64, 64, 2);
    mmx64::LiquidBlendMMX_(v1, v2, v1, v2, grouped, 64, 64, 64, 64, 2);
    EXPECT_EQ(plain[0], C2iVector(128, 256));
    EXPECT_EQ(grouped[0], plain[0]) << "multiples of 64 agree";
    mmx64::LiquidBlendCPP_(v1, v2, v2, v2, plain, 256, 0, 0, 0, 2);
    mmx64::LiquidBlendMMX_(v1, v2, v2, v2, grouped, 256, 0, 0, 0, 2);
    EXPECT_EQ(plain[1], C2iVector(63, -1));
    EXPECT_EQ(grouped[1], C2iVector(0, -64));

    MmxScope scope(false);
    mmx64::LiquidBlend(v1, v2, v2, v2, plain, 256, 0, 0, 0, 2);
    EXPECT_EQ(plain[1], C2iVector(63, -1)) << "the switch picks the plain form";
}

} // namespace
