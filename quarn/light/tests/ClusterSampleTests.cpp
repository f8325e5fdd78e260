// Where the cluster light puts its samples at the edges of its settings.
#include <gtest/gtest.h>

#include <cmath>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"

namespace {

class ClusterSampleTest : public PooledTest {
protected:
    void SetUp() override
    {
        C3dLight::SetDefaults(&light_);
        light_.randomness = 0.0;
        light_.quality = 16;
    }
    C3dClusterLight light_;
};

} // namespace

TEST_F(ClusterSampleTest, BiasGathersTheDomeAndTheFillStartsInItsFirstCell)
{
    light_.layout = FourCC("dome");
    light_.clusterShape = FourCC("sphr");
    for (const double bias : {1.0, -1.0}) {
        light_.bias = bias;
        for (int32_t i = 0; i < light_.quality; ++i) {
            C3dVector p;
            light_.DomeSamplePoint(p, i);
            EXPECT_NEAR(p.y, bias, 1e-12) << "bias " << bias << ", sample " << i;
        }
    }

    // 16 samples fill a 3 x 3 x 3 grid; the first lies a quarter into the box on every axis.
    light_.bias = 0.0;
    light_.layout = FourCC("3dfl");
    light_.clusterShape = FourCC("cube");
    light_.fillDistribution = 1.0;
    C3dVector p;
    light_.FillSamplePoint(p, 0);
    EXPECT_NEAR(p.x, -0.5, 1e-12);
    EXPECT_NEAR(p.y, -0.5, 1e-12);
    EXPECT_NEAR(p.z, -0.5, 1e-12);
    light_.FillSamplePoint(p, 9);  // the second layer along x
    EXPECT_NEAR(p.x, 1.0 / 6.0, 1e-12);
    // A bias of 0.5 lifts the lowest layer: h(0.25) = 0 + 0.25 x 1.
    light_.bias = 0.5;
    light_.FillSamplePoint(p, 0);
    EXPECT_NEAR(p.y, 0.25, 1e-12);

    // The same index gives the same point, jittered or not.
    light_.randomness = 0.3;
    C3dVector a, b;
    light_.FillSamplePoint(a, 5);
    light_.FillSamplePoint(b, 5);
    EXPECT_EQ(a, b);
    light_.FillSamplePoint(b, 6);
    EXPECT_NE(a, b);
}

TEST_F(ClusterSampleTest, CountsTooSmallForALayoutGiveTheCentre)
{
    light_.layout = FourCC("dome");
    struct Case {
        uint32_t shape;
        int32_t quality;
    };
    for (const Case c : {Case{FourCC("sphr"), 0}, Case{FourCC("cube"), 0}, Case{FourCC("cube"), 5},
                         Case{FourCC("tetr"), 16}}) {
        light_.clusterShape = c.shape;
        light_.quality = c.quality;
        C3dVector p(9, 9, 9);
        light_.DomeSamplePoint(p, 0);
        EXPECT_EQ(p, C3dVector()) << c.quality;
    }
    light_.layout = FourCC("3dfl");
    light_.clusterShape = FourCC("sphr");
    light_.quality = 0;
    C3dVector p(9, 9, 9);
    light_.FillSamplePoint(p, 0);
    EXPECT_EQ(p, C3dVector()) << "no samples: the centre";
}
