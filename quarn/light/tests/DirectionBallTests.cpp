#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/SpoolMem.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/ImElement.h"
#include "quarn/controls/DirectionBall.h"

namespace {

void ExpectDirection(const C3dVector& v, double x, double y, double z)
{
    EXPECT_NEAR(v.x, x, 1e-9);
    EXPECT_NEAR(v.y, y, 1e-9);
    EXPECT_NEAR(v.z, z, 1e-9);
}

uint32_t Alpha(CImVector c) { return c.A_(); }

} // namespace

TEST(DirectionBall, QuantizeRoundsHalfAwayFromZero)
{
    EXPECT_NEAR(QuantizeToStep(-0.26, 0.1), -0.3, 1e-12);
    EXPECT_NEAR(QuantizeToStep(0.26, 0.1), 0.3, 1e-12);
    EXPECT_EQ(QuantizeToStep(0.04, 0.1), 0.0);
    EXPECT_NEAR(QuantizeToStep(-0.04, 0.1), 0.0, 1e-12);
}

TEST(DirectionBall, AltitudeAndAzimuthOfTheMainDirections)
{
    const struct {
        C3dVector v;
        double altitude, azimuth;
    } rows[] = {
        {C3dVector(0, 1, 0), 90.0, 0.0},  {C3dVector(0, -1, 0), -90.0, 0.0}, {C3dVector(-1, 0, 0), 0.0, 270.0},
        {C3dVector(0, 0, -1), 0.0, 180.0}, {C3dVector(1, 0, 0), 0.0, 90.0},   {C3dVector(0, 0, 1), 0.0, 0.0},
    };
    for (const auto& row : rows) {
        EXPECT_NEAR(GetAltitude(row.v), row.altitude, 1e-9);
        EXPECT_NEAR(GetAzimuth(row.v), row.azimuth, 1e-9);
    }
    // Setting the angles and reading them back gives them again, the vector a unit one.
    C3dVector v(0, 1, 0);
    SetAltitude(v, 30.0);
    SetAzimuth(v, 225.0);
    EXPECT_NEAR(GetAltitude(v), 30.0, 1e-9);
    EXPECT_NEAR(GetAzimuth(v), 225.0, 1e-9);
    EXPECT_NEAR(v.Length(), 1.0, 1e-12);
    SetAltitude(v, -45.0);
    EXPECT_NEAR(GetAzimuth(v), 225.0, 1e-9);
    EXPECT_LT(v.y, 0.0);
}

TEST(DirectionBall, DraggingTurnsTheDirectionAndPassesOverTheRim)
{
    C3dVector v(0, 1, 0);
    DragDirection(v, 200, 0);
    ExpectDirection(v, 1, 0, 0);

    v = C3dVector(0, 1, 0);
    DragDirection(v, 0, 100);  // down the screen tilts towards -z
    ExpectDirection(v, 0, std::sqrt(0.75), -0.5);

    // Over the rim from the upper hemisphere: into the lower one, still a unit vector.
    v = C3dVector(0.8, 0.6, 0);
    DragDirection(v, 60, 0);
    EXPECT_LT(v.y, 0.0);
    EXPECT_NEAR(v.Length(), 1.0, 1e-12);

    // A long drag over the rim would take the root of a negative number.
    for (double dx : {450.0, 1000.0, -3000.0}) {
        v = C3dVector(0.8, 0.6, 0);
        DragDirection(v, dx, 37.0);
        EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) << dx;
        EXPECT_NEAR(v.Length(), 1.0, 1e-9) << dx;
    }
}

