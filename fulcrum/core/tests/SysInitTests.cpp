/*
 * Checks the calls that start and stop the framework, and what they do to the ready state, the
 * notification flag, the random seed and the floating-point unit. This state belongs to the whole
 * process or thread, so the tests that start the framework also terminate it.
 */
#include "fulcrum/core/SysInit.h"

#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/Random.h"
#include "fulcrum/core/WindowsEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <xmmintrin.h>

TEST(SysInit, TheFrameworkIsReadyBetweenInitializeAndTerminate)
{
    EXPECT_EQ(kFulcrumReadyMarker, 0x0ABCDEF0u);
    EXPECT_FALSE(FulcrumIsReady_());
    EXPECT_EQ(FulcrumSysInitialize_(0, 1, 1), 0);
    EXPECT_TRUE(FulcrumIsReady_());
    EXPECT_EQ(gFulcrumDontNotify_, 1);
    // A second start without a stop is accepted and takes its own flag. Starts are not counted:
    // the one terminate below ends both.
    EXPECT_EQ(FulcrumSysInitialize_(0, 0, 1), 0);
    EXPECT_EQ(gFulcrumDontNotify_, 0);
    EXPECT_EQ(FulcrumSysTerminate_(), 0);
    EXPECT_FALSE(FulcrumIsReady_());
    EXPECT_EQ(FulcrumOSVersion_(), 0);
}

TEST(SysInit, StartSeedsTheGlobalRandomStreamFromTheClock)
{
    CRandom::gs.sum = 0x12345678u;
    CRandom::gs.lags = 0xFFFFFFFFu;
    EXPECT_EQ(FulcrumSysInitialize_(0, 1, 1), 0);
    // The clock value is unknown, so the seed is rebuilt from the sum and its lags compared.
    const CRndSeed expected(CRandom::gs.sum);
    EXPECT_EQ(CRandom::gs.lags, expected.lags);
    EXPECT_EQ(FulcrumSysTerminate_(), 0);
}

TEST(SysInit, FloatingPointExceptionsAreMaskedUnlessKept)
{
    const unsigned savedCsr = _mm_getcsr();
    feenableexcept(FE_DIVBYZERO);
    const unsigned trapping = _mm_getcsr();
    FulcrumSysInitialize_(0, 0, 1);
    EXPECT_EQ(_mm_getcsr(), trapping) << "kept as it was";
    EXPECT_EQ(fegetexcept() & FE_DIVBYZERO, FE_DIVBYZERO);

    FulcrumSysInitialize_(0, 0, 0);
    EXPECT_EQ(fegetexcept(), 0);
    // 0x1F80 covers the six exception mask bits of MXCSR.
    EXPECT_EQ(_mm_getcsr() & 0x1F80u, 0x1F80u) << "denormal included";
    // volatile keeps the division from being folded away, so it really raises the flag.
    volatile double zero = 0.0;
    volatile double r = 1.0 / zero;
    (void)r;
    EXPECT_TRUE(std::fetestexcept(FE_DIVBYZERO)) << "masked: flagged, not trapped";
    FulcrumSysInitialize_(0, 0, 0);
    EXPECT_FALSE(std::fetestexcept(FE_ALL_EXCEPT)) << "the status is cleared";
    FulcrumSysTerminate_();
    _mm_setcsr(savedCsr);
}

TEST(SysInit, TheLibraryRegistersItsOwnModuleForResources)
{
    ASSERT_NE(FulcrumModule_(), 0);
    const platform::ModuleHandle* begin = CWindowsEnv::resrefs;
    const platform::ModuleHandle* end = begin + CWindowsEnv::kResModules;
    EXPECT_NE(std::find(begin, end, FulcrumModule_()), end);
}
