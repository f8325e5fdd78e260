// A scene drawn through a camera's view: where the edges land, the horizon, the ground-shadow
// pass, the depth ranges and the interactive time budget that drops objects to boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/imaging/tests/PixelFixture.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/light/DocumentSky.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/PreviewSupport.h"
#include "quarn/scene/3dDraw.h"
#include "quarn/view/tests/BoxTestObject.h"
#include "quarn/view/tests/OrthoDrawFixture.h"

namespace {

constexpr uint32_t kSceneDrawBack = 0xFF101010u;

// An object that records the detail and the shadow flag of every wireframe request.
class CRecordingObject : public CBoxTestObject {
public:
    CRecordingObject() : CBoxTestObject({{-0.5, 0.0, 0.0}, {0.5, 1.0, 0.0}}, "rcrd") {}
    bool DrawWireframe(C3dDraw& draw, int32_t detail, bool, bool) override
    {
        calls.push_back({detail, draw.flatten != 0, draw.objectColour});
        return true;
    }
    struct SCall {
        int32_t detail;
        bool flattened;
        uint32_t colour;
    };
    std::vector<SCall> calls;
};

class SceneDrawingTest : private OrthoDrawPoolReady, public PixelFixture {
protected:
    static constexpr int32_t kWidth = 200, kHeight = 100;

    void SetUp() override
    {
        PixelFixture::SetUp();
        ASSERT_EQ(InitStaticGeometry(), 0);
        ASSERT_EQ(BuildClassWireframes(8, 16, 32), 0);
        image_ = MakeImage(scratch_.get(), kWidth, kHeight);
        Fill(image_.get(), {kSceneDrawBack});
        const CiRect all = image_->TotalArea();
        nav_ = std::make_unique<CImNavigator>(image_.get(), &all, true, true);
        draw_.SetTargetImage(nav_.get());
        ASSERT_EQ(CreateCamera(camera_, nullptr), 0);
        // Eye at (0, 0.5, -5) looking along +z.
        ASSERT_EQ(camera_->PlaceAtWorldPosition(C3dVector(0.0, 0.5, -5.0), false, false), 0);
        draw_.camera = camera_;
        draw_.objectList = &list_;
    }
    void TearDown() override
    {
        {
            CHolder hold(&list_, true, true);
            (void)list_.Remove(0, list_.Used());
        }
        for (C3dObject* o : owned_)
            DisposeObject(o);
        DisposeObject(camera_);
        FreeStaticGeometry();
        nav_.reset();
        image_.reset();
        PixelFixture::TearDown();
    }
    void Add(C3dObject* object)
    {
        owned_.push_back(object);
        ASSERT_EQ(AddObjectUnique(list_, object, false), 0);
    }
    bool Lit(int32_t x, int32_t y) { return PixelAt(image_.get(), x, y) != kSceneDrawBack; }

    // Pixel focal length of the default lens: half the width over tan(0.8 x 60 degrees / 2).
    static double PixelFocal() { return (kWidth / 2.0) / std::tan(0.8 * C3dCamera::kDefaultViewAngle / 2.0); }

