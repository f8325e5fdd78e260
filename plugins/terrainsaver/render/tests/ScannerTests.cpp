/*
 * Checks the renderer's fixed-point conversions and blends as plain calls, and its polygon filling
 * by drawing into small pixel buffers in memory and reading the pixels back. A drawing test makes
 * a target, sets the scanner's texture fields if it needs them, binds the target, fills and then
 * looks at chosen pixels. Binding comes after the texture fields because it also chooses the span
 * routine. The 16-bit layout is state outside the scanner and the target, so the test that changes
 * it puts it back.
 */
#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/Scanner.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// A pixel buffer of one depth with an optional depth buffer, bound to a scanner as the context
// binds its target.
struct ScannerTarget_ {
    int32_t width, height, bits;
    std::vector<uint8_t> pixels;
    std::vector<int32_t> depth;
    CPB_PixelDesc desc;

    // The buffers start zeroed, so an untouched pixel reads 0 and an untouched depth is the
    // farthest. The descriptor points into this object's own pixels; a copy of the object would
    // still draw into the first one's.
    ScannerTarget_(int32_t w, int32_t h, int32_t b, bool topDown = true)
        : width(w), height(h), bits(b), pixels(size_t(w * h * b / 8)), depth(size_t(w * h))
    {
        desc.Init(pixels.data(), w * b / 8, w, h, b, b, b / 8, topDown, b == 16 ? 9 : 0);
    }
    void Bind(CPB_Scanner& s, bool withDepth)
    {
        s.target = desc;
        s.clip = {0, 0, width, height};
        s.depthBuffer = withDepth ? depth.data() : nullptr;
        // Chosen last, from the target, clip and depth set above and the texture the caller has
        // set. Changing one of them afterwards needs another Bind.
        s.SelectSpanRoutine();
    }
    uint32_t At(int32_t x, int32_t y) const
    {
        // The row step is signed: in a bottom-up target row 0 is the last in memory and the
        // following rows lie at lower addresses, hence the ptrdiff_t product.
        const uint8_t* row = desc.firstRow + ptrdiff_t(y) * desc.rowStep;
        if (bits == 32)
            return reinterpret_cast<const uint32_t*>(row)[x];
        if (bits == 16)
            return reinterpret_cast<const uint16_t*>(row)[x];
        return row[x];
    }
};

TEST(RenderFixedPoint, ConversionsRoundToNearestWithTiesToEven)
{
    // Ties show the rounding: 2.5 goes to 2 but 3.5 to 4, and 0.5 / 1024 in 22.10 is half a unit
    // and goes to 0, while 1.5 units go to 2. The floor column goes downwards instead, -0.25 to
    // -1.
    struct Case {
        double value;
        int32_t integer, x1024, x2e23, floor16;
    } cases[] = {
        {2.5, 2, 2560, 20971520, 2},
        {-2.5, -2, -2560, -20971520, -3},
        {0.5 / 1024, 0, 0, 4096, 0},
        {1.5 / 1024, 0, 2, 12288, 0},
        {-0.25, 0, -256, -2097152, -1},
        {3.5, 4, 3584, 29360128, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPB_ToInt(c.value), c.integer) << c.value;
        EXPECT_EQ(CPB_To22_10(c.value), c.x1024) << c.value;
        EXPECT_EQ(CPB_To9_23(c.value), c.x2e23) << c.value;
        EXPECT_EQ(CPB_Floor16_16(c.value), c.floor16) << c.value;
    }
    EXPECT_EQ(CPB_ToInt(std::nan("")), 0) << "a NaN converts to nothing rather than undefined behaviour";
    // Two entries mirrored across the diagonal have different values, so a table with rows and
    // columns exchanged fails here.
    EXPECT_EQ(kCPB_DitherTable[1][3], 0x14800);
    EXPECT_EQ(kCPB_DitherTable[3][1], 0x3A000);
}

TEST(RenderFixedPoint, BlendsWeighTheSourceAgainstTheDestination)
{
    EXPECT_EQ(BlendPixel32(0x80FF4000u, 0x10203040u, 256), 0x80FF4000u);
    EXPECT_EQ(BlendPixel32(0x80FF4000u, 0x10203040u, 0), 0x10203040u);
    // The 32-bit weight runs from 0 to 256 and the result is cut, not rounded: 255 x 128 / 256 is
    // 127.5 and gives 0x7F.
    EXPECT_EQ(BlendPixel32(0x00FF0000u, 0x00000000u, 128), 0x007F0000u);
    // The mask picks red and blue, bits 10 to 14 and 0 to 4, and leaves green out. The 16-bit
    // weight runs from 0 to 32: 31 x 16 / 32 is 15.5 and gives 15.
    const uint32_t m = 0x7C1F;  // 5-5-5
    EXPECT_EQ(BlendPixel16(0x7FFF, 0x0000, 32, m), 0x7FFFu);
    EXPECT_EQ(BlendPixel16(0x7FFF, 0x0000, 0, m), 0x0000u);
    EXPECT_EQ(BlendPixel16(0x7FFF, 0x0000, 16, m), uint32_t(15 << 10 | 15 << 5 | 15));
}

