// The sun globe of the sky and fog palette: its fixed-point geometry, the trackball drag of the
// sun direction (also across the rim and for movements larger than the globe), the colour
// ramps and the shading of the drawn globe.
#include "quarn/skyui/SkyFogPaletteGlobe.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

struct SGlobeDragCase {
    const char* what;
    double from[3];
    int32_t dx, dy;
    double to[3];
    bool above;
};

uint32_t GlobeGrey(uint32_t c)
{
    return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF);
}

} // namespace

TEST(SunGlobe, GeometryOfA64PixelGlobe)
{
    SSunGlobe globe;
    globe.Setup(64, 64);
    EXPECT_EQ(globe.radius, 32);
    EXPECT_EQ(globe.step, 8192);
    EXPECT_EQ(globe.rimStart, 983040);
    EXPECT_EQ(globe.rimFactor, 4);
    EXPECT_EQ(globe.ambient, 32832);
    EXPECT_EQ(globe.halfWidth1, 33);
    EXPECT_EQ(globe.normals[0], 1023);
    EXPECT_EQ(globe.normals[1023], 21);
}

TEST(SunGlobe, AmbientIsTheSameForEveryRadiusBelow1024AndGeometryStaysInRangeWhenWide)
{
    for (int32_t width : {4, 10, 64, 200, 2046}) {
        SSunGlobe globe;
        globe.Setup(width, width);
        EXPECT_EQ(globe.ambient, 32832) << width;
    }
    // Wide enough that (R - 2) x 2^20 leaves 32 bits.
    SSunGlobe wide;
    wide.Setup(10000, 10000);
    EXPECT_GT(wide.rimStart, 0);
    EXPECT_LT(wide.rimStart, 0x100000);
    EXPECT_GT(wide.rimFactor, 0);
    // A globe too small to draw has no radius.
    SSunGlobe tiny;
    tiny.Setup(1, 1);
    EXPECT_EQ(tiny.radius, 0);
}

TEST(SunGlobe, DragMovesTheSunLikeATrackball)
{
    const SGlobeDragCase cases[] = {
        {"from the zenith to the right", {0, 1, 0}, 100, 0, {0.5, 0.8660254, 0}, true},
        {"across the rim below the horizon", {0.6, 0.8, 0}, 100, 0, {0.4, -0.9165151, 0}, false},
        {"on the horizon across the rim stays above", {1, 0, 0}, 40, 0, {0.6, 0.8, 0}, true},
        {"below the horizon the drag is mirrored", {0, -1, 0}, 100, 0, {-0.5, -0.8660254, 0}, false},
        {"upward drag moves z away", {0, 1, 0}, 0, -100, {0, 0.8660254, 0.5}, true},
        {"no movement", {0.6, 0.8, 0}, 0, 0, {0.6, 0.8, 0}, true},
    };
    for (const auto& c : cases) {
        double sun[3] = {c.from[0], c.from[1], c.from[2]};
        EXPECT_EQ(SunGlobeMoveDirection(sun, c.dx, c.dy), c.above) << c.what;
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(sun[k], c.to[k], 1e-6) << c.what << " component " << k;
    }
}

TEST(SunGlobe, SunExactlyOnTheHorizonCountsAsNotAbove)
{
    double sun[3] = {0.0, 0.0, -1.0};
    // A drag along the rim: x' = 0, z' = -1, r = 1, y = 0.
    EXPECT_FALSE(SunGlobeMoveDirection(sun, 0, 0));
    EXPECT_EQ(sun[1], 0.0);
}

TEST(SunGlobe, HugeMovementsKeepAUnitDirectionInsteadOfNaN)
{
    // One step of more than a globe's width reflects the point out of the disc again.
    for (int32_t dx : {450, 1000, 100000, -70000}) {
        double sun[3] = {0.0, 1.0, 0.0};
        (void)SunGlobeMoveDirection(sun, dx, 3 * dx / 7);
        const double length = std::sqrt(sun[0] * sun[0] + sun[1] * sun[1] + sun[2] * sun[2]);
        EXPECT_FALSE(std::isnan(length)) << dx;
        EXPECT_NEAR(length, 1.0, 1e-9) << dx;
    }
}

