/*
 * Draws small shapes into memory images through a 3D context and checks pixels, cached vertices
 * and scanner state against values worked out by hand. A drawing test binds a target, points the
 * context at its vertex arrays, transforms lights and vertices, and then takes the active decoder,
 * which depends on the shade mode and on whether the transform found a vertex too near the camera.
 * Images start with a known fill, so untouched pixels can be told from cleared or drawn ones. The
 * context reads the caller's arrays again in later calls, so they must stay alive while it uses
 * them.
 */
#include "plugins/terrainsaver/render/Context3d.h"
#include "plugins/terrainsaver/render/PixelLayout16.h"

#include "plugins/terrainsaver/render/tests/RenderThreadFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using Context3dTest = RenderThreadFixture;

// A caller's target of one depth, top-down or bottom-up.
struct ContextImage_ {
    int32_t width, height, bits;
    // The 0xEE fill makes a pixel that nothing has written read 0xEEEEEEEE at 32 bits and 0xEEEE
    // at 16.
    std::vector<uint8_t> pixels;
    CPB_PixelDesc desc;
    ContextImage_(int32_t w, int32_t h, int32_t b, bool topDown = true, int32_t code = 0)
        : width(w), height(h), bits(b), pixels(size_t(w * h * b / 8), 0xEE)
    {
        desc.Init(pixels.data(), w * b / 8, w, h, b, b, b / 8, topDown, code);
    }
    // Goes through firstRow and rowStep, so y = 0 is the top row in either memory order. Only bits
    // / 8 bytes are copied into the zeroed word, which leaves the upper half of the result 0 for a
    // 16-bit pixel.
    uint32_t At(int32_t x, int32_t y) const
    {
        const uint8_t* row = desc.firstRow + ptrdiff_t(y) * desc.rowStep;
        uint32_t v = 0;
        memcpy(&v, row + x * bits / 8, size_t(bits / 8));
        return v;
    }
};

// A square of side 2 facing the camera at distance 2, projected 10 pixels a unit about (32, 24).
struct ContextQuad_ {
    float positions[12] = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    float normals[12] = {0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1};
    float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    int32_t triangles[6] = {0, 1, 2, 0, 2, 3};
    // Scales x and y by 20 and adds 2 to z. A corner at x = 1 gets depth 2 and lands at 32 + 20 /
    // 2 = 42, so the square covers 22 to 42 across and 14 to 34 down.
    float camera[12] = {20, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 2};

    // The arrays go in before the transform that reads them. The context works on this object's
    // own arrays, so the quad must outlive the drawing. A failed assertion here returns from Bind
    // only; the calling test runs on.
    void Bind(CPB_Context3d& c, CPB_Point3d centre = {32, 24, 0})
    {
        c.SetVertexArray(positions, 3, 4);
        c.SetNormalArray(normals, 3, 4);
        c.SetTexCoordArray(uv, 2, 4);
        c.TransformLightsByFrame(CPB_Matrix34());
        ASSERT_TRUE(c.TransformVertices3x4(camera, {1, 1, 1}, centre));
    }
};

// The argument -1 asks for the decoder of the current shade mode. GetActiveDecoder also heeds the
// clipping flag, which turns the wire decoder into its clipping counterpart.
TEST_F(Context3dTest, ConstructionSetsTheDefaults)
{
    auto* c = CPB_New<CPB_Context3d>();
    ASSERT_NE(c, nullptr);
    EXPECT_FLOAT_EQ(c->GetBackgroundColor().x, 0.3f);
    EXPECT_EQ(c->texGenScaleU, 16);
    EXPECT_EQ(c->frontFace, 1);
    EXPECT_EQ(c->GetShadeMode(), kCPB_ShadeGouraud);
    ASSERT_NE(c->Light(0), nullptr);
    EXPECT_FLOAT_EQ(c->Light(0)->direction.z, -1.0f);
    EXPECT_EQ(c->Light(0)->type, 0);
    EXPECT_EQ(c->GetDecoder(-1), &c->decoderG);
    c->SetShadeMode(11);
    EXPECT_EQ(c->GetDecoder(-1), &c->decoderG) << "an unknown mode shades as mode 0";
    c->SetShadeMode(kCPB_ShadeWire);
    EXPECT_EQ(c->GetActiveDecoder(-1), &c->decoderW);
    c->SetClipping(1);
    EXPECT_EQ(c->GetActiveDecoder(-1), &c->decoderWC);
    CPB_Delete(c);
}

