// The camera's shape: its ray and inside tests against the pyramid, its outline, its glyph in a
// wire-frame view, and the view ray through a pixel that picking in a view starts from.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fulcrum/imaging/tests/PixelFixture.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/scene/Ray.h"
#include "quarn/view/tests/OrthoDrawFixture.h"

namespace {

constexpr uint32_t kCameraShapeBack = 0xFF202020u;

class CameraShapeTest : private OrthoDrawPoolReady, public PixelFixture {
protected:
    static constexpr int32_t kWidth = 200, kHeight = 100;

    void SetUp() override
    {
        PixelFixture::SetUp();
        ASSERT_EQ(CreateCamera(subject_, nullptr), 0);
        ASSERT_EQ(CreateCamera(viewer_, nullptr), 0);
        // The viewer looks along +z at the subject from 8 units back, a little to the side.
        ASSERT_EQ(viewer_->PlaceAtWorldPosition(C3dVector(0.5, 0.25, -8.0), false, false), 0);
        image_ = MakeImage(scratch_.get(), kWidth, kHeight);
        Fill(image_.get(), {kCameraShapeBack});
        const CiRect all = image_->TotalArea();
        nav_ = std::make_unique<CImNavigator>(image_.get(), &all, true, true);
        draw_.SetTargetImage(nav_.get());
        draw_.camera = viewer_;
        draw_.groundClip = 0;
        ASSERT_EQ(draw_.SetupView(), 0);
    }
    void TearDown() override
    {
        DisposeObject(subject_);
        DisposeObject(viewer_);
        nav_.reset();
        image_.reset();
        PixelFixture::TearDown();
    }
    int LitCount()
    {
        int n = 0;
        for (uint32_t p : Pixels(image_.get()))
            n += p != kCameraShapeBack;
        return n;
    }
    // The glyph drawn as the view draws an object: through its world matrix.
    bool DrawSubject()
    {
        EXPECT_TRUE(draw_.PushMatrix(subject_->GetWorldMatrix()));
        const bool drawn = subject_->DrawWireframe(draw_, 16, false, false);
        draw_.PopMatrix();
        return drawn;
    }

    C3dCamera* subject_ = nullptr;
    C3dCamera* viewer_ = nullptr;
    C3dDraw draw_;
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CImNavigator> nav_;
};

} // namespace

TEST_F(CameraShapeTest, RaysHitTheNearestFaceOfThePyramidWithinTheirLimits)
{
    const double a = 0.89443157274056, b = 0.44720483191134;
    struct SCase {
        C3dVector origin, direction;
        double farLimit;
        bool hit;
        double t;
        C3dVector normal;
    };
    const SCase cases[] = {
        // Straight onto the square face: distance 4, not the apex at 6.
        {C3dVector(0, 0, 5), C3dVector(0, 0, -1), 100, true, 4.0, C3dVector(0, 0, 1)},
        // Parallel to the square face, across the side x = -(z + 1) / 2 at z = 0.5.
        {C3dVector(-5, 0, 0.5), C3dVector(1, 0, 0), 100, true, 4.25, C3dVector(-a, 0, -b)},
        // Up through the side y = -(z + 1) / 2.
        {C3dVector(0, -5, 0), C3dVector(0, 1, 0), 100, true, 4.5, C3dVector(0, -a, -b)},
        // Beyond the ray's reach.
        {C3dVector(0, 0, 5), C3dVector(0, 0, -1), 3.5, false, 0, C3dVector()},
        // Parallel to the square face above it: nothing.
        {C3dVector(-5, 0, 1.5), C3dVector(1, 0, 0), 100, false, 0, C3dVector()},
        // Beside the narrow end: in through the side x = (z + 1) / 2 at z = -0.4.
        {C3dVector(0.3, 0.1, -5), C3dVector(0, 0, 1), 100, true, 4.6, C3dVector(a, 0, -b)},
    };
    for (const SCase& c : cases) {
        SRay ray;
        ray.origin = c.origin;
        ray.direction = c.direction;
        ray.nearLimit = 0.0;
        ray.farLimit = c.farLimit;
        EXPECT_EQ(subject_->IntersectNearest(ray), c.hit) << c.origin << c.direction;
        if (!c.hit || !ray.hitObject)
            continue;
        // The side normals are stored a little off 2 / sqrt 5 and 1 / sqrt 5.
        EXPECT_NEAR(ray.hitDistance, c.t, 1e-4) << c.origin;
        EXPECT_TRUE(C3dVector::NearlyEquals(ray.hit.normal, c.normal)) << ray.hit.normal;
        EXPECT_EQ(ray.hitObject, subject_);
    }

    // Through the camera's world matrix: the hit point and the normal come back in the world.
    ASSERT_EQ(subject_->PlaceAtWorldPosition(C3dVector(10, 0, 0), false, false), 0);
    SRay ray;
    ray.origin = C3dVector(10, 0, 5);
    ray.direction = C3dVector(0, 0, -1);
    ray.farLimit = 100;
    ASSERT_TRUE(subject_->IntersectNearestMT(ray));
    EXPECT_TRUE(C3dVector::NearlyEquals(ray.hit.worldPoint, C3dVector(10, 0, 1))) << ray.hit.worldPoint;
    EXPECT_TRUE(C3dVector::NearlyEquals(ray.hit.worldNormal, C3dVector(0, 0, 1)));
}

