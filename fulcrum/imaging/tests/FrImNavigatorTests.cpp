#include "fulcrum/imaging/FrImNavigator.h"

#include "fulcrum/imaging/tests/ImageOpsFixture.h"

#include <cmath>
#include <limits>

namespace {

class CFrImProbe : public CFrImNavigator {
public:
    using CFrImNavigator::CFrImNavigator;
    using CFrImNavigator::flor_;
    using CFrImNavigator::frem_;
    using CFrImNavigator::norm_;
    using CFrImNavigator::uint32_;
};

class FrImNavigatorTest : public ImageOpsFixture {
protected:
    // 8 x 2: blue = 16 x column, green = 16 x row, red = 0x80, alpha 0xF0 + row.
    std::unique_ptr<CImage> Strip()
    {
        return Make(8, 2, [](int32_t x, int32_t y) { return Pixel(x, y); });
    }
    static uint32_t Pixel(int32_t x, int32_t y)
    {
        return uint32_t(0xF0 + y) << 24 | 0x800000u | uint32_t(16 * y) << 8 | uint32_t(16 * x);
    }
    static uint32_t Mix(uint32_t a, uint32_t b, uint32_t w)
    {
        CImVector v(a);
        v.Blend(w, b);
        return v.Get();
    }
};

TEST_F(FrImNavigatorTest, NumberRoutinesWrapIntoThePeriod)
{
    const float belowOne = std::nextafter(1.0f, 0.0f);
    struct SCase {
        float x;
        float norm;
    };
    for (const SCase& c : {SCase{1.0f, 0.0f}, SCase{-0.25f, 0.75f}, SCase{belowOne, 0.0f}, SCase{2.25f, 0.25f},
                           SCase{-1.0f, 0.0f}, SCase{-2.75f, 0.25f}, SCase{0.5f, 0.5f}}) {
        EXPECT_EQ(CFrImProbe::norm_(c.x, 1.0f), c.norm) << c.x;
    }
    EXPECT_EQ(CFrImProbe::flor_(-0.5f, 1.0f), -1);
    EXPECT_EQ(CFrImProbe::flor_(-2.0f, 1.0f), -3) << "a negative whole number goes one lower";
    EXPECT_EQ(CFrImProbe::flor_(2.75f, 1.0f), 2);
    EXPECT_EQ(CFrImProbe::frem_(-1.25f), -0.25f);
    EXPECT_EQ(CFrImProbe::uint32_(7.9f), 7u);
    // Beyond 32 bits and not-a-number: defined values, no undefined conversion.
    EXPECT_EQ(CFrImProbe::flor_(1e20f, 1.0f), INT32_MAX);
    EXPECT_EQ(CFrImProbe::flor_(std::numeric_limits<float>::quiet_NaN(), 1.0f), 0);
}

TEST_F(FrImNavigatorTest, ScalesComeFromTheRectangle)
{
    auto image = Strip();
    CFrImNavigator nav(image.get());
    ASSERT_TRUE(nav.IsValid());
    EXPECT_EQ(nav.ConstantIV(), CImVector(0xFF000000u));
    EXPECT_EQ(nav.MapUSoft(1.25f, 1.0f), 2.0f);
    EXPECT_EQ(nav.MapUHard(0.5f, 1.0f), 3.5f);
    EXPECT_EQ(nav.MapVSoft_f(-1.5f), -3.0f);
    EXPECT_EQ(nav.MapXSoft(10, 1.0f), 0.25f);
    EXPECT_EQ(nav.MapYHard_f(3), 3.0f);
    nav.GoAbsU(0.5f);
    nav.GoRelU(0.25f);
    EXPECT_EQ(nav.PosU(), 0.75f);

    // One pixel wide: the hard scale is 0 whatever u.
    const CiRect column(0, 3, 2, 4);
    CFrImNavigator narrow(image.get(), &column);
    for (float u : {-2.0f, 0.3f, 5.0f}) {
        EXPECT_EQ(narrow.MapUHard(u, 1.0f), 0.0f);
        EXPECT_EQ(narrow.MapUHard_f(u), 0.0f);
    }
}

TEST_F(FrImNavigatorTest, NearestSamplersFollowTheirEdgeRules)
{
    auto image = Strip();
    CFrImNavigator nav(image.get());
    ASSERT_TRUE(nav.IsValid());
    const uint32_t constant = 0xFF000000u;
    struct SCase {
        char rule;
        float u, v;
        uint32_t expected;
    };
    const SCase cases[] = {
        {'S', 1.0f, 0.0f, Pixel(0, 0)},     {'S', -0.25f, 0.5f, Pixel(6, 1)}, {'S', 2.99f, 0.0f, Pixel(7, 0)},
        {'R', -3.0f, 0.0f, Pixel(0, 0)},    {'R', 7.0f, 9.0f, Pixel(7, 1)},   {'R', 0.5f, 0.0f, Pixel(4, 0)},
        {'C', -0.01f, 0.0f, constant},      {'C', 0.0f, 0.0f, Pixel(0, 0)},   {'C', 1.0f, 0.0f, constant},
        {'C', 0.999f, 0.6f, Pixel(7, 1)},   {'C', 0.5f, -0.2f, constant},
        {'C', -1e-9f, 0.0f, constant},      // 1 - 8e-9 is 1 in float, below 1 in double
    };
    for (const SCase& c : cases) {
        CImVector out(0x12345678u);
        if (c.rule == 'S')
            nav.NearestS_(&out, c.u, c.v, nav.B_(), nav.R_(), 1.0f);
        else if (c.rule == 'R')
            nav.NearestR_(&out, c.u, c.v, nav.B_(), nav.R_(), 1.0f);
        else
            nav.NearestC_(&out, c.u, c.v, nav.B_(), nav.R_(), 1.0f);
        EXPECT_EQ(out.Get(), c.expected) << c.rule << " at " << c.u << "," << c.v;
    }

    // The forms without a position read at the navigator's own.
    nav.GoAbsU(-0.25f);
    nav.GoAbsV(0.5f);
    nav.SetConstantIV(CImVector(0x11223344u));
    CImVector out;
    nav.NearestS_(&out, nav.B_(), nav.R_(), 1.0f);
    EXPECT_EQ(out.Get(), Pixel(6, 1));
    nav.NearestC_(&out, nav.B_(), nav.R_(), 1.0f);
    EXPECT_EQ(out.Get(), 0x11223344u);
}

TEST_F(FrImNavigatorTest, BilinearSamplersBlendFourPixelsByTheirEdgeRules)
{
    auto image = Strip();
    CFrImNavigator nav(image.get());
    ASSERT_TRUE(nav.IsValid());
    const char* data = nav.B_();
    const uint32_t rowBytes = nav.R_();
    auto s32 = [&](auto sampler, float u, float v) {
        CImVector out;
        (nav.*sampler)(&out, u, v, data, rowBytes, 1.0f);
        return out.Get();
    };
    using F32 = void (CFrImNavigator::*)(CImVector*, float, float, const char*, uint32_t, float) const;
    const F32 S = &CFrImNavigator::LinearS_, H = &CFrImNavigator::LinearH_, R = &CFrImNavigator::LinearR_;
    const F32 CS = &CFrImNavigator::LinearCS, CH = &CFrImNavigator::LinearCH;

    // Soft: the period repeats, and just below 1 the last column blends with the first.
    EXPECT_EQ(s32(S, 1.25f, 0.0f), s32(S, 0.25f, 0.0f));
    EXPECT_EQ(s32(S, -0.25f, 0.0f), s32(S, 0.75f, 0.0f));
    EXPECT_EQ(s32(S, 1.0f - 1.0f / 16, 0.0f), Mix(Pixel(7, 0), Pixel(0, 0), 128));
    // A quarter pixel down also blends row 1 into row 0: 32-bit results have alpha 0.
    EXPECT_EQ(s32(S, 0.0f, 0.125f), Mix(Pixel(0, 0), Pixel(0, 1), 64));
    EXPECT_EQ(s32(S, 0.0f, 0.125f) >> 24, 0u);

    // Hard: edge to edge, never beyond the last column.
    EXPECT_EQ(s32(H, 0.0f, 0.0f), Mix(Pixel(0, 0), Pixel(0, 0), 0));
    EXPECT_EQ(s32(H, 0.999f, 0.0f), Mix(Pixel(6, 0), Pixel(7, 0), uint32_t(0.993f * 256)));

    // Clamped: the edge colours extend outwards.
    EXPECT_EQ(s32(R, -0.5f, 0.0f), Mix(Pixel(0, 0), Pixel(0, 0), 0));
    EXPECT_EQ(s32(R, 2.0f, 3.0f), Mix(Pixel(7, 1), Pixel(7, 1), 0));

    // Constant: just left of the edge CS blends the constant in, CH gives it whole.
    const float left = -0.25f / 7;   // a quarter pixel out: x -1, weight 192
    EXPECT_EQ(s32(CS, left, 0.0f), Mix(0xFF000000u, Pixel(0, 0), 192));
    EXPECT_EQ(s32(CH, left, 0.0f), 0xFF000000u);
    EXPECT_EQ(s32(CH, 0.5f, 0.0f), s32(R, 0.5f, 0.0f)) << "inside, all rules agree";

    // 64-bit results keep alpha, in 1/256 steps: halfway between rows 0 and 1.
    CImVector64 wide;
    nav.LinearR_(&wide, 0.0f, 0.5f, data, rowBytes, 1.0f);
    EXPECT_EQ(wide.A_(), 0xF0u * 256 + 128);
    EXPECT_EQ(wide.G_(), 8u * 256);
    EXPECT_EQ(wide.R_(), 0x80u * 256);
    nav.LinearCH(&wide, left, 0.0f, data, rowBytes, 1.0f);
    EXPECT_EQ(wide.A_(), 0xFFFFu) << "the constant colour widened";
}

// Bad positions (not a number, infinite, far away, another period) and a navigator that
// covers nothing never read outside the rectangle: the rectangle is the dark middle pixel of a
// light image, so any sample with a channel above it came from outside.
TEST_F(FrImNavigatorTest, NoPositionReadsOutsideTheRectangle)
{
    auto image = Make(3, 3, [](int32_t x, int32_t y) { return x == 1 && y == 1 ? 0xFF404040u : 0xFFC0C0C0u; });
    const CiRect inner(1, 1, 2, 2);
    CFrImNavigator nav(image.get(), &inner);
    ASSERT_TRUE(nav.IsValid());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    using F32 = void (CFrImNavigator::*)(CImVector*, float, float, const char*, uint32_t, float) const;
    using F64 = void (CFrImNavigator::*)(CImVector64*, float, float, const char*, uint32_t, float) const;
    const F32 narrow[] = {&CFrImNavigator::NearestS_, &CFrImNavigator::NearestR_, &CFrImNavigator::NearestC_,
                          &CFrImNavigator::LinearS_,  &CFrImNavigator::LinearH_,  &CFrImNavigator::LinearR_,
                          &CFrImNavigator::LinearCS,  &CFrImNavigator::LinearCH};
    const F64 wide[] = {&CFrImNavigator::LinearS_, &CFrImNavigator::LinearH_, &CFrImNavigator::LinearR_,
                        &CFrImNavigator::LinearCS, &CFrImNavigator::LinearCH};
    for (float p : {1.0f, 3.0f, 0.5f}) {
        for (float u : {nan, inf, -inf, 1e30f, -1e30f, 0.999999f, 1.5f, -0.0f}) {
            for (F32 sampler : narrow) {
                CImVector out;
                (nav.*sampler)(&out, u, u, nav.B_(), nav.R_(), p);
                EXPECT_LE(out.G_(), 0x40u) << u << " period " << p;
            }
            for (F64 sampler : wide) {
                CImVector64 out;
                (nav.*sampler)(&out, u, u, nav.B_(), nav.R_(), p);
                EXPECT_LE(out.G_(), 0x4000u) << u << " period " << p;
            }
        }
    }

    (void)image->SetActiveArea(CiRect(5, 5, 6, 6));
    CFrImNavigator empty(image.get());
    CImVector out;
    empty.LinearS_(&out, 0.5f, 0.5f, empty.B_(), empty.R_(), 1.0f);
    EXPECT_EQ(out.Get(), 0xFF000000u);
    empty.NearestS_(&out, 0.5f, 0.5f, empty.B_(), empty.R_(), 1.0f);
    EXPECT_EQ(out.Get(), 0xFF000000u);
}

} // namespace
