#include "quarn/scene/3dDraw.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/imaging/tests/PixelFixture.h"
#include "quarn/geometry/3dTriangleMesh.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

constexpr uint32_t kDraw3dBack = 0xFF000000u;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The object pool must be ready before the fixture's members are made.
struct Draw3dPoolReady {
    Draw3dPoolReady()
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
    }
};

class DrawTest : private Draw3dPoolReady, public PixelFixture {
protected:
    // A width x height black target attached to the context.
    void Attach(uint32_t w, uint32_t h, uint32_t bytesPerRow = 0)
    {
        image_ = MakeImage(scratch_.get(), w, h, bytesPerRow);
        if (bytesPerRow % 4 == 0)   // rows of other lengths are not filled pixel by pixel
            Fill(image_.get(), {kDraw3dBack});
        const CiRect all = image_->TotalArea();
        nav_ = std::make_unique<CImNavigator>(image_.get(), &all, true, true);
        draw_.SetTargetImage(nav_.get());
        draw_.currentColour = 0xFFFFFF;
    }

    // Orthographic view through the identity view matrix: 10 pixels per unit, y up.
    void Orthographic()
    {
        draw_.projectionBits = C3dDraw::kOrthographicBit;
        draw_.orthographic = 1;
        draw_.scaleX = 10.0f / float(draw_.width);
        draw_.scaleY = 10.0f / float(draw_.height);
    }

    // Camera at y, looking along +z.
    void CameraAt(double y)
    {
        camera_.GetTransform().mainMatrix.m[3][1] = y;
        camera_.GetTransform().validBits = 0;
        draw_.camera = &camera_;
    }

    // The near, flattened and far colours of the depth cue, and its range.
    void CueColours(float scale)
    {
        draw_.objectColour = 0x2040C0;
        draw_.fadedColour = 0x80A0E0;
        draw_.backgroundColour = 0xF0F0F0;
        draw_.currentRange = {0.0f, 0.0f, scale};
    }

    // The rows of column x that are not background.
    std::vector<int> LitRows(int x)
    {
        std::vector<int> rows;
        for (int y = 0; y < draw_.height; ++y)
            if (PixelAt(image_.get(), x, y) != kDraw3dBack)
                rows.push_back(y);
        return rows;
    }
    int LitCount()
    {
        int n = 0;
        for (uint32_t p : Pixels(image_.get()))
            n += p != kDraw3dBack;
        return n;
    }

    C3dDraw draw_;
    CTestObject camera_{"camr"};
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CImNavigator> nav_;
};

TEST_F(DrawTest, ANewContextHoldsTheDefaultsAndOneIdentityMatrix)
{
    EXPECT_EQ(draw_.matrixStack.Count(), 1u);
    EXPECT_EQ(draw_.TopMatrix().m[0][0], 1.0);
    EXPECT_EQ(draw_.objectColour, 0x555555u);
    EXPECT_EQ(draw_.fadedColour, 0xB0B0B0u);
    EXPECT_EQ(draw_.backgroundColour, 0xCACACAu);
    EXPECT_EQ(draw_.highlightColour, 0xFFFFFFu);
    EXPECT_EQ(draw_.interactiveBudget, 200);
    EXPECT_EQ(draw_.HandlesSuppressed(), 0);
    draw_.PopMatrix();
    EXPECT_EQ(draw_.matrixStack.Count(), 1u) << "the bottom matrix stays";
}

TEST_F(DrawTest, TheTargetGivesSizeCentreAndTheTruncatedRowLength)
{
    draw_.SetTargetImage(nullptr);
    EXPECT_EQ(draw_.Target(), nullptr);
    Attach(3, 5, 14);
    EXPECT_EQ(draw_.Target(), nav_.get());
    EXPECT_EQ(draw_.width, 3);
    EXPECT_EQ(draw_.height, 5);
    EXPECT_EQ(draw_.rowLength, 3) << "14 row bytes hold 3 whole pixels";
    EXPECT_EQ(draw_.centreX, 1.5f);
    EXPECT_EQ(draw_.centreY, 2.5f);
}

