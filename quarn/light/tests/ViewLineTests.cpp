/*
 * Draws lines into small white images and checks which pixels change and to what value. LineImage
 * supplies the pixel buffer and the context that the drawing calls write through. The tests go
 * from clipping against the inner rectangle, through hard lines and the blend arithmetic, to soft
 * lines, whose expected pixels build on the same blend with weights out of 256.
 */
#include <gtest/gtest.h>

#include <vector>

#include "quarn/scene/ViewLines.h"

namespace {

// A white image of the given size with a context drawing black.
struct LineImage {
    LineImage(int32_t w, int32_t h) : pixels(size_t(w) * h, CImVector(0xFFFFFFFFu))
    {
        context.pixels = pixels.data();
        context.rowBytes = w * 4;
        context.width = w;
        context.height = h;
        context.colour = CImVector(0xFF000000u);
    }
    uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * context.width + x].Get(); }
    int Changed() const
    {
        int n = 0;
        for (const CImVector& p : pixels)
            n += p.Get() != 0xFFFFFFFFu;
        return n;
    }
    // context.pixels points into this vector, so a copied LineImage would draw into the buffer of
    // its source.
    std::vector<CImVector> pixels;
    SLineContext context;
};

} // namespace

TEST(ViewLines, ClippingToTheInnerRectangle)
{
    struct Case {
        const char* what;
        float x0, y0, x1, y1;
        bool kept;
        float cx0, cy0, cx1, cy1;
    };
    // A 20 x 10 image: 1 <= x <= 18, 1 <= y <= 8.
    const Case cases[] = {
        {"inside", 2, 2, 10, 5, true, 2, 2, 10, 5},
        {"wholly left", -5, 2, 0.5f, 6, false, 0, 0, 0, 0},
        {"crossing", -10, 4, 30, 4, true, 1, 4, 18, 4},
        {"crossing reversed", 30, 4, -10, 4, true, 1, 4, 18, 4},
        {"vertical through", 5, -3, 5, 20, true, 5, 1, 5, 8},
        {"diagonal corner miss", -1, 2, 2, -1, false, 0, 0, 0, 0},
        {"diagonal through the corner", -1, 3, 3, -1, true, 1, 1, 1, 1},
    };
    // The two corner diagonals differ by one unit: points with x + y = 1 cannot have both
    // coordinates at least 1, while x + y = 2 touches the rectangle at (1, 1) alone and is kept as
    // a single point.
    for (const Case& c : cases) {
        LineImage image(20, 10);
        float x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(ClipLineToImage(image.context, x0, y0, x1, y1), c.kept) << c.what;
        if (!c.kept)
            continue;
        const float lo = std::min(x0, x1), hi = std::max(x0, x1);
        EXPECT_FLOAT_EQ(lo, std::min(c.cx0, c.cx1)) << c.what;
        EXPECT_FLOAT_EQ(hi, std::max(c.cx0, c.cx1)) << c.what;
        EXPECT_FLOAT_EQ(std::min(y0, y1), std::min(c.cy0, c.cy1)) << c.what;
        EXPECT_FLOAT_EQ(std::max(y0, y1), std::max(c.cy0, c.cy1)) << c.what;
    }
    // Images too narrow or too low for the inner rectangle keep nothing (no wrapped bounds).
    for (int32_t w : {0, 1, 2}) {
        // With width 2 the x range would run from 1 to 0, which is empty. The long line would
        // reach far past the buffer if a bound wrapped.
        LineImage image(w, 10);
        float x0 = 0, y0 = 5, x1 = 100000, y1 = 5;
        EXPECT_FALSE(ClipLineToImage(image.context, x0, y0, x1, y1)) << w;
        DrawClippedLine(image.context, 0, 5, 100000, 5);
    }
}

