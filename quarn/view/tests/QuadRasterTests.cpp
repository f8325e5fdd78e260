#include "quarn/view/QuadRaster.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t kQuadRasterGuard = 0xDEADBEEFu;
constexpr uint32_t kQuadRasterBack = 0xFF808080u;

int32_t Fx(double v)
{
    return int32_t(v * 65536.0);
}

// A raster state over a width x height destination that sits inside a larger buffer of guard
// pixels (one row above and below, columns to the right), with a one-texel white texture.
class QuadRasterTest : public ::testing::Test {
protected:
    void Make(int32_t width, int32_t height, int32_t rowPixels = 0)
    {
        rowPixels_ = rowPixels ? rowPixels : width + 3;
        width_ = width;
        height_ = height;
        buffer_.assign(size_t(rowPixels_) * (height + 2), kQuadRasterGuard);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                At(x, y) = kQuadRasterBack;
        state_ = std::make_unique<SQuadRasterState>();
        state_->SetDestination(buffer_.data() + rowPixels_, width, height, rowPixels_);
        state_->SetTexture(&white_, 1, 1);
        state_->shadingTable[255] = 0xFF00FF00u;
    }
    uint32_t& At(int32_t x, int32_t y) { return buffer_[size_t(y + 1) * rowPixels_ + x]; }
    int Changed()
    {
        int n = 0;
        for (int32_t y = 0; y < height_; ++y)
            for (int32_t x = 0; x < width_; ++x)
                n += At(x, y) != kQuadRasterBack;
        return n;
    }
    bool GuardsIntact()
    {
        for (int32_t y = -1; y <= height_; ++y)
            for (int32_t x = 0; x < rowPixels_; ++x)
                if ((y < 0 || y >= height_ || x >= width_) && At(x, y) != kQuadRasterGuard)
                    return false;
        return true;
    }
    static void Square(SQuadVertex q[4], double x0, double y0, double x1, double y1)
    {
        const double c[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
        for (int i = 0; i < 4; ++i) {
            q[i].x = Fx(c[i][0]);
            q[i].y = Fx(c[i][1]);
        }
    }

    std::vector<uint32_t> buffer_;
    int32_t rowPixels_ = 0, width_ = 0, height_ = 0;
    uint16_t white_ = 0xFFFF;
    std::unique_ptr<SQuadRasterState> state_;
};

TEST_F(QuadRasterTest, TheBlendSpanDarkensByTheBlendFactor)
{
    Make(4, 1);
    state_->threshold = 50;
    const struct {
        int32_t a;
        uint32_t out;
    } cases[] = {
        {0, 0xFF804020u},     // unchanged
        {-5, 0xFF804020u},
        {255, 0xFF000000u},   // black, alpha kept
        {400, 0xFF000000u},
        {64, 0xFF603018u},    // c - (c x 64 >> 8)
    };
    for (const auto& c : cases) {
        At(1, 0) = 0xFF804020u;
        state_->blendFactor = c.a;
        EXPECT_EQ(BlendSpan(*state_, Fx(1), Fx(1), Fx(0), 1.0, 0, 0, 0, 0, 0), 0);
        EXPECT_EQ(At(1, 0), c.out) << c.a;
    }
    // A depth of 0 or of no number and far texture coordinates saturate instead of converting
    // out of range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    BlendSpan(*state_, Fx(0), Fx(3), Fx(0), 0.0, 0, 1.0, 2.0, 1.0, 2.0);
    BlendSpan(*state_, Fx(0), Fx(3), Fx(0), nan, 0, 1e300, -1e300, nan, 2.0);
    // A dark texel (shade 255) lies above the threshold: the pixel stays.
    const uint16_t dark = 0x0000;
    state_->SetTexture(&dark, 1, 1);
    At(1, 0) = 0xFF804020u;
    BlendSpan(*state_, Fx(1), Fx(1), Fx(0), 1.0, 0, 0, 0, 0, 0);
    EXPECT_EQ(At(1, 0), 0xFF804020u);
}

TEST_F(QuadRasterTest, TheTableColourSpanStepsTheTextureAndSkipsDarkTexels)
{
    Make(6, 2);
    // Two columns: white (shade 0), then dark (shade 255); v wraps over the two equal rows.
    const uint16_t texture[4] = {0xFFFF, 0x00FF, 0xFFFF, 0x00FF};
    state_->SetTexture(texture, 2, 2);
    state_->threshold = 50;
    state_->minimumShade = 10;
    state_->shadingTable[245] = 0xFF0000FFu;
    // Columns 0 to 3 (x end 2.5 goes to the next column), u from 0 to 3 over 3 steps.
    TableColourSpan(*state_, Fx(0), Fx(2.5), Fx(1.2), 1.0, 0, 0.0, 3.0, 0.0, 5.0);
    const uint32_t b = 0xFF0000FFu;
    EXPECT_EQ((std::vector<uint32_t>{At(0, 1), At(1, 1), At(2, 1), At(3, 1), At(4, 1)}),
              (std::vector<uint32_t>{b, kQuadRasterBack, b, kQuadRasterBack, kQuadRasterBack}));
    EXPECT_EQ(Changed(), 2);
    // A span on a row outside the clip draws nothing.
    TableColourSpan(*state_, Fx(0), Fx(5), Fx(2.6), 1.0, 0, 0, 0, 0, 0);
    TableColourSpan(*state_, Fx(0), Fx(5), Fx(-0.6), 1.0, 0, 0, 0, 0, 0);
    EXPECT_EQ(Changed(), 2);
    EXPECT_TRUE(GuardsIntact());
}

TEST_F(QuadRasterTest, ShadingSetUpClampsTheThresholdAndPicksTheShifts)
{
    Make(4, 4);
    state_->shadedSpans[0] = state_->shadedSpans[1] = nullptr;   // set-up only
    SQuadVertex q[4];
    Square(q, 0, 0, 2, 2);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        int32_t parameter;
        double scale;
        int32_t threshold, shiftA, shiftB;
    } cases[] = {
        {256 * 10, 1.0, 50, 5, 2},      // 6 is raised to 50
        {256 * 100, 1.0, 60, 5, 2},     // 100 / 1 x 0.6
        {256 * 100, 0.5, 120, 4, 0},
        {256 * 1000, 1.02, 200, 6, 4},  // 588 is cut to 200
        {256 * 100, 0.99, 60, 5, 2},
        {256 * 100, 0.0, 200, 4, 0},    // no divide by zero reaches an integer
        {256 * 100, nan, 50, 4, 0},
    };
    for (const auto& c : cases) {
        state_->shadingParameter = c.parameter;
        state_->scale = c.scale;
        state_->depthTable[7] = 1;
        state_->countTable[7] = 1;
        EXPECT_EQ(ScanConvertQuad(q, 0, *state_), 1);
        EXPECT_EQ(state_->threshold, c.threshold) << c.parameter << " " << c.scale;
        EXPECT_EQ(state_->shiftA, c.shiftA) << c.scale;
        EXPECT_EQ(state_->shiftB, c.shiftB) << c.scale;
        EXPECT_EQ(state_->depthTable[7], 30000);
        EXPECT_EQ(state_->countTable[7], 0);
    }
    EXPECT_EQ(Changed(), 0) << "no span routine of the renderer installed";
}

