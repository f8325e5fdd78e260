/*
 * Drives the intensity, sketch and pick scanners directly, and then line drawing through a
 * context's decoders. The direct tests share a target that owns its pixel and depth memory;
 * binding it hands both to a scanner and then lets the scanner pick its span routine. Triangles
 * with known intensities or depths make the expected pixel a matter of simple arithmetic.
 */
#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/IntensityScanners.h"

#include "plugins/terrainsaver/render/tests/RenderThreadFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using IntensityScannerTest = RenderThreadFixture;

struct IntensityTarget_ {
    int32_t width, height, bits;
    std::vector<uint8_t> pixels;
    std::vector<int32_t> depth;
    CPB_PixelDesc desc;
    IntensityTarget_(int32_t w, int32_t h, int32_t b) : width(w), height(h), bits(b), pixels(size_t(w * h * b / 8)), depth(size_t(w * h))
    {
        desc.Init(pixels.data(), w * b / 8, w, h, b, b, b / 8, true, 0);
    }
    // SelectSpanRoutine comes last so that it chooses for the target and depth buffer just set.
    // Binding again with another depth choice is therefore enough to change the routine. The
    // scanner gets pointers into this object, which must outlive its use.
    void Bind(CPB_Scanner& s, bool withDepth)
    {
        s.target = desc;
        s.clip = {0, 0, width, height};
        s.depthBuffer = withDepth ? depth.data() : nullptr;
        s.SelectSpanRoutine();
    }
    uint32_t At(int32_t x, int32_t y) const
    {
        uint32_t v = 0;
        std::memcpy(&v, pixels.data() + size_t(y * width + x) * size_t(bits / 8), size_t(bits / 8));
        return v;
    }
};

TEST_F(IntensityScannerTest, HalfIntensityShowsTheFullColourOfTheRamp)
{
    CPB_Context3d context;
    const float colour[3] = {1, 0.5f, 0};
    CPB_ColorRamp* ramp = context.GetColorRamp(colour, 0);
    ASSERT_NE(ramp, nullptr);
    // Intensity 0.5 of 512 entries is entry 256, the first of the highlight half. In the colour
    // itself 0.5 x 255 = 127.5 is truncated to 0x7F.
    EXPECT_EQ(ramp->highlight[0], 0xFFFF7F00u) << "entry 256 of the 512 is the colour itself";
    const CPB_Point3d points[3] = {{0, 0, 1}, {16, 0, 1}, {0, 16, 1}};
    const float intensities[3] = {0.5f, 0.5f, 0.5f};
    const int32_t triangle[3] = {0, 1, 2};
    for (int bits : {32, 16}) {
        IntensityTarget_ t(16, 16, bits);
        CPB_ScannerIntensity s;
        // Both ramps are set for either depth; the target's depth decides which one is read.
        s.ramp32 = ramp->shade;
        s.ramp16 = ramp->shade16;
        t.Bind(s, false);
        s.FillShadedPolygon(points, intensities, triangle, 3);
        EXPECT_EQ(t.At(3, 3), bits == 32 ? ramp->highlight[0] : ramp->highlight16[0]) << bits;
    }
}

TEST_F(IntensityScannerTest, SketchBandsNeedADepthBufferAndSplitAtTheirThresholds)
{
    // Intensity grows from 0 at x = 0 to 1 at x = 64.
    const CPB_Point3d points[3] = {{0, 0, 1}, {64, 0, 1}, {0, 8, 1}};
    const float intensities[3] = {0, 1, 0};
    const int32_t triangle[3] = {0, 1, 2};
    IntensityTarget_ t(64, 8, 32);
    CPB_ScannerSketch s;
    s.dark = 1, s.middle = 2, s.light = 3;
    t.Bind(s, false);
    s.FillShadedPolygon(points, intensities, triangle, 3);
    EXPECT_EQ(t.At(10, 0), 0u) << "no depth buffer: nothing";
    t.Bind(s, true);
    s.FillShadedPolygon(points, intensities, triangle, 3);
    // Along row 0 the intensity is x / 64, so x = 10 gives 0.16. The four columns fall into four
    // different bands, and the brightest is plain white rather than one of the three set colours.
    EXPECT_EQ(t.At(10, 0), 1u);   // 0.16
    EXPECT_EQ(t.At(20, 0), 2u);   // 0.32
    EXPECT_EQ(t.At(40, 0), 3u);   // 0.63
    EXPECT_EQ(t.At(55, 0), 0xFFFFFFu);  // 0.86

    struct Case {
        float c;
        int32_t bits, dark, middle, light;
    } cases[] = {
        {1, 32, 127, 192, 223}, {0, 32, 0, 0, 126}, {1, 16, 15, 24, 27},
    };
    for (const Case& k : cases) {
        const float colour[3] = {k.c, k.c, k.c};
        int32_t d, m, l;
        ComputeSketchColours(colour, &d, &m, &l, k.bits);
        const int shift = k.bits == 32 ? 0 : 0;
        const int32_t mask = k.bits == 32 ? 0xFF : 0x1F;
        EXPECT_EQ((d >> shift) & mask, k.dark) << k.c << " " << k.bits;
        EXPECT_EQ((m >> shift) & mask, k.middle);
        EXPECT_EQ((l >> shift) & mask, k.light);
        if (k.bits == 32)
            EXPECT_EQ(uint32_t(l) >> 24, 0x80u);
        else
            EXPECT_EQ((l >> 10) & 0x1F, k.light) << "fixed 5-5-5: red at bit 10";
    }
}

