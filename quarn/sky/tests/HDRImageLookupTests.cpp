/*
 * Checks which colour C3dHDRImage gives for a direction, and which direction belongs to a pixel.
 * The test images are ramps whose red and green hold the column and the row, so the colour
 * returned tells where a lookup has read. The shape of the image selects the mapping: a square one
 * is read as an angular map, the others here as longitude-latitude maps. Lookups also pass through
 * a global orientation, which has to be the default again when a test ends.
 */
#include "quarn/sky/3dHDRImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "quarn/anim/tests/PooledTest.h"

namespace {

class HDRImageLookupTest : public PooledTest {
protected:
    // Runs even if an ASSERT leaves a test early, so a turned orientation cannot reach the next
    // test.
    ~HDRImageLookupTest() override { HdriOrientation() = SHdriOrientation(); }

    // Red mantissa 10 x column, green 10 x row, blue 7, exponent 136 (decoded as they stand).
    static std::unique_ptr<C3dHDRImage> Ramp(int32_t w, int32_t h)
    {
        auto image = std::make_unique<C3dHDRImage>();
        image->ResetValues();
        image->width = w;
        image->height = h;
        image->pixels = std::make_shared<C3dHDRImage::CPixels>(size_t(w) * size_t(h));
        // The ramp values must fit a byte, so a side may have at most 26 pixels: 10 * 25 is 250,
        // and the next step would wrap.
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                (*image->pixels)[size_t(y * w + x)] = C3dHDRIColor{uint8_t(10 * x), uint8_t(10 * y), 7, 136};
        return image;
    }
    // The pixel position a lookup read, from the ramp's colour.
    static void ExpectReads(const C3dHDRImage& image, const C3dVector& d, double px, double py)
    {
        C3dColor c;
        // The ramp is linear, so an interpolated colour divided by 10 is the exact position
        // between the pixels. Saturation is not asked for, as it would mix the channels.
        image.LookupDirection(d, c, false, false);
        EXPECT_NEAR(c.r / 10.0, px, 1e-5) << d;
        EXPECT_NEAR(c.g / 10.0, py, 1e-5) << d;
        // Blue is the same everywhere; any other value means that the interpolation weights do not
        // add up to 1.
        EXPECT_FLOAT_EQ(c.b, 7.0f) << d;
    }
};

} // namespace

TEST_F(HDRImageLookupTest, PixelsDecodeByTheirSharedExponent)
{
    C3dHDRImage image;
    image.ResetValues();
    const struct {
        uint8_t exponent;
        double intensity;
        uint32_t flags;
        double expected;
    } cases[] = {
        {136, 1.0, 0, 200.0},      {140, 1.0, 0, 200.0},  // never above the scale of 136
        {128, 1.0, 0, 200.0 / 256}, {0, 1.0, 0, 0.0},
        {136, 3.0, 0, 600.0},      {136, 3.0, 0x40, 200.0},  // 0x40 leaves the intensity out
    };
    // A mantissa is scaled by 2 to the power of exponent - 136, with the exponent held at 136 at
    // most: 200 with exponent 128 gives 200 / 256 = 0.78125, and 140 gives the same 200 as 136.
    for (const auto& c : cases) {
        image.intensity = c.intensity;
        image.flags = c.flags;
        double r, g, b;
        image.DecodePixel(C3dHDRIColor{200, 100, 1, c.exponent}, r, g, b);
        EXPECT_DOUBLE_EQ(r, c.expected) << int(c.exponent) << " flags " << c.flags;
        EXPECT_DOUBLE_EQ(g, c.expected / 2);
        EXPECT_DOUBLE_EQ(b, c.expected / 200);
    }
}

TEST_F(HDRImageLookupTest, ALongitudeLatitudeMapHasItsPoleOnY)
{
    auto image = Ramp(9, 5);  // any shape but square
    // A lookup reads at u * (width - 1) and v * (height - 1). On 9 x 5 pixels u = 0.5 is column 4,
    // and the horizon, v = 0.5, is row 2.
    ExpectReads(*image, C3dVector(0, 1, 0), 4.0, 0.0);
    ExpectReads(*image, C3dVector(0, -2, 0), 4.0, 4.0);  // length does not matter
    ExpectReads(*image, C3dVector(1, 0, 0), 6.0, 2.0);   // u = 0.75
    ExpectReads(*image, C3dVector(-1, 0, 0), 2.0, 2.0);
    // u = 1 exactly: the last column is not interpolated beyond the image.
    ExpectReads(*image, C3dVector(0, 1e-300, -1), 8.0, 2.0);
}

