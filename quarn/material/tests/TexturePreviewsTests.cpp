/*
 * Checks the drawing of texture previews and the applying of a texture to a grid of 16-bit cells.
 * A fake raster source stands in for a texture: the drawing code sets its context and wanted
 * outputs, asks it to evaluate points, and reads the output that the test's answer function fills
 * in. Each request is recorded with the context and rounding mode at that moment, while small
 * images filled with a known byte show which pixels were written. The last test draws a real
 * texture with both the single and the thread form.
 */
#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Navigator.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "quarn/material/3dTexture.h"
#include "quarn/material/TexturePreviews.h"

namespace {

// A raster source whose output a test sets from the evaluated point; it records every point,
// the component asked for and the rounding mode seen.
class TexturePreviewsFake : public CTextureRasterSource {
public:
    // The base is constructed before these three members, so at that point it may bind to them but
    // must not read them.
    TexturePreviewsFake() : CTextureRasterSource(data_, context_, output_) {}

    // Whole-texture requests are recorded as component 0. The drawing code numbers single
    // components from 1, so the two kinds stay distinguishable.
    void Evaluate(double x, double y, double z) override { Record(0, x, y, z); }
    void EvaluateComponent(int32_t component, double x, double y, double z) override { Record(component, x, y, z); }

    struct Call {
        int32_t component;
        double p[3];
        STextureContext context;
        int rounding;
    };
    std::function<void(STextureOutput&, const Call&)> answer;
    std::vector<Call> calls;
    STextureDescription data_{};
    STextureContext context_{};
    STextureOutput output_{};

private:
    void Record(int32_t component, double x, double y, double z)
    {
        // The context is copied because the drawing code changes it from point to point. The call
        // is stored before the answer runs, so an answer that looks at the number of calls already
        // counts its own.
        calls.push_back({component, {x, y, z}, context_, std::fegetround()});
        if (answer)
            answer(output_, calls.back());
    }
};

// A navigator over a fresh block of width x height units of the given size.
class TexturePreviewsImage {
public:
    // The navigator points at the block, so the block has to be declared, and thus constructed,
    // first.
    TexturePreviewsImage(int32_t width, int32_t height, uint32_t unit = 4, uint32_t fill = 0xAAAAAAAAu)
        : block_(uint32_t(width * height) * unit, CMemPool::Objects(), false), nav_(&block_, unit, uint32_t(width))
    {
        // Only the lowest byte of the fill value is used and repeated, so a fill of 0x11 reads as
        // 0x1111 in a 16-bit cell.
        std::memset(block_.Get(), int(fill & 0xFF), size_t(width * height) * unit);
    }
    const CNavigator& Nav() const { return nav_; }
    // Needs an image made with 4-byte units; Cell needs 2-byte units. Both take the column first.
    uint32_t Pixel(int32_t x, int32_t y) const { return *reinterpret_cast<uint32_t*>(nav_.AtAbs(x, y)); }
    uint16_t& Cell(int32_t x, int32_t y) const { return *reinterpret_cast<uint16_t*>(nav_.AtAbs(x, y)); }

private:
    CMemBlock block_;
    CNavigator nav_;
};

class TexturePreviews : public GlobalPoolTest {};

// ---- Grid combine modes -------------------------------------------------------------------------

TEST_F(TexturePreviews, GridCombineModesFollowWrappingIntegerArithmetic)
{
    struct Case {
        int32_t mode;
        uint32_t u, v, a;
        uint16_t expected;
    };
    // Most products are taken without rescaling from 65536 to 65535, so results can be one off:
    // mode 6 gives (65535 * 50000) >> 16 = 49999, and mode 7 gives 65535 - ((65535 * 35535) >> 16)
    // = 30001. Mode 4 fits the larger of v and u + a - 65536, which is 60000 + 30000 - 65536 =
    // 24464, and mode 5 the smaller of v and u - a + 65536.
    const Case cases[] = {
        {0, 1234, 40000, 0, 1234},           // any other mode: the texture value
        {99, 500, 1, 65535, 500},
        {1, 30000, 10000, 65535, 19999},     // v + ((20000 * 32767) >> 16)
        {1, 10000, 30000, 65535, 20000},     // arithmetic shift of a negative product
        {2, 20000, 10000, 65535, 49998},     // about four times the difference
        {2, 40000, 10000, 65535, 65535},     // clamped
        {2, 0, 30000, 65535, 0},
        {3, 0, 0, 65535, 65534},             // (65535 * 65535) wraps to a negative product
        {3, 65535, 100, 65535, 0},           // (-100 * 65535) >> 16 = -100
        {4, 60000, 1000, 30000, 24464},
        {4, 100, 1000, 30000, 1000},
        {5, 100, 1000, 30000, 1000},
        {5, 1000, 65535, 30000, 36536},
        {6, 65535, 50000, 65535, 49999},
        {6, 0, 50000, 65535, 0},
        {7, 0, 30000, 65535, 30001},
        {7, 65535, 30000, 65535, 65535},
        {8, 40000, 20000, 65535, 24413},
        {9, 20000, 30000, 65535, 18310},
        {10, 1000, 2000, 65535, 15999},
        {10, 0, 4000, 65535, 63999},
        {10, 0, 5000, 65535, 65535},
        {10, 0, 40000, 65535, 50166},        // the product wraps negative: low bits of a negative result
        {11, 1000, 2000, 65535, 49536},
        {11, 0, 20000, 65535, 0},
        {12, 30000, 30000, 65535, 0},        // d above 65535
        {12, 30000, 35000, 65535, 56976},
        {13, 30000, 30000, 65535, 65535},
        {13, 30000, 35000, 65535, 8559},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CombineGridCell(c.mode, c.u, c.v, c.a), c.expected)
            << "mode " << c.mode << " u " << c.u << " v " << c.v << " a " << c.a;
}

TEST_F(TexturePreviews, GridStrengthZeroSkipsEveryModeButZero)
{
    TexturePreviewsFake fake;
    fake.answer = [](STextureOutput& o, const TexturePreviewsFake::Call&) { o.value = 0.5; };
    fake.data_.outputColour.colors[0] = CImVector(0xFF00FFFFu);  // red byte 0: strength 0
    fake.data_.wantedOutputs = kTextureOutputColour | kTextureOutputGradient;

    // With strength 0 this mode must not evaluate, write a cell or change the wanted outputs.
    fake.data_.outputColour.mode = 4;
    TexturePreviewsImage grid(3, 2, 2, 0x11);
    ApplyTextureToGrid(fake, grid.Nav());
    EXPECT_TRUE(fake.calls.empty());
    EXPECT_EQ(grid.Cell(0, 0), 0x1111);
    EXPECT_EQ(fake.data_.wantedOutputs, kTextureOutputColour | kTextureOutputGradient);

    fake.data_.outputColour.mode = 0;
    ApplyTextureToGrid(fake, grid.Nav());
    ASSERT_EQ(fake.calls.size(), 6u);
    // The grid uses nothing but the value, so the colour and gradient requests are replaced.
    EXPECT_EQ(fake.data_.wantedOutputs, kTextureOutputValue);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 3; ++x)
            EXPECT_EQ(grid.Cell(x, y), 32767);
}