TEST(DirectionBall, TablesFollowTheElementSize)
{
    SDirectionBall ball;
    ASSERT_TRUE(ball.Setup(64, 64));
    EXPECT_EQ(ball.centreX, 33);
    EXPECT_EQ(ball.radius, 32);
    EXPECT_EQ(ball.step, 8192);
    EXPECT_EQ(ball.edge, (30 << 20) / 32);
    EXPECT_EQ(ball.depth[0], 1023);
    EXPECT_EQ(ball.depth[1023], 21);
    EXPECT_EQ(ball.ambient, (1536 - 1023) * 64);
    // The plain ramps, the highlight ramp towards white and the unused transparent tail.
    EXPECT_EQ(ball.lit[3].Get(), CImVector(uint8_t(255), uint8_t(1), uint8_t(1), uint8_t(1)).Get());
    EXPECT_EQ(ball.shadow[255].B_(), 170u * 100 / 256);
    EXPECT_GT(ball.lit[273].R_(), ball.lit[254].R_());
    EXPECT_EQ(ball.lit[274].Get(), 0u);
    EXPECT_EQ(ball.shadow[256].Get(), 0u);
    EXPECT_FALSE(ball.Setup(1, 10));
}

TEST(DirectionBall, DrawingLightsTheBallFromTheDirectionAndLeavesTheCornersAlone)
{
    const int32_t size = 64;
    SDirectionBall ball;
    ASSERT_TRUE(ball.Setup(size, size));
    std::vector<CImVector> pixels(size * size, CImVector(0x12345678u));
    ball.Draw(C3dVector(0, 1, 0), pixels.data(), size);
    const auto at = [&](int x, int y) { return pixels[y * size + x]; };
    // Corners lie outside the ball.
    EXPECT_EQ(at(0, 0).Get(), 0x12345678u);
    EXPECT_EQ(at(size - 1, 1).Get(), 0x12345678u);
    // Lit from straight up: brightest at the centre, opaque there, faded at the rim.
    const CImVector centre = at(ball.centreX, ball.centreY);
    EXPECT_EQ(Alpha(centre), 255u);
    EXPECT_GT(centre.R_(), at(ball.centreX + 20, ball.centreY).R_());
    EXPECT_LT(Alpha(at(ball.centreX + 31, ball.centreY)), 255u);

    // Lit from +x: the right side takes the bluish lit colours, the left the grey shadow ones.
    std::fill(pixels.begin(), pixels.end(), CImVector(0u));
    ball.Draw(C3dVector(1, 0, 0), pixels.data(), size);
    const CImVector right = at(ball.centreX + 12, ball.centreY), left = at(ball.centreX - 12, ball.centreY);
    EXPECT_GT(right.B_(), right.R_());
    EXPECT_EQ(left.B_(), left.R_());
    EXPECT_GT(left.R_(), 0u);

    // An odd-sized element whose ball reaches past its last column is drawn without writing
    // outside it (the sanitizer build checks the buffer).
    SDirectionBall odd;
    ASSERT_TRUE(odd.Setup(21, 20));
    std::vector<CImVector> small(21 * 20);
    odd.Draw(C3dVector(0, -1, 0), small.data(), 21);
}

TEST(DirectionBall, ClicksOutsideTheCircleAreNotTheBalls)
{
    SDirectionBall ball;
    ASSERT_TRUE(ball.Setup(64, 64));
    EXPECT_TRUE(ball.Contains(32, 32));
    EXPECT_TRUE(ball.Contains(63, 32));
    EXPECT_FALSE(ball.Contains(2, 2));
    EXPECT_FALSE(ball.Contains(62, 62));
}

namespace {
class DirectionBallElementTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        if (!CMemPool::Objects())
            CMemPool::Initialize(0, 0, 1u << 30);
        ScratchApplTest::SetUp();
    }
};
} // namespace

TEST_F(DirectionBallElementTest, TheBallIsDrawnIntoTheElementsImage)
{
    SDirectionBall ball;
    ASSERT_TRUE(ball.Setup(32, 32));
    CImElement element(CElemCreate(CiRect(0, 0, 32, 32)));
    EXPECT_EQ(DrawDirectionBall(ball, C3dVector(0, 1, 0), &element), kErrUnexpectedStatus) << "no image";
    CImParms parms;
    auto* image = new CImage(CImCreation(appl_->SpoolEnv(), 32, 32), parms);
    ASSERT_EQ(element.SetImage(image, false, true, false, false, false), kNoErr);
    ASSERT_EQ(DrawDirectionBall(ball, C3dVector(0, 1, 0), &element), kNoErr);
    CHolder hold(image);
    EXPECT_EQ(image->Get()[ball.centreY * 32 + ball.centreX].A_(), 255u);
}