    C3dDraw draw_;
    C3dCamera* camera_ = nullptr;
    C3dObjectSpoolTable list_;
    std::vector<C3dObject*> owned_;
    std::unique_ptr<CImage> image_;
    std::unique_ptr<CImNavigator> nav_;
};

// A unit cube standing on the ground in front of the eye: its near and far edges land on the
// rows and columns of the pinhole projection, the inside stays clear, and the horizon runs
// through the middle row.
TEST_F(SceneDrawingTest, CubeEdgesLandAtTheirProjectedPixels)
{
    C3dObject* cube = nullptr;
    ASSERT_EQ(CreateCube(cube, nullptr), 0);
    ASSERT_EQ(cube->PlaceAtWorldPosition(C3dVector(0.0, 0.5, 0.0), false, false), 0);
    Add(cube);
    ASSERT_EQ(draw_.SetupView(), 0);
    draw_.DrawScene(false);

    const double f = PixelFocal();
    const auto row = [&](double y, double depth) { return int32_t(kHeight / 2.0 - y / depth * f); };
    const auto col = [&](double x, double depth) { return int32_t(kWidth / 2.0 + x / depth * f); };
    // The near face is 4.5 from the eye, the far one 5.5; the eye is halfway up the cube.
    EXPECT_TRUE(Lit(100, row(0.5, 4.5)));
    EXPECT_TRUE(Lit(100, row(0.5, 5.5)));
    EXPECT_TRUE(Lit(100, row(-0.5, 4.5)));
    EXPECT_TRUE(Lit(100, row(-0.5, 5.5)));
    EXPECT_TRUE(Lit(col(-0.5, 4.5), 40));
    EXPECT_TRUE(Lit(col(0.5, 4.5), 40));
    EXPECT_TRUE(Lit(col(-0.5, 5.5), 40));
    EXPECT_FALSE(Lit(100, row(0.5, 4.5) + 2));
    EXPECT_FALSE(Lit(100, 40));
    EXPECT_FALSE(Lit(col(0.5, 4.5) + 3, 40));
    EXPECT_EQ(PixelAt(image_.get(), 10, kHeight / 2), 0xFF007F4Fu);
}

// The pan moves the picture by its fraction of the image; a view that does not keep the
// camera's projection leaves the camera's film scale as it was.
TEST_F(SceneDrawingTest, PanShiftsTheViewAndTheFilmScaleIsKept)
{
    const C3dVector corner(0.5, 1.0, -0.5);
    ASSERT_EQ(draw_.SetupView(), 0);
    int32_t x0, y0;
    draw_.ProjectPoint(corner, x0, y0);

    const struct {
        double panX, panY;
        int32_t dx, dy;
    } cases[] = {{0.1, 0.0, 20, 0}, {0.0, 0.2, 0, 20}, {-0.25, 0.0, -50, 0}};
    for (const auto& c : cases) {
        camera_->panX = c.panX;
        camera_->panY = c.panY;
        ASSERT_EQ(draw_.SetupView(), 0);
        int32_t x, y;
        draw_.ProjectPoint(corner, x, y);
        EXPECT_NEAR(x - x0, c.dx, 1) << c.panX;
        EXPECT_NEAR(y - y0, c.dy, 1) << c.panY;
    }

    camera_->filmScale = 3.0;
    draw_.cameraProjection = 0;
    ASSERT_EQ(draw_.SetupView(), 0);
    EXPECT_EQ(camera_->filmScale, 3.0);
    EXPECT_FLOAT_EQ(draw_.filmHeight, 0.00001f);

    C3dDraw noCamera;
    EXPECT_EQ(noCamera.SetupView(), 16);
}

// With ground shadows every object is drawn twice, flattened first; a selected object counts
// once. A flat object facing the eye still gets a depth range of 1.
TEST_F(SceneDrawingTest, GroundShadowPassComesFirstAndCountsSelectionOnce)
{
    auto* object = new CRecordingObject;
    Add(object);
    C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
    ASSERT_EQ(draw_.SetupView(), 0);
    draw_.DrawScene(false);

    ASSERT_EQ(object->calls.size(), 2u);
    EXPECT_TRUE(object->calls[0].flattened);
    EXPECT_FALSE(object->calls[1].flattened);
    EXPECT_EQ(object->calls[1].detail, draw_.selectedDetail);
    EXPECT_EQ(draw_.drawnSelectedCount, 1u);
    EXPECT_TRUE(draw_.selectionValid);
    EXPECT_EQ(draw_.selectionCount, 1u);
    EXPECT_EQ(draw_.selectionBox.min.x, -0.5);
    EXPECT_EQ(draw_.selectionBox.max.y, 1.0);
    EXPECT_FLOAT_EQ(draw_.sceneRange.scale, 0.5f);
    EXPECT_FLOAT_EQ(draw_.sceneRange.nearDepth, 5.0f);

    object->calls.clear();
    draw_.groundShadows = 0;
    C3dObject::SetObjectFlags(C3dObject::kSelected, object, false);
    draw_.DrawScene(false);
    ASSERT_EQ(object->calls.size(), 1u);
    EXPECT_EQ(object->calls[0].detail, draw_.normalDetail);
    EXPECT_FALSE(draw_.selectionValid);
}

// An object wholly beside the image is passed by (its redraw mark still cleared); one that
// reaches into the image is drawn, and so is a selected one. High above the view, its
// flattened ground shadow still falls in the image and is drawn.
TEST_F(SceneDrawingTest, ObjectsBesideTheImageArePassedByButTheirVisibleShadowsAreNot)
{
    struct Case {
        C3dVector at;
        bool selected;
        std::vector<bool> flattenedCalls;
    };
    const Case cases[] = {
        {{0.0, 0.0, 0.0}, false, {true, false}},      // in the middle
        {{10.0, 0.0, 0.0}, false, {}},                // right of the image, shadow too
        {{-10.0, 0.0, 0.0}, false, {}},               // left
        {{0.0, -30.0, 0.0}, false, {true}},           // below: only its shadow is in the image
        {{2.3, 0.0, 0.0}, false, {true, false}},      // across the right edge
        {{10.0, 0.0, 0.0}, true, {true, false}},      // selected: its box is kept
        {{0.0, 10.0, 0.0}, false, {true}},            // above: only its shadow is in the image
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y << " selected " << c.selected);
        auto* object = new CRecordingObject;
        Add(object);
        ASSERT_EQ(object->PlaceAtWorldPosition(c.at, false, false), 0);
        C3dObject::SetObjectFlags(C3dObject::kSelected, object, c.selected);
        ASSERT_EQ(draw_.SetupView(), 0);
        draw_.DrawScene(false);
        std::vector<bool> flattened;
        for (const auto& call : object->calls)
            flattened.push_back(call.flattened);
        EXPECT_EQ(flattened, c.flattenedCalls);
        C3dObject::SetObjectFlags(C3dObject::kSelected, object, false);
        CHolder hold(&list_, true, true);
        (void)list_.Remove(0, list_.Used());
    }
}