TEST_F(TexturePreviews, GridWalksRowsUpwardWithFlatCoordinatesAndRestoresRounding)
{
    TexturePreviewsFake fake;
    // The value is the sum of x and y, so each cell's expected number can be worked out from its
    // position.
    fake.answer = [](STextureOutput& o, const TexturePreviewsFake::Call& c) { o.value = c.p[0] + c.p[1]; };
    fake.data_.outputColour.mode = 2;
    fake.data_.outputColour.colors[0] = CImVector(0xFFFF0000u);
    TexturePreviewsImage grid(4, 3, 2, 0);
    ASSERT_EQ(std::fegetround(), FE_TONEAREST);
    ApplyTextureToGrid(fake, grid.Nav());
    // The evaluation runs with rounding toward minus infinity, which matters for every conversion
    // to an integer; the caller's mode must be back afterwards or unrelated arithmetic would
    // shift.
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    ASSERT_EQ(fake.calls.size(), 12u);
    const auto& first = fake.calls.front();
    // Both axes are divided by the width, 4, and not by the height: row 2 gives 0.2 * 2 / 4 = 0.1,
    // and column 1 gives 0.05.
    EXPECT_DOUBLE_EQ(first.p[1], 0.2 * 2 / 4.0) << "the last row comes first";
    EXPECT_DOUBLE_EQ(first.context.b, 0.5);
    const auto& second = fake.calls[1];
    EXPECT_DOUBLE_EQ(second.p[0], 0.05);
    EXPECT_DOUBLE_EQ(second.context.a, 0.25);
    // The third context value is 1 minus the first, here 1 - 0.25.
    EXPECT_DOUBLE_EQ(second.context.c, 0.75);
    for (const auto& c : fake.calls)
        EXPECT_EQ(c.rounding, FE_DOWNWARD);
    // Cell (1, 2): u = trunc(0.15 x 65535) = 9830 over 0 moves about four times as far.
    EXPECT_EQ(grid.Cell(1, 2), 39318);
    EXPECT_EQ(grid.Cell(0, 0), 0) << "value 0 over 0 stays";
}

