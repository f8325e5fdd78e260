/*
 * Checks the quadratic, cubic and quartic solvers against polynomials with known roots, and the
 * tolerant comparisons just inside and outside their tolerance. The solvers differ in coefficient
 * order, root order and how they count repeated roots, and the cases pin down those differences.
 * Most of them go through two helpers, one that sorts roots and one that compares them.
 */
#include "quarn/geometry/RootSolvers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// Used for the cubic and quartic, whose root order the tests leave open. A count of zero gives an
// empty vector.
std::vector<double> Sorted(const double* roots, int32_t n)
{
    std::vector<double> v(roots, roots + n);
    std::sort(v.begin(), v.end());
    return v;
}

void ExpectRoots(const std::vector<double>& got, const std::vector<double>& want, const char* what)
{
    // A wrong count ends this helper before the loop can read past the shorter vector; the caller
    // goes on with its next case.
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got[i], want[i], 1e-9) << what << " root " << i;
}

} // namespace

TEST(RootSolverTest, QuadraticAscendingCountsANearlyZeroDiscriminantAsADoubleRoot)
{
    // Coefficients run from the highest power down here, while the other solvers take the constant
    // term first.
    struct Case {
        double a, b, c;
        std::vector<double> roots;
        const char* what;
    } const cases[] = {
        {0.0, 1.0, 1.0, {}, "a = 0 is no quadratic"},
        {5e-11, 1.0, 1.0, {}, "a below the zero test"},
        {1.0, -3.0, 2.0, {1.0, 2.0}, "two roots, ascending"},
        {-1.0, 3.0, -2.0, {1.0, 2.0}, "ascending also for a negative a"},
        {1.0, 0.0, 1.0, {}, "D = -4"},
        {1.0, 2.0, 1.0, {-1.0, -1.0}, "double root counts twice"},
        {1.0, 0.0, 2.5e-12, {0.0, 0.0}, "D = -1e-11 counts as zero"},
        {1.0, 0.0, 2.5e-10, {}, "D = -1e-9 is negative"},
    };
    for (const Case& c : cases) {
        double r[2] = {};
        const int32_t n = SolveQuadraticAscending(c.a, c.b, c.c, r);
        // Not sorted before the comparison, because ascending order is part of what is tested.
        ExpectRoots(std::vector<double>(r, r + n), c.roots, c.what);
    }
}

TEST(RootSolverTest, QuadraticGivesTheLargerRootFirstAndOneRootForATinyDiscriminant)
{
    double r[2] = {};
    // Constant term first: this is t^2 - 3t + 2.
    const double two[3] = {2.0, -3.0, 1.0};
    ASSERT_EQ(SolveQuadratic(two, r), 2);
    EXPECT_DOUBLE_EQ(r[0], 2.0);
    EXPECT_DOUBLE_EQ(r[1], 1.0);
    // D is (b/2)^2 - ac here: 1 - (1 + 4e-11) = -4e-11. It counts as zero and gives one root,
    // where the ascending solver reports a double root twice.
    const double tiny[3] = {1.0 + 4e-11, 2.0, 1.0};  // D = -4e-11
    ASSERT_EQ(SolveQuadratic(tiny, r), 1);
    EXPECT_DOUBLE_EQ(r[0], -1.0);
    const double none[3] = {2.0, 0.0, 1.0};
    EXPECT_EQ(SolveQuadratic(none, r), 0);
}

TEST(RootSolverTest, CubicCoversEachDiscriminantCase)
{
    // Repeated roots are reported once: t^3 - 3t + 2 has 1 as a double root but yields only -2 and
    // 1.
    struct Case {
        double c[4];
        std::vector<double> roots;
        const char* what;
    } const cases[] = {
        {{-6.0, 11.0, -6.0, 1.0}, {1.0, 2.0, 3.0}, "(t-1)(t-2)(t-3): three real roots"},
        {{-1.0, 0.0, 0.0, 1.0}, {1.0}, "t^3 - 1: one real root"},
        {{0.0, 0.0, 0.0, 2.0}, {0.0}, "t^3: one root 0"},
        {{2.0, -3.0, 0.0, 1.0}, {-2.0, 1.0}, "(t-1)^2 (t+2): a double root once"},
        {{8.0, 0.0, 0.0, -1.0}, {2.0}, "-t^3 + 8"},
    };
    for (const Case& c : cases) {
        double r[3] = {};
        const int32_t n = SolveCubic(c.c, r);
        ExpectRoots(Sorted(r, n), c.roots, c.what);
    }
}

TEST(RootSolverTest, QuarticFerrariFindsEveryRealRoot)
{
    // Unlike the cubic, a repeated root can appear twice: t^4 - t^2 gives the roots -1, 0 and 1 of
    // t^3 - t, plus another 0 for the factor t taken out.
    struct Case {
        double c[5];
        std::vector<double> roots;
        const char* what;
    } const cases[] = {
        {{24.0, -50.0, 35.0, -10.0, 1.0}, {1.0, 2.0, 3.0, 4.0}, "(t-1)(t-2)(t-3)(t-4)"},
        {{-2.0, 0.0, 1.0, 0.0, 1.0}, {-1.0, 1.0}, "(t^2-1)(t^2+2): two real roots"},
        {{1.0, 0.0, 0.0, 0.0, 1.0}, {}, "t^4 + 1: none"},
        {{0.0, -6.0, 11.0, -6.0, 1.0}, {0.0, 1.0, 2.0, 3.0}, "a root at 0"},
        {{0.0, 0.0, -1.0, 0.0, 1.0}, {-1.0, 0.0, 0.0, 1.0}, "t^2 (t^2 - 1): r = 0 takes the cubic's roots and 0"},
        {{72.0, 0.0, -26.0, 0.0, 2.0}, {-3.0, -2.0, 2.0, 3.0}, "leading coefficient 2"},
    };
    for (const Case& c : cases) {
        double r[4] = {};
        const int32_t n = SolveQuarticFerrari(c.c, r);
        ExpectRoots(Sorted(r, n), c.roots, c.what);
    }
}

TEST(RootSolverTest, EpsilonComparisonsIgnoreDifferencesWithinTheTolerance)
{
    // The differences of 1e-9 and 1e-11 lie on either side of the tolerance, so one counts and the
    // other does not.
    EXPECT_TRUE(IsBelowByEps(1.0, 1.0 + 1e-9));
    EXPECT_FALSE(IsBelowByEps(1.0, 1.0 + 1e-11));
    EXPECT_TRUE(IsAboveByEps(1.0 + 1e-9, 1.0));
    EXPECT_FALSE(IsAboveByEps(1.0 + 1e-11, 1.0));
}