// A too slow interactive frame makes the following interactive frames draw boxes, until a
// non-interactive drawing ends the interaction.
TEST_F(SceneDrawingTest, SlowInteractiveFrameLatchesBoxesUntilTheInteractionEnds)
{
    auto* object = new CRecordingObject;
    Add(object);
    draw_.groundShadows = 0;
    ASSERT_EQ(draw_.SetupView(), 0);

    // Each drawing reads the clock at its start and at its end, and takes frameTime.
    static uint32_t now = 0, frameTime = 0;
    static bool atStart = true;
    draw_.clock = [] {
        now += atStart ? 0 : frameTime;
        atStart = !atStart;
        return now;
    };
    const auto detailOfNextFrame = [&](bool interactive) {
        object->calls.clear();
        draw_.DrawScene(interactive);
        return object->calls.empty() ? -1 : object->calls[0].detail;  // -1: drawn as a box
    };
    frameTime = 180;
    EXPECT_EQ(detailOfNextFrame(true), draw_.interactiveDetail);
    frameTime = 250;
    EXPECT_EQ(detailOfNextFrame(true), draw_.interactiveDetail) << "the frame before was quick enough";
    EXPECT_EQ(draw_.lastDrawTime, 250u);
    EXPECT_EQ(detailOfNextFrame(true), -1);
    EXPECT_TRUE(draw_.boxesLatched);
    frameTime = 0;  // boxes are quick, and the latch holds
    EXPECT_EQ(detailOfNextFrame(true), -1);
    EXPECT_EQ(detailOfNextFrame(false), draw_.normalDetail);
    EXPECT_EQ(detailOfNextFrame(true), draw_.interactiveDetail);
    EXPECT_FALSE(draw_.boxesLatched);
}

