#include "fulcrum/core/Math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

const int32_t kMin = std::numeric_limits<int32_t>::min();
const int32_t kMax = std::numeric_limits<int32_t>::max();

int64_t FloorDiv(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

TEST(MathSmall, RoundingToAStepAndAngles)
{
    struct Case {
        double v, step, want;
    } cases[] = {{7.5, 5, 10}, {-7.5, 5, -10}, {2.4, 1, 2}, {-2.4, 1, -2}, {0.26, 0.25, 0.25},
                 {1e300, 1, double(kMax)}, {-1e300, 2, 2.0 * kMin}};
    for (auto c : cases) {
        double v = c.v;
        CMath::Round(v, c.step);
        EXPECT_DOUBLE_EQ(v, c.want) << c.v << " step " << c.step;
    }
    EXPECT_DOUBLE_EQ(CMath::DegToRad(180), M_PI);
    EXPECT_DOUBLE_EQ(CMath::RadToDeg(M_PI / 2), 90);
    EXPECT_TRUE(CMath::Initialize());
}

TEST(MathSmall, FixedPointDivisionsAndTheirExactRanges)
{
    struct {
        int32_t a, want;
    } div3[] = {{7, 2}, {-7, -3}, {-6, -3}, {6, 2}, {0, 0}, {-1, -1}, {kMax, kMax / 3}};
    for (auto c : div3)
        EXPECT_EQ(CMath::div3_(c.a), c.want) << c.a;
    EXPECT_EQ(CMath::div5_(int32_t(4)), 1);
    EXPECT_EQ(CMath::div5_(int32_t(-4)), 0);
    EXPECT_EQ(CMath::div5_(uint32_t(4)), 0u);

    for (uint32_t a = 0; a < 84194565u; ++a)
        ASSERT_EQ(CMath::div5_(a), a / 5) << a;
    EXPECT_NE(CMath::div5_(84194565u), 84194565u / 5);
    for (uint32_t a = 0; a < 603979776u; a += 7919)
        ASSERT_EQ(CMath::div9_(a), a / 9) << a;
    EXPECT_EQ(CMath::div9_(603979775u), 603979775u / 9);
    EXPECT_NE(CMath::div9_(603979776u), 603979776u / 9);

    for (int64_t a = -671088644; a <= 352630020; a += 4099)
        ASSERT_EQ(CMath::div5_(int32_t(a)), CeilDiv(a, 5)) << a;
    for (int32_t a : {-671088644, 352630020, -5, -1, 1, 5})
        EXPECT_EQ(CMath::div5_(a), CeilDiv(a, 5)) << a;
    EXPECT_NE(CMath::div5_(-671088645), CeilDiv(-671088645, 5));
    EXPECT_NE(CMath::div5_(352630021), CeilDiv(352630021, 5));
    for (int64_t a = -301989896; a <= 301989879; a += 4099)
        ASSERT_EQ(CMath::div9_(int32_t(a)), CeilDiv(a, 9)) << a;
    for (int32_t a : {-301989896, 301989879, -9, -1, 1, 9})
        EXPECT_EQ(CMath::div9_(a), CeilDiv(a, 9)) << a;
    EXPECT_NE(CMath::div9_(-301989897), CeilDiv(-301989897, 9));
    EXPECT_NE(CMath::div9_(301989880), CeilDiv(301989880, 9));

    EXPECT_EQ(CMath::mulhw_(-1, 1), -1);
    EXPECT_EQ(CMath::mulhw_(0x40000000, 8), 2);
    EXPECT_EQ(CMath::mulhwu_(0xFFFFFFFFu, 0xFFFFFFFFu), 0xFFFFFFFEu);
}

TEST(MathSmall, MediansExtremesSpansAndMeans)
{
    const int32_t perms[][3] = {{1, 2, 3}, {1, 3, 2}, {2, 1, 3}, {2, 3, 1}, {3, 1, 2}, {3, 2, 1}};
    for (auto& p : perms)
        EXPECT_EQ(CMath::med_(p[0], p[1], p[2]), 2);
    EXPECT_EQ(CMath::med_(5, 5, 1), 5);
    EXPECT_EQ(CMath::med_(9, -4, 7, 0, 3), 3);
    EXPECT_EQ(CMath::med_(9, 8, 7, 6, 5, 4, 3, 2, 1), 5);
    EXPECT_EQ(CMath::min_(4, 2, 8, -1, 3), -1);
    EXPECT_EQ(CMath::max_(4, 2, 8, -1, 3, 0, 0, 0, 9), 9);
    EXPECT_EQ(CMath::min_(4, 2, 8, -1, 3, 0, 0, -7, 9), -7);
    EXPECT_EQ(CMath::span_(3, -1, 2), 4);
    EXPECT_EQ(CMath::span_(1, 1, 1, 1, 6), 5);
    EXPECT_EQ(CMath::span_(1, 2, 3, 4, 5, 6, 7, 8, -9), 17);
    EXPECT_EQ(CMath::mean_(1, 2, 2), 1);
    EXPECT_EQ(CMath::mean_(1, 2, 3, 4, 5), 3);
    EXPECT_EQ(CMath::mean_(10, 10, 10, 10, 10, 10, 10, 10, 11), 11); // rounded up
    EXPECT_EQ(CMath::mean_(-9, -9, -9, -9, -9, -9, -9, -9, -9), -9);
}

TEST(MathSmall, ClampsAndSaturation)
{
    uint32_t v = 300;
    CMath::iclamp_x(v, 255u);
    EXPECT_EQ(v, 255u);
    v = 0xFFFFFFF0u;
    CMath::iclamp_x(v, 255u);
    EXPECT_EQ(v, 0u);
    v = 0xFFFFFFF0u;
    CMath::iclamp_x(v, -5, 5);
    EXPECT_EQ(v, uint32_t(-5));
    int32_t s = 42;
    CMath::iclamp_x(s, -10, 10);
    EXPECT_EQ(s, 10);

    struct {
        int32_t a, lo, hi, want;
    } cases[] = {{5, 0, 10, 5}, {-5, 0, 10, 0}, {15, 0, 10, 10}, {-20, -10, 10, -10},
                 {0, -10, 10, 0}, {kMin, -10, 10, -10}, {10, 10, 10, 10}};
    for (auto c : cases)
        EXPECT_EQ(CMath::iclamp_(c.a, c.lo, c.hi), c.want) << c.a;
    EXPECT_EQ(CMath::iclamp_(-5, 255u), 0);
    EXPECT_EQ(CMath::iclamp_(300, 255u), 255);
    EXPECT_EQ(CMath::iclamp_(200, 255u), 200);
    EXPECT_EQ(CMath::saddu16(0xFFF0, 0x20), 0xFFFF);
    EXPECT_EQ(CMath::saddu16(1, 2), 3);
}

TEST(MathSmall, AbsoluteValuesFlipTheSignOfZeroAndNaN)
{
    EXPECT_EQ(CMath::fabs_(-2.5), 2.5);
    EXPECT_EQ(CMath::fnabs_(2.5f), -2.5f);
    EXPECT_TRUE(std::signbit(CMath::fabs_(0.0)));
    EXPECT_FALSE(std::signbit(CMath::fabs_(-0.0)));
    EXPECT_FALSE(std::signbit(CMath::fnabs_(-0.0f)));
    EXPECT_TRUE(std::signbit(CMath::fabs_(std::nan(""))));
    EXPECT_EQ(CMath::fmod_(7.5f, 2.0f), 1.5f);
    EXPECT_EQ(CMath::fmod_(-7.5, 2.0), -1.5f);
}

TEST(MathSmall, RotationsWrapTheCount)
{
    EXPECT_EQ(CMath::rotl_(0x80000001u, 33), 3u);
    EXPECT_EQ(CMath::rotl_(0x80000001u, 1), 3u);
    EXPECT_EQ(CMath::rotr_(3u, 1), 0x80000001u);
    EXPECT_EQ(CMath::rotr_(3u, 64), 3u);
    EXPECT_EQ(CMath::rotl16_(0x1234ABCDu), 0xABCD1234u);
    EXPECT_EQ(CMath::rotr1_(1u), 0x80000000u);
    EXPECT_EQ(CMath::rotl7_(CMath::rotr7_(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(MathSmall, SplittingIntoWholeAndFraction)
{
    struct Case {
        double x;
        int32_t i;
        double frac;
    } cases[] = {{-2.0, -3, 1.0}, {-2.25, -3, 0.75}, {2.25, 2, 0.25}, {0.0, 0, 0.0}, {1e20, kMax, 1e20 - kMax}};
    for (auto c : cases) {
        double f;
        int32_t i;
        CMath::split1_(c.x, f, i);
        EXPECT_EQ(i, c.i) << c.x;
        EXPECT_DOUBLE_EQ(f, c.frac) << c.x;
    }
    double fx, fy;
    int32_t ix, iy;
    CMath::split2_(1.5, -0.25, fx, fy, ix, iy);
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(iy, -1);
    EXPECT_EQ(fx, 0.5);
    EXPECT_EQ(fy, 0.75);
    float gx, gy;
    CMath::split2_(-1.0, 3.1, gx, gy, ix, iy);
    EXPECT_EQ(ix, -2);
    EXPECT_EQ(gx, 1.0f);
    EXPECT_EQ(iy, 3);
    EXPECT_EQ(gy, 3.1f - 3.0f);
}

TEST(MathSmall, NormalisingAndBitEstimates)
{
    double x = 3, y = 4, z = 12;
    CMath::normalize_(x, y);
    EXPECT_DOUBLE_EQ(x, 0.6);
    EXPECT_DOUBLE_EQ(y, 0.8);
    float a = 3, b = 4, c = 12;
    CMath::normalize_(a, b, c);
    EXPECT_FLOAT_EQ(c, 12.0f / 13);
    x = 3, y = 4;
    CMath::normalize_(x, y, z);
    EXPECT_DOUBLE_EQ(z, 12.0 / 13);

    float f = 4.0f;
    EXPECT_EQ(CMath::frsqrte_(&f, 0x5F3759DFu), f);
    EXPECT_NEAR(f, 0.5f, 0.05f);
    double d = 4.0;
    EXPECT_NEAR(CMath::frsqrte_(&d, 0x5FE6EB50u), 0.5, 0.05);
    EXPECT_NEAR(CMath::fres_(4.0, 0x7FDE61EEu), 0.25, 0.05);
    EXPECT_NEAR(CMath::fres_(4.0f, 0x7EF311C7u), 0.25f, 0.05f);
}

TEST(MathSmall, ShapingCurves)
{
    EXPECT_EQ(CMath::step_(0.4, 0.5, 1.0, 2.0), 1.0);
    EXPECT_EQ(CMath::step_(0.5f, 0.5f, 1.0f, 2.0f), 2.0f);
    // hi - lo on [e0, e1), 0 elsewhere.
    EXPECT_EQ(CMath::pulse_(0.5, 0.25, 0.75, 0.0, 1.0), 1.0);
    EXPECT_EQ(CMath::pulse_(0.25f, 0.25f, 0.75f, 1.0f, 3.0f), 2.0f);
    EXPECT_EQ(CMath::pulse_(0.5, 0.25, 0.75, 3.0, 1.0), -2.0);
    EXPECT_EQ(CMath::pulse_(0.75, 0.25, 0.75, 1.0, 3.0), 0.0);
    EXPECT_EQ(CMath::pulse_(0.1, 0.25, 0.75, 1.0, 3.0), 0.0);
    EXPECT_EQ(CMath::bstep_(5.0, 0.0, 10.0, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(CMath::bstep_(15.0, 0.0, 10.0, 0.0f, 1.0f), 1.0f);
    EXPECT_EQ(CMath::bstep_(-5.0, 0.0, 10.0, 0.0f, 1.0f), 0.0f);
    EXPECT_EQ(CMath::smoothstep_(0.5, 0.0, 1.0), 0.5);
    EXPECT_EQ(CMath::smoothstep_(2.0f, 2.0f, 3.0f), 0.0f);
    EXPECT_EQ(CMath::smoothstep_(3.0, 2.0, 3.0), 1.0);
    EXPECT_NEAR(CMath::smoothstep_(0.25, 0.0, 1.0), 0.15625, 1e-15);
    EXPECT_DOUBLE_EQ(CMath::gammai_(0.25, 2), 0.0625);
    EXPECT_DOUBLE_EQ(CMath::gamma_(0.25, 2), 0.5);
    EXPECT_NEAR(CMath::bias_(0.5, 0.3), 0.3, 1e-12);
    EXPECT_NEAR(CMath::bias_(0.7, 0.5), 0.7, 1e-12);
    EXPECT_NEAR(CMath::gain_(0.5, 0.8), 0.5, 1e-12);
    EXPECT_NEAR(CMath::gain_(0.3, 0.5), 0.3, 1e-12);
    EXPECT_NEAR(CMath::gain_(0.25, 0.8), 0.5 * CMath::bias_(0.5, 0.2), 1e-15);
    EXPECT_TRUE(std::isnan(CMath::sinc_(0.0)));
    EXPECT_NEAR(CMath::sinc_(0.5), 2 / M_PI, 1e-15);
    EXPECT_NEAR(CMath::sinc_(0.25, 2.0), 2 / M_PI, 1e-15);
    EXPECT_NEAR(CMath::sinc_(0.5f), float(2 / M_PI), 1e-6f);
    EXPECT_NEAR(CMath::sinc_(1.0), 0.0, 1e-15);
    EXPECT_NEAR(CMath::exp2_(3.0f), 8.0f, 1e-5f);
    EXPECT_NEAR(CMath::log10_(1000.0f), 3.0f, 1e-5f);
}

TEST(MathSmall, FreeMaxAndMin)
{
    EXPECT_EQ(max('a', 'b'), 'b');
    EXPECT_EQ(min((unsigned char)200, (unsigned char)7), 7);
    EXPECT_EQ(max(short(-3), short(2)), 2);
    EXPECT_EQ(min(1.5, -2.5), -2.5);
    EXPECT_EQ(max(1, 5, 3), 5);
    EXPECT_EQ(min(4u, 9u, 2u), 2u);
    EXPECT_EQ(max(1.0f, -1.0f, 0.5f), 1.0f);
    EXPECT_EQ(min(2.0, 3.0, -1.0), -1.0);
    EXPECT_EQ(max((unsigned short)1, (unsigned short)65535, (unsigned short)3), 65535);
}

} // namespace