TEST_F(Context3dTest, AQuadDrawnThroughTheDecoderIsLitInsideAndBackgroundOutside)
{
    CPB_Context3d c;
    ContextImage_ image(64, 48, 32);
    ASSERT_TRUE(c.SetTarget(image.desc));
    ASSERT_TRUE(c.CreateDepthBuffer());
    ContextQuad_ quad;
    quad.Bind(c);
    EXPECT_EQ(c.GetClipping(), 0);
    c.ClearColor(nullptr);
    c.ClearDepth();
    const float colour[3] = {1, 0.5f, 0};
    c.GetActiveDecoder(-1)->DrawTriangles(quad.triangles, 6, colour);
    // Light 0 falls at cos 1/sqrt(3) with diffuse 0.9: red 0.5196, green 0.2598, blue at the floor 3/256.
    const uint32_t inside = image.At(32, 24);
    EXPECT_NEAR(double((inside >> 16) & 0xFF), 0.5196 * 256, 1.0);
    EXPECT_NEAR(double((inside >> 8) & 0xFF), 0.2598 * 256, 1.0);
    EXPECT_EQ(inside & 0xFF, 3u);
    // 0.3 x 256 = 76.8 is truncated to 76, which is 0x4C.
    EXPECT_EQ(image.At(5, 5), 0xFF4C4C4Cu) << "background 0.3 a channel";
    EXPECT_EQ(image.At(21, 24), 0xFF4C4C4Cu);
    EXPECT_NE(image.At(22, 24), 0xFF4C4C4Cu) << "the square spans x 22 to 41";
    EXPECT_NE(image.At(41, 33), 0xFF4C4C4Cu);
    EXPECT_EQ(image.At(42, 24), 0xFF4C4C4Cu);

    // Culled from behind: the same quad wound the other way draws nothing.
    c.ClearColor(nullptr);
    const int32_t back[6] = {0, 2, 1, 0, 3, 2};
    c.GetActiveDecoder(-1)->DrawTriangles(back, 6, colour);
    EXPECT_EQ(image.At(32, 24), 0xFF4C4C4Cu);
    c.SetCulling(false);
    // The first square's depths are still in the buffer and this one lies in the same plane, so
    // they are cleared to leave culling as the only thing that decides whether it shows.
    c.ClearDepth();
    c.GetActiveDecoder(-1)->DrawTriangles(back, 6, colour);
    EXPECT_NE(image.At(32, 24), 0xFF4C4C4Cu);
}

// The top edge falls on row 24 - 10 = 14 and is about 20 pixels long from x 22. Accepting 19 keeps
// the check independent of how a line treats its last pixel.
TEST_F(Context3dTest, WireModeDrawsTheOutlineOnly)
{
    CPB_Context3d c;
    ContextImage_ image(64, 48, 32);
    ASSERT_TRUE(c.SetTarget(image.desc));
    ASSERT_TRUE(c.CreateDepthBuffer());
    c.SetSmoothLines(0);
    c.SetShadeMode(kCPB_ShadeWire);
    ContextQuad_ quad;
    quad.Bind(c);
    c.Clear(nullptr);
    const int32_t outline[4] = {0, 1, 2, 3};
    c.GetActiveDecoder(-1)->DrawQuads(outline, 4, nullptr);
    EXPECT_EQ(image.At(32, 24), 0xFF4C4C4Cu) << "no fill";
    int drawn = 0;
    for (int32_t x = 0; x < 64; ++x)
        drawn += image.At(x, 14) != 0xFF4C4C4Cu ? 1 : 0;
    EXPECT_GE(drawn, 19) << "the top edge along row 14";
}