TEST(ViewLines, PlainLinesAndTheBlend)
{
    LineImage image(32, 16);
    DrawLine(image.context, 10, 5, 20, 5);
    EXPECT_EQ(image.Changed(), 11);
    for (int x = 10; x <= 20; ++x)
        EXPECT_EQ(image.At(x, 5), 0xFF000000u) << x;
    LineImage diagonal(32, 16);
    DrawLine(diagonal.context, 12, 12, 2, 2);
    EXPECT_EQ(diagonal.Changed(), 11);
    EXPECT_EQ(diagonal.At(7, 7), 0xFF000000u);
    LineImage none(32, 16);
    DrawLine(none.context, 7.5f, 3.5f, 7.5f, 3.5f);
    EXPECT_EQ(none.Changed(), 0) << "coincident ends draw nothing";
    DrawLine(none.context, -40, 3, 60, 3);
    EXPECT_EQ(none.Changed(), 32) << "pixels off the image are skipped";

    struct Blend {
        uint32_t destination, colour;
        int32_t weight;
        uint32_t result;
    };
    // Weight 0 keeps the destination and 256 takes the colour. The scaled difference rounds down,
    // which shows at 128: 255 + (-255 * 128 >> 8) = 255 - 128 = 127, or 7F. Alpha is blended like
    // the other channels.
    const Blend blends[] = {
        {0xFFFFFFFFu, 0x00000000u, 128, 0x7F7F7F7Fu},
        {0xFFFFFFFFu, 0x00000000u, 0, 0xFFFFFFFFu},
        {0xFFFFFFFFu, 0x12345678u, 256, 0x12345678u},
        {0x00000000u, 0xFF804020u, 128, 0x7F402010u},
    };
    for (const Blend& b : blends) {
        CImVector d(b.destination);
        BlendPixel(d, CImVector(b.colour), b.weight);
        EXPECT_EQ(d.Get(), b.result) << std::hex << b.destination << " " << b.colour << " " << b.weight;
    }
    EXPECT_EQ(MixColour(0x00000000u, 0x00FF00FFu, 64), 0x003F003Fu);
}

TEST(ViewLines, SoftLinesAreHalfOpaqueAndDashed)
{
    LineImage solid(40, 10);
    DrawClippedLine(solid.context, 2, 4, 30, 4);
    // On a whole row the upper pixel takes weight 127 and its neighbour none.
    EXPECT_EQ(solid.At(10, 4) & 0xFF, 0xFFu - (0xFFu * 127 >> 8) - 1);
    EXPECT_EQ(solid.At(10, 5), 0xFFFFFFFFu);
    int inner = 0;
    for (int x = 3; x <= 29; ++x)
        inner += solid.At(x, 4) != 0xFFFFFFFFu;
    EXPECT_EQ(inner, 27) << "mask 0 is solid";

    LineImage dashed(40, 10);
    dashed.context.dashMask = 4;
    DrawClippedLine(dashed.context, 2, 4, 30, 4);
    int drawn = 0;
    for (int x = 3; x <= 29; ++x) {
        // Dashes count from the right end at x = 30: distances 0 to 3 are drawn, 4 to 7 skipped,
        // and so on. x = 2 lies at distance 28, where the mask would skip, yet that end pixel is
        // drawn.
        const bool skip = ((30 - x) & 4) != 0;
        EXPECT_EQ(dashed.At(x, 4) == 0xFFFFFFFFu, skip) << x;
        drawn += !skip;
    }
    EXPECT_GT(drawn, 0);
    EXPECT_NE(dashed.At(2, 4), 0xFFFFFFFFu) << "end pixels are always drawn";
    EXPECT_EQ(dashed.At(30, 4), 0xFFFFFFFFu) << "an end on a whole pixel covers none of it";

    // Halfway between rows the two pixels share the weight.
    LineImage between(40, 10);
    DrawClippedLine(between.context, 2, 4.5f, 30, 4.5f);
    // The extra 1 comes from rounding a negative difference down: 255 * 63 / 256 is 62.75, so
    // -62.75 goes to -63 and leaves 192; weight 64 leaves 191. The two shares add up to 127, the
    // weight of a line on a whole row.
    EXPECT_EQ(between.At(10, 4) & 0xFF, 0xFFu - (0xFFu * 63 >> 8) - 1);
    EXPECT_EQ(between.At(10, 5) & 0xFF, 0xFFu - (0xFFu * 64 >> 8) - 1);
}