// Every object drawn loses its redraw mark, and the document keeps the bounds of the selection
// as the view measured them.
TEST_F(SceneDrawingTest, DrawingClearsTheRedrawMarkAndGivesTheDocumentTheSelectionBounds)
{
    C3dDocument document;
    draw_.document = &document;
    auto* object = new CRecordingObject;
    Add(object);
    C3dObject::SetAttributeFlag(0x100000, object, true);
    C3dObject::SetObjectFlags(C3dObject::kSelected, object, true);
    ASSERT_EQ(draw_.SetupView(), 0);
    draw_.DrawScene(false);
    EXPECT_FALSE(C3dObject::TestAttributeFlag(object, 0x100000));
    EXPECT_EQ(document.SelectionBounds().min, C3dVector(-0.5, 0.0, 0.0));
    EXPECT_EQ(document.SelectionBounds().max, C3dVector(0.5, 1.0, 0.0));
    draw_.document = nullptr;
}

// During a link drag the marked candidate is drawn dark green, and the rubber band is dark
// green over a valid target, else in the plain object colour.
TEST_F(SceneDrawingTest, LinkDragMarksTheCandidateAndColoursTheRubberBand)
{
    auto* object = new CRecordingObject;
    Add(object);
    C3dObject::SetObjectFlags(0x40000, object, true);
    draw_.groundShadows = 0;
    ASSERT_EQ(draw_.SetupView(), 0);
    draw_.linkMarking = 1;
    draw_.linkStartX = 10;
    draw_.linkStartY = 90;
    draw_.linkEndX = 60;
    draw_.linkEndY = 90;
    for (bool found : {true, false}) {
        object->calls.clear();
        draw_.linkTargetFound = found ? 1 : 0;
        draw_.DrawScene(false);
        ASSERT_EQ(object->calls.size(), 1u);
        EXPECT_EQ(object->calls[0].colour, 0x007F00u);
        EXPECT_EQ(PixelAt(image_.get(), 30, 90), found ? 0xFF007F00u : 0xFF000000u | draw_.objectColour) << found;
    }
}

// The horizon: through the middle for a level camera, higher for one looking down, none for
// one looking straight down.
TEST_F(SceneDrawingTest, HorizonFollowsThePitch)
{
    const struct {
        double pitch;
        int32_t row;  // -1: no horizon
    } cases[] = {{0.0, kHeight / 2}, {0.2, -2}, {1.5707963267948966, -1}};
    for (const auto& c : cases) {
        Fill(image_.get(), {kSceneDrawBack});
        camera_->pitch = c.pitch;
        camera_->UpdateOrientation();
        ASSERT_EQ(draw_.SetupView(), 0);
        draw_.DrawHorizonLine();
        int32_t found = -1;
        for (int32_t y = 0; y < kHeight; ++y)
            if (PixelAt(image_.get(), kWidth / 2, y) == 0xFF007F4Fu)
                found = y;
        if (c.row == -2) {
            // Looking down by 0.2 radians puts the horizon f x tan(0.2) above the middle.
            EXPECT_NEAR(found, kHeight / 2 - PixelFocal() * std::tan(0.2), 1.0);
        } else {
            EXPECT_EQ(found, c.row) << c.pitch;
        }
    }
}

}  // namespace

namespace {

bool SceneDrawingBoxIsReset(const SBoundingBox& b) { return b.min.x > b.max.x; }

} // namespace