// The camera adds 1 to z, giving depths 2, 2 and 0.05. Corners 0 and 1 survive, and the two edges
// that meet at corner 2 are cut at the near plane, so the triangle becomes a quad of two old and
// two new corners. With three vertices bound, the first free index is 3.
TEST_F(Context3dTest, ATriangleCrossingTheNearPlaneIsClippedToAQuad)
{
    CPB_Context3d c;
    ContextImage_ image(64, 48, 32);
    ASSERT_TRUE(c.SetTarget(image.desc));
    // Vertex 2 lies behind the near plane (camera depth 0.05 < 1/16).
    float positions[9] = {-1, 0, 1, 1, 0, 1, 0, 1, -0.95f};
    float normals[9] = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    c.SetVertexArray(positions, 3, 3);
    c.SetNormalArray(normals, 3, 3);
    c.SetCulling(false);
    const float camera[12] = {20, 0, 0, 0, 20, 0, 0, 0, 1, 0, 0, 1};
    ASSERT_TRUE(c.TransformVertices3x4(camera, {1, 1, 1}, {32, 24, 0}));
    ASSERT_EQ(c.GetClipping(), 1);
    c.ClearColor(nullptr);
    auto& clipped = c.decoderGC;
    const int32_t triangle[3] = {0, 1, 2};
    EXPECT_TRUE(clipped.DrawPolygon(triangle, 3, nullptr));
    EXPECT_EQ(clipped.outIndices[0], 0);
    EXPECT_EQ(clipped.outIndices[1], 1);
    EXPECT_EQ(clipped.outIndices[2], 3) << "new corners numbered from the first free index";
    EXPECT_EQ(clipped.outIndices[3], 4);
    EXPECT_FLOAT_EQ(c.eyeVertices[3].z, kCPB_NearPlane);
    // The edge from corner 0 to corner 1 lies on row 24 and the shape widens downwards from it, so
    // row 25 is just inside.
    EXPECT_NE(image.At(32, 25), 0xFF4C4C4Cu);

    // All three depths are now 0.04, below the plane at 0.0625, so no corner is left to draw. The
    // result still has to be true, because false is kept for a culled polygon.
    float behind[9] = {-1, 0, -0.96f, 1, 0, -0.96f, 0, 1, -0.96f};
    c.SetVertexArray(behind, 3, 3);
    ASSERT_TRUE(c.TransformVertices3x4(camera, {1, 1, 1}, {32, 24, 0}));
    c.ClearColor(nullptr);
    EXPECT_TRUE(clipped.DrawPolygon(triangle, 3, nullptr)) << "wholly behind: nothing drawn, not culled";
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x)
            ASSERT_EQ(image.At(x, y), 0xFF4C4C4Cu);
}

TEST_F(Context3dTest, VerticesProjectWithTheirDepthAndTheNearFlag)
{
    CPB_Context3d c;
    ContextImage_ image(8, 8, 32);
    ASSERT_TRUE(c.SetTarget(image.desc));
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    // The near flag is strict: depth 0.05 sets it, while 0.0625, exactly on the plane, does not.
    // The flag is worked out anew by each transform, so the last case clears what the one before
    // it set.
    struct Case {
        float z;
        uint8_t near;
    } cases[] = {{8, 0}, {0.05f, 1}, {0.0625f, 0}};
    for (const Case& k : cases) {
        float p[3] = {2, 4, k.z};
        c.SetVertexArray(p, 3, 1);
        ASSERT_TRUE(c.TransformVertices3x4(identity, {1, 1, 1}, {0, 0, 0}));
        EXPECT_EQ(c.GetClipping(), k.near) << k.z;
        EXPECT_FLOAT_EQ(c.screenVertices[0].z, 1 / k.z);
        EXPECT_EQ(c.lightKeys[0], kCPB_StaleKey);
    }
    float p[3] = {2, 4, 8};
    c.SetVertexArray(p, 3, 1);
    ASSERT_TRUE(c.TransformVertices3x4(identity, {1, 1, 1}, {0, 0, 0}));
    EXPECT_FLOAT_EQ(c.screenVertices[0].x, 0.25f);
    EXPECT_FLOAT_EQ(c.screenVertices[0].y, 0.5f);
    // With this order x and y are not divided by the depth: 2 + 1 = 3 and 4 + 1 = 5, although a
    // depth of 0.01 would set the near flag in perspective.
    c.SetMatrixOrder(1);
    float nearPoint[3] = {2, 4, 0.01f};
    c.SetVertexArray(nearPoint, 3, 1);
    ASSERT_TRUE(c.TransformVertices3x4(identity, {1, 1, 1}, {1, 1, 0}));
    EXPECT_EQ(c.GetClipping(), 0) << "a parallel projection never clips";
    EXPECT_FLOAT_EQ(c.screenVertices[0].x, 3.0f);
    EXPECT_FLOAT_EQ(c.screenVertices[0].y, 5.0f);
}

