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

// The aim line between the camera's two screen points is hit within 3 pixels of it, inside its
// span, whether it runs upright, across or at a slant; a camera hidden from picks or linked to
// a parent is never hit.
TEST_F(CameraAimTest, TheAimLineIsHitWithinThreePixelsInsideItsSpan)
{
    struct Case {
        int32_t x0, y0, x1, y1;  // the line's ends
        int32_t x, y;            // the point tried
        bool hit;
    };
    const Case cases[] = {
        {50, 10, 50, 40, 53, 25, true},   // upright: 3 pixels beside
        {50, 10, 50, 40, 54, 25, false},  // 4 pixels beside
        {50, 40, 50, 10, 50, 41, false},  // past the end (the ends in either order)
        {10, 20, 40, 20, 25, 17, true},   // across
        {10, 20, 40, 20, 9, 20, false},   // before its start
        {0, 0, 40, 20, 20, 12, true},     // slant, longer along x: 2 below the line
        {0, 0, 40, 20, 20, 13, false},    // 3 below: not under 3
        {0, 0, 10, 40, 7, 20, true},      // slant, longer along y: 2 beside
        {0, 0, 40, 20, 41, 20, false},    // outside the line's box
    };
    for (const Case& c : cases) {
        camera_->baseScreenPoint[0] = c.x0;
        camera_->baseScreenPoint[1] = c.y0;
        camera_->axisScreenPoint[0] = c.x1;
        camera_->axisScreenPoint[1] = c.y1;
        EXPECT_EQ(camera_->AimLineHit(c.x, c.y), c.hit)
            << c.x0 << "," << c.y0 << "-" << c.x1 << "," << c.y1 << " at " << c.x << "," << c.y;
    }
    camera_->baseScreenPoint[0] = camera_->axisScreenPoint[0] = 50;
    camera_->baseScreenPoint[1] = 10;
    camera_->axisScreenPoint[1] = 40;
    for (uint32_t hidden : {0x2u, 0x400u}) {
        C3dObject::SetObjectFlags(hidden, camera_, true);
        EXPECT_FALSE(camera_->AimLineHit(50, 25)) << hidden;
        C3dObject::SetObjectFlags(hidden, camera_, false);
    }
    EXPECT_TRUE(camera_->AimLineHit(50, 25));
}
