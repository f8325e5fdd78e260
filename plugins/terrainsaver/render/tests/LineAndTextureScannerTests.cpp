/*
 * Checks the line scanner and the texture scanners by drawing into small in-memory targets and
 * reading back single pixels and stored depths. LineTarget_ owns the pixel and depth memory, Bind
 * attaches it to a line scanner, and TexFixture_ or TexBind_ does the same for the texture
 * scanners. Depth is fixed point with 23 fraction bits, so z 1 is stored as 1 << 23, and a larger
 * value is nearer. The 16-bit layout and the modulation tables are shared by the whole process, so
 * a test that changes them has to put them back.
 */
#include "plugins/terrainsaver/render/LineScanner.h"
#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/TextureScanners.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The description is built over the memory of pixels, so that vector must keep its size for as
// long as a scanner draws here. Both vectors start at zero, which reads as nothing drawn and as
// the farthest depth.
struct LineTarget_ {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    std::vector<int32_t> depth;
    CPB_PixelDesc desc;
    LineTarget_(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w * h)), depth(size_t(w * h))
    {
        desc.Init(reinterpret_cast<uint8_t*>(pixels.data()), w * 4, w, h, 32, 32, 4, true, 0);
    }
    // Stores the address of desc in the scanner, so the target has to outlive every draw made
    // after the call. It leaves smooth alone; each test sets that before drawing.
    void Bind(CPB_LineScanner& s, bool withDepth)
    {
        s.target = &desc;
        s.clipLeft = s.clipTop = 0;
        s.clipRight = width;
        s.clipBottom = height;
        s.depthBuffer = withDepth ? depth.data() : nullptr;
        // The top byte is left zero on purpose of the check: drawn pixels read back as 0xFF123456,
        // which shows that the scanner supplies the 0xFF itself.
        s.colour = 0x123456;
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y * width + x)]; }
    // Counting nonzero pixels is enough because the buffer starts at zero and a solid pixel
    // carries 0xFF in its top byte.
    int Count() const
    {
        int n = 0;
        for (uint32_t p : pixels)
            n += p != 0 ? 1 : 0;
        return n;
    }
};