TEST_F(Context3dTest, LightsFramesAndTextureCoordinates)
{
    CPB_Context3d c;
    CPB_Matrix34 frame;
    frame.Set(2, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0);
    c.TransformLightsByFrame(frame);
    EXPECT_FLOAT_EQ(c.normalScale.y, 2.0f);
    EXPECT_FLOAT_EQ(c.inverseScale.z, 0.5f);
    EXPECT_EQ(c.nonUniformScale, 0);
    // Scales of 2, 2 and 2.01 are already different enough to count as non-uniform.
    frame.Set(2, 0, 0, 0, 2, 0, 0, 0, 2.01f, 0, 0, 0);
    c.TransformLightsByFrame(frame);
    EXPECT_EQ(c.nonUniformScale, 1);

    float positions[6] = {0, 0, 1, 0, 0, 1};
    float uv[4] = {0, 0, 1, 1};
    float normals[6] = {0, 0, 1, 1, 0, 0};
    c.SetVertexArray(positions, 3, 2);
    c.SetTexCoordArray(uv, 2, 2);
    c.SetNormalArray(normals, 3, 2);
    // The argument shifts u alone, and both coordinates are then quartered: (0 + 0.5) / 4 = 0.125
    // and (1 + 0.5) / 4 = 0.375 for u, 0 and 1 / 4 for v.
    ASSERT_TRUE(c.GenerateTexCoords(0.5f));
    EXPECT_FLOAT_EQ(c.texCoordCache[0].u, 0.125f);
    EXPECT_FLOAT_EQ(c.texCoordCache[0].v, 0.0f);
    EXPECT_FLOAT_EQ(c.texCoordCache[1].u, 0.375f);
    EXPECT_FLOAT_EQ(c.texCoordCache[1].v, 0.25f);
    // Environment coordinates come from the normals, mapped from -1 .. 1 to 0 .. 0.25: an x of 0
    // gives (0 + 1) / 8 = 0.125 and an x of 1 gives 0.25.
    ASSERT_TRUE(c.ProjectTexCoordsByFrame(CPB_Matrix34()));
    EXPECT_FLOAT_EQ(c.envCoords[0].u, 0.125f);
    EXPECT_FLOAT_EQ(c.envCoords[0].v, 0.125f);
    EXPECT_FLOAT_EQ(c.envCoords[1].u, 0.25f);
    EXPECT_FLOAT_EQ(c.envCoords[1].v, 0.125f);
}