// The scene's and the selection's bounds: suns are left out; the selection takes only pickable
// objects; an object showing its trajectory adds the places of its position keys.
TEST_F(SceneDrawingTest, TheSceneAndSelectionBoundsLeaveOutSunsAndTakeTrajectories)
{
    SBoundingBox all, selected;
    EXPECT_EQ(C3dDraw::MeasureViewBounds(list_, all, selected), 0);
    EXPECT_TRUE(SceneDrawingBoxIsReset(all)) << "an empty list";
    EXPECT_TRUE(SceneDrawingBoxIsReset(selected));

    C3dObject* cube = nullptr;
    ASSERT_EQ(CreateCube(cube, nullptr), 0);
    ASSERT_EQ(cube->PlaceAtWorldPosition(C3dVector(0.0, 0.5, 0.0), false, false), 0);
    Add(cube);
    C3dSunLight* sun = NewSunLight();
    ASSERT_NE(sun, nullptr);
    ASSERT_EQ(sun->PlaceAtWorldPosition(C3dVector(500.0, 500.0, 500.0), false, false), 0);
    Add(sun);
    const SBoundingBox box = cube->WorldBounds();
    (void)C3dDraw::MeasureViewBounds(list_, all, selected);
    EXPECT_EQ(all.min, box.min);
    EXPECT_EQ(all.max, box.max) << "the sun is not in the scene's bounds";
    EXPECT_TRUE(SceneDrawingBoxIsReset(selected)) << "nothing selected";

    C3dObject::SetObjectFlags(C3dObject::kSelected, cube, true);
    (void)C3dDraw::MeasureViewBounds(list_, all, selected);
    EXPECT_EQ(selected.max, box.max);
    C3dObject::SetObjectFlags(0x4, cube, true);
    (void)C3dDraw::MeasureViewBounds(list_, all, selected);
    EXPECT_TRUE(SceneDrawingBoxIsReset(selected)) << "a set-aside object is not picked";
    C3dObject::SetObjectFlags(0x4, cube, false);

    // Two position keys ten apart; shown (0x80) they widen the box.
    const double t0 = 0.0, t1 = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(cube->PlaceAtWorldPosition(C3dVector(10.0, 0.5, 0.0), false, false), 0);
    ASSERT_EQ(cube->SetKeyAtTime(&t1, &changed, 2), 0);
    ASSERT_EQ(cube->PlaceAtWorldPosition(C3dVector(0.0, 0.5, 0.0), false, false), 0);
    ASSERT_EQ(cube->SetKeyAtTime(&t0, &changed, 2), 0);
    ASSERT_NEAR(cube->WorldBounds().max.x, 0.5, 1e-9);
    C3dObject::SetObjectFlags(C3dObject::kSelected | 0x40 | 0x80, cube, false);
    (void)C3dDraw::MeasureViewBounds(list_, all, selected);
    EXPECT_LT(all.max.x, 5.0) << "a trajectory not shown adds nothing";
    C3dObject::SetObjectFlags(0x40, cube, true);
    (void)C3dDraw::MeasureViewBounds(list_, all, selected);
    EXPECT_LT(all.max.x, 5.0) << "shown while selected, and not selected";
    C3dObject::SetObjectFlags(C3dObject::kSelected, cube, true);
    (void)C3dDraw::MeasureViewBounds(list_, all, selected);
    EXPECT_NEAR(all.max.x, 10.0, 1e-9) << "shown while selected";
    C3dObject::SetObjectFlags(0x80, cube, true);
    (void)C3dDraw::MeasureViewBounds(list_, all, selected);
    EXPECT_NEAR(all.max.x, 10.0, 1e-9);
    EXPECT_NEAR(selected.max.x, 10.0, 1e-9);
}

// A filled rectangle takes the colour, made opaque, on the pixels of its rows and columns, both
// ends included, that lie in the view; the others keep theirs.
TEST_F(SceneDrawingTest, AFilledRectangleCoversItsPixelsInTheViewAndNoOthers)
{
    const struct {
        const char* name;
        CiRect rect;  // top, left, bottom, right, both ends included
    } cases[] = {
        {"inside", CiRect(10, 20, 30, 70)},        {"one pixel", CiRect(5, 5, 5, 5)},
        {"one row", CiRect(40, 0, 40, kWidth - 1)}, {"over every edge", CiRect(-5, -9, kHeight + 3, kWidth + 7)},
        {"over the right", CiRect(60, 150, 99, 400)}, {"empty", CiRect(50, 60, 49, 80)},
        {"outside", CiRect(-20, 10, -1, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                nav_->AtAbs(x, y)->Set(uint32_t(y * kWidth + x) & 0x00FFFFFFu);
        draw_.FillRect(c.rect, 0x00123456u);
        int32_t wrong = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                const bool in = y >= c.rect.top && y <= c.rect.bottom && x >= c.rect.left && x <= c.rect.right;
                const uint32_t want = in ? 0xFF123456u : uint32_t(y * kWidth + x) & 0x00FFFFFFu;
                wrong += nav_->AtAbs(x, y)->Get() != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}
