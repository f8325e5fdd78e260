// Turning a camera: its angles set within a turn, and aiming it at a point.

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

constexpr double kCameraAimTurn = 6.283185307179586;

class CameraAimTest : public PooledTest {
protected:
    void SetUp() override { ASSERT_EQ(CreateCamera(camera_, nullptr), kNoErr); }
    void TearDown() override { DisposeObject(camera_); }
    C3dCamera* camera_ = nullptr;
};

// fmod keeps the sign of its argument, and whole turns already held stay.
TEST_F(CameraAimTest, SetAnglesReplacesOnlyTheFractionOfATurn)
{
    camera_->SetAngles(C3dVector(7.0, -7.0, 3.0));
    EXPECT_DOUBLE_EQ(camera_->pitch, 7.0 - kCameraAimTurn);
    EXPECT_DOUBLE_EQ(camera_->yaw, -7.0 + kCameraAimTurn);

    camera_->pitch = 2.0 * kCameraAimTurn + 0.5;
    camera_->SetAngles(C3dVector(0.25, 0.0, 0.0));
    EXPECT_DOUBLE_EQ(camera_->pitch, 2.0 * kCameraAimTurn + 0.25);
}

// The view axis points at the target from where the camera stands; the eye does not move.
TEST_F(CameraAimTest, AimAtTurnsTheViewAxisToThePointKeepingTheEye)
{
    ASSERT_EQ(camera_->PlaceAtWorldPosition(C3dVector(1.0, 2.0, 3.0), false, false), kNoErr);
    const struct {
        C3dVector target;
    } cases[] = {{{2.0, 2.0, 4.0}}, {{1.0, 1.0, 4.0}}, {{-3.0, 5.0, -1.0}}, {{1.0, 2.0, -7.0}}};
    for (const auto& c : cases) {
        ASSERT_EQ(camera_->AimAt(c.target, false), kNoErr);
        const C34Matrix& w = camera_->GetWorldMatrix();
        EXPECT_EQ(C3dVector(w.m[3][0], w.m[3][1], w.m[3][2]), C3dVector(1.0, 2.0, 3.0));
        C3dVector d = c.target - C3dVector(1.0, 2.0, 3.0);
        d.Normalize();
        EXPECT_NEAR(w.m[2][0], d.x, 1e-12);
        EXPECT_NEAR(w.m[2][1], d.y, 1e-12);
        EXPECT_NEAR(w.m[2][2], d.z, 1e-12);
        // The camera stays upright: its X axis is level.
        EXPECT_NEAR(w.m[0][1], 0.0, 1e-12);
    }
    EXPECT_TRUE(camera_->PendingKeyFlags() & 0x80);
}

} // namespace