TEST_F(QuadRasterTest, AQuadFillsTheRowsAndColumnsItSpans)
{
    Make(16, 12);
    SQuadVertex q[4];
    Square(q, 2, 2, 10, 8);
    EXPECT_EQ(ScanConvertQuad(q, 0, *state_), 1);
    // Rows 2 to 8, columns 2 to 10.
    EXPECT_EQ(Changed(), 9 * 7);
    EXPECT_EQ(At(2, 2), 0xFF00FF00u);
    EXPECT_EQ(At(10, 8), 0xFF00FF00u);
    EXPECT_EQ(At(11, 5), kQuadRasterBack);
    EXPECT_EQ(At(5, 9), kQuadRasterBack);

    // A diamond: each row spans between its two edges.
    Make(16, 12);
    const double d[4][2] = {{6, 1}, {11, 6}, {6, 11}, {1, 6}};
    for (int i = 0; i < 4; ++i) {
        q[i].x = Fx(d[i][0]);
        q[i].y = Fx(d[i][1]);
    }
    ScanConvertQuad(q, 1, *state_);
    EXPECT_EQ(At(6, 1), 0xFF00FF00u);
    EXPECT_EQ(At(5, 1), kQuadRasterBack);
    EXPECT_EQ(At(1, 6), 0xFF00FF00u);
    EXPECT_EQ(At(11, 6), 0xFF00FF00u);
    EXPECT_EQ(At(3, 3), kQuadRasterBack);
    EXPECT_EQ(At(4, 3), 0xFF00FF00u);
}