TEST(RenderLineScanner, PlainLinesSetTheirPixelsAndEmptyOnesNothing)
{
    CPB_LineScanner s;
    LineTarget_ t(16, 12);
    t.Bind(s, false);
    s.smooth = 0;
    s.DrawScreenLine(10.5f, 10.5f, 10.5f, 10.5f);
    EXPECT_EQ(t.Count(), 0);
    // Coordinates are cut down to their pixel, not rounded: x 0.2 to 9.9 covers columns 0 to 9,
    // ten pixels, and y 5.7 lands in row 5 rather than 6.
    s.DrawScreenLine(0.2f, 5.7f, 9.9f, 5.7f);
    EXPECT_EQ(t.Count(), 10);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(t.At(x, 5), 0xFF123456u) << x;

    // A second, blank target keeps the solid line in row 5 out of the check that rows 5 to 11 stay
    // empty.
    LineTarget_ soft(16, 12);
    soft.Bind(s, false);
    s.smooth = 1;
    s.DrawScreenLine(0.5f, 2.5f, 12.0f, 2.5f);
    EXPECT_EQ(soft.At(12, 2), 0u) << "a smooth line ending on an integer gives its last step no coverage";
    EXPECT_NE(soft.At(6, 2), 0u);
    for (int32_t y = 5; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            ASSERT_EQ(soft.At(x, y), 0u);
}

TEST(RenderLineScanner, DotsKeepTwoPixelsFromTheClipEdgeAndHideBehindDepth)
{
    CPB_LineScanner s;
    LineTarget_ t(16, 16);
    t.Bind(s, true);
    s.smooth = 0;
    // Columns 1 and 2. A dot reaches two pixels to each side, so a centre in column 1 would need
    // column -1 and is dropped whole, while column 2 just fits with its arm in column 0.
    const CPB_Point3d points[2] = {{1.5f, 8.5f, 0.5f}, {2.5f, 8.5f, 0.5f}};
    s.DrawDot(points, 0);
    EXPECT_EQ(t.Count(), 0) << "at clipLeft + 1";
    s.DrawDot(points, 1);
    EXPECT_EQ(t.At(0, 8), 0xFF123456u) << "the left arm at clipLeft";
    // Thirteen pixels are the 3 x 3 block around the centre plus one arm tip on each of its four
    // sides.
    EXPECT_EQ(t.Count(), 13);
    // Unlike lines, a dot stores its depth: 0.5 * 2^23 is 1 << 22.
    EXPECT_EQ(t.depth[8 * 16 + 2], 1 << 22);

    LineTarget_ hidden(16, 16);
    hidden.Bind(s, true);
    // z 0.25 becomes 1 << 21, which is behind the 1 << 22 filled in below.
    const CPB_Point3d far[1] = {{8.5f, 8.5f, 0.25f}};
    std::fill(hidden.depth.begin(), hidden.depth.end(), 1 << 22);
    s.DrawDot(far, 0);
    EXPECT_EQ(hidden.Count(), 0) << "all nine stored depths are nearer";
    // Column 9, row 9 is the diagonal neighbour of the centre (8, 8), so the depth test looks at
    // the whole 3 x 3 block and not only at the centre. A single passing entry is enough to draw.
    hidden.depth[9 * 16 + 9] = 0;
    s.DrawDot(far, 0);
    EXPECT_EQ(hidden.At(8, 8), 0xFF123456u) << "one farther stored depth lets the dot through";
}

TEST(RenderLineScanner, DepthLinesArePulledInFrontOfTheirFaces)
{
    CPB_LineScanner s;
    LineTarget_ t(16, 16);
    t.Bind(s, true);
    s.smooth = 0;
    // The face was drawn at the line's own depth (z 0.5 in 9.23).
    std::fill(t.depth.begin(), t.depth.end(), 1 << 22);
    const CPB_Point3d points[2] = {{2.5f, 4.5f, 0.5f}, {12.5f, 4.5f, 0.5f}};
    // Line and face share the depth 1 << 22, so a plain strict comparison would hide the line. It
    // shows only because its depth is moved nearer before the test.
    s.DrawDepthLine(points, 0, 1);
    EXPECT_EQ(t.At(7, 4), 0xFF123456u);
    std::fill(t.depth.begin(), t.depth.end(), 1 << 23);  // a nearer face hides it
    // The first line has to be wiped, or the count below would still find its pixels. The nearer
    // face at 1 << 23 lies beyond what the pull can overcome.
    std::fill(t.pixels.begin(), t.pixels.end(), 0);
    s.DrawDepthLine(points, 0, 1);
    EXPECT_EQ(t.Count(), 0);
    EXPECT_EQ(t.depth[4 * 16 + 7], 1 << 23) << "lines never write depth";

    // A smooth line within one row covers it and the next.
    std::fill(t.depth.begin(), t.depth.end(), 0);
    s.smooth = 1;
    // y 8.25 stays in row 8, and the coverage is split between rows 8 and 9. Row 10 must stay
    // empty.
    const CPB_Point3d flat[2] = {{2.5f, 8.25f, 0.5f}, {12.5f, 8.25f, 0.5f}};
    s.DrawDepthLine(flat, 0, 1);
    EXPECT_NE(t.At(7, 8), 0u);
    EXPECT_NE(t.At(7, 9), 0u);
    EXPECT_EQ(t.At(7, 10), 0u);
}

TEST(RenderLineScanner, OnlyPowerOfTwoTexturesBindAndTheTablesStopAt256)
{
    CPB_LineScanner s;
    CPB_PixelDesc t;
    // The description has no pixel memory, so binding may look at its dimensions only. Widths of
    // 256 and 128 give the wrap masks 255 and 127, which work as masks only for powers of two.
    t.Init(nullptr, 1024, 256, 128, 32, 32, 4, true, 0);
    SetLineTexture(s, &t);
    EXPECT_EQ(s.texture, &t);
    EXPECT_EQ(s.textureWidthMask, 255);
    EXPECT_EQ(s.textureHeightMask, 127);
    t.width = 200;
    // A refused texture also drops the one bound before; the scanner does not go on drawing with
    // the old one.
    SetLineTexture(s, &t);
    EXPECT_EQ(s.texture, nullptr);

    CPB_LineScanner a, b;
    // An intensity of 300 gives the same tables as the untouched scanner b, so everything from
    // full intensity upwards behaves like the default.
    SetLineIntensity(a, 300);
    EXPECT_EQ(0, memcmp(a.coverage8, b.coverage8, sizeof a.coverage8));
    EXPECT_EQ(0, memcmp(a.coverage5, b.coverage5, sizeof a.coverage5));
    // The last entry is held at 255 so that it still fits eight bits; the entries below it map to
    // themselves, as 100 does.
    EXPECT_EQ(a.coverage8[256], 255);
    EXPECT_EQ(a.coverage8[100], 100);
}

// A 4 x 2 texture of distinct texels under one triangle with constant coordinates.
struct TexFixture_ {
    // Row 0 holds 0x10 to 0x40 and row 1 holds 1 to 4, so one pixel read back names both the
    // column and the row that were sampled.
    std::vector<uint32_t> texels{0x000010, 0x000020, 0x000030, 0x000040, 1, 2, 3, 4};
    CPB_PixelDesc texture;
    LineTarget_ target{8, 8};
    CPB_ScannerTexture scanner;
    TexFixture_()
    {
        texture.Init(reinterpret_cast<uint8_t*>(texels.data()), 16, 4, 2, 32, 32, 4, true, 0);
        scanner.target = target.desc;
        scanner.clip = {0, 0, 8, 8};
        scanner.SetScannerTexture(&texture);
    }
    // All three corners carry the same coordinates, so every covered pixel samples the same spot
    // and the tests can look at pixel (1, 1) alone. z 1 at each corner keeps the depth constant
    // too.
    void Draw(float u, float v)
    {
        const CPB_Point3d points[3] = {{0, 0, 1}, {8, 0, 1}, {0, 8, 1}};
        const CPB_Point2d uv[3] = {{u, v}, {u, v}, {u, v}};
        const int32_t triangle[3] = {0, 1, 2};
        scanner.FillTexturedTriangle(points, uv, triangle, nullptr, 3);
    }
};

TEST(RenderTextureScanner, CoordinatesSelectTheNearestTexelAndWrap)
{
    // With four columns to a turn of 1 << 23, one column is 1 << 21 wide. The step from column 0
    // to column 1 therefore lies at exactly 1 << 20 = 1048576, and 1048575 still gives column 0.
    struct Case {
        double fixedU;  // the plane value of U in 23 fraction bits
        uint32_t texel;
    } cases[] = {
        {double((1 << 21) - (1 << 20)), 0x20},  // half a texel rounds up to column 1
        {double((1 << 21) - (1 << 20) - 1), 0x10},
        {double(1 << 21) * 4, 0x10},            // one whole turn wraps to column 0
        {double(1 << 21) * 3, 0x40},
    };
    for (const Case& c : cases) {
        TexFixture_ f;
        // Undoes the scaling from a texture coordinate to the plane value, so the cases can be
        // written in the fixed-point units where the rounding happens.
        f.Draw(float(c.fixedU / 8388608.0 / 3.0), 0);
        EXPECT_EQ(f.target.At(1, 1), c.texel) << c.fixedU;
    }
}

TEST(RenderTextureScanner, DepthIsTestedStrictlyAndEightBitTexturesNeverWriteIt)
{
    TexFixture_ f;
    f.scanner.depthBuffer = f.target.depth.data();
    std::fill(f.target.depth.begin(), f.target.depth.end(), 1 << 23);  // z 1 already stored
    f.Draw(0, 0);
    EXPECT_EQ(f.target.Count(), 0) << "equal depth does not draw";
    std::fill(f.target.depth.begin(), f.target.depth.end(), 0);
    f.Draw(0, 0);
    EXPECT_EQ(f.target.At(1, 1), 0x10u);
    // Entry 9 is pixel (1, 1) in rows of eight: 1 * 8 + 1. A 32-bit texture writes its depth, here
    // z 1.
    EXPECT_EQ(f.target.depth[9], 1 << 23);

    std::vector<uint8_t> grey(16, 255);
    CPB_PixelDesc grey8;
    grey8.Init(grey.data(), 4, 4, 4, 8, 8, 1, true, 0);
    f.scanner.SetScannerTexture(&grey8);
    std::fill(f.target.depth.begin(), f.target.depth.end(), 0);
    // The target starts white because a texture that only darkens would leave no trace on black.
    // The depth is cleared first so that the triangle passes its test.
    std::fill(f.target.pixels.begin(), f.target.pixels.end(), 0xFFFFFFFFu);
    f.Draw(0.99f, 0.99f);
    EXPECT_EQ(f.target.depth[9], 0) << "an 8-bit texture only darkens";
    // Filtering four texels of 255 gives 252 and not 255, and that weight is what blends black
    // with the white target.
    EXPECT_EQ(f.target.At(1, 1), BlendPixel32(0, 0xFFFFFFFFu, 252)) << "texels of 255 filtered with themselves";
}

// A 16 x 16 texture of distinct texels whose channels are multiples of 8, so that a shade of 0.5
// gives them back unchanged through the modulation table.
struct TexGrid_ {
    // Red holds the column and green the row, so no two texels are equal. The largest blue is 8 *
    // 30 = 240, still inside its byte.
    std::vector<uint32_t> texels = std::vector<uint32_t>(256);
    CPB_PixelDesc desc;
    TexGrid_()
    {
        for (uint32_t y = 0; y < 16; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                texels[y * 16 + x] = (8 * x) << 16 | (8 * y) << 8 | 8 * ((x + y) & 31);
        desc.Init(reinterpret_cast<uint8_t*>(texels.data()), 64, 16, 16, 32, 32, 4, true, 0);
    }
};

// Sets up either scanner kind through the CPB_ScannerTextureRGB reference. SelectSpanRoutine also
// refreshes the modulation tables, so the coloured scanner reads tables that match the current
// 16-bit layout.
void TexBind_(CPB_ScannerTextureRGB& s, LineTarget_& target, const CPB_PixelDesc& texture, uint8_t perspective)
{
    s.target = target.desc;
    s.clip = {0, 0, target.width, target.height};
    s.SetScannerTexture(&texture);
    s.SelectSpanRoutine();
    s.flag = perspective;
}

// Perspective spans: the texture scanner divides every segment end of a span into its tables
// first, the coloured one as it goes; both pick the same texels, also on a span longer than the
// tables hold in one pass (rows 0 and 1 cover all 5000 columns).
TEST(RenderTextureScanner, BothPerspectiveWalksPickTheSameTexelsOverLongSpans)
{
    TexGrid_ grid;
    LineTarget_ alone(5000, 3), modulated(5000, 3);
    // The triangle is far larger than the target: at y 2, the lower end of row 1, it is still
    // 20000 * 1.5 / 4.5, about 6667 pixels wide. z falls from 1 to 0.05 along the row, which makes
    // the perspective strong.
    const CPB_Point3d points[3] = {{0, -1, 1.0f}, {20000, -1, 0.05f}, {0, 3.5f, 1.0f}};
    const CPB_Point2d uv[3] = {{0, 0}, {40, 0.5f}, {0.25f, 1}};
    // A shade of 0.5 leaves the texels of TexGrid_ unchanged, so the coloured result can be
    // compared with the plain one pixel for pixel.
    const float colours[9] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    const int32_t triangle[3] = {0, 1, 2};
    CPB_ScannerTexture texture;
    TexBind_(texture, alone, grid.desc, 1);
    texture.FillTexturedTriangle(points, uv, triangle, nullptr, 3);
    CPB_ScannerTextureRGB rgb;
    TexBind_(rgb, modulated, grid.desc, 1);
    rgb.FillColouredTexturedTriangle(points, colours, uv, triangle, nullptr, 3);
    EXPECT_NE(alone.At(4999, 0), 0u);
    EXPECT_NE(alone.At(4999, 1), 0u);
    int differing = 0, distinct = 0;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5000; ++x) {
            differing += alone.At(x, y) != modulated.At(x, y) ? 1 : 0;
            // Counts changes between neighbours in a row. Without it, two images of one constant
            // colour would pass the comparison too.
            distinct += x > 0 && alone.At(x, y) != alone.At(x - 1, y) ? 1 : 0;
        }
    EXPECT_EQ(differing, 0);
    EXPECT_GT(distinct, 100) << "the coordinates do vary along the rows";
}

// Small triangles (under 16 pixels across and 16 rows) are drawn affinely with perspective on.
TEST(RenderTextureScanner, OnlyTrianglesOfSixteenPixelsOrMoreAreDrawnWithPerspective)
{
    TexGrid_ grid;
    for (const float width : {15.0f, 16.0f}) {
        SCOPED_TRACE(width);
        LineTarget_ withPerspective(20, 20), affine(20, 20);
        // The height of 15 stays under the limit in both rounds, so the width alone decides. The
        // steep fall in z makes the two ways of drawing visibly different once perspective
        // applies.
        const CPB_Point3d points[3] = {{0, 0, 1.0f}, {width, 0, 0.05f}, {0, 15, 1.0f}};
        const CPB_Point2d uv[3] = {{0, 0}, {1, 0}, {0, 1}};
        const int32_t triangle[3] = {0, 1, 2};
        CPB_ScannerTexture a, b;
        TexBind_(a, withPerspective, grid.desc, 1);
        a.FillTexturedTriangle(points, uv, triangle, nullptr, 3);
        EXPECT_EQ(a.flag, 1) << "restored after the triangle";
        TexBind_(b, affine, grid.desc, 0);
        b.FillTexturedTriangle(points, uv, triangle, nullptr, 3);
        // One check for both directions: the images must be equal at width 15 and must differ at
        // width 16.
        EXPECT_EQ(withPerspective.pixels == affine.pixels, width < 16.0f);
    }
}

TEST(RenderTextureScanner, TheEnvironmentTintTakesFiveBitsOfEachChannel)
{
    CPB_ScannerEnv env;
    // The five-bit tint is stored multiplied by 256, the length of one row of mod8, so it serves
    // as a row offset. The 16-bit counterpart uses 64.
    EXPECT_EQ(env.tintRow8[0], 31 * 256);
    EXPECT_EQ(env.tintRow5[2], 25 * 64);
    const float tint[3] = {1.0f, 0.5f, -0.2f};
    env.SetEnvironmentTint(tint);
    // 1.0 gives the top value 31, 0.5 gives 16, and the negative channel is held at 0 instead of
    // producing a negative offset.
    const int32_t fiveBits[3] = {31, 16, 0};
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(env.tintRow8[c], fiveBits[c] * 256) << c;
        EXPECT_EQ(env.tintRow5[c], fiveBits[c] * 64) << c;
    }
    env.SetEnvironmentTint(nullptr);
    EXPECT_EQ(env.tintRow8[1], 16 * 256) << "no colour: unchanged";
}