// A square covered by a jittered lattice of triangles whose border points stay on the border.
TEST(RenderScanner, TrianglesSharingEdgesFillEveryPixelOnce)
{
    const int32_t size = 48, cells = 6;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-2.9f, 2.9f);
    std::vector<CPB_Point3d> points;
    for (int j = 0; j <= cells; ++j) {
        for (int i = 0; i <= cells; ++i) {
            float x = float(i * size / cells), y = float(j * size / cells);
            // Lattice points are 8 apart and move by at most 2.9, so neighbouring columns stay at
            // least 2.2 apart. A point on a border may slide along it but not off it, or the
            // square's edge would have gaps.
            if (i > 0 && i < cells)
                x += jitter(random);
            if (j > 0 && j < cells)
                y += jitter(random);
            points.push_back({x, y, 1.0f});
        }
    }
    ScannerTarget_ counts(size, size, 32);
    ScannerTarget_ scratch(size, size, 32);
    CPB_Scanner scanner;
    scratch.Bind(scanner, false);
    // Each triangle is drawn alone with colour 1 into a cleared buffer and then added up. Drawn
    // straight into one buffer, a pixel covered twice would still read 1; here it counts 2, and a
    // gap counts 0.
    auto draw = [&](int32_t a, int32_t b, int32_t c) {
        std::fill(scratch.pixels.begin(), scratch.pixels.end(), 0);
        const int32_t triangle[3] = {a, b, c};
        scanner.FillFlatPolygon(points.data(), triangle, 3, 1);
        for (size_t p = 0; p < counts.pixels.size(); p += 4)
            counts.pixels[p] = uint8_t(counts.pixels[p] + scratch.pixels[p]);
    };
    for (int j = 0; j < cells; ++j) {
        for (int i = 0; i < cells; ++i) {
            // With 7 points in a row, cell 0 gives the triangles 0, 1, 8 and 0, 8, 7, which share
            // the diagonal from 0 to 8.
            const int32_t v = j * (cells + 1) + i;
            draw(v, v + 1, v + cells + 2);
            draw(v, v + cells + 2, v + cells + 1);
        }
    }
    for (int32_t y = 0; y < size; ++y)
        for (int32_t x = 0; x < size; ++x)
            ASSERT_EQ(counts.At(x, y), 1u) << "pixel " << x << "," << y;
}

TEST(RenderScanner, EqualDepthKeepsThePixelsAlreadyDrawn)
{
    const CPB_Point3d points[4] = {{1, 1, 0.5f}, {9, 1, 0.5f}, {9, 7, 0.5f}, {1, 7, 0.5f}};
    const int32_t quad[4] = {0, 1, 2, 3};
    for (int bits : {32, 16}) {
        ScannerTarget_ t(12, 8, bits);
        CPB_Scanner scanner;
        t.Bind(scanner, true);
        scanner.FillFlatPolygon(points, quad, 4, 0x1234);
        scanner.FillFlatPolygon(points, quad, 4, 0x4321);
        EXPECT_EQ(t.At(4, 4), 0x1234u) << bits;
        EXPECT_EQ(t.At(0, 0), 0u) << bits;
        EXPECT_EQ(t.depth[4 * 12 + 4], 1 << 22) << "the depth of z 0.5 in 9.23";
        // This is 16 in 9.23, so the same z of 0.5 now beats the stored 0.5 although the depth
        // buffer was not cleared.
        scanner.depthOffset = 1 << 27;  // the next epoch is nearer than everything stored
        scanner.FillFlatPolygon(points, quad, 4, 0x4321);
        EXPECT_EQ(t.At(4, 4), 0x4321u) << bits;
    }
}

TEST(RenderScanner, AnEightBitTargetTakesTheLowByteAndIgnoresDepth)
{
    ScannerTarget_ t(8, 4, 8, false);
    CPB_Scanner scanner;
    t.Bind(scanner, true);
    // A larger depth is nearer, so with the largest value stored everywhere a depth test would
    // reject the whole triangle.
    std::fill(t.depth.begin(), t.depth.end(), INT32_MAX);
    const CPB_Point3d points[3] = {{0, 0, 1}, {8, 0, 1}, {8, 4, 1}};
    const int32_t triangle[3] = {0, 1, 2};
    scanner.FillFlatPolygon(points, triangle, 3, 0x1AB);
    EXPECT_EQ(t.At(7, 0), 0xABu);
    EXPECT_EQ(t.At(0, 3), 0u);
    EXPECT_EQ(t.pixels[3 * 8 + 7], 0xABu) << "bottom-up: row 0 is the last in memory";
}