TEST_F(CameraShapeTest, InsideIsStrictAndTheOutlineHoldsTheAimPoint)
{
    const struct {
        C3dVector p;
        bool inside;
    } cases[] = {{C3dVector(0, 0, 0), true},       {C3dVector(0.6, 0, 0), false},   {C3dVector(0.49, -0.49, 0), true},
                 {C3dVector(0, 0, 1), false},      {C3dVector(0, 0, 0.99), true},  {C3dVector(0, 0, -1), false},
                 {C3dVector(0.9, 0.9, 0.9), true}, {C3dVector(0, 0.5, 0), false}};
    for (const auto& c : cases)
        EXPECT_EQ(subject_->IsInside(c.p), c.inside) << c.p;
    EXPECT_FALSE(subject_->IsInsideMT(C3dVector(0.6, 0, 0), 3));

    const SBoundingBox& local = subject_->LocalBounds();
    EXPECT_EQ(local.min, C3dVector(-1, -1, -1));
    EXPECT_EQ(local.max, C3dVector(1, 1, 1));
    const SBoundingBox& world = subject_->WorldBounds();
    EXPECT_EQ(world.min, C3dVector(-1, -1, -1));
    EXPECT_EQ(world.max, C3dVector(1, 1, 2));  // the aim point (0, 0, 2)
}

TEST_F(CameraShapeTest, TheGlyphDrawsItsEdgesAndAxisAndStoresTheAxisPoints)
{
    subject_->showFrustum = 0;
    subject_->showInViews = 0;
    EXPECT_TRUE(DrawSubject());
    EXPECT_EQ(LitCount(), 0) << "hidden in the views";

    subject_->showInViews = 1;
    EXPECT_TRUE(DrawSubject());
    EXPECT_GT(LitCount(), 0);
    // The axis line's screen points: (0, 0, 1) and (0, 0, 2) projected.
    int32_t x = 0, y = 0;
    draw_.ProjectPoint(C3dVector(0, 0, 2), x, y);
    EXPECT_EQ(subject_->axisScreenPoint[0], x);
    EXPECT_EQ(subject_->axisScreenPoint[1], y);
    draw_.ProjectPoint(C3dVector(0, 0, 1), x, y);
    EXPECT_EQ(subject_->baseScreenPoint[0], x);

    // With its origin moved the camera draws no axis line and keeps the points it had.
    const int32_t kept[2] = {subject_->axisScreenPoint[0], subject_->axisScreenPoint[1]};
    subject_->GetTransform().originMatrix.m[3][0] = 0.5;
    subject_->GetTransform().validBits = 0;
    ASSERT_EQ(subject_->PlaceAtWorldPosition(C3dVector(3, 0, 0), false, false), 0);
    Fill(image_.get(), {kCameraShapeBack});
    EXPECT_TRUE(DrawSubject());
    EXPECT_EQ(subject_->axisScreenPoint[0], kept[0]);
    EXPECT_EQ(subject_->axisScreenPoint[1], kept[1]);

    // A camera shown as a box leaves the box to the view.
    C3dObject::SetObjectFlags(C3dObject::kShownAsBox, subject_, true);
    EXPECT_FALSE(DrawSubject());
}