// ---- Swatch rows --------------------------------------------------------------------------------

TEST_F(TexturePreviews, SwatchOfComponentWithoutOutputsIsZeroRow)
{
    TexturePreviewsFake fake;
    fake.data_.componentCount = 2;
    fake.data_.components[1].outputKinds = 0;
    TexturePreviewsImage image(8, 2);
    // The first number is the row of the swatch, the second the image row to write, then come the
    // block step, the component counted from 0 and the shape.
    EXPECT_EQ(DrawTexturePreviewRow(fake, image.Nav(), 0, 1, 1, 1, kSwatchFlat), 0);
    EXPECT_TRUE(fake.calls.empty());
    for (int32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(image.Pixel(x, 1), 0u);
        EXPECT_EQ(image.Pixel(x, 0), 0xAAAAAAAAu) << "other rows untouched";
    }
}

TEST_F(TexturePreviews, WholeTextureSwatchShowsGreyOrOutputColour)
{
    TexturePreviewsFake fake;
    fake.data_.componentCount = 1;
    fake.data_.components[0].outputKinds = kTextureOutputValue;
    fake.data_.components[2].outputKinds = kTextureOutputColour;  // beyond the count: ignored
    fake.answer = [](STextureOutput& o, const TexturePreviewsFake::Call&) {
        o.value = 0.5;
        o.colour = CImVector(0x80102030u);
    };
    TexturePreviewsImage image(4, 1);
    // Flat shape: normal (0, 0, 1), light factor 1.0.
    DrawTexturePreviewRow(fake, image.Nav(), 0, 0, 1, kSwatchWholeTexture, kSwatchFlat);
    // 0.5 * 254 is 127, or 0x7F, and the alpha byte of a grey pixel is 0.
    EXPECT_EQ(image.Pixel(0, 0), 0x007F7F7Fu) << "grey of 0.5 x 254";
    EXPECT_EQ(fake.data_.wantedOutputs, kTextureOutputValue);
    EXPECT_EQ(fake.calls[0].component, 0);

    // A non-zero output colour mode makes the swatch ask for the colour in addition to the value
    // and show it instead of the grey.
    fake.data_.outputColour.mode = 3;
    DrawTexturePreviewRow(fake, image.Nav(), 0, 0, 1, kSwatchWholeTexture, kSwatchFlat);
    EXPECT_EQ(image.Pixel(0, 0), 0x80102030u) << "the output colour, alpha kept";
    EXPECT_EQ(fake.data_.wantedOutputs, kTextureOutputValue | kTextureOutputColour);
}

TEST_F(TexturePreviews, SwatchGradientBendsNormalAndLightScales)
{
    TexturePreviewsFake fake;
    fake.data_.components[0].outputKinds = kTextureOutputColour | kTextureOutputGradient;
    fake.answer = [](STextureOutput& o, const TexturePreviewsFake::Call&) {
        o.colour = CImVector(0xFF646464u);  // 100 each
        o.gradient[0] = 0;
        o.gradient[1] = -0.05;  // normal y 0.5: s = 0.4 + 0.5 + 0.5 = 1.4
        o.gradient[2] = 0;
    };
    TexturePreviewsImage image(4, 1);
    DrawTexturePreviewRow(fake, image.Nav(), 0, 0, 1, 0, kSwatchFlat);
    // The light sum falls just short of 1.4 when rounded down, so the product stays below 140 and
    // is cut to 139, or 0x8B.
    EXPECT_EQ(image.Pixel(2, 0), 0xFF8B8B8Bu) << "100 x 1.4 rounded toward minus infinity";
    // Index 0 in the draw call arrives as component 1 at the source.
    EXPECT_EQ(fake.calls[0].component, 1);
}