TEST_F(QuadRasterTest, HugeOrOffscreenQuadsWriteOnlyInsideTheClip)
{
    Make(10, 6);
    state_->clipLeft = 1;
    state_->clipTop = 1;
    state_->clipRight = 50;   // cut to the destination
    state_->clipBottom = 5;
    SQuadVertex q[4];
    const int32_t big = std::numeric_limits<int32_t>::max(), small = std::numeric_limits<int32_t>::min();
    const int32_t c[4][2] = {{small, small}, {big, small}, {big, big}, {small, big}};
    for (int i = 0; i < 4; ++i) {
        q[i].x = c[i][0];
        q[i].y = c[i][1];
        q[i].depth = i == 2 ? 0.0 : 1.0;   // a depth of 0 on one corner
        q[i].u = i == 1 ? 1e300 : 0.0;
    }
    EXPECT_EQ(ScanConvertQuad(q, 0, *state_), 1);
    EXPECT_EQ(Changed(), 9 * 4) << "columns 1-9 of rows 1-4";
    EXPECT_EQ(At(0, 2), kQuadRasterBack);
    EXPECT_TRUE(GuardsIntact());
    state_->blendFactor = 255;
    EXPECT_EQ(ScanConvertQuad(q, 2, *state_), 1);
    EXPECT_EQ(At(9, 4), 0xFF000000u);
    EXPECT_TRUE(GuardsIntact());
}