TEST(SunGlobe, RampsClampTheSunColourAndEndInHighlights)
{
    SSunGlobe globe;
    globe.BuildRamps(CImVector(0u));
    // Black is raised to (32, 32, 32): entry 255 is 32 x trunc(255 / 1.5) >> 8 = 21.
    EXPECT_EQ(globe.lit[255], 0x151515u);
    EXPECT_EQ(globe.lit[256], globe.lit[255]);
    for (int k = 257; k < 272; ++k)
        EXPECT_GT(globe.lit[k] & 0xFF, globe.lit[k - 1] & 0xFF) << k;
    EXPECT_EQ(globe.lit[272], 0u);
    EXPECT_EQ(globe.dark[256], 0u);
    // The dark ramp brightens toward white over its last twelve entries.
    EXPECT_EQ(globe.dark[243], 0x282828u);
    EXPECT_GT(globe.dark[255] & 0xFF, globe.dark[250] & 0xFF);

    SSunGlobe white;
    white.BuildRamps(CImVector(0xFFFFFFu));
    SSunGlobe limited;
    limited.BuildRamps(CImVector(0xE8E8E8u));
    for (int i = 0; i < SSunGlobe::kRampSize; ++i)
        ASSERT_EQ(white.lit[i], limited.lit[i]) << i;
    EXPECT_EQ(white.lit[255], (232u * 170 >> 8) * 0x010101u);
}

TEST(SunGlobe, DrawnGlobeIsBrightTowardTheSunAndLeavesTheCornersAlone)
{
    SSunGlobe globe;
    globe.Setup(64, 64);
    globe.BuildRamps(CImVector(0xFFD080u));
    const CImVector marker(0x12345678u);
    std::vector<CImVector> pixels(64 * 64, marker);
    const double sun[3] = {0.8, 0.6, 0.0};  // to the right, above the horizon
    globe.Draw(sun, pixels.data(), 64, 64, 64);
    auto at = [&](int x, int y) { return pixels[size_t(y) * 64 + x].Get(); };
    EXPECT_EQ(at(0, 0), marker.Get());
    EXPECT_EQ(at(63, 63), marker.Get());
    EXPECT_NE(at(32, 32), marker.Get());
    EXPECT_EQ(at(32, 32) >> 24, 0xFFu);
    EXPECT_GT(GlobeGrey(at(52, 32)), GlobeGrey(at(12, 32)));
    // Symmetric about the horizontal axis for a sun with z = 0.
    EXPECT_EQ(at(40, 20), at(40, 44));

    // Below the horizon the globe is lit from behind: its middle gets darker.
    std::vector<CImVector> below(64 * 64, marker);
    const double under[3] = {0.0, -1.0, 0.0};
    const double over[3] = {0.0, 1.0, 0.0};
    globe.Draw(under, below.data(), 64, 64, 64);
    globe.Draw(over, pixels.data(), 64, 64, 64);
    EXPECT_LT(GlobeGrey(below[32 * 64 + 32].Get()), GlobeGrey(at(32, 32)));
}

TEST(SunGlobe, SmallHelpers)
{
    const double d[3] = {0.456, 0.5, -0.789};
    int32_t x = 0, z = 0;
    SunPositionPercent(d, x, z);
    EXPECT_EQ(x, 45);
    EXPECT_EQ(z, -78);
    const double undefined[3] = {std::nan(""), std::nan(""), std::nan("")};
    SunPositionPercent(undefined, x, z);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(z, 0);
    EXPECT_DOUBLE_EQ(SphereDepth(3, 4, 13), 12.0);
    EXPECT_EQ(SunGlobeIsqrt(1048000), 1023);
    EXPECT_EQ(SunGlobeIsqrt(-5), 0);
}
