// The arithmetic of the edit palette's resize and randomize tools.

#include "quarn/shell/EditPaletteTools.h"

#include <gtest/gtest.h>

#include <cmath>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/tests/HostFixture.h"
#include "quarn/anim/tests/PooledTest.h"
#include "ui/tests/UiDataFixture.h"

TEST(EditPaletteTools, TheZonesGiveTheirHandleTypesAndPressedImages)
{
    const struct {
        int32_t zone, type;
        uint32_t image, optionImage;
    } zones[] = {{0, -1, 7, 7},    {1, 14, 8, 8},   {2, 1, 9, 18},   {3, 0, 10, 18}, {4, 4, 11, 19},
                 {5, 5, 12, 19},   {6, 3, 13, 20},  {7, 2, 14, 20},  {8, -1, 15, 15}};
    for (const auto& z : zones) {
        EXPECT_EQ(ResizeZoneHandleType(z.zone), z.type) << z.zone;
        if (z.type >= 0) {
            EXPECT_EQ(ResizeZoneImage(z.zone, false), z.image) << z.zone;
            EXPECT_EQ(ResizeZoneImage(z.zone, true), z.optionImage) << z.zone;
        }
    }
}

// Without Shift a step of dx pixels sizes by 1.05 or 0.95 to the power |dx| / 4; with Shift the
// motion adds up and only 33 pixels either way give exactly 1.5 or 2/3.
TEST(EditPaletteTools, AResizeStepSizesByItsPixelsOrWithShiftByWholeSteps)
{
    int32_t sum = 0;
    EXPECT_DOUBLE_EQ(ResizeStepFactor(8, false, sum), 1.05 * 1.05);
    EXPECT_DOUBLE_EQ(ResizeStepFactor(-4, false, sum), 0.95);
    EXPECT_EQ(ResizeStepFactor(0, false, sum), 1.0);
    EXPECT_EQ(sum, 0);
    const struct {
        int32_t dx;
        double factor;
        int32_t sumAfter;
    } shifted[] = {{20, 1.0, 20}, {12, 1.0, 32}, {1, 1.5, 0}, {-32, 1.0, -32}, {-1, 2.0 / 3.0, 0}, {40, 1.5, 0}};
    for (const auto& s : shifted) {
        EXPECT_EQ(ResizeStepFactor(s.dx, true, sum), s.factor) << s.dx;
        EXPECT_EQ(sum, s.sumAfter) << s.dx;
    }
}

TEST(EditPaletteTools, EveryRandomizeStateMovesAlongXAndZAndItsBitsAddTheRest)
{
    for (int32_t state = 0; state < 8; ++state) {
        const SRandomizeMode mode = RandomizeMode(state);
        EXPECT_EQ(mode.keepHeight, (state & 4) == 0) << state;
        EXPECT_EQ(mode.rotationOff, (state & 1) == 0) << state;
        EXPECT_EQ(mode.scaleOff, (state & 2) == 0) << state;
    }
    EXPECT_TRUE(RandomizeMode(-3).keepHeight) << "held to 0 .. 7";
    EXPECT_FALSE(RandomizeMode(12).scaleOff);
}

// Control on a lone emitter: the states tune gravity, the count (held to 0 .. 5000) and the
// speed, each with its caption and value for the control palette.
class EditPaletteToolsEmitter : public PooledTest {};

TEST_F(EditPaletteToolsEmitter, ADragTunesTheEmittersGravityCountAndSpeed)
{
    ParticleTable particles;
    ASSERT_TRUE(particles.IsValid());
    char caption[32], value[32];
    const struct {
        int32_t state, dx;
        bool count;
        int32_t wanted;
        const char *caption, *value;
    } steps[] = {{1, 4600, true, 5000, "16Max Particles", "105000"},
                 {1, -6000, true, 0, "16Max Particles", "100"},
                 {1, 250, true, 250, "16Max Particles", "10250"},
                 {0, 50, false, 250, "16Gravity", "100.00"},
                 {2, -25, false, 250, "16Velocity Scaler", "100.75"},
                 {5, 10, false, 250, "", ""}};
    for (const auto& s : steps) {
        caption[0] = value[0] = 0;
        EXPECT_EQ(TuneParticleEmitter(particles, s.state, s.dx, caption, value, sizeof caption), s.count) << s.dx;
        EXPECT_EQ(particles.wantedCount, s.wanted) << s.dx;
        EXPECT_STREQ(caption, s.caption);
        EXPECT_STREQ(value, s.value);
    }
    EXPECT_FLOAT_EQ(float(particles.gravity.y), 0.0f) << "-0.5 + 50 / 100";
}

namespace {

class EditPaletteToolsPictures : public HostTest {};

} // namespace

// The pad built from "editpalette.dat" has a pressed picture for every zone and for the Option
// pairs: it lights the zone (a colour other than the normal picture's there) and keeps every
// zone's alpha code, so the zone under the pointer is still found while it shows.
TEST_F(EditPaletteToolsPictures, EveryPressedPictureLightsItsZonesAndKeepsTheZoneCodes)
{
    UseSystemFile(*appl_);
    auto env = OpenData("editpalette");
    ASSERT_TRUE(env && env->IsValid());
    auto window = BuildWindow(*env, "edit palette");
    ASSERT_NE(window, nullptr);
    CElement* found = nullptr;
    ASSERT_EQ(window->HoElement()->FindByPathName("resize", found), kNoErr);
    auto* pad = dynamic_cast<CImElement*>(found);
    ASSERT_NE(pad, nullptr);
    // A point inside each zone, and the picture's pixel there.
    const C2iVector inside[8] = {{52, 10}, {32, 32}, {52, 32}, {10, 32}, {10, 10}, {52, 52}, {32, 10}, {32, 52}};
    auto pixel = [&](uint32_t entry, int32_t zone) {
        EXPECT_EQ(pad->SetImage(entry, false, false, false, false), kNoErr) << "entry " << entry;
        CImNavigator nav(pad->Image(), nullptr, false, false);
        return nav.AtAbs(inside[zone].x, inside[zone].y)->Get();
    };
    for (int32_t zone = 1; zone <= 7; ++zone)
        for (bool option : {false, true}) {
            const uint32_t entry = ResizeZoneImage(zone, option);
            const uint32_t pressed = pixel(entry, zone), normal = pixel(0, zone);
            EXPECT_EQ(pressed >> 24, uint32_t(zone)) << "entry " << entry << " zone " << zone;
            EXPECT_NE(pressed & 0xFFFFFFu, normal & 0xFFFFFFu) << "entry " << entry << " lights zone " << zone;
            for (int32_t other = 0; other <= 7; ++other)
                EXPECT_EQ(pixel(entry, other) >> 24, uint32_t(other)) << "entry " << entry << " zone " << other;
        }
    const uint32_t both = pixel(ResizeZoneImage(2, true), 3);
    EXPECT_NE(both & 0xFFFFFFu, pixel(0, 3) & 0xFFFFFFu) << "Option lights both x bands";
    EXPECT_EQ(pixel(ResizeZoneImage(2, false), 3) & 0xFFFFFFu, pixel(0, 3) & 0xFFFFFFu) << "without, only one";
}