TEST_F(DrawTest, PointsProjectThroughTheViewAndTheFilmScale)
{
    draw_.width = 100;
    draw_.height = 80;
    draw_.centreX = 50.0f;
    draw_.centreY = 40.0f;
    draw_.offsetX = 3.0f;
    draw_.offsetY = -2.0f;
    draw_.focal = 2.0f;
    draw_.viewMatrix.m[3][2] = 1.0;   // the view sits one unit behind the world origin
    struct Case {
        C3dVector point;
        uint32_t bits;
        uint8_t ortho;
        int32_t x, y;
    } cases[] = {
        {{0, 0, 4}, 0, 0, 53, 38},                        // on the axis: centre + offsets
        {{1, 0.5, 3}, 0, 0, 103, 18},                     // f = 2 / 4 = 0.5
        {{1, 0.5, 3}, C3dDraw::kOrthographicBit, 0, 103, 18},   // the byte is needed too
        {{1, 0.5, 3}, C3dDraw::kOrthographicBit, 1, 153, -2},
        {{-0.377, 0, 1}, 0, 0, 15, 38},                   // -37.7 + 53 = 15.3
        {{0.1, 0.81, 1}, C3dDraw::kOrthographicBit, 1, 63, -26},  // 38 - 64.8: toward zero
    };
    for (const Case& c : cases) {
        draw_.projectionBits = c.bits;
        draw_.orthographic = c.ortho;
        int32_t x = 0, y = 0;
        draw_.ProjectPoint(c.point, x, y);
        EXPECT_EQ(x, c.x) << c.point.x << " " << c.point.z;
        EXPECT_EQ(y, c.y) << c.point.x << " " << c.point.z;
    }
    // A point in the eye's plane and a point of no number give no undefined conversion.
    draw_.projectionBits = 0;
    int32_t x = 1, y = 1;
    draw_.ProjectPoint({1, 1, -1}, x, y);
    EXPECT_EQ(x, std::numeric_limits<int32_t>::max());
    draw_.ProjectPoint({kNaN, 0, 3}, x, y);
    EXPECT_EQ(x, 0);
}