// mod5 follows a change of the 16-bit layout only on a refresh; mod8 never changes.
TEST(RenderTextureScanner, ARefreshRebuildsTheSixteenBitModulationForANewLayout)
{
    CPB_Set16BitLayout(5, 5, 5);
    BuildModulationTables(true);
    // A reference, so the checks below see each rebuild of the shared tables without fetching them
    // again.
    const CPB_ModulationTables& mod = CPB_GetModulationTables();
    EXPECT_EQ(mod.mod5[0][31][63], 31 << 10);
    // The two tables number their channels in opposite order: index 2 of mod8 is red at bit 16,
    // while index 0 of mod5 is red at the top of the 16-bit pixel.
    EXPECT_EQ(mod.mod8[2][20][128], uint32_t(20 * 8) << 16) << "shade 128 keeps the channel";
    // 31 * 8 = 248 at shade 255 would nearly double to 494, so the entry is held at 255.
    EXPECT_EQ(mod.mod8[0][31][255], 255u);
    std::vector<uint32_t> mod8(&mod.mod8[0][0][0], &mod.mod8[0][0][0] + 3 * 32 * 256);
    CPB_Set16BitLayout(5, 6, 5);
    BuildModulationTables(false);
    EXPECT_EQ(mod.mod5[0][31][63], 31 << 10) << "no refresh asked";
    CPB_ScannerTextureRGB scanner;
    // Selecting the span routine is what triggers the refresh here; until then mod5 kept its 5-5-5
    // shifts.
    scanner.SelectSpanRoutine();
    EXPECT_EQ(mod.mod5[0][31][63], 31 << 11);
    EXPECT_EQ(mod.mod5[1][31][63], 31 << 6);
    EXPECT_EQ(0, memcmp(mod8.data(), &mod.mod8[0][0][0], mod8.size() * 4));
    // Puts 5-5-5 back and rebuilds, so that later tests in the process do not inherit the 5-6-5
    // tables.
    CPB_Set16BitLayout(5, 5, 5);
    BuildModulationTables(true);
}

} // namespace