TEST_F(HDRImageLookupTest, AnAngularMapHasTheSphereInItsDisc)
{
    auto image = Ramp(9, 9);
    // The distance from the centre is the angle from +z divided by 180 degrees. +x is 90 degrees
    // away, half the radius of 4 pixels, hence column 4 + 2 = 6; +y lies the same distance above
    // the centre, in row 2.
    ExpectReads(*image, C3dVector(1, 0, 0), 6.0, 4.0);  // (0.75, 0.5)
    ExpectReads(*image, C3dVector(0, 1, 0), 4.0, 2.0);
    // Straight behind, the rim of the disc.
    C3dColor c;
    image->LookupDirection(C3dVector(1e-9, 0, -1), c, false, false);
    EXPECT_NEAR(c.r / 10.0, 8.0, 1e-5);
}

TEST_F(HDRImageLookupTest, DirectionsAlongTheTurnedZAxisAndImagesWithoutPixelsGiveBlack)
{
    // Turn +x onto +z.
    HdriOrientation().m[0][0] = 0;
    HdriOrientation().m[0][2] = -1;
    HdriOrientation().m[2][0] = 1;
    HdriOrientation().m[2][2] = 0;
    auto square = Ramp(9, 9), wide = Ramp(9, 5);
    for (C3dHDRImage* image : {square.get(), wide.get()}) {
        // Starts white, so black must really have been written.
        C3dColor c(1, 1, 1);
        // After the turn this direction lies along the z axis, and both mappings answer with
        // black.
        image->LookupDirection(C3dVector(3, 0, 0), c, false, false);
        EXPECT_EQ(c.r + c.g + c.b, 0.0f);
        image->LookupDirection(C3dVector(0, 0, 1), c, false, false);
        EXPECT_GT(c.b, 0.0f) << "+z turns away from the axis";
    }
    // The cases below need the default orientation again, before the destructor would restore it.
    HdriOrientation() = SHdriOrientation();

    auto empty = Ramp(0, 0);  // a version-3 empty image: an array, but nothing to read
    auto shortArray = Ramp(4, 2);
    // 4 x 2 needs 8 pixels and only 3 are there: the table size must be checked against the sides
    // before reading.
    shortArray->pixels->resize(3);
    for (C3dHDRImage* image : {empty.get(), shortArray.get()}) {
        C3dColor c(1, 1, 1);
        image->LookupDirection(C3dVector(1, 0, 0), c, true, false);
        EXPECT_EQ(c.r + c.g + c.b, 0.0f);
    }
    C3dColor c(1, 1, 1);
    // A direction of length zero cannot be normalised and gives black as well.
    Ramp(9, 5)->LookupDirection(C3dVector(0, 0, 0), c, false, false);
    EXPECT_EQ(c.r + c.g + c.b, 0.0f);
}

TEST_F(HDRImageLookupTest, SaturationMixesTowardGreyOnlyWhenAsked)
{
    auto image = Ramp(9, 5);
    image->saturation = 0.0f;
    C3dColor plain, grey;
    image->LookupDirection(C3dVector(1, 0, 0), plain, false, false);
    image->LookupDirection(C3dVector(1, 0, 0), grey, true, false);
    // The weights add up to 1. Here the pixel is (60, 20, 7), so the grey is 18 + 11.8 + 0.77 =
    // 30.57.
    const float g = float(0.30 * plain.r + 0.59 * plain.g + 0.11 * plain.b);
    EXPECT_FLOAT_EQ(grey.r, g);
    EXPECT_FLOAT_EQ(grey.b, g);
    image->saturation = 1.0f;
    image->LookupDirection(C3dVector(1, 0, 0), grey, true, false);
    EXPECT_EQ(grey.r, plain.r);
    EXPECT_EQ(grey.b, plain.b);
}

TEST_F(HDRImageLookupTest, APixelShowsItsDirectionInTheImagesOwnFrame)
{
    // In this frame row 0 looks along +z, while LookupDirection places row 0 at +y, so for such a
    // map the two are not inverses of each other. Columns are divided by the full width: column 4
    // of 8 is half a turn.
    auto latlong = Ramp(8, 4);
    const struct {
        C3dHDRImage* image;
        int32_t column, row;
        C3dVector expected;
    } cases[] = {
        {latlong.get(), 0, 0, C3dVector(0, 0, 1)},
        {latlong.get(), 2, 2, C3dVector(0, -1, 0)},  // theta = phi = pi/2
        {latlong.get(), 4, 2, C3dVector(-1, 0, 0)},
    };
    auto angular = Ramp(8, 8);
    for (const auto& c : cases) {
        const C3dVector d = c.image->PixelDirection(c.column, c.row);
        EXPECT_NEAR(d.x, c.expected.x, 1e-6) << c.column << "," << c.row;
        EXPECT_NEAR(d.y, c.expected.y, 1e-6);
        EXPECT_NEAR(d.z, c.expected.z, 1e-6);
    }
    const C3dVector centre = angular->PixelDirection(4, 4);
    EXPECT_NEAR(centre.z, 1.0, 1e-9);
    // One past the last column, 7, which works because only the position is computed and no pixel
    // is read.
    const C3dVector edge = angular->PixelDirection(8, 4);  // radius 1: straight behind
    EXPECT_NEAR(edge.z, -1.0, 1e-9);
}