TEST(RenderScanner, PolygonsTheEdgeTableCannotHoldAreNotDrawn)
{
    ScannerTarget_ t(8, 8, 32);
    CPB_Scanner scanner;
    t.Bind(scanner, false);
    // A ring of radius 3 around the middle of the target, so pixel 4,4 lies inside with 65 points
    // and also with the first 64. The limit is 64, and one point more drops the polygon whole.
    std::vector<CPB_Point3d> ring(65);
    std::vector<int32_t> indices(65);
    for (int i = 0; i < 65; ++i) {
        const double a = 6.283185307 * i / 65;
        ring[size_t(i)] = {float(4 + 3 * std::cos(a)), float(4 + 3 * std::sin(a)), 1};
        indices[size_t(i)] = i;
    }
    scanner.FillFlatPolygon(ring.data(), indices.data(), 65, 7);
    EXPECT_EQ(t.At(4, 4), 0u);
    scanner.FillFlatPolygon(ring.data(), indices.data(), 64, 7);
    EXPECT_EQ(t.At(4, 4), 7u);
}

TEST(RenderScanner, GouraudPlanesGiveTheVertexColours)
{
    const CPB_Point3d points[3] = {{0, 0, 1}, {64, 0, 1}, {0, 64, 1}};
    const float constant[9] = {0.5f, 0.25f, 0.75f, 0.5f, 0.25f, 0.75f, 0.5f, 0.25f, 0.75f};
    // Three channels per vertex. Red rises by 1/64 a pixel and is taken at pixel centres: 0.5 / 64
    // x 256 is 2 at x 0, and 31.5 / 64 x 256 is 126 at x 31.
    const float ramp[9] = {0, 0, 0, 1, 0, 0, 0, 0, 0};  // red grows along x
    const int32_t triangle[3] = {0, 1, 2};
    ScannerTarget_ t(64, 64, 32);
    CPB_ScannerGouraud scanner;
    t.Bind(scanner, false);
    scanner.FillShadedPolygon(points, constant, triangle, 3);
    EXPECT_EQ(t.At(10, 10), 0xFF8040C0u);
    scanner.FillShadedPolygon(points, ramp, triangle, 3);
    EXPECT_EQ(t.At(0, 5), 0xFF000000u | (uint32_t(0.5f / 64 * 256) << 16));
    EXPECT_EQ((t.At(31, 5) >> 16) & 0xFF, 126u) << "red at x + 0.5 = 31.5 of 64";

    CPB_Set16BitLayout(5, 6, 5);
    ScannerTarget_ h(64, 64, 16);
    h.Bind(scanner, true);
    scanner.FillShadedPolygon(points, constant, triangle, 3);
    EXPECT_EQ(h.At(10, 10), uint32_t(16 << 11 | 8 << 6 | 24)) << "five bits from the top of each 5-6-5 field";
    // Reached even when a check above fails, since EXPECT does not leave the test; the layout
    // would otherwise carry over into the tests that follow.
    CPB_Set16BitLayout(0, 0, 0);
}

TEST(RenderScanner, ModulatedTexturesTakeTheTopBitsOfTheirCoordinates)
{
    // A 64 x 2 texture: column c holds blue 8c (5-bit channel c).
    std::vector<uint32_t> texels(128);
    for (int c = 0; c < 64; ++c)
        texels[size_t(c)] = texels[size_t(64 + c)] = uint32_t((c & 31) << 3);
    CPB_PixelDesc texture;
    texture.Init(reinterpret_cast<uint8_t*>(texels.data()), 256, 64, 2, 32, 32, 4, true, 0);
    CPB_ScannerGouraud scanner;
    scanner.texture = &texture;
    scanner.textureLog2Width = 6;
    scanner.textureLog2Height = 1;
    ScannerTarget_ t(4, 4, 32);
    t.Bind(scanner, false);
    EXPECT_EQ(scanner.spanRoutine, &SpanTex32To32);
    // u constant at column 5 (in 27 fraction bits, scaled like a 9.23 plane), shade 128.
    const float u = (5.0f + 0.5f) / 64 * 16;  // the red plane holds u x 16 in 9.23
    const float shade = 128.0f / 256;
    // Each vertex carries u, v and shade in the places of red, green and blue. u is 5.5 / 64 x 16
    // = 1.375, the middle of column 5, so a small rounding error cannot reach a neighbouring
    // column.
    const float values[9] = {u, 0, shade, u, 0, shade, u, 0, shade};
    const CPB_Point3d points[3] = {{0, 0, 1}, {4, 0, 1}, {0, 4, 1}};
    const int32_t triangle[3] = {0, 1, 2};
    scanner.FillShadedPolygon(points, values, triangle, 3);
    EXPECT_EQ(t.At(0, 0), uint32_t(5 * 8)) << "shade 128 leaves the channel as c x 8, alpha 0";
    const float wrapped = u + 16.0f;  // one more whole turn wraps to the same column
    const float values2[9] = {wrapped, 0, shade, wrapped, 0, shade, wrapped, 0, shade};
    // Cleared so that the second check cannot pass on the pixels of the first drawing.
    std::fill(t.pixels.begin(), t.pixels.end(), 0);
    scanner.FillShadedPolygon(points, values2, triangle, 3);
    EXPECT_EQ(t.At(0, 0), uint32_t(5 * 8));
}

} // namespace