// A lit vertex keeps its colour until its key goes stale, so a change to normals or light settings
// shows only after InvalidateLighting or a new transform. The steps below change one input at a
// time and share the same vertex and arrays.
TEST_F(Context3dTest, VerticesAreLitOnceUntilTheLightingIsInvalidated)
{
    CPB_Context3d c;
    ContextImage_ image(8, 8, 32);
    ASSERT_TRUE(c.SetTarget(image.desc));
    float positions[3] = {0, 0, 2};
    float normals[3] = {0, 0, -1};
    c.SetVertexArray(positions, 3, 1);
    c.SetNormalArray(normals, 3, 1);
    c.TransformLightsByFrame(CPB_Matrix34());
    const float identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ASSERT_TRUE(c.TransformVertices3x4(identity, {1, 1, 1}, {0, 0, 0}));
    const float white[3] = {1, 1, 1};
    const int32_t v = 0;
    c.LightVertices(&v, 1, white);
    const float lit = c.litColours[0].x;
    normals[2] = 1;  // facing away now; a second draw in the same colour keeps the old light
    c.LightVertices(&v, 1, white);
    EXPECT_EQ(c.litColours[0].x, lit);
    c.InvalidateLighting();
    c.LightVertices(&v, 1, white);
    EXPECT_FLOAT_EQ(c.litColours[0].x, 3.0f / 256) << "unlit colours stop at 3/256";
    c.twoSided = 1;
    c.InvalidateLighting();
    c.LightVertices(&v, 1, white);
    EXPECT_FLOAT_EQ(c.litColours[0].x, lit) << "two-sided: lit as if facing the light";

    c.twoSided = 0;
    // Ambient 2 would take the colour far past the limit. The field is written directly, so
    // UpdateBaseColor follows to carry it over, and InvalidateLighting makes the vertex be lit
    // again. The cap is 0.99609375 - 0.03125 = 0.96484375.
    c.ambient = {2, 2, 2};
    c.UpdateBaseColor();
    c.InvalidateLighting();
    c.LightVertices(&v, 1, white);
    EXPECT_FLOAT_EQ(c.litColours[0].x, 0.96484375f) << "and never pass 255/256 - 1/32";

    // Linear fog from start 1, scale 4: distance 1.25 is wholly fog.
    positions[2] = 1.25f;
    c.ambient = {0, 0, 0};
    c.UpdateBaseColor();
    c.fog = 1;
    c.fogColour = {0.25f, 0.5f, 0.75f};
    // The moved vertex has to be transformed again for its new depth. That also makes its light
    // key stale, so no InvalidateLighting is needed. The fog amount is (1.25 - 1) x 4 = 1, which
    // leaves the fog colour alone whatever the light was.
    ASSERT_TRUE(c.TransformVertices3x4(identity, {1, 1, 1}, {0, 0, 0}));
    c.LightVertices(&v, 1, white);
    EXPECT_FLOAT_EQ(c.litColours[0].y, 0.5f);
}

TEST_F(Context3dTest, ASpotAtItsOuterConeEqualToTheInnerGivesFullStrength)
{
    CPB_Context3d c;
    CPB_Light& spot = *c.Light(0);
    spot.type = 3;
    spot.position = {0, 0, -2};
    spot.direction = {0, 0, -1};  // object direction points from the vertex to the light
    // Equal cones leave no range to fade over, so a falloff computed across their difference would
    // have a zero divisor; the vertex on the axis must still get full strength.
    spot.coneOuter = spot.coneInner = 1.0f;
    spot.attenuation = 0;
    c.TransformLightsByFrame(CPB_Matrix34());
    // Without a highlight only the diffuse part is left: distance 2 gives 1 / 2, times the diffuse
    // 0.9, which is 0.45.
    c.specularStrength = 0;
    float positions[3] = {0, 0, 0};
    c.SetVertexArray(positions, 3, 1);
    const CPB_Point3d lit = c.LightVertexColour(0, {0, 0, -1}, {1, 1, 1});
    EXPECT_FLOAT_EQ(lit.x, 0.5f * 0.9f) << "cosine 1, attenuation 1/d at d = 2";
}