TEST_F(IntensityScannerTest, APickTriangleOfTwoBandsRecordsTwoHits)
{
    IntensityTarget_ t(32, 32, 32);
    CPB_ScannerPick s;
    s.id1 = 7;
    t.Bind(s, true);
    // Rows 2, 12 and 28 split the triangle at its middle vertex into an upper and a lower band,
    // and a band with a visible pixel records its own hit.
    const CPB_Point3d points[3] = {{2, 2, 0.5f}, {30, 12, 0.5f}, {6, 28, 0.5f}};  // vertex 1 between the others
    const int32_t triangle[3] = {0, 1, 2};
    s.FillFlatPolygon(points, triangle, 3, 0);
    ASSERT_EQ(s.hits.count, 2u);
    EXPECT_EQ(s.hits[0].id1, 7);
    EXPECT_EQ(t.At(10, 10), 0u) << "no colour written";
    // Depths have 23 fraction bits: 0.5 x 2^23 = 2^22.
    EXPECT_EQ(t.depth[10 * 32 + 10], 1 << 22);
    // The same triangle again finds its own depths in the buffer, and the test needs a strictly
    // greater value.
    s.FillFlatPolygon(points, triangle, 3, 0);
    EXPECT_EQ(s.hits.count, 2u) << "equal depth passes nowhere: no hit";
}

TEST_F(IntensityScannerTest, DecoderLinesFollowTheShadeModeAndTheNearPlane)
{
    CPB_Context3d c;
    std::vector<uint32_t> pixels(64 * 32);
    CPB_PixelDesc target;
    target.Init(reinterpret_cast<uint8_t*>(pixels.data()), 256, 64, 32, 32, 32, 4, true, 0);
    ASSERT_TRUE(c.SetTarget(target));
    c.SetSmoothLines(0);
    // On screen the vertices are (12, 16), (52, 16) and (57, 21). Lines take their indices in
    // pairs, so only the first two make a segment and nothing reaches the third.
    float positions[9] = {-2, 0, 1, 2, 0, 1, 2.5f, 0.5f, 1};
    float normals[9] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    c.SetVertexArray(positions, 3, 3);
    c.SetNormalArray(normals, 3, 3);
    const float camera[12] = {10, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_TRUE(c.TransformVertices3x4(camera, {1, 1, 1}, {32, 16, 0}));
    c.SetShadeMode(kCPB_ShadeFlat);
    c.ClearColor(nullptr);
    const int32_t three[3] = {0, 1, 2};
    c.GetActiveDecoder(-1)->DrawLines(three, 3, nullptr, false);
    EXPECT_EQ(pixels[16 * 64 + 32] & 0xFFFFFF, 0x808080u) << "the default colour 0.5, converted";
    EXPECT_EQ(pixels[21 * 64 + 57] & 0xFFFFFF, 0x4C4C4Cu) << "an odd count leaves its last index out";

    // A segment from camera depth 0.03125 to 1 starts at the near plane.
    float nearFar[6] = {0, 0, 0.03125f, 1, 0, 1};
    c.SetVertexArray(nearFar, 3, 2);
    c.SetNormalArray(normals, 3, 2);
    ASSERT_TRUE(c.TransformVertices3x4(camera, {1, 1, 1}, {0, 16, 0}));
    ASSERT_EQ(c.GetClipping(), 1);
    c.SetShadeMode(kCPB_ShadeGouraud);
    c.ClearColor(nullptr);
    const int32_t pair[2] = {0, 1};
    c.GetActiveDecoder(-1)->DrawLines(pair, 2, nullptr, false);
    // The cut lies where the depth reaches 0.0625: t = 0.03125 / 0.96875, about 0.032. Eye x is
    // then 0.32, which projects to 0.32 / 0.0625, about 5.2. The new end takes index 2 because two
    // vertices are bound.
    const float t = (0.0625f - 0.03125f) / (1 - 0.03125f);
    EXPECT_FLOAT_EQ(c.eyeVertices[2].z, 0.0625f) << "the shortened end in the first scratch slot";
    EXPECT_FLOAT_EQ(c.eyeVertices[2].x, 10 * t);
    EXPECT_NE(pixels[16 * 64 + 7] & 0xFFFFFF, 0x4C4C4Cu) << "drawn from x 5.2 to 10";
    EXPECT_EQ(pixels[16 * 64 + 3] & 0xFFFFFF, 0x4C4C4Cu);

    // Mode 10 without an environment picture: Gouraud lines, the bound texture kept.
    std::vector<uint32_t> texels(16 * 16, 0xFF0000FFu);
    CPB_PixelDesc texture;
    texture.Init(reinterpret_cast<uint8_t*>(texels.data()), 64, 16, 16, 32, 32, 4, true, 0);
    c.SetShadeMode(kCPB_ShadeEnvironment);
    c.SetTexture(&texture, 0);
    ASSERT_EQ(c.lineScanner.texture, &texture);
    // Called on the Gouraud decoder itself while mode 10 is set and no environment has been
    // created; drawing must not swap or drop the texture bound to the line scanner.
    c.decoderG.DrawLines(pair, 2, nullptr, false);
    EXPECT_EQ(c.lineScanner.texture, &texture);
}

} // namespace