TEST_F(CameraShapeTest, TheInterestPointIsMarkedAtItsScreenPoint)
{
    subject_->showFrustum = 0;
    subject_->showInterestPoint = 1;
    subject_->interestPoint = C3dVector(3, 0, 4);
    EXPECT_TRUE(DrawSubject());
    int32_t x = 0, y = 0;
    draw_.ProjectPoint(subject_->interestPoint, x, y);
    EXPECT_EQ(subject_->axisScreenPoint[0], x - 1);
    EXPECT_EQ(subject_->axisScreenPoint[1], y - 2);
    // The mark's filled rows in 0xAA0000, between its top and bottom strokes.
    EXPECT_EQ(PixelAt(image_.get(), x + 1, y - 2 + 3), 0xFFAA0000u);
    EXPECT_EQ(PixelAt(image_.get(), x - 2, y - 2 + 2), 0xFFAA0000u);
}

TEST_F(CameraShapeTest, TheWireModelHoldsSevenPointsAndEightEdges)
{
    CGeometryTables tables(nullptr);
    ASSERT_TRUE(tables.IsValid());
    ASSERT_EQ(BuildTorusWireframe(tables, 6, 2.0, 0.5), 0);  // something there before
    ASSERT_EQ(BuildCameraWireModel(tables), 0);
    CHolder holdVertices(&tables.vertices);
    CHolder holdEdges(&tables.edges);
    ASSERT_EQ(tables.vertices.Used(), 7u);
    ASSERT_EQ(tables.edges.Used(), 8u);
    EXPECT_EQ(tables.vertices[4]->point, C3dVector(0, 0, -1));
    EXPECT_EQ(tables.vertices[6]->point, C3dVector(0, 0, 2));
    EXPECT_EQ(tables.edges[7]->first, 3u);
    EXPECT_EQ(tables.edges[7]->second, 4u);
}

// The ray through a pixel: from the centre of projection through the pixel's centre on the film,
// and back again through the view's projection onto the same pixel.
TEST_F(CameraShapeTest, PixelRaysGoThroughThePixelCentresOnTheFilm)
{
    C3dVector origin, direction;
    draw_.PixelToRay(kWidth / 2, kHeight / 2, origin, direction);
    const double f = draw_.focal;
    const double sx = double(draw_.filmWidth / float(kWidth)), sy = double(draw_.filmHeight / float(kHeight));
    const C3dVector& r = draw_.right;
    const C3dVector& u = draw_.up;
    const C3dVector& n = draw_.forward;
    const C3dVector expected(f * n.x + sx / 2 * r.x - sy / 2 * u.x, f * n.y + sx / 2 * r.y - sy / 2 * u.y,
                             f * n.z + sx / 2 * r.z - sy / 2 * u.z);
    EXPECT_TRUE(direction.IsNearlyEqual(expected, 1e-12)) << direction << " " << expected;
    EXPECT_TRUE(origin.IsNearlyEqual(C3dVector(0.5 - f * n.x, 0.25 - f * n.y, -8.0 - f * n.z), 1e-12));

    // Every pixel's ray meets the view's projection of its points at that pixel.
    for (const auto& pixel : {C2iVector(3, 7), C2iVector(150, 20), C2iVector(199, 99)}) {
        draw_.PixelToRay(pixel.x, pixel.y, origin, direction);
        const C3dVector far(origin.x + 1e6 * direction.x, origin.y + 1e6 * direction.y, origin.z + 1e6 * direction.z);
        int32_t x = 0, y = 0;
        draw_.ProjectPoint(far, x, y);
        EXPECT_EQ(x, pixel.x);
        EXPECT_EQ(y, pixel.y);
    }

    // The pan moves the film point by -pan x along right and +pan y along up.
    C3dVector plainOrigin, plain;
    draw_.PixelToRay(20, 30, plainOrigin, plain);
    draw_.panX = 0.5f * draw_.filmWidth;
    draw_.panY = 0.25f * draw_.filmHeight;
    draw_.PixelToRay(20, 30, origin, direction);
    const C3dVector shift = direction - plain;
    const double dx = -double(draw_.panX), dy = double(draw_.panY);
    EXPECT_TRUE(shift.IsNearlyEqual(C3dVector(dx * r.x + dy * u.x, dx * r.y + dy * u.y, dx * r.z + dy * u.z), 1e-9))
        << shift;
}

