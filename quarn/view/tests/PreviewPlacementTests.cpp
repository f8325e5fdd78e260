#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "quarn/geometry/ObjectCreators.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/tests/ObjectFixtures.h"
#include "quarn/terrain/HeightField.h"
#include "quarn/view/PreviewObject.h"

namespace {

constexpr double kPlacementTestPi = 3.14159265358979323846;

class PreviewPlacementTest : public PooledTest {
protected:
    void SetUp() override
    {
        PooledTest::SetUp();
        preview_ = std::make_unique<CPreviewObject>();
        ASSERT_EQ(preview_->SetupScene(false), 0);
    }
    void TearDown() override
    {
        if (shown_)
            DisposeObject(shown_);
        preview_.reset();
        PooledTest::TearDown();
    }
    // A cube of the size with its centre at the point, shown in the preview.
    void Show(const C3dVector& size, const C3dVector& centre)
    {
        ASSERT_EQ(CreateCube(shown_, nullptr), 0);
        shown_->FitObjectToBox(size);
        (void)shown_->PlaceAtWorldPosition(centre, false, false);
        preview_->SetPreviewedObject(shown_, false);
    }
    static C3dVector Origin(C3dObject& o)
    {
        const C34Matrix& m = o.GetTransform().originMatrix;
        return C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    static C3dVector World(C3dObject& o)
    {
        const C34Matrix& m = o.GetWorldMatrix();
        return C3dVector(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    std::unique_ptr<CPreviewObject> preview_;
    C3dObject* shown_ = nullptr;
};

void ExpectPlacementAt(const C3dVector& got, double x, double y, double z)
{
    EXPECT_NEAR(got.x, x, 1e-9);
    EXPECT_NEAR(got.y, y, 1e-9);
    EXPECT_NEAR(got.z, z, 1e-9);
}

}  // namespace

TEST_F(PreviewPlacementTest, ForcedAndTightFramingBackOffByTheViewAngle)
{
    Show(C3dVector(2, 2, 2), C3dVector(0, 1, 0));
    struct Case {
        uint8_t tight;
        bool force;
        double z;
    } cases[] = {{0, true, 2.0}, {1, false, 1.6}, {1, true, 1.6}};
    for (const Case& c : cases) {
        C3dCamera placed;
        placed.viewAngle = kPlacementTestPi / 2;
        uint8_t tight = c.tight;
        const uint32_t serialBefore = C3dObject::NextSerial();
        preview_->FitCameraToObject(placed, tight != 0, c.force);
        ExpectPlacementAt(World(placed), 0, 1, c.z);
        EXPECT_NE(placed.Flags() & C3dObject::kFrameBoundsStale, 0u);
        EXPECT_GT(placed.Serial(), serialBefore);
        // Aimed back at the centre: looking along -z, level.
        EXPECT_NEAR(std::fabs(placed.yaw), kPlacementTestPi, 1e-9);
        EXPECT_NEAR(placed.pitch, 0.0, 1e-9);
    }
}

TEST_F(PreviewPlacementTest, LowObjectsAreLookedAtFromTheFloorAndAZeroAngleStaysFinite)
{
    Show(C3dVector(2, 0.2, 2), C3dVector(0, -3, 0));
    C3dCamera placed;
    placed.viewAngle = 0.0;
    uint8_t tight = 0;
    preview_->FitCameraToObject(placed, tight != 0, true);
    const C3dVector at = World(placed);
    EXPECT_NEAR(at.y, 0.1, 1e-9);
    // The standard lens stands in for an angle that gives no distance.
    EXPECT_NEAR(at.z, 1.0 + 0.1 / std::tan(C3dCamera::kDefaultViewAngle / 2), 1e-9);
}

TEST_F(PreviewPlacementTest, ResetFramingAndEmptyPreview)
{
    C3dCamera placed;
    uint8_t tight = 0;
    for (bool force : {false, true}) {
        preview_->FitCameraToObject(placed, tight != 0, force);
        ExpectPlacementAt(Origin(placed), 0, 2.25, -5.596194077713);
    }
    Show(C3dVector(2, 4, 3), C3dVector(0, 2, 0));
    const uint32_t serial = placed.Serial();
    preview_->FitCameraToObject(placed, tight != 0, false);
    ExpectPlacementAt(Origin(placed), 0, 1.3, -7.2);
    EXPECT_EQ(placed.Serial(), serial);
}

TEST_F(PreviewPlacementTest, ResetViewTurnsTheCameraAndPlacesTheKeyLightView)
{
    Show(C3dVector(2, 2, 2), C3dVector(0, 1, 0));
    C3dCamera* camera = preview_->CurrentCamera();
    camera->pitch = 0.5;
    preview_->cameraOffsets[3] = 2.0;
    // The view is reset before it is drawn; with no preview image the drawing answers 9.
    EXPECT_EQ(preview_->ResetView(nullptr, CiRect()), 9);
    EXPECT_NEAR(camera->yaw, -0.7853981633973, 1e-12);
    EXPECT_EQ(camera->pitch, 0.0);
    EXPECT_EQ(preview_->cameraOffsets[3], 0.0);
    ExpectPlacementAt(Origin(*camera), 0, 1.3, -3.6);

    // The key light goes to the shown object, 1.24 down and 1 back.
    C3dCamera keyView;
    preview_->SetKeyLight(&keyView);
    preview_->PlaceViewAtObject();
    ExpectPlacementAt(World(keyView), 0, 1 - 1.24, -1);
    preview_->SetKeyLight(nullptr);
}

TEST_F(PreviewPlacementTest, PreviewTerrainFillsSlotOne)
{
    ASSERT_EQ(preview_->BuildPreviewTerrain(), 0);
    C3dObject* terrain = preview_->Previewed();
    ASSERT_NE(terrain, nullptr);
    EXPECT_EQ(terrain->TypeCode(), FourCC("hfld"));
    {
        CHolder hold(&preview_->ObjectTable());
        ASSERT_GE(preview_->ObjectTable().Used(), 2u);
        EXPECT_EQ(*preview_->ObjectTable()[1], terrain);
    }
    const SBoundingBox& b = terrain->WorldBounds();

    EXPECT_NEAR(b.max.x - b.min.x, 8.0, 1e-4);
    EXPECT_NEAR(b.max.y - b.min.y, 2.0, 1e-4);
    EXPECT_NEAR(b.max.z - b.min.z, 8.0, 1e-4);
    EXPECT_NEAR((b.max.y + b.min.y) / 2, 1.25, 1e-4);
}