TEST_F(Context3dTest, ClearingFillsTheViewportRowsTheRightWayRound)
{
    CPB_Context3d c;
    ContextImage_ image(100, 100, 32, false);
    ASSERT_TRUE(c.SetTarget(image.desc));
    // Right and bottom are exclusive: the rectangle covers pixels 10 to 19 in both directions.
    c.SetViewportRect(10, 10, 20, 20);
    c.ClearColor(nullptr);
    EXPECT_EQ(image.At(10, 10), 0xFF4C4C4Cu);
    EXPECT_EQ(image.At(19, 19), 0xFF4C4C4Cu);
    EXPECT_EQ(image.At(9, 10), 0xEEEEEEEEu);
    EXPECT_EQ(image.At(20, 19), 0xEEEEEEEEu);
    c.SetViewport(nullptr);
    // The byte looked at is the start of memory row 99, at 99 x 400 = 39600, where a bottom-up
    // image of 100 rows keeps its top row.
    const CPB_Rect firstRow{0, 0, 1, 1};
    c.ClearColor(&firstRow);
    EXPECT_EQ(image.pixels[size_t(99 * 400)], 0x4Cu) << "row 0 of a bottom-up target is last in memory";

    CPB_Set16BitLayout(5, 5, 5);
    ContextImage_ h(10, 1, 16, true, 9);
    ASSERT_TRUE(c.SetTarget(h.desc));
    // Both spans start at pixel 3, halfway through a pair of 16-bit pixels. The one ending at 8
    // stops on a pair boundary and the one ending at 7 stops inside a pair, so a fill that writes
    // two pixels at once meets both kinds of tail.
    const CPB_Rect even{3, 0, 8, 1}, odd{3, 0, 7, 1};
    c.ClearColor(&even);
    // 0.3 x 32 = 9.6 is truncated to 9 in each five-bit channel.
    const uint32_t grey = 9 << 10 | 9 << 5 | 9;
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(h.At(x, 0), x >= 3 && x < 8 ? grey : 0xEEEEu) << x;
    // The first clear left pixel 7 grey, which would hide whether the second one stops before it.
    std::fill(h.pixels.begin(), h.pixels.end(), 0xEE);
    c.ClearColor(&odd);
    for (int32_t x = 0; x < 10; ++x)
        EXPECT_EQ(h.At(x, 0), x >= 3 && x < 7 ? grey : 0xEEEEu) << x;
}

// A clear normally only raises the epoch, which the scanners add to their depths, and leaves the
// buffer as it is. Fifteen steps of 0x8000000 reach 0x78000000; a sixteenth would overflow 32
// signed bits, so the epoch returns to 0 and the buffer is really zeroed.
TEST_F(Context3dTest, DepthClearsAdvanceTheEpochAndZeroEveryStixteenth)
{
    CPB_Context3d c;
    ContextImage_ image(4, 4, 32);
    ASSERT_TRUE(c.SetTarget(image.desc));
    ASSERT_TRUE(c.CreateDepthBuffer());
    int32_t* depth = c.depthPixels;
    ASSERT_NE(depth, nullptr);
    // A marker in the buffer shows which clears touch memory: it must survive fifteen and be gone
    // after the sixteenth.
    depth[5] = 12345;
    for (int i = 1; i <= 15; ++i) {
        c.ClearDepth();
        ASSERT_EQ(c.depthEpoch, i * 0x8000000) << i;
    }
    EXPECT_EQ(depth[5], 12345);
    EXPECT_EQ(c.gouraudScanner.depthOffset, c.depthEpoch);
    c.SetDepthBias(true);
    c.ClearDepth();
    EXPECT_EQ(c.depthEpoch, 0);
    EXPECT_EQ(depth[5], 0);
    // The epoch is 0 here, so the whole offset is the bias given to lines.
    EXPECT_EQ(c.lineScanner.depthOffset, 0x2000000);

    void* memory = c.GetDepthMemory();
    ContextImage_ larger(8, 8, 32);
    ASSERT_TRUE(c.SetTarget(larger.desc));
    EXPECT_NE(c.GetDepthMemory(), nullptr);
    EXPECT_EQ(c.ownDepthCapacity, 64) << "a larger target gets a new depth buffer";
    ContextImage_ same(8, 8, 32);
    memory = c.GetDepthMemory();
    ASSERT_TRUE(c.SetTarget(same.desc));
    EXPECT_EQ(c.GetDepthMemory(), memory) << "an equal area keeps it";
}