TEST_F(TexturePreviews, DomeOutsideDiscEvaluatesAtOriginAndDarkens)
{
    TexturePreviewsFake fake;
    fake.data_.components[0].outputKinds = kTextureOutputColour;
    fake.answer = [](STextureOutput& o, const TexturePreviewsFake::Call&) { o.colour = CImVector(0xFFC8C8C8u); };
    const int32_t w = 32;
    TexturePreviewsImage image(w, 1);
    // The swatch is 32 units across with radius 16, so row 31 lies at y = 16 - 31 = -15, although
    // it is drawn into the image's only row.
    DrawTexturePreviewRow(fake, image.Nav(), 31, 0, 1, 0, kSwatchDome);  // the bottom row
    ASSERT_EQ(fake.calls.size(), size_t(w));
    int outside = 0;
    for (int32_t c = 0; c < w; ++c) {
        const auto& call = fake.calls[size_t(c)];
        const double x = c - 16, y = -15;
        if (std::sqrt(x * x + y * y) > 16) {
            ++outside;
            EXPECT_EQ(call.p[0], 0.0);
            EXPECT_EQ(call.p[1], 0.0);
            EXPECT_EQ(call.p[2], 0.0);
            // The colour is 200 per channel, so a pixel below 100 means a factor below one half.
            EXPECT_LT(image.Pixel(c, 0) & 0xFF, 100u) << "light factor below 0.5 at column " << c;
        }
    }
    // The columns with |x| of 6 or more are outside, since 36 + 225 exceeds 256: 11 on the left
    // and 10 on the right make 21.
    EXPECT_GT(outside, 20);
    // Column 16 has x = 0, so the normal's y is -15 / 16 and the point's y is about -0.19.
    EXPECT_LT(fake.calls[16].p[1], -0.1) << "inside the disc: 0.2 x the normal";
}

TEST_F(TexturePreviews, BlockStepEvaluatesEveryFourthColumnAndFillsFourRows)
{
    TexturePreviewsFake fake;
    fake.data_.components[0].outputKinds = kTextureOutputColour;
    fake.answer = [&fake](STextureOutput& o, const TexturePreviewsFake::Call&) {
        // The colour grows by 0x10 with each call, so a pixel tells which evaluation painted it.
        o.colour = CImVector(uint32_t(0x00000010u * fake.calls.size()));
    };
    TexturePreviewsImage image(10, 7);
    DrawTexturePreviewRow(fake, image.Nav(), 1, 1, 4, 0, kSwatchFlat);
    // Columns 0, 4 and 8 are evaluated for a width of 10, and the block starting at 8 covers just
    // two columns.
    ASSERT_EQ(fake.calls.size(), 3u);
    EXPECT_DOUBLE_EQ(fake.calls[1].p[0], 0.2 * 4 / 10.0);
    for (int32_t y = 1; y <= 4; ++y) {
        EXPECT_EQ(image.Pixel(3, y), 0x10u);
        EXPECT_EQ(image.Pixel(4, y), 0x20u);
        EXPECT_EQ(image.Pixel(9, y), 0x30u) << "the last block is cut at the edge";
    }
    EXPECT_EQ(image.Pixel(0, 0), 0xAAAAAAAAu);
    EXPECT_EQ(image.Pixel(0, 5), 0xAAAAAAAAu);
}

TEST_F(TexturePreviews, CubeShapePicksFaceByPosition)
{
    TexturePreviewsFake fake;
    fake.data_.components[0].outputKinds = kTextureOutputColour;
    // No answer is set: this test looks at the requested points and contexts, not at pixels.
    TexturePreviewsImage image(64, 64);
    // R = 32. Row 60: Y = -40 / 32; column 0: X = -44 / 32, the front face.
    DrawTexturePreviewRow(fake, image.Nav(), 60, 0, 1, 0, kSwatchCube);
    const auto& front = fake.calls[0];
    // The three faces meet at column 44 and row 20, so X = (0 - 44) / 32. The front face varies in
    // x and y with z at 0, the right face in z with x at 0.
    EXPECT_DOUBLE_EQ(front.p[0], 0.2 * -44 / 32.0);
    EXPECT_DOUBLE_EQ(front.p[2], 0.0);
    EXPECT_DOUBLE_EQ(front.context.a, 1.0);
    // Here the value is 1 + 0.6 * -1.25 = 0.25, so it drops down the side of the cube and stays at
    // 1 on the top face.
    EXPECT_DOUBLE_EQ(front.context.b, 1.0 + 3.0 * 0.2 * (-40 / 32.0));
    // Column 63: X = 19 / 32 > Y, the right face.
    const auto& right = fake.calls[63];
    EXPECT_DOUBLE_EQ(right.p[0], 0.0);
    EXPECT_DOUBLE_EQ(right.p[2], 0.2 * 19 / 32.0);
    // Row 0: Y = 20 / 32; column 0: the top face, slope 0 and orientation 1.
    fake.calls.clear();
    DrawTexturePreviewRow(fake, image.Nav(), 0, 0, 1, 0, kSwatchCube);
    EXPECT_DOUBLE_EQ(fake.calls[0].p[1], 0.0);
    EXPECT_DOUBLE_EQ(fake.calls[0].context.a, 0.0);
    EXPECT_DOUBLE_EQ(fake.calls[0].context.c, 1.0);
    EXPECT_DOUBLE_EQ(fake.calls[0].context.b, 1.0);
}