TEST_F(CameraShapeTest, OrthographicRaysAreParallelToTheViewingDirection)
{
    C3dObject::SetAttributeFlag(C3dCamera::kOrthographic, viewer_, true);
    viewer_->filmScale = C3dCamera::kOrthographicFilmScale;
    ASSERT_EQ(draw_.SetupView(), 0);
    C3dVector o1, d1, o2, d2;
    draw_.PixelToRay(10, 10, o1, d1);
    draw_.PixelToRay(180, 90, o2, d2);
    EXPECT_TRUE(d1.IsNearlyEqual(draw_.forward, 1e-12)) << d1;
    EXPECT_TRUE(d2.IsNearlyEqual(draw_.forward, 1e-12)) << d2;
    EXPECT_FALSE(o1.IsNearlyEqual(o2, 1.0));
    // Without the camera projection switch the rays start at the centre of projection again.
    draw_.cameraProjection = 0;
    draw_.PixelToRay(10, 10, o1, d1);
    draw_.PixelToRay(180, 90, o2, d2);
    EXPECT_TRUE(o1.IsNearlyEqual(o2, 1e-9));
}

// The parallel lights' outlines replace what their tables held: the square box with its
// direction line, and the two hexagons joined corner to corner.
TEST_F(CameraShapeTest, TheParallelLightOutlinesHoldTheirPointsAndEdges)
{
    CGeometryTables square(nullptr), circle(nullptr);
    ASSERT_EQ(BuildTorusWireframe(square, 5, 2.0, 0.5), 0);
    ASSERT_EQ(BuildSquareOutline(square), 0);
    ASSERT_EQ(BuildCircularOutline(circle), 0);
    CHolder holdSquareVertices(&square.vertices), holdSquareEdges(&square.edges);
    CHolder holdCircleVertices(&circle.vertices), holdCircleEdges(&circle.edges);
    ASSERT_EQ(square.vertices.Used(), 10u);
    ASSERT_EQ(square.edges.Used(), 13u);
    EXPECT_EQ(square.vertices[0]->point, C3dVector(-1, 1, -1));
    EXPECT_EQ(square.vertices[9]->point, C3dVector(0, -2, 0));
    EXPECT_EQ(square.edges[6]->first, 3u);
    EXPECT_EQ(square.edges[6]->second, 7u);
    EXPECT_EQ(square.edges[12]->first, 8u);
    EXPECT_EQ(square.edges[12]->second, 9u);
    ASSERT_EQ(circle.vertices.Used(), 12u);
    ASSERT_EQ(circle.edges.Used(), 18u);
    EXPECT_NEAR(circle.vertices[1]->point.x, std::sin(3.141592653589793 / 3), 1e-12);
    EXPECT_EQ(circle.vertices[6]->point.y, -1.0);
    EXPECT_EQ(circle.edges[17]->first, 5u);
    EXPECT_EQ(circle.edges[17]->second, 11u);
}
