/*
 * Runs the memory-dot actions and the hold menu against a scripted host. The code under test reads
 * the host's clock, tick count and mouse button and calls back into it, and the host logs those
 * steps as strings, so that a test can compare what was done and in which order. Each test, and
 * each hold-menu case, builds a fresh host, so no state carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimePaletteDots.h"

namespace {

// A palette whose clock, ticks and mouse button are scripted and whose steps are logged.
class TimePaletteDotsHost : public CTimePaletteHost {
public:
    w3dCAnimManager* Clock() override { return &clock; }
    int32_t EvaluateDocumentAt(double t) override
    {
        // The mode is logged at the moment of the call, because a look at the clock after the
        // action finds it switched back already.
        log.push_back("evaluate " + std::to_string(int(t)) + (clock.AnimationMode() ? " animating" : ""));
        return evaluateError;
    }
    float ElementOpacity(const char*) override { return opacity; }
    void SetElementOpacity(const char*, float o) override
    {
        opacity = o;
        log.push_back("opacity " + std::to_string(int(o * 10)));
    }
    bool LoadHoldMenu(int32_t id) override { return hasMenu && id == 1356; }
    uint32_t Ticks() override { return ticks; }
    void Idle() override
    {
        // Only this call moves the tick count, so a wait that does not idle would never end. A
        // releaseAt of 0 is never met, since the count starts at 100 and rises.
        ++ticks;
        if (ticks == releaseAt)
            down = false;
    }
    bool ButtonDown() override { return down; }
    int32_t TrackHoldMenu() override { return 3; }
    int32_t ApplyMenuChoice(const char*, int32_t item) override
    {
        log.push_back("menu " + std::to_string(item));
        return 26;
    }
    int32_t ClickAction(const char* name, int32_t) override
    {
        log.push_back(std::string("click ") + name);
        return 1;
    }
    void FreeHoldMenu() override { log.push_back("free"); }

    w3dCAnimManager clock;
    std::vector<std::string> log;
    int32_t evaluateError = 0;
    float opacity = 0.4f;
    bool hasMenu = true;
    bool down = true;
    uint32_t ticks = 100;
    uint32_t releaseAt = 0;
};

TEST(TimePaletteDots, StoreClearAndMoveToDot)
{
    TimePaletteDotsHost host;
    host.clock.SetDuration(10.0);
    host.clock.SetCurrentTime(4.0);
    ASSERT_EQ(MemoryDotAction(2, host, 0), 0);
    EXPECT_DOUBLE_EQ(host.clock.MemoryDot(2), 4.0);
    EXPECT_EQ(host.clock.SelectedDot(), 2);

    host.clock.SetCurrentTime(1.0);
    host.clock.SetAnimationMode(false);
    // With the evaluation failing, the checks below show that the move still sets the time to 4
    // and still switches animation mode off again.
    host.evaluateError = 9;
    EXPECT_EQ(MemoryDotAction(2, host, 5), 9) << "the evaluation's error is passed on";
    EXPECT_DOUBLE_EQ(host.clock.CurrentTime(), 4.0);
    ASSERT_EQ(host.log.size(), 1u);
    EXPECT_EQ(host.log[0], "evaluate 4 animating");
    EXPECT_FALSE(host.clock.AnimationMode()) << "animation mode only for the move";

    // evaluateError is still 9 here, so the answer 0 shows that clearing passes on no evaluation
    // error.
    ASSERT_EQ(MemoryDotAction(3, host, 1), 0);
    EXPECT_EQ(host.clock.SelectedDot(), 2) << "another dot stays chosen";
    ASSERT_EQ(MemoryDotAction(2, host, 1), 0);
    EXPECT_DOUBLE_EQ(host.clock.MemoryDot(2), -1.0);
    EXPECT_EQ(host.clock.SelectedDot(), -1) << "clearing the chosen dot leaves none chosen";
    EXPECT_EQ(MemoryDotAction(7, host, 0), 6);
}

TEST(TimePaletteDots, HoldMenuOpensOnlyAfterElevenTicks)
{
    struct Case {
        bool menu;
        uint32_t releaseAt;  // tick at which the button comes up (0: stays down)
        const char* action;
        int32_t answer;
    };
    const Case cases[] = {
        {true, 0, "menu 3", 26},
        {true, 105, "click play", 1},   // released before 11 ticks
        {true, 112, "menu 3", 26},       // still down when the wait ends
        {false, 0, "click play", 1},     // no menu resource
    };
    for (const Case& c : cases) {
        TimePaletteDotsHost host;
        host.hasMenu = c.menu;
        host.releaseAt = c.releaseAt;
        EXPECT_EQ(TimePaletteHoldMenu("play", host, 0), c.answer);
        ASSERT_EQ(host.log.size(), 4u);
        EXPECT_EQ(host.log[0], "opacity 10");
        EXPECT_EQ(host.log[1], c.action);
        EXPECT_EQ(host.log[3], "opacity 4") << "the old opacity comes back";
        // The wait lasts from tick 100 to at least 111 even when the button comes up at 105. The
        // case at 112 bounds it from above: one more idle call would release the button and turn
        // the menu into a click.
        if (c.menu) {
            EXPECT_GE(host.ticks, 111u);
        }
    }
}

} // namespace