TEST_F(QuadRasterTest, ARasterStateWithoutDestinationOrTextureDrawsNothing)
{
    Make(4, 4);
    SQuadVertex q[4];
    Square(q, 0, 0, 3, 3);
    state_->texture = nullptr;
    EXPECT_EQ(ScanConvertQuad(q, 0, *state_), 0);
    const uint16_t texture[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    state_->SetTexture(texture, 2, 2);
    state_->textureEntries = 3;   // smaller than its masks reach
    EXPECT_EQ(ScanConvertQuad(q, 0, *state_), 0);
    state_->SetTexture(texture, 2, 2);
    state_->SetDestination(nullptr, 4, 4, 4);
    EXPECT_EQ(ScanConvertQuad(q, 0, *state_), 0);
    SQuadRasterState empty;
    const SQuadCorner corners[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    EXPECT_FALSE(ProjectTextureQuad(corners, 0, 0, 4, 0, 1.0, empty));
}

int32_t gShadedCalls[2];
int32_t CountSpan0(SQuadRasterState&, int32_t xs, int32_t xe, int32_t, double, int32_t, double, double, double,
                   double)
{
    EXPECT_LE(xs, xe);
    ++gShadedCalls[0];
    return 0;
}
int32_t CountSpan1(SQuadRasterState&, int32_t, int32_t, int32_t, double, int32_t, double, double, double, double)
{
    ++gShadedCalls[1];
    return 0;
}

TEST_F(QuadRasterTest, ANonZeroShadingParameterHandsRowsToTheRenderersSpans)
{
    Make(8, 8);
    state_->shadingParameter = 256;
    state_->shadedSpans[0] = &CountSpan0;
    state_->shadedSpans[1] = &CountSpan1;
    SQuadVertex q[4];
    Square(q, 4, 1, 1, 3);   // rows 1 to 3, given right to left
    const struct {
        int32_t mode;
        int32_t calls0, calls1;
    } cases[] = {{0, 3, 0}, {1, 0, 3}, {2, 0, 3}};
    for (const auto& c : cases) {
        gShadedCalls[0] = gShadedCalls[1] = 0;
        ScanConvertQuad(q, c.mode, *state_);
        EXPECT_EQ(gShadedCalls[0], c.calls0) << c.mode;
        EXPECT_EQ(gShadedCalls[1], c.calls1) << c.mode;
    }
    EXPECT_EQ(Changed(), 0);
}

// Texture coordinates 0 to 1 from the top left corner to the bottom right.
void Unit(SQuadVertex q[4])
{
    const double uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (int i = 0; i < 4; ++i) {
        q[i].u = uv[i][0];
        q[i].v = uv[i][1];
    }
}

TEST_F(QuadRasterTest, ACheckerTextureDrawsAsACheckerInEveryMode)
{
    // A 4 x 4 checker blends black in mode 2, where the texture covers the quad once.
    Make(16, 16);
    uint16_t checker4[16];
    for (int i = 0; i < 16; ++i)
        checker4[i] = ((i % 4 + i / 4) & 1) ? 0xFFFF : 0x0000;
    state_->SetTexture(checker4, 4, 4);
    state_->blendFactor = 255;
    SQuadVertex q[4];
    Square(q, 0, 0, 16, 16);
    Unit(q);
    ASSERT_EQ(ScanConvertQuad(q, 2, *state_), 1);
    for (int32_t y = 0; y < 16; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(At(x, y), ((x / 4 + y / 4) & 1) ? 0xFF000000u : kQuadRasterBack) << x << "," << y;

    // A 2 x 2 checker in mode 0 with a texture size of 4 repeats every 6 rows: 3 pixels a
    // texel on a quad of 12 rows. Pixels on a texel border may go either way.
    Make(12, 12);
    const uint16_t checker2[4] = {0x0000, 0xFFFF, 0xFFFF, 0x0000};
    state_->SetTexture(checker2, 2, 2);
    state_->textureSize = 4;
    Square(q, 0, 0, 12, 12);
    Unit(q);
    ASSERT_EQ(ScanConvertQuad(q, 0, *state_), 1);
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 12; ++x)
            if (x % 3 && y % 3) {
                EXPECT_EQ(At(x, y), ((x / 3 + y / 3) & 1) ? 0xFF00FF00u : kQuadRasterBack) << x << "," << y;
            }
}

double gRightU;
int32_t RecordRightU(SQuadRasterState&, int32_t, int32_t, int32_t, double, int32_t, double, double ur, double,
                     double)
{
    gRightU = ur;
    return 0;
}

TEST_F(QuadRasterTest, TheTextureRepeatsEveryOneAndAHalfOrOneAndThreeQuarterTextureSizes)
{
    Make(4, 120);
    const uint16_t texture[16] = {};
    state_->SetTexture(texture, 4, 4);
    state_->shadingParameter = 256;
    state_->shadedSpans[0] = state_->shadedSpans[1] = &RecordRightU;
    // The right edge's u (1 on the quad) in texels: 4 x rows / size.
    const struct {
        int32_t mode, textureSize, rows;
        double rightU;
    } cases[] = {
        {0, 4, 24, 16},     // size 6
        {1, 4, 28, 16},     // size 7
        {0, 256, 96, 2},    // size 384 held to 192
        {1, 256, 112, 1},   // size 448: mode 1 has no limit
        {2, 4, 24, 4},      // mode 2: once across the quad
        {0, 0, 24, 4},      // no size: once across the quad
    };
    for (const auto& c : cases) {
        state_->textureSize = c.textureSize;
        SQuadVertex q[4];
        Square(q, 0, 0, 4, c.rows);
        Unit(q);
        gRightU = -1;
        ASSERT_EQ(ScanConvertQuad(q, c.mode, *state_), 1);
        EXPECT_DOUBLE_EQ(gRightU, c.rightU) << c.mode << " " << c.textureSize << " " << c.rows;
    }
}

TEST(ProjectTextureQuadTest, CornersProjectToFixedPointWithTheirTextureCoordinates)
{
    const SQuadCorner corners[4] = {{2, 4, 10}, {1, 1, 0}, {-2, 2, 5}, {0, 0, 1}};
    SQuadVertex v[4];
    ProjectQuadVertices(corners, 3.0, 7.0, 1, 1.0, v);
    EXPECT_EQ(v[0].x, 4 * 65536);      // 3 + 2 x 5 / 10
    EXPECT_EQ(v[0].y, 9 * 65536);      // 7 + 4 x 0.5
    EXPECT_EQ(v[1].x, 3 * 65536) << "w = 0 lands on the offsets";
    EXPECT_EQ(v[1].y, 7 * 65536);
    EXPECT_EQ(v[2].x, 1 * 65536);      // 3 - 2
    // Texture size 1: from 0.005 to 1 - 1/1 = 0, in corner order.
    const double uv[4][2] = {{0.005, 0.005}, {0, 0.005}, {0, 0}, {0.005, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].u, uv[i][0]) << i;
        EXPECT_EQ(v[i].v, uv[i][1]) << i;
        EXPECT_EQ(v[i].depth, 1.0);
    }
    ProjectQuadVertices(corners, 0, 0, 4, 1.0, v);
    EXPECT_EQ(v[2].u, 0.75);
    ProjectQuadVertices(corners, 0, 0, 0, 1.0, v);   // no texture size: taken as 1
    EXPECT_EQ(v[2].u, 0.0);
    // Positions beyond 16.16 saturate instead of wrapping.
    const SQuadCorner far[4] = {{1e12, -1e12, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    ProjectQuadVertices(far, 0, 0, 4, 1.0, v);
    EXPECT_EQ(v[0].x, std::numeric_limits<int32_t>::max());
    EXPECT_EQ(v[0].y, std::numeric_limits<int32_t>::min());
}

}  // namespace