TEST_F(TexturePreviews, ReliefGreysByStepAndFlagsComeBack)
{
    struct Case {
        int32_t step;
        double t;
        bool relief;
        uint32_t expected;
    };
    const Case cases[] = {
        {1, 0.0, true, 0x7F7F7Fu},   // 255 - 128
        {4, 0.0, true, 0xBFBFBFu},   // 255 - 64
        {1, 10.0, true, 0u},         // clamped at 255
        {1, -10.0, true, 0xFFFFFFu},
        {4, -1.0, true, 0xFFFFFFu},  // q < 0: white
        {4, 1.0, true, 0u},          // q > 255: black
        {1, 0.0, false, 0x7F7F7Fu},
        {4, 0.0, false, 0u},
    };
    for (const Case& c : cases) {
        TexturePreviewsFake fake;
        fake.data_.componentCount = 2;
        // The third component lies beyond the count of 2. It still switches the relief on, but it
        // is left out of the union in gradientComponents.
        fake.data_.components[2].outputKinds = c.relief ? kTextureOutputGradient : 0;  // any of the three
        // The values 7 and 9 are markers: the drawing code changes these fields while it works and
        // must put them back.
        fake.data_.components[0].gradientFlag = 7;
        fake.data_.gradientComponents = 9;
        // Starting at -1 makes a missing evaluation show up, since neither field is expected to
        // hold that.
        int32_t seenComponents = -1, seenFlag = -1;
        fake.answer = [&](STextureOutput& o, const TexturePreviewsFake::Call&) {
            o.gradient[0] = c.t;
            o.gradient[1] = o.gradient[2] = 0;
            o.value = 0.5;
            o.colour = CImVector(0xFF123456u);
            // Read from inside the evaluation, because the temporary settings are gone again once
            // the rows are drawn.
            seenComponents = fake.data_.gradientComponents;
            seenFlag = fake.data_.components[2].gradientFlag;
        };
        TexturePreviewsImage colour(8, 4), value(8, 4), relief(8, 4);
        DrawTexturePreviewRows(fake, colour.Nav(), value.Nav(), relief.Nav(), 0, c.step);
        EXPECT_EQ(relief.Pixel(5, 0), c.expected) << "step " << c.step << " t " << c.t;
        // With a block step of 4 the grey must also fill the last row of the block.
        EXPECT_EQ(relief.Pixel(5, c.step > 1 ? 3 : 0), c.expected);
        EXPECT_EQ(value.Pixel(1, 0), 0x7F7F7Fu);
        EXPECT_EQ(colour.Pixel(1, 0), 0xFF123456u);
        EXPECT_EQ(seenComponents, 0) << "the union is over the counted components only";
        EXPECT_EQ(seenFlag, c.relief ? kTextureOutputGradient : 0);
        EXPECT_EQ(fake.data_.components[0].gradientFlag, 7);
        EXPECT_EQ(fake.data_.gradientComponents, 9);
        EXPECT_TRUE(fake.data_.wantedOutputs & kTextureOutputColour);
    }
}

TEST_F(TexturePreviews, RealTextureSingleAndThreadFormsAgree)
{
    C3dTexture texture;
    texture.SetDefaults();
    texture.PrepareEvaluation(false);
    TexturePreviewsImage a(16, 4), b(16, 4);
    for (int32_t shape = 0; shape < 3; ++shape) {
        // Swatch row 5 is drawn into image row 0 for each of the three shapes, and the two images
        // must match pixel by pixel.
        ASSERT_EQ(C3dTexture::DrawPreviewST(texture, a.Nav(), 5, 0, 1, kSwatchWholeTexture, shape), 0);
        ASSERT_EQ(C3dTexture::DrawPreviewMT(texture, b.Nav(), 5, 0, 1, kSwatchWholeTexture, shape), 0);
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(a.Pixel(x, 0), b.Pixel(x, 0)) << "shape " << shape << " column " << x;
    }
    // The preview entry points too must leave the caller's rounding mode as it was.
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
}

} // namespace
