#include "fulcrum/core/Math.h"
#include "fulcrum/core/Vector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <thread>
#include <vector>

namespace {

const double kInf = std::numeric_limits<double>::infinity();

TEST(MathSinCos, FloatFormHandlesTinyAndHugeArgumentsWithoutTables)
{
    float s = -1, c = -1;
    CMath::sincos_(1e-9f, s, c);
    EXPECT_EQ(s, 1e-9f);
    EXPECT_EQ(c, 1.0f);
    CMath::sincos_(1e30f, s, c);
    EXPECT_EQ(s, 0.0f);
    EXPECT_EQ(c, 1.0f);
}

TEST(MathSinCos, FloatFormFollowsTheCircleOnBothSidesOfZero)
{
    for (float x = -20.0f; x <= 20.0f; x += 0.0137f) {
        float s, c;
        CMath::sincos_(x, s, c);
        EXPECT_NEAR(s, std::sin(double(x)), 2e-5) << x;
        EXPECT_NEAR(c, std::cos(double(x)), 2e-5) << x;
    }
}

TEST(MathSinCos, DoubleFormIsAccurateToNearlyFullPrecision)
{
    for (double x = -1000.0; x <= 1000.0; x += 0.0731) {
        double s, c;
        CMath::sincos_(x, s, c);
        EXPECT_NEAR(s, std::sin(x), 2e-13) << x;
        EXPECT_NEAR(c, std::cos(x), 2e-13) << x;
    }
    double s, c;
    CMath::sincos_(0.0, s, c);
    EXPECT_NEAR(s, 0.0, 1e-16);
    EXPECT_NEAR(c, 1.0, 1e-16);
    // Values that are not finite give something, not a fault.
    CMath::sincos_(std::nan(""), s, c);
    CMath::sincos_(kInf, s, c);
    CMath::sincos_(1e300, s, c);
}

TEST(MathLogExp, LogarithmEdgesAndAccuracy)
{
    EXPECT_EQ(CMath::log2_(1024.0), 10.0);
    EXPECT_EQ(CMath::log2_(0.0), -kInf);
    EXPECT_EQ(CMath::log2_(-3.0), -kInf);
    EXPECT_EQ(CMath::log2_(1e-308), -kInf);
    EXPECT_EQ(CMath::log2_(0.25f), -2.0f);
    for (double x = 1e-5; x < 1e6; x *= 1.0173) {
        EXPECT_NEAR(CMath::log2_(x), std::log2(x), 1e-14) << x;
        EXPECT_NEAR(CMath::log_(x), std::log(x), 1e-14) << x;
        EXPECT_NEAR(CMath::log10_(x), std::log10(x), 1e-14) << x;
    }
}

TEST(MathLogExp, PowerOfTwoEdgesAndAccuracy)
{
    EXPECT_EQ(CMath::exp2_(-1023.5), 0.0);
    EXPECT_EQ(CMath::exp2_(-5000.0), 0.0);
    EXPECT_EQ(CMath::exp2_(1025.0), kInf);
    EXPECT_EQ(CMath::exp2_(1e300), kInf);
    EXPECT_TRUE(std::isnan(CMath::exp2_(std::nan(""))));
    EXPECT_NEAR(CMath::exp2_(0.0), 1.0, 4e-16);
    EXPECT_NEAR(CMath::exp2_(10.0), 1024.0, 1024 * 4e-16);
    for (double x = -1000.0; x < 1000.0; x += 0.377) {
        double want = std::exp2(x);
        // x + 1023 drops up to 11 bits of x's fraction.
        EXPECT_NEAR(CMath::exp2_(x), want, want * 4e-13) << x;
    }
    EXPECT_NEAR(CMath::exp_(1.0), 2.718281828459045, 4e-13);
    EXPECT_NEAR(CMath::exp_(1.0f), 2.7182817f, 1e-6f);
    EXPECT_NEAR(CMath::cbrt_(-27.0), -3.0, 1e-12);
    EXPECT_NEAR(CMath::cbrt_(8.0f), 2.0f, 1e-6f);
    EXPECT_EQ(CMath::cbrt_(1e-19f), 0.0f);
}

TEST(MathSqrt, QuotientRootsInBothPrecisions)
{
    struct Case {
        double a, b;
    } cases[] = {{2, 1}, {9, 4}, {1e-3, 7}, {12345, 0.5}, {3e-17, 1e-17}, {1e-150, 1e-150}};
    for (auto c : cases) {
        double want = std::sqrt(c.a / c.b);
        EXPECT_NEAR(CMath::sqrt_(c.a, c.b), want, want * 1e-15) << c.a << "/" << c.b;
        if (c.a * c.b > 1e-38) {
            EXPECT_NEAR(CMath::sqrt_(float(c.a), float(c.b)), want, want * 1e-6) << c.a << "/" << c.b;
        }
    }
    EXPECT_EQ(CMath::sqrt_(0.0, 3.0), 0.0);
    EXPECT_EQ(CMath::sqrt_(-1.0f, 3.0f), 0.0f);
    // Products below the normal range use the scaled estimate without refinement.
    EXPECT_NEAR(CMath::sqrt_(1e-160, 1e-160), 1.0, 0.05);
    EXPECT_NEAR(CMath::sqrt_(1e-20f, 1e-20f), 1.0f, 0.05f);
}

TEST(MathSqrt, ArrayFormsReachFullPrecisionInGroupsAndLeftovers)
{
    const std::vector<double> values = {2, 3, 0.001, 1e10, 7.5, 123456.789, 1e-200};
    std::vector<double> inv = values, root = values, rinv = values;
    CMath::invertarray_(inv.data(), uint32_t(inv.size()));
    CMath::sqrtarray_(root.data(), uint32_t(root.size()));
    CMath::sqrtinvarray_(rinv.data(), uint32_t(rinv.size()));
    for (size_t i = 0; i < values.size(); ++i) {
        double x = values[i];
        EXPECT_NEAR(inv[i], 1 / x, 4e-16 / x) << x;
        EXPECT_NEAR(root[i], std::sqrt(x), 4e-16 * std::sqrt(x)) << x;
        EXPECT_NEAR(rinv[i], 1 / std::sqrt(x), 4e-16 / std::sqrt(x)) << x;
    }
    EXPECT_EQ(CMath::frsqrte_(4.0f, 0x5F3997BBu), std::bit_cast<float>(0x5F3997BBu - (0x40800000u >> 1)));
    float v = 2.0f;
    EXPECT_EQ(CMath::fres_(&v, 0x7EF311C7u), v);
    EXPECT_NEAR(v, 0.5f, 0.1f);
}

TEST(MathIsqrt, FloorRootWithAndWithoutTheCache)
{
    const uint32_t cases[][2] = {{0, 0}, {1, 1}, {3, 1}, {15, 3}, {16, 4}, {17, 4},
                                 {0xFFFFFFFFu, 65535}, {0xFFFE0001u, 65535}, {0xFFFE0000u, 65534}};
    for (bool cache : {false, true})
        for (auto& c : cases)
            EXPECT_EQ(CMath::isqrt_(c[0], cache), c[1]) << c[0] << " cache " << cache;
}

TEST(MathIsqrt, CacheSlidesAlongAscendingAndDescendingRuns)
{
    for (uint32_t a = 0; a < 70000; ++a)
        ASSERT_EQ(CMath::isqrt_(a, true), uint32_t(std::sqrt(double(a)))) << a;
    for (uint32_t a = 70000; a-- > 0;)
        ASSERT_EQ(CMath::isqrt_(a, true), uint32_t(std::sqrt(double(a)))) << a;
    for (uint32_t a = 0xFFFFFFFFu; a > 0xFFF00000u; a -= 977)
        ASSERT_EQ(CMath::isqrt_(a, true), uint32_t(std::sqrt(double(a)))) << a;
    for (uint32_t a = 1; a < 0xFFF00000u; a += 104729)
        ASSERT_EQ(CMath::isqrt_(a, false), uint32_t(std::sqrt(double(a)))) << a;
}

TEST(MathIsqrt, EachThreadKeepsItsOwnCache)
{
    std::vector<std::thread> threads;
    std::vector<int> wrong(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            // Interleaved runs far apart would keep moving a shared cache under the others.
            uint32_t base = uint32_t(t) * 900000000u;
            for (uint32_t a = base; a < base + 300000; ++a)
                wrong[t] += CMath::isqrt_(a, true) != uint32_t(std::sqrt(double(a)));
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(MathSpline, RunsFromTheSecondToTheSecondLastKnot)
{
    const double knots[] = {5, 1, 4, -2, 8, 3};
    EXPECT_EQ(CMath::spline_(0.0, knots, 6), 1.0);
    EXPECT_EQ(CMath::spline_(1.0, knots, 6), 8.0);
    EXPECT_EQ(CMath::spline_(-3.0, knots, 6), 1.0);
    EXPECT_EQ(CMath::spline_(7.0, knots, 6), 8.0);
    EXPECT_EQ(CMath::spline_(std::nan(""), knots, 6), 1.0);
    EXPECT_NEAR(CMath::spline_(1.0 / 3, knots, 6), 4.0, 1e-12);
    // Catmull-Rom reproduces a straight line.
    const double line[] = {0, 1, 2, 3, 4, 5};
    for (double x = 0; x <= 1; x += 0.05)
        EXPECT_NEAR(CMath::spline_(x, line, 6), 1 + 3 * x, 1e-12) << x;
    EXPECT_EQ(CMath::spline_(0.5, knots, 3), 0.0);
    EXPECT_EQ(CMath::spline_(0.5, nullptr, 6), 0.0);
}

TEST(MathRays, QuadraticRootsAndSphereTests)
{
    double r1 = 99, r2 = 99;
    EXPECT_TRUE(CMath::solvequad_(1, -3, 2, r1, r2));
    EXPECT_DOUBLE_EQ(r1, 1);
    EXPECT_DOUBLE_EQ(r2, 2);
    EXPECT_TRUE(CMath::solvequad_(-1, 0, 4, r1, r2));
    EXPECT_DOUBLE_EQ(r1, -2);
    EXPECT_DOUBLE_EQ(r2, 2);
    r1 = r2 = 99;
    EXPECT_FALSE(CMath::solvequad_(1, 2, 1, r1, r2)); // zero discriminant
    EXPECT_FALSE(CMath::solvequad_(1, 0, 1, r1, r2));
    EXPECT_EQ(r1, 99);
    EXPECT_EQ(r2, 99);

    struct Case {
        double o[3], u[3];
        bool hit;
    } cases[] = {
        {{0.5, 0, 0}, {1, 0, 0}, true},   // starts inside
        {{-5, 0, 0}, {1, 0, 0}, true},    // straight at it
        {{5, 0, 0}, {1, 0, 0}, false},    // pointing away
        {{-5, 2, 0}, {1, 0, 0}, false},   // passes beside
        {{-5, 0.9, 0}, {1, 0, 0}, true},  // grazes inside the radius
    };
    for (auto& c : cases)
        EXPECT_EQ(CMath::xsectunitsphere_(c.o[0], c.o[1], c.o[2], c.u[0], c.u[1], c.u[2], 1.0), c.hit)
            << c.o[0] << "," << c.o[1];
    EXPECT_TRUE(CMath::xsectunitcube_(-5, 1.5, 0, 1, 0, 0));
    EXPECT_FALSE(CMath::xsectunitcube_(-5, 1.8, 0, 1, 0, 0));
}

TEST(MathRays, ReflectionRefractionAndTotalReflection)
{
    C3lVector i, n, r, t;
    i.Set(0.6, 0, -0.8);
    n.Set(0, 0, 1);
    CMath::reflectray_(&i, &n, &r);
    EXPECT_DOUBLE_EQ(r.x, 0.6);
    EXPECT_DOUBLE_EQ(r.z, 0.8);

    i.Set(0, 0, -1);
    float f = CMath::refractray_(&i, &n, 1.5, &r, &t);
    EXPECT_NEAR(f, 0.04f, 1e-6f); // ((1.5 - 1) / (1.5 + 1))^2 at normal incidence
    EXPECT_DOUBLE_EQ(r.z, 1.0);
    EXPECT_NEAR(t.z, -1.0, 1e-15);

    t.Set(7, 7, 7);
    i.Set(std::sqrt(0.75), 0, -0.5);
    EXPECT_EQ(CMath::refractray_(&i, &n, 0.5, &r, &t), 1.0f);
    EXPECT_EQ(t.x, 7.0);
    EXPECT_EQ(t.z, 7.0);
}

// The stated transform, X[k] = sum x_j e^(+2 pi i jk / n), computed directly.
std::complex<double> Dft(const std::vector<float>& x, uint32_t k)
{
    std::complex<double> sum;
    for (size_t j = 0; j < x.size(); ++j)
        sum += double(x[j]) * std::polar(1.0, 2 * M_PI * double(j) * k / double(x.size()));
    return sum;
}

TEST(MathFft, MatchesTheDirectTransformForSeveralSizes)
{
    for (uint32_t n : {16u, 32u, 64u, 256u, 2048u}) {
        std::vector<float> x(n);
        uint32_t state = 12345;
        for (auto& v : x) {
            state = state * 1103515245u + 12345u;
            v = float(state >> 8) / 16777216.0f - 0.5f;
        }
        std::vector<C2Vector> out(n / 2);
        float dc = CMath::fftransform_(x.data(), out.data(), n);
        const double tol = 2e-5 * n;
        EXPECT_NEAR(dc, Dft(x, 0).real(), tol) << n;
        for (uint32_t k = 1; k < n / 2; ++k) {
            auto want = 2.0 * Dft(x, k);
            ASSERT_NEAR(out[k - 1].x, want.real(), tol) << n << " bin " << k;
            ASSERT_NEAR(out[k - 1].y, want.imag(), tol) << n << " bin " << k;
        }
        EXPECT_NEAR(out[n / 2 - 1].x, Dft(x, n / 2).real(), tol) << n;
        EXPECT_EQ(out[n / 2 - 1].y, 0.0f);
    }
}

TEST(MathFft, ConstantSamplesGiveOnlyTheSum)
{
    std::vector<float> x(64, 0.75f);
    std::vector<C2Vector> out(32, C2Vector(9.0f));
    EXPECT_FLOAT_EQ(CMath::fftransform_(x.data(), out.data(), 64), 48.0f);
    for (auto& v : out) {
        EXPECT_NEAR(v.x, 0.0f, 1e-5f);
        EXPECT_NEAR(v.y, 0.0f, 1e-5f);
    }
}

TEST(MathFft, IntegerSamplesAreReadThroughTheMantissa)
{
    const uint32_t n = 32;
    std::vector<uint8_t> u8(n, 128);
    std::vector<int8_t> s8(n);
    std::vector<uint16_t> u16(n);
    std::vector<int16_t> s16(n);
    for (uint32_t j = 0; j < n; ++j) {
        s8[j] = int8_t(j % 2 ? 64 : -64);
        u16[j] = uint16_t(j * 1000);
        s16[j] = int16_t(j * 1000 - 16000);
    }
    std::vector<float> scratch(n);
    std::vector<C2Vector> out(n / 2);
    // n samples of 1 + 128/256, minus 1.
    EXPECT_FLOAT_EQ(CMath::fftransform_(u8.data(), scratch.data(), out.data(), n), 47.0f);
    EXPECT_NEAR(out[3].x, 0.0f, 1e-5f);
    // Alternating +-64 lands entirely in the last bin: n * 64 / 256.
    EXPECT_FLOAT_EQ(CMath::fftransform_(s8.data(), scratch.data(), out.data(), n), 46.5f);
    EXPECT_NEAR(out[n / 2 - 1].x, -8.0f, 1e-5f);
    EXPECT_NEAR(out[0].x, 0.0f, 1e-5f);
    CMath::fftransform_(u16.data(), scratch.data(), out.data(), n);
    EXPECT_FLOAT_EQ(scratch[1], 1.0f + 1000.0f / 65536.0f);
    CMath::fftransform_(s16.data(), scratch.data(), out.data(), n);
    EXPECT_FLOAT_EQ(scratch[0], 1.5f - 16000.0f / 65536.0f);
}

TEST(MathFft, RejectsSizesItCannotTransform)
{
    std::vector<float> x(16, 1.0f);
    std::vector<C2Vector> out(8, C2Vector(5.0f));
    for (uint32_t n : {0u, 8u, 12u, 24u}) {
        EXPECT_EQ(CMath::fftransform_(x.data(), out.data(), n), 0.0f) << n;
        EXPECT_EQ(out[0].x, 5.0f);
    }
    EXPECT_EQ(CMath::fftransform_(static_cast<const float*>(nullptr), out.data(), 16), 0.0f);
}

TEST(MathCurves, PeriodicAndArctangentShapes)
{
    // cosoid with b 1, c 2, d 3: 1 - (3 - 2t) t^2, negated on odd periods.
    struct Case {
        double x, want;
    } cos[] = {{0, 1}, {0.5, 0.5}, {1.5, -0.5}, {-0.5, -0.5}, {-1.0, 0.0}, {2.25, 1 - 2.5 * 0.0625}};
    for (auto c : cos)
        EXPECT_DOUBLE_EQ(CMath::cosoid_(c.x, 1, 2, 3, 1), c.want) << c.x;
    // sinoid shifts by b and starts from 2b.
    EXPECT_DOUBLE_EQ(CMath::sinoid_(0.5, 0.25f, 2, 3, 1), 0.34375);
    EXPECT_DOUBLE_EQ(CMath::sinoid_(1.5, 0.25f, 2, 3, 1), -0.34375);
    // atanoid without polynomial terms: a inside g, f - g/a outside, odd in x.
    EXPECT_DOUBLE_EQ(CMath::atanoid_(0.5, 0, 0, 0, 0, 1.5, 1.0f), 0.5);
    EXPECT_DOUBLE_EQ(CMath::atanoid_(-4.0, 0, 0, 0, 0, 1.5, 1.0f), -1.25);
    // logoid without polynomial terms answers the exponent.
    EXPECT_DOUBLE_EQ(CMath::logoid2_(8.0, 0, 0, 0, 0), 3.0);
    EXPECT_DOUBLE_EQ(CMath::logoid_(0.5, 0, 0, 0, 0, 2.0), -2.0);
    EXPECT_DOUBLE_EQ(CMath::logoid10_(1e-308, 1, 1, 1, 1, 1), 0.0);
}

TEST(MathBits, CountsRotationsAndSplitting)
{
    EXPECT_EQ(CMath::cntlzw_(0), 32u);
    EXPECT_EQ(CMath::cntlzw_(1), 31u);
    EXPECT_EQ(CMath::left1_(0), 0u);
    EXPECT_EQ(CMath::left1_(1), 1u);
    EXPECT_EQ(CMath::left1_(0x80000000u), 32u);
    EXPECT_EQ(CMath::div3_(0xFFFFFFFFu), 0x55555555u);
    EXPECT_EQ(CMath::rotl4_(0xF0000001u), 0x0000001Fu);
    EXPECT_EQ(CMath::rotr11_(0x00000800u), 0x00000001u);
    EXPECT_EQ(CMath::rotl11_(0x00200000u), 0x00000001u);

    struct Case {
        double x;
        int32_t whole;
        float frac;
    } cases[] = {{2.25, 2, 0.25f}, {-2.25, -3, 0.75f}, {-2.0, -3, 1.0f}, {0.0, 0, 0.0f}};
    for (auto c : cases) {
        float f;
        int32_t w;
        CMath::split1_(c.x, f, w);
        EXPECT_EQ(w, c.whole) << c.x;
        EXPECT_EQ(f, c.frac) << c.x;
    }
}

} // namespace
