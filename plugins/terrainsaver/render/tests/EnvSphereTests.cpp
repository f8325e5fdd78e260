/*
 * Checks the lit sphere picture from its light tables up to its use as an environment map. A light
 * set is built, given a diameter, drawn into a picture and then freed; the context does the same
 * kind of work once and keeps the result for its environment scanner. The pixel checks rely on the
 * picture's earlier contents, because the sphere's rim is blended with them while its inside
 * replaces them.
 */
#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/EnvSphere.h"

#include "plugins/terrainsaver/render/tests/RenderThreadFixture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using EnvSphereTest = RenderThreadFixture;

TEST_F(EnvSphereTest, TheLightsTablesAndCurvesFollowTheirFormulas)
{
    CPB_EnvLightSet set;
    BuildEnvLightSet(set);
    ASSERT_EQ(set.lights.count, 4u);
    ASSERT_TRUE(BuildSqrtTable(set));
    EXPECT_EQ(set.sqrtTable[0], 1024);
    // The table falls like an inverse square root scaled by 1024: 1024 / sqrt(1024) = 32 at the
    // far end.
    EXPECT_EQ(set.sqrtTable[1023], 32);
    EXPECT_EQ(set.lights[0].highlight[256], 102) << "0.4 x 256, truncated";
    EXPECT_EQ(set.lights[0].highlight[0], 0);
    const CPB_EnvLight& top = set.lights[3];
    EXPECT_FLOAT_EQ(top.unitDirection.y, 1.0f);
    // Integer directions are the unit ones times 1024.
    EXPECT_EQ(top.integerDirection[1], 1024);
    EXPECT_EQ(top.integerDirection[2], 0);
    FreeEnvLightSet(set);
    EXPECT_EQ(set.sqrtTable, nullptr);
}

TEST_F(EnvSphereTest, TheSphereFillsItsDiscBlendsItsRimAndKeepsTheCorners)
{
    std::vector<uint32_t> pixels(256 * 256, 0xFF102030u);
    CPB_PixelDesc picture;
    picture.Init(reinterpret_cast<uint8_t*>(pixels.data()), 1024, 256, 256, 32, 32, 4, true, 0);
    CPB_EnvLightSet set;
    BuildEnvLightSet(set);
    // Radius 129 about (128, 128) reaches from -1 to 257, past the picture on all sides, so
    // drawing has to stop at its bounds. The corners are about 181 pixels away and stay outside
    // the disc.
    set.diameter = 258;
    DrawLitSphere(set, picture, 128, 128);
    FreeEnvLightSet(set);
    EXPECT_EQ(pixels[0], 0xFF102030u) << "corners lie outside the sphere";
    EXPECT_EQ(pixels[255 * 256 + 255], 0xFF102030u);
    const uint32_t centre = pixels[128 * 256 + 128];
    EXPECT_NE(centre, 0xFF102030u);
    EXPECT_EQ(centre >> 24, 0xFFu);
    EXPECT_LE((centre >> 16) & 0xFF, 248u);
    // 128 pixels from the centre: inside the disc (radius 129), in the rim band, so a blend of the
    // new colour with the old one rather than either.
    const uint32_t edge = pixels[128 * 256 + 0];
    EXPECT_NE(edge, 0xFF102030u);
    std::vector<uint32_t> white(256 * 256, 0xFFFFFFFFu);
    picture.Init(reinterpret_cast<uint8_t*>(white.data()), 1024, 256, 256, 32, 32, 4, true, 0);
    // The set was freed after the first sphere, so it is built again, and its diameter set again,
    // before a second drawing.
    BuildEnvLightSet(set);
    set.diameter = 258;
    DrawLitSphere(set, picture, 128, 128);
    FreeEnvLightSet(set);
    EXPECT_NE(white[128 * 256 + 0], edge) << "the rim depends on what was there";
    EXPECT_EQ(white[128 * 256 + 128], centre) << "the inside does not";
}

TEST_F(EnvSphereTest, TheEnvironmentIsMadeOnceAndTintsTheEnvironmentMode)
{
    CPB_Context3d c;
    ASSERT_TRUE(c.CreateEnvironmentMap());
    CPB_Offscreen* made = c.environmentOffscreen;
    ASSERT_TRUE(c.CreateEnvironmentMap());
    EXPECT_EQ(c.environmentOffscreen, made) << "one offscreen, drawn twice";
    EXPECT_EQ(c.envScanner.texture, c.environmentPicture);

    std::vector<uint32_t> pixels(32 * 32);
    CPB_PixelDesc target;
    target.Init(reinterpret_cast<uint8_t*>(pixels.data()), 128, 32, 32, 32, 32, 4, true, 0);
    ASSERT_TRUE(c.SetTarget(target));
    c.SetShadeMode(kCPB_ShadeEnvironment);
    float positions[9] = {-1, -1, 2, 1, -1, 2, 0, 1, 2};
    float normals[9] = {0, 0, -1, 0.3f, 0, -1, 0, 0.3f, -1};
    c.SetVertexArray(positions, 3, 3);
    c.SetNormalArray(normals, 3, 3);
    // No texture coordinates are bound: the environment lookup uses those that
    // ProjectTexCoordsByFrame makes from the normals, so that call has to come before the draw.
    c.SetTexCoordArray(nullptr, 2, 3);
    c.SetCulling(false);
    const float camera[12] = {20, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_TRUE(c.TransformVertices3x4(camera, {1, 1, 1}, {16, 16, 0}));
    ASSERT_TRUE(c.ProjectTexCoordsByFrame(CPB_Matrix34()));
    c.ClearColor(nullptr);
    const float red[3] = {1, 0, 0};
    const int32_t triangle[3] = {0, 1, 2};
    c.GetActiveDecoder(-1)->DrawTriangles(triangle, 3, red);
    // At depth 2 the corners land on (6, 6), (26, 6) and (16, 26), which puts (16, 16) well inside
    // the triangle.
    const uint32_t p = pixels[16 * 32 + 16];
    EXPECT_NE(p & 0xFFFFFF, 0x4C4C4Cu);
    EXPECT_EQ(p & 0xFFFF, 0u) << "a red tint leaves green and blue at 0";
}

} // namespace
