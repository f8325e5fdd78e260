// An editor preview drawn as wire frames, its view reset, and the framing of its view camera.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/geometry/GeometryTables.h"
#include "quarn/geometry/WireframeBuilder.h"
#include "quarn/render/tests/SamplerFixtures.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/view/PreviewObject.h"
#include "quarn/view/tests/BoxTestObject.h"

namespace {

class PreviewDrawingTest : public RenderImageTest {
protected:
    void SetUp() override
    {
        RenderImageTest::SetUp();
        ASSERT_EQ(InitStaticGeometry(), kNoErr);
        ASSERT_EQ(BuildClassWireframes(8, 16, 32), kNoErr);
        preview_ = std::make_unique<CPreviewObject>();
    }
    void TearDown() override
    {
        preview_.reset();
        FreeStaticGeometry();
        RenderImageTest::TearDown();
    }
    std::unique_ptr<CPreviewObject> preview_;
};

// The preview's sphere on its ground, drawn through the view camera: the picture is cleared to
// the background, the sphere's lines cross the middle column, the corners stay background,
// and the render parameters take the camera.
TEST_F(PreviewDrawingTest, DrawsTheShownShapeIntoThePreviewImage)
{
    ASSERT_EQ(preview_->SetupScene(120, 80, true, true), kNoErr);
    ASSERT_NE(preview_->Image(), nullptr);
    ASSERT_EQ(preview_->DrawScene(nullptr, CiRect(0, 0, 80, 120)), kNoErr);

    const std::vector<uint32_t> pixels = Pixels(*preview_->Image());
    const uint32_t background = 0xFF000000u | preview_->Drawer().backgroundColour;
    EXPECT_EQ(pixels[0], background);
    EXPECT_EQ(pixels[120 * 80 - 1], background);
    int lines = 0;
    for (int32_t y = 0; y < 80; ++y)
        lines += pixels[size_t(y) * 120 + 60] != background;
    EXPECT_GE(lines, 2);
    const C34Matrix& cameraToWorld = preview_->RaytraceParm().cameraMatrix;
    const C34Matrix& eye = preview_->CurrentCamera()->GetWorldMatrix();
    EXPECT_EQ(C3dVector(cameraToWorld.m[3][0], cameraToWorld.m[3][1], cameraToWorld.m[3][2]),
              C3dVector(eye.m[3][0], eye.m[3][1], eye.m[3][2]));
    EXPECT_EQ(preview_->Drawer().Target(), nullptr);

    CPreviewObject empty;
    EXPECT_EQ(empty.DrawScene(nullptr, CiRect(0, 0, 8, 8)), kErrOutOfMemory);
}

// The set-up gives the view drawer the image's size and the current camera, and a camera
// choice passes the drawer to the chosen camera.
TEST_F(PreviewDrawingTest, ViewDrawerFollowsTheImageAndTheChosenCamera)
{
    ASSERT_EQ(preview_->SetupScene(64, 48, false, true), kNoErr);
    C3dDraw& drawer = preview_->Drawer();
    EXPECT_EQ(drawer.camera, preview_->ViewCamera());
    EXPECT_EQ(drawer.width, 64);
    EXPECT_EQ(drawer.height, 48);
    EXPECT_FLOAT_EQ(drawer.aspect, 64.0f / 48.0f);
    preview_->ChooseCamera(true);
    EXPECT_EQ(drawer.camera, preview_->OwnCamera());
    const C34Matrix& eye = preview_->OwnCamera()->GetWorldMatrix();
    EXPECT_NEAR(drawer.viewToWorld.m[3][2], eye.m[3][2], 1e-12);
}

// Resetting the view restores the standard turn and place and forgets the camera offsets.
TEST_F(PreviewDrawingTest, ResetViewRestoresTheStandardViewAndDraws)
{
    ASSERT_EQ(preview_->SetupScene(64, 48, false, true), kNoErr);
    C3dCamera* camera = preview_->CurrentCamera();
    camera->pitch = 0.4;
    camera->yaw = 1.0;
    camera->panX = 0.3;
    camera->UpdateOrientation();
    preview_->cameraOffsets[3] = 2.0;
    ASSERT_EQ(preview_->ResetView(nullptr, CiRect(0, 0, 48, 64)), kNoErr);
    EXPECT_EQ(camera->pitch, 0.0);
    EXPECT_EQ(camera->yaw, -0.7853981633973);
    EXPECT_EQ(camera->panX, 0.0);
    EXPECT_EQ(preview_->cameraOffsets[3], 0.0);
    const C34Matrix& o = camera->GetTransform().originMatrix;
    EXPECT_NEAR(o.m[3][2], -1.8 * 2.5, 1e-9);
}

// Forced and tight framings of an object 2 high centred at (0, 1, 0) with its far side at
// z = 1, through a 90 degree lens; a low object is looked at from 0.1; an empty preview puts
// the camera at its standard place in every mode.
TEST_F(PreviewDrawingTest, ForcedAndTightFramingStandBackFromTheBoundsAndAim)
{
    const struct {
        SBoundingBox box;
        bool tight;
        C3dVector eye;
    } cases[] = {
        {{{-1, 0, -1}, {1, 2, 1}}, false, {0, 1, 2}},
        {{{-1, 0, -1}, {1, 2, 1}}, true, {0, 1, 1.6}},
        {{{-1, -2, -1}, {1, 0, 1}}, false, {0, 0.1, 2}},
    };
    for (const auto& c : cases) {
        CBoxTestObject object(c.box);
        preview_->SetPreviewedObject(&object, false);
        C3dCamera* camera = nullptr;
        ASSERT_EQ(CreateCamera(camera, nullptr), kNoErr);
        camera->viewAngle = 1.5707963267948966;
        preview_->FitCameraToObject(*camera, c.tight, true);
        const C34Matrix& w = camera->GetWorldMatrix();
        EXPECT_NEAR(w.m[3][0], c.eye.x, 1e-9);
        EXPECT_NEAR(w.m[3][1], c.eye.y, 1e-9);
        EXPECT_NEAR(w.m[3][2], c.eye.z, 1e-9);
        // Looking back along -z, level with the aim point.
        EXPECT_NEAR(w.m[2][2], -1.0, 1e-9);
        EXPECT_NEAR(w.m[2][1], 0.0, 1e-9);
        DisposeObject(camera);
        preview_->SetPreviewedObject(nullptr, false);
    }
    for (bool force : {false, true}) {
        C3dCamera* camera = nullptr;
        ASSERT_EQ(CreateCamera(camera, nullptr), kNoErr);
        preview_->FitCameraToObject(*camera, false, force);
        const C34Matrix& o = camera->GetTransform().originMatrix;
        EXPECT_EQ(C3dVector(o.m[3][0], o.m[3][1], o.m[3][2]), C3dVector(0.0, 2.25, -5.596194077713));
        DisposeObject(camera);
    }
}

// The key light goes 1.24 below the shown object and one unit back along its origin's z.
TEST_F(PreviewDrawingTest, KeyLightIsPlacedAtTheShownObject)
{
    CBoxTestObject object({{-1, 0, -1}, {1, 2, 1}});
    ASSERT_EQ(object.PlaceAtWorldPosition(C3dVector(3.0, 2.0, 1.0), false, false), kNoErr);
    preview_->SetPreviewedObject(&object, false);
    CTestObject light("sphl");
    EXPECT_EQ(preview_->SetupKeyLight(false), kNoErr);  // no key light: nothing to place
    preview_->SetKeyLight(&light);
    ASSERT_EQ(preview_->SetupKeyLight(false), kNoErr);
    const C34Matrix& w = light.GetWorldMatrix();
    EXPECT_NEAR(w.m[3][0], 3.0, 1e-9);
    EXPECT_NEAR(w.m[3][1], 2.0 - 1.24, 1e-9);
    EXPECT_NEAR(w.m[3][2], 0.0, 1e-9);
    preview_->SetPreviewedObject(nullptr, false);
}

} // namespace