TEST_F(DrawTest, TwoDimensionalLinesLightTheirPixelsInsideTheTarget)
{
    Attach(8, 6);
    draw_.currentColour = 0x123456;
    draw_.DrawLine2D(1.5, 2.5, 5.5, 2.5);
    EXPECT_EQ(LitCount(), 5);
    EXPECT_EQ(PixelAt(image_.get(), 1, 2), 0xFF123456u) << "written opaque";
    EXPECT_EQ(PixelAt(image_.get(), 5, 2), 0xFF123456u);

    Fill(image_.get(), {kDraw3dBack});
    draw_.DrawLine2D(7.5, 5.5, 2.5, 0.5);   // a diagonal, drawn from its lower end
    for (int i = 0; i < 6; ++i)
        EXPECT_NE(PixelAt(image_.get(), 2 + i, i), kDraw3dBack) << i;
    EXPECT_EQ(LitCount(), 6);

    Fill(image_.get(), {kDraw3dBack});
    draw_.DrawLine2D(3.2, 1.0, 3.9, 5.5);   // steep: one pixel per row
    EXPECT_EQ(LitRows(3), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(LitCount(), 5);
}

TEST_F(DrawTest, LinesOutsideOrWithoutExtentDrawNothingAndHugeOnesAreCut)
{
    Attach(8, 6);
    draw_.currentColour = 0xFFFFFF;
    const double lines[][4] = {
        {2, 2, 2, 2},                 // no extent
        {-5, -1, -1, -3},             // left of and above the target
        {9, 7, 20, 7},                // beyond the corner
        {kNaN, 1, 3, 1},
        {0, kInf, 3, 1},
    };
    for (const auto& l : lines)
        draw_.DrawLine2D(l[0], l[1], l[2], l[3]);
    EXPECT_EQ(LitCount(), 0);

    // Far beyond the fixed-point range on both ends: the row through the target is drawn whole.
    draw_.DrawLine2D(-1e12, 3.5, 1e12, 3.5);
    EXPECT_EQ(LitCount(), 8);
    draw_.DrawLine2D(4.5, -1e30, 4.5, 1e30);
    EXPECT_EQ(LitRows(4), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Nearly flat over a huge span: never outside the target.
    draw_.DrawLine2D(-3e9, -1e9, 3e9, 1e9);
}

TEST_F(DrawTest, AContextWithoutTargetOrWithAnEmptyOneDrawsNothing)
{
    draw_.DrawLine2D(0, 0, 5, 5);   // no target
    Attach(4, 4);
    draw_.width = 0;
    draw_.DrawLine2D(0.5, 0.5, 3.5, 0.5);
    EXPECT_EQ(LitCount(), 0);
}

TEST_F(DrawTest, GroundClippingKeepsTheCamerasSideWithItsMargin)
{
    Attach(40, 40);
    Orthographic();
    draw_.depthCue = 0;
    draw_.currentColour = 0xFFFFFF;
    struct Case {
        double cameraY;
        uint8_t clip;
        C3dVector a, b;
        int first, last;   // lit rows of column 20, -1 for none
    } cases[] = {
        {5, 1, {0, -1, 0}, {0, 1, 0}, 10, 20},     // y from 1 down to -0.01 (row 20.1)
        {5, 0, {0, -1, 0}, {0, 1, 0}, 10, 30},
        {-5, 1, {0, -1, 0}, {0, 1, 0}, 19, 30},    // below the ground: up to 0.01 (row 19.9)
        {5, 1, {0, -1, 0}, {0, -0.5, 0}, -1, -1},  // wholly beyond the ground
        {5, 1, {0, 1, 0}, {0, -1, 0}, 10, 20},     // either end may be the clipped one
    };
    for (const Case& c : cases) {
        Fill(image_.get(), {kDraw3dBack});
        CameraAt(c.cameraY);
        draw_.groundClip = c.clip;
        draw_.DrawLine3D(c.a, c.b, true);
        const std::vector<int> rows = LitRows(20);
        if (c.first < 0) {
            EXPECT_TRUE(rows.empty()) << c.cameraY;
        } else {
            ASSERT_FALSE(rows.empty()) << c.cameraY;
            EXPECT_EQ(rows.front(), c.first) << c.cameraY;
            EXPECT_EQ(rows.back(), c.last) << c.cameraY;
        }
    }
}

TEST_F(DrawTest, ObjectPointsGoThroughTheTopMatrixAndFlattenedLinesLieOnTheGround)
{
    Attach(40, 40);
    Orthographic();
    draw_.depthCue = 0;
    C34Matrix lift;
    lift.m[3][1] = 1.0;
    ASSERT_TRUE(draw_.PushMatrix(lift));
    draw_.DrawLine3D({-1, 0, 0}, {1, 0, 0});
    EXPECT_EQ(LitRows(20), (std::vector<int>{10})) << "object y 0 is world y 1";
    Fill(image_.get(), {kDraw3dBack});
    draw_.DrawLine3D({-1, 0, 0}, {1, 0, 0}, true);
    EXPECT_EQ(LitRows(20), (std::vector<int>{20})) << "world points skip the matrix";
    Fill(image_.get(), {kDraw3dBack});
    draw_.flatten = 1;
    draw_.DrawLine3D({-1, 0, 0}, {1, 0, 0});
    EXPECT_EQ(LitRows(20), (std::vector<int>{20}));
    draw_.PopMatrix();
    EXPECT_EQ(draw_.matrixStack.Count(), 1u);
}

TEST_F(DrawTest, DepthCueBlendsTheNearColourTowardTheFar)
{
    Attach(40, 40);
    Orthographic();
    draw_.objectColour = 0x102030;
    draw_.fadedColour = 0x405060;
    draw_.backgroundColour = 0xF0F0F0;
    draw_.currentRange = {10.0f, 0.0f, 0.01f};
    struct Case {
        double z;
        uint8_t flatten;
        uint32_t colour;
    } cases[] = {
        {5, 0, 0x102030},     // before the depth origin: the near colour
        {kNaN, 0, 0x102030},  // no number: the near colour
        {5, 1, 0x405060},     // flattened lines start from their own near colour
        {20, 0, 0x323F4D},    // d = 10 x 0.01 x 1.65 x 240 = 39.6 -> 39
        {1e9, 0, 0xE2E3E4},   // at most 240 steps: n + (f - n) x 240 / 256
    };
    for (const Case& c : cases) {
        draw_.flatten = c.flatten;
        draw_.DrawLine3D({-1, 0, c.z}, {1, 0, c.z}, true);
        EXPECT_EQ(draw_.currentColour, c.colour) << c.z;
    }
    // A sloping line takes the depth of its middle: ends at 10 and 30 cue as 20, either way.
    draw_.flatten = 0;
    draw_.DrawLine3D({-1, 0, 10}, {1, 0, 30}, true);
    EXPECT_EQ(draw_.currentColour, 0x323F4Du);
    draw_.DrawLine3D({-1, 0, 30}, {1, 0, 10}, true);
    EXPECT_EQ(draw_.currentColour, 0x323F4Du);
    draw_.depthCue = 0;
    draw_.currentColour = 0x0000FF;
    draw_.DrawLine3D({-1, 0, 20}, {1, 0, 20}, true);
    EXPECT_EQ(draw_.currentColour, 0x0000FFu) << "without depth cue the colour stays";
}

TEST_F(DrawTest, PerspectiveLinesAreCutAtTheEye)
{
    Attach(40, 40);
    draw_.depthCue = 0;
    draw_.groundClip = 0;
    draw_.focal = 1.0f;
    draw_.scaleX = draw_.scaleY = 0.25f;   // 10 pixels per unit at depth 1
    draw_.DrawLine3D({0, 0.5, -5}, {0, 0.5, -1}, true);
    EXPECT_EQ(LitCount(), 0) << "wholly behind the eye";
    // From behind the eye to depth 1: only the part in front is drawn, up from row 15.
    draw_.DrawLine3D({0, 0.5, -1}, {0, 0.5, 1}, true);
    const std::vector<int> rows = LitRows(20);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.back(), 15);
    EXPECT_EQ(rows.front(), 0) << "runs off the top, nothing wraps";
}

TEST_F(DrawTest, OnlyPointsBeyondTheCameraPlaneAreInFront)
{
    EXPECT_FALSE(draw_.IsInFront({0, 0, 10})) << "no camera";
    CameraAt(2);
    const struct {
        C3dVector p;
        bool front;
    } cases[] = {
        {{0, 2, 0}, false},      // the camera itself
        {{0, 2, 0.01}, false},   // the margin is strict
        {{0, 2, 0.02}, true},
        {{5, -7, 1}, true},
        {{0, 2, -1}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(draw_.IsInFront(c.p), c.front) << c.p.z;
}

TEST_F(DrawTest, ABoxDrawsItsTwelveEdges)
{
    Attach(40, 40);
    Orthographic();
    draw_.depthCue = 0;
    draw_.DrawBox({{-1, -1, -1}, {1, 1, 1}});
    // Seen along z, the square outline from rows and columns 10 to 30.
    EXPECT_EQ(LitRows(10).size(), 21u);
    EXPECT_EQ(LitRows(20), (std::vector<int>{10, 30}));
}

}  // namespace

// The indexed drawing of a wire frame (each point transformed and projected once) lights the same
// pixels in the same colours as drawing every segment with DrawLine3D: in perspective with points
// behind the eye, beside the target and across the ground, with depth cue, ground clipping and
// flattening; also orthographic. A pair naming a missing point draws nothing.
TEST_F(DrawTest, IndexedLinesDrawExactlyWhatTheirSegmentsDraw)
{
    // A ring of points around the eye, up and down through the ground, near and far, with a
    // segment from each to the next and to the one opposite.
    std::vector<C3dVector> points;
    for (int i = 0; i < 24; ++i) {
        const double a = i * 0.2617993877991494;
        points.emplace_back(std::cos(a) * (3.0 + i % 5), std::sin(a * 3.0) * 2.0 - 0.5, std::sin(a) * 6.0 + 2.0);
    }
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint32_t i = 0; i < points.size(); ++i) {
        pairs.emplace_back(i, (i + 1) % 24);
        pairs.emplace_back(i, (i + 12) % 24);
    }
    pairs.emplace_back(3, 99);
    const struct {
        bool orthographic;
        uint8_t depthCue, groundClip, flatten;
    } cases[] = {{false, 1, 1, 0}, {false, 0, 0, 0}, {false, 1, 1, 1}, {false, 1, 0, 1}, {true, 1, 1, 0}};
    Attach(64, 48);
    for (const auto& c : cases) {
        Fill(image_.get(), {kDraw3dBack});
        CameraAt(0.7);
        if (c.orthographic) {
            Orthographic();
        } else {
            draw_.projectionBits = 0;
            draw_.orthographic = 0;
            draw_.focal = 1.0f;
            draw_.scaleX = draw_.scaleY = 0.5f;
        }
        draw_.depthCue = c.depthCue;
        draw_.groundClip = c.groundClip;
        draw_.flatten = c.flatten;
        CueColours(0.02f);
        C34Matrix place;
        place.m[3][1] = 0.3;
        ASSERT_TRUE(draw_.PushMatrix(place));
        for (const auto& [a, b] : pairs)
            if (b < points.size())
                draw_.DrawLine3D(points[a], points[b]);
        const std::vector<uint32_t> segments = Pixels(image_.get());
        // A call before, through another matrix, leaves its points placed: the next call
        // places its own.
        const auto drawIndexed = [&] {
            draw_.DrawIndexedLines3D(
                uint32_t(points.size()), [&](uint32_t i) -> const C3dVector& { return points[i]; },
                uint32_t(pairs.size()), [&](uint32_t k, uint32_t& a, uint32_t& b) {
                    a = pairs[k].first;
                    b = pairs[k].second;
                });
        };
        C34Matrix other;
        other.m[3][0] = 0.4;
        ASSERT_TRUE(draw_.PushMatrix(other));
        drawIndexed();
        draw_.PopMatrix();
        Fill(image_.get(), {kDraw3dBack});
        drawIndexed();
        draw_.PopMatrix();
        EXPECT_GT(LitCount(), 40) << "the case draws something";
        EXPECT_EQ(Pixels(image_.get()), segments)
            << "orthographic " << c.orthographic << " cue " << int(c.depthCue) << " clip " << int(c.groundClip)
            << " flatten " << int(c.flatten);
    }
}

// A mesh's wire frame lights the pixels that drawing each edge its edge walk gives with
// DrawLine3D lights: every face or one in a step of them, hidden edges left out, a face naming a
// point the table does not have passed by, with the points behind the eye and across the ground.
TEST_F(DrawTest, AMeshsWireFrameDrawsTheEdgesOfItsEdgeWalk)
{
    C3dTriangleMesh mesh;
    // A grid of 20 x 20 squares, two triangles each, bent up and down through the ground and
    // reaching from behind the eye to far in front.
    const int side = 20;
    for (int z = 0; z <= side; ++z)
        for (int x = 0; x <= side; ++x)
            mesh.vertices.emplace_back((x - side / 2) * 0.4, std::sin(x * 0.7 + z * 0.3) * 0.8 - 0.2, z * 0.5 - 2.0);
    for (int z = 0; z < side; ++z)
        for (int x = 0; x < side; ++x) {
            const int32_t a = z * (side + 1) + x, b = a + 1, c = a + side + 1, d = c + 1;
            SMeshFace f{};
            f.vertex[0] = a, f.vertex[1] = c, f.vertex[2] = b;
            mesh.faces.push_back(f);
            f.vertex[0] = b, f.vertex[1] = c, f.vertex[2] = d;
            f.flags = (x + z) % 3 == 0 ? uint8_t(SMeshFace::kHideEdgeBC) : uint8_t(0);
            mesh.faces.push_back(f);
        }
    mesh.faces[8].vertex[1] = int32_t(mesh.vertices.size());
    mesh.faces[12].vertex[2] = -1;
    mesh.ComputeBounds();
    Attach(96, 72);
    CameraAt(0.7);
    draw_.projectionBits = 0;
    draw_.orthographic = 0;
    draw_.focal = 1.0f;
    draw_.scaleX = draw_.scaleY = 0.5f;
    CueColours(0.05f);
    C34Matrix place;
    place.m[3][1] = 0.3;
    const struct {
        int32_t level;
        uint8_t flatten;
    } cases[] = {{128, 0}, {128, 1}, {16, 0}, {8, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        ASSERT_GT(C3dTriangleMesh::WireframeFaceStep(uint32_t(c.level), mesh.FaceCount()), c.level == 128 ? 0u : 1u);
        draw_.flatten = c.flatten;
        ASSERT_TRUE(draw_.PushMatrix(place));
        Fill(image_.get(), {kDraw3dBack});
        mesh.ForEachWireframeEdge(uint32_t(c.level), [this](const C3dVector& a, const C3dVector& b) { draw_.DrawLine3D(a, b); });
        const std::vector<uint32_t> edges = Pixels(image_.get());
        Fill(image_.get(), {kDraw3dBack});
        EXPECT_TRUE(mesh.DrawWireframe(draw_, c.level, false, false));
        draw_.PopMatrix();
        EXPECT_GT(LitCount(), 60);
        EXPECT_EQ(Pixels(image_.get()), edges) << "flatten " << int(c.flatten);
    }
}