TEST_F(Context3dTest, ASwappedTargetOfTheSameSizeIsDrawnInto)
{
    CPB_Context3d c;
    ContextImage_ first(16, 16, 32), second(16, 16, 32);
    ASSERT_TRUE(c.SetTarget(first.desc));
    ASSERT_TRUE(c.SetTarget(second.desc));
    ContextQuad_ quad;
    // A scale of 4 at depth 2 makes 2 pixels a unit, so the square fits around (8, 8) in the small
    // image.
    quad.camera[0] = quad.camera[4] = 4;
    quad.Bind(c, {8, 8, 0});
    const float colour[3] = {1, 1, 1};
    c.GetActiveDecoder(-1)->DrawTriangles(quad.triangles, 6, colour);
    EXPECT_NE(second.At(8, 8), 0xEEEEEEEEu);
    EXPECT_EQ(first.At(8, 8), 0xEEEEEEEEu) << "the scanners follow the new pixels";
}

// Saving moves the arrays out of the context, which is left with null pointers, and restoring
// moves them back. The snapshot is empty after that, so it can supply its contents only once.
TEST_F(Context3dTest, ASnapshotRestoresItsArraysOnce)
{
    CPB_Context3d c;
    ContextImage_ image(16, 16, 32);
    ASSERT_TRUE(c.SetTarget(image.desc));
    ContextQuad_ quad;
    quad.Bind(c);
    ASSERT_TRUE(c.GenerateTexCoords(0));
    // Copied by value, because the array pointer is null once the cache has been saved.
    const CPB_Point3d projected = c.screenVertices[2];
    CPB_CacheBuffer* snapshot = nullptr;
    c.SaveCache(&snapshot);
    ASSERT_NE(snapshot, nullptr);
    EXPECT_EQ(c.screenVertices, nullptr);
    c.RestoreCache(snapshot);
    EXPECT_EQ(c.screenVertices[2].x, projected.x);
    EXPECT_EQ(c.texGenScaleU, 16) << "the scales come back as they were saved";
    c.RestoreCache(snapshot);
    // Corner 2 had an eye x of 20 after the transform, so 0 shows that these are not the old
    // arrays.
    EXPECT_EQ(c.activeCache->eyeVertices->data[2].x, 0.0f) << "a second restore gives new, empty arrays";
    c.FreeCache(&snapshot);
    EXPECT_EQ(snapshot, nullptr);
}

TEST_F(Context3dTest, TheOwnTargetIsABitmapThatBlitsToADeviceContext)
{
    CPB_Context3d c;
    ASSERT_TRUE(c.CreateTarget(1, 1, 0, 0, true)) << "no DirectDraw: the bitmap path";
    // The request was 1 x 1 and the target comes out as 2 x 2.
    EXPECT_EQ(c.GetTarget()->width, 2);
    EXPECT_EQ(c.GetTarget()->height, 2);
    EXPECT_EQ(c.GetTarget()->bitsPerPixel, 32);
    EXPECT_FALSE(c.UsesDirectDraw());
    c.SetBackgroundColor(1, 0, 0);
    c.ClearColor(nullptr);
    BITMAPINFOHEADER info;
    info.biWidth = 4;
    // A negative height makes the bitmap top-down, so index 5 is column 1 of row 1, the pixel at
    // the blit origin, and index 0 lies outside the copied square.
    info.biHeight = -4;
    info.biBitCount = 32;
    void* pixels = nullptr;
    HBITMAP bitmap = platform::CreateDIBSection(info, &pixels);
    HDC dc = platform::CreateCompatibleDC(nullptr);
    HBITMAP previous = platform::SelectObject(dc, bitmap);
    c.SetBlitOrigin(1, 1);
    c.lockCount = 1;
    EXPECT_FALSE(c.BlitToDC(dc)) << "not while locked";
    c.lockCount = 0;
    EXPECT_TRUE(c.BlitToDC(dc));
    EXPECT_EQ(static_cast<uint32_t*>(pixels)[5] & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(static_cast<uint32_t*>(pixels)[0] & 0xFFFFFF, 0u);
    // The old bitmap goes back first, since a bitmap should not be deleted while it is selected
    // into a device context.
    platform::SelectObject(dc, previous);
    platform::DeleteDC(dc);
    platform::DeleteObject(bitmap);
}

} // namespace
