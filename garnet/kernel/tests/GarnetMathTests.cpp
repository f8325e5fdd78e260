/*
 * Checks the fast numeric routines of CGarnetMath against the standard library, exact integer
 * results and chosen edge values. The scalar cases come first; the array, sample and cached
 * versions are then compared with scalar or plain results. State matters in two places: the cached
 * integer root remembers earlier calls on its thread, and the noise functions return zero until
 * Initialize has run. The noise test therefore needs a process in which nothing has initialised
 * them before it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "garnet/kernel/GarnetMath.h"

using GM = CGarnetMath;

TEST(GarnetMath, EdgeValuesOfTheFastRoutines)
{
    // The true root is 1e-10, which a float can hold, so the exact zero shows that tiny inputs are
    // flushed.
    EXPECT_EQ(GM::sqrt_(1e-20f), 0.0f);
    EXPECT_NEAR(GM::sqrt_(4.0f), 2.0f, 1e-6f);
    EXPECT_NEAR(GM::sqrt_(2.0), std::sqrt(2.0), 1e-15);
    // Zero yields a large finite number of the argument's type, where a division would give
    // infinity.
    EXPECT_EQ(GM::sqrtinv_(0.0), 1.7e308);
    EXPECT_EQ(GM::sqrtinv_(0.0f), 3.4e38f);
    EXPECT_EQ(GM::log2_(0.0), -3.4e38);
    EXPECT_NEAR(GM::log2_(8.0), 3.0, 1e-12);
    EXPECT_NEAR(GM::log2_(10.0), std::log2(10.0), 1e-12);
    EXPECT_EQ(GM::exp2_(2000.0), 3.4e38);
    EXPECT_EQ(GM::exp2_(-2000.0), 0.0);
    EXPECT_NEAR(GM::exp2_(3.0), 8.0, 1e-6);
    EXPECT_NEAR(GM::exp2_(-0.3), std::exp2(-0.3), 1e-6);
    // The tolerance is relative because 2^1023.5 is about 1.27e308, where neighbouring doubles lie
    // far more than 1e-6 apart.
    EXPECT_NEAR(GM::exp2_(1023.5), std::exp2(1023.5), std::exp2(1023.5) * 1e-6);
    EXPECT_EQ(GM::exp2_(1024.5), 3.4e38); // beyond the double range: the large value, not inf
    EXPECT_NEAR(GM::cbrt_(-27.0), -3.0, 1e-5);
    EXPECT_EQ(GM::div5_(1000u), 200u);
    EXPECT_EQ(GM::div9_(1000u), 111u);
    // The / operator truncates -7 / 3 to -2, so the two are not interchangeable for negative
    // values.
    EXPECT_EQ(GM::div3_(int32_t{-7}), -3); // rounds down
    EXPECT_EQ(GM::cntlzw_(1u), 31u);
    EXPECT_EQ(GM::cntlzw_(0u), 32u);
    // The product is 2^33, whose upper 32 bits hold 2.
    EXPECT_EQ(GM::mulhwu_(0x80000000u, 4u), 2u);
    EXPECT_EQ(GM::med_(3, 1, 2), 2);
    EXPECT_EQ(GM::span_(3, 1, 2), 2);
    EXPECT_FLOAT_EQ(GM::smoothstep_(0.5f, 0.0f, 1.0f), 0.5f);
    EXPECT_EQ(GM::step_(1, 2, 10, 20), 10.0f);
    // The result stays within 0 and the bound, and the bound itself is allowed: 14 becomes 10, not
    // 9.
    EXPECT_EQ(GM::iclamp_(int32_t{-4}, 10u), 0);
    EXPECT_EQ(GM::iclamp_(int32_t{14}, 10u), 10);
}

struct GarnetMathPrivateAccess {
    template <typename T>
    static void Convert(const T* samples, float* out, uint32_t count)
    {
        GM::fftconvert_(samples, out, count);
    }
};

TEST(GarnetMath, ArrayRootsEqualTheScalarRoutinesWhereverAValueStands)
{
    // Seven values: two groups of three by the seeds, one remainder by the scalar routines; the
    // tiny and zero values sit in a group and in the remainder.
    const double values[7] = {2.0, 1e-200, 0.0, 7.5, 1e6, 3.25e-9, 1e-200};
    // Each routine overwrites its input, so each one gets its own copy.
    double roots[7], inverseRoots[7], reciprocals[7];
    std::copy(values, values + 7, roots);
    std::copy(values, values + 7, inverseRoots);
    std::copy(values, values + 7, reciprocals);
    GM::sqrtarray_(roots, 7);
    GM::sqrtinvarray_(inverseRoots, 7);
    GM::invertarray_(reciprocals, 7);
    for (int i = 0; i < 7; ++i) {
        // Equality is exact, so an element's result must not depend on whether it fell in a group
        // or in the remainder.
        EXPECT_EQ(roots[i], GM::sqrt_(values[i])) << i;
        EXPECT_EQ(inverseRoots[i], GM::sqrtinv_(values[i])) << i;
        // Tiny and zero inputs are left out here and the last two are checked below. The tolerance
        // scales with the result: for 1e6 it is 1e-20 around 1e-6.
        if (values[i] >= 1e-150) {
            EXPECT_NEAR(reciprocals[i], 1.0 / values[i], 1e-14 / values[i]) << i;
        }
    }
    EXPECT_EQ(reciprocals[6], 1.0 / 1e-200) << "the remainder is a plain division";
    EXPECT_EQ(reciprocals[2], HUGE_VAL) << "1/0 in a group, not NaN";
    double untouched = 5.0;
    GM::invertarray_(&untouched, 0);
    EXPECT_EQ(untouched, 5.0);

    // The seeds are those the scalar roots start from.
    EXPECT_EQ(GM::__frsqrte(4.0f), GM::frsqrte_(4.0f, 0x5F3997BBu));
    EXPECT_EQ(GM::__frsqrte(4.0), GM::frsqrte_(4.0, 0x5FE732F7u));
    EXPECT_NEAR(GM::__frsqrte(4.0), 0.5, 0.05);
}

TEST(GarnetMath, SamplesBecomeFloatsBetweenOneAndTwoInWholeFours)
{
    float out[6];
    const unsigned short u16[6] = {0, 32768, 65535, 1, 9, 9};
    // No converted sample can be -1, so a slot that was never written stays recognisable.
    std::fill(out, out + 6, -1.0f);
    GarnetMathPrivateAccess::Convert(u16, out, 6);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 1.5f);
    EXPECT_EQ(out[2], 1.0f + 65535.0f / 65536.0f);
    EXPECT_EQ(out[3], 1.0f + 1.0f / 65536.0f);
    EXPECT_EQ(out[4], -1.0f) << "the last two of six are not converted";

    const short s16[4] = {-32768, 0, 32767, -1};
    GarnetMathPrivateAccess::Convert(s16, out, 4);
    // Signed samples are centred on 1.5, so -32768 gives 1.5 - 0.5 = 1.0 and the largest stays
    // just below 2.
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 1.5f);
    EXPECT_EQ(out[2], 1.5f + 32767.0f / 65536.0f);
    EXPECT_EQ(out[3], 1.5f - 1.0f / 65536.0f);

    const unsigned char u8[4] = {0, 128, 255, 3};
    GarnetMathPrivateAccess::Convert(u8, out, 4);
    EXPECT_EQ(out[1], 1.5f);
    EXPECT_EQ(out[2], 1.0f + 255.0f / 256.0f);
    EXPECT_EQ(out[3], 1.0f + 3.0f / 256.0f);

    const char s8[4] = {char(-128), 0, 127, char(-3)};
    GarnetMathPrivateAccess::Convert(s8, out, 4);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 1.5f);
    EXPECT_EQ(out[2], 1.5f + 127.0f / 256.0f);
    EXPECT_EQ(out[3], 1.5f - 3.0f / 256.0f);
}

TEST(GarnetMath, DivisionsByShiftsMatchIntegerDivision)
{
    // A step of 7 shares no factor with 5 or 9, so every remainder of both divisions comes up.
    for (uint32_t x = 0; x < 200000; x += 7) {
        ASSERT_EQ(GM::div5_(x), x / 5) << x;
        ASSERT_EQ(GM::div9_(x), x / 9) << x;
    }
    const int32_t five[5] = {10, 20, 30, 40, 50};
    EXPECT_EQ(GM::mean_(five, 5), 30);
    const int32_t nine[9] = {9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_EQ(GM::mean_(nine, 9), 9);
    EXPECT_EQ(GM::med_(five, 5), 30);
}

TEST(GarnetMath, SplitAndQuadratic)
{
    // In each case n plus the fraction gives x back. A negative whole number takes the next lower
    // integer and a full fraction: -2.0 is -3 + 1.0.
    struct Case {
        double x;
        int32_t n;
        double fraction;
    } cases[] = {{-2.5, -3, 0.5}, {-2.0, -3, 1.0}, {2.25, 2, 0.25}, {0.0, 0, 0.0}};
    for (const Case& c : cases) {
        // No case expects these starting values, so an output left unwritten fails.
        double f = -1;
        int32_t n = 99;
        GM::split1_(c.x, f, n);
        EXPECT_EQ(n, c.n) << c.x;
        EXPECT_DOUBLE_EQ(f, c.fraction) << c.x;
    }
    double f = 0;
    int32_t n = 0;
    GM::split1_(1e300, f, n); // held at the 32-bit range, no overflow
    EXPECT_EQ(n, 2147483647);

    double r1 = -1, r2 = -1;
    // x^2 - 3x + 2 has the roots 1 and 2, and the smaller comes first.
    EXPECT_EQ(GM::solvequad_(1, -3, 2, r1, r2), 1);
    EXPECT_DOUBLE_EQ(r1, 1.0);
    EXPECT_DOUBLE_EQ(r2, 2.0);
    // The result is 0 both for a double root (discriminant 4 - 4 = 0) and for no real root (0 - 4
    // = -4).
    EXPECT_EQ(GM::solvequad_(1, 2, 1, r1, r2), 0);
    EXPECT_EQ(GM::solvequad_(1, 0, 1, r1, r2), 0);
}

TEST(GarnetMath, CachedIntegerRootsEqualTheUncachedOnes)
{
    EXPECT_EQ(GM::isqrt_(15, 0), 3u);
    EXPECT_EQ(GM::isqrt_(16, 0), 4u);
    // 65536 squared is 2^32, one more than this input, so the root rounds down to 65535.
    EXPECT_EQ(GM::isqrt_(0xFFFFFFFFu, 0), 65535u);
    for (uint32_t x = 0; x <= 1000; ++x)
        ASSERT_EQ(GM::isqrt_(x, 1), GM::isqrt_(x, 0)) << x;
    // Going down as well as up makes the cached window move both ways. Testing before the
    // decrement visits 999 to 0 without the unsigned counter wrapping inside the loop.
    for (uint32_t x = 1000; x-- > 0;)
        ASSERT_EQ(GM::isqrt_(x, 1), GM::isqrt_(x, 0)) << x;
    // The window is per thread: another thread's run does not disturb this one.
    std::thread other([] {
        for (uint32_t x = 50000; x < 60000; ++x)
            (void)GM::isqrt_(x, 1);
    });
    for (uint32_t x = 0; x <= 2000; ++x)
        ASSERT_EQ(GM::isqrt_(x, 1), GM::isqrt_(x, 0)) << x;
    other.join();
}

TEST(GarnetMath, NoiseIsZeroUntilInitialisedThenAPermutation)
{
    EXPECT_EQ(GM::uiunoise_(5), 0.0f);
    EXPECT_EQ(GM::srgnoise_(5, 6, 7), 0.0f);
    EXPECT_EQ(GM::Initialize(), 1);
    // 256 inputs must fill 256 slots, so one repeated value would leave another slot false.
    bool seen[256] = {};
    for (uint32_t i = 0; i < 256; ++i)
        seen[static_cast<int>(GM::uiunoise_(i))] = true;
    for (bool s : seen)
        EXPECT_TRUE(s);
    // The index wraps at 256, and 300 - 256 = 44.
    EXPECT_EQ(GM::uiunoise_(300), GM::uiunoise_(44));
    EXPECT_NEAR(GM::urunoise_(7), GM::uiunoise_(7) / 255.0f, 1e-6f);
    EXPECT_NEAR(GM::srgnoise_(7, 8), GM::urgnoise_(7, 8) - 0.5f, 1e-6f);
}

TEST(GarnetMath, RefractionAndReflection)
{
    const GM::C3lVector i{0, 0, -1}, n{0, 0, 1};
    GM::C3lVector refl, refr;
    GM::reflectray_(i, n, refl);
    EXPECT_DOUBLE_EQ(refl.z, 1.0);
    // The return value is the reflected share: ((1.5 - 1) / (1.5 + 1))^2 = 0.04.
    const float r = GM::refractray_(i, n, 1.0 / 1.5, refl, refr);
    EXPECT_NEAR(r, 0.04f, 1e-3f); // normal incidence, glass
    EXPECT_NEAR(refr.z, -1.0, 1e-12);
    const GM::C3lVector grazing{std::sqrt(0.99), 0, -0.1};
    EXPECT_EQ(GM::refractray_(grazing, n, 1.5 / 1.0 * 0.6, refl, refr), 1.0f);
    // Both rays lie on the same line through the sphere; the second points away, and a sphere
    // behind the start is no hit.
    EXPECT_TRUE(GM::xsectunitsphere_(0, 0, 5, 0, 0, -1, 1));
    EXPECT_FALSE(GM::xsectunitsphere_(0, 0, 5, 0, 0, 1, 1));
}
