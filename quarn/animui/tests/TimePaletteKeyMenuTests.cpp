/*
 * Checks what the delete-key button does on a short click and through its hold menu, and which
 * keys each menu item removes. PressDeleteKeyButton is driven through a fake host that scripts the
 * shift key, the mouse button, the clock and the menu choice and counts the calls made to it.
 * DeleteChosenKeys is also called directly, with the item, channel and time given. The keys are
 * real ones, recorded in the timelines of a test entity, so the results are read back as key
 * counts.
 */
#include "quarn/animui/TimePaletteKeyMenu.h"

#include <gtest/gtest.h>

#include "quarn/scene/tests/EntityFixtures.h"

namespace {

// Differs from the plain test entity in its type code alone, so a different handle update can only
// come from that code.
class CKeyMenuSky : public CTestEntity {
public:
    uint32_t TypeCode() const override { return FourCC("sky0"); }
};

// Scripted palette: the clock advances one tick per reading, the button is held for holdTicks.
class CFakeKeyMenuHost : public IKeyMenuHost {
public:
    bool shiftAtPress = false;
    bool shiftLater = false;
    uint32_t holdTicks = 100;
    bool menuLoads = true;
    int32_t item = 0;
    C3dAnimBase* object = nullptr;
    int32_t channel = 0;
    double time = 1.0;
    float opacity = 0.25f;
    int quickDeletes = 0, popups = 0, handleUpdates = 0, releases = 0, steps = 0;

    // The first reading gives the state at the press and every later one the state afterwards, so
    // an extra early reading in the code under test would shift the script and change the cases'
    // results.
    bool ShiftDown() override { return shiftReads_++ == 0 ? shiftAtPress : shiftLater; }
    bool MouseStillDown() override { return clock_ < holdTicks; }
    // Reading the ticks is what moves the clock on: with holdTicks at 5 the button counts as up
    // after five readings. A loop that asked only MouseStillDown would never end.
    uint32_t Ticks() override { return clock_++; }
    double CurrentTime() override { return time; }
    bool ButtonOpacity(float& o) override
    {
        o = opacity;
        return true;
    }
    void SetButtonOpacity(float o) override { opacity = o; }
    bool LoadMenu() override { return menuLoads; }
    int32_t FillMenu(double, bool) override { return kNoErr; }
    bool MenuEmpty() override { return false; }
    // Reports a choice even when the scripted object is null, which is how a chosen item without
    // an object is tested.
    bool TrackPopup(int32_t& i, C3dAnimBase*& o, int32_t& c) override
    {
        ++popups;
        i = item;
        o = object;
        c = channel;
        return true;
    }
    void ReleaseMenu() override { ++releases; }
    int32_t QuickDelete() override
    {
        ++quickDeletes;
        return kNoErr;
    }
    int32_t UpdateTrajectoryHandles(C3dAnimBase*) override
    {
        ++handleUpdates;
        return kNoErr;
    }
    void InvalidateViews() override {}
    void StepToKey() override { ++steps; }
    void PaletteToFront() override {}

private:
    uint32_t clock_ = 0;
    int shiftReads_ = 0;
};

class TimePaletteKeyMenuTest : public PooledTest {
protected:
    // Channel 0 keyed at 0 and 1, channel 1 keyed at 1.001 only.
    void Key(CTestEntity& e)
    {
        ASSERT_EQ(e.Timelines().AddDoubleTimeline(0, &e.values[0]), kNoErr);
        ASSERT_EQ(e.Timelines().AddDoubleTimeline(1, &e.values[1]), kNoErr);
        bool created = false;
        for (double t : {0.0, 1.0})
            ASSERT_EQ(e.Timelines().RecordChannel(&t, 0, &created), kNoErr);
        // Close to the key at 1.0 but not equal to it, to show that a key 0.001 away does not
        // count as being at the time.
        const double near = 1.001;
        ASSERT_EQ(e.Timelines().RecordChannel(&near, 1, &created), kNoErr);
    }
    uint32_t Keys(CTestEntity& e, int32_t channel)
    {
        auto* t = e.Timelines().Timeline(channel);
        // A removed timeline counts as 0 keys, so a 0 in the cases below does not tell an empty
        // timeline from a missing one.
        return t ? t->KeyCount() : 0;
    }
};

TEST_F(TimePaletteKeyMenuTest, ShortClickRunsQuickDeletion)
{
    CFakeKeyMenuHost host;
    host.holdTicks = 5;
    EXPECT_EQ(PressDeleteKeyButton(host), kNoErr);
    EXPECT_EQ(host.quickDeletes, 1);
    EXPECT_EQ(host.popups, 0);
    EXPECT_EQ(host.releases, 1);
    EXPECT_FLOAT_EQ(host.opacity, 0.25f);

    CFakeKeyMenuHost noMenu;
    // The button stays held for the default 100 ticks here, so it is the missing menu and not a
    // short click that leads to the quick deletion.
    noMenu.menuLoads = false;
    EXPECT_EQ(PressDeleteKeyButton(noMenu), kNoErr);
    EXPECT_EQ(noMenu.quickDeletes, 1);
}

TEST_F(TimePaletteKeyMenuTest, ChannelItemDeletesOnlyAKeyAtTheTimeUnlessShift)
{
    struct Case {
        const char* name;
        int32_t channel;
        bool shiftAtPress, shiftLater;
        int32_t result;
        uint32_t keys0, keys1;
    };
    // The host's time is 1.0. Channel 0 has a key there and drops from 2 keys to 1, or to 0 with
    // shift down later. Channel 1 has its key at 1.001, so it is refused with 24 and stays whole
    // even with shift down later; only shift at the press gets past the time check.
    const Case cases[] = {
        {"key at time", 0, false, false, 0, 1, 1},
        {"key at time, shift later: all keys", 0, false, true, 0, 0, 1},
        {"key 0.001 away", 1, false, false, 24, 2, 1},
        {"key 0.001 away, shift later", 1, false, true, 24, 2, 1},
        {"key 0.001 away, shift at press", 1, true, false, 0, 2, 0},
    };
    for (const Case& c : cases) {
        CTestEntity e;
        Key(e);
        CFakeKeyMenuHost host;
        host.item = kKeyMenuFirstChannel;
        host.object = &e;
        host.channel = c.channel;
        host.shiftAtPress = c.shiftAtPress;
        host.shiftLater = c.shiftLater;
        EXPECT_EQ(PressDeleteKeyButton(host), c.result) << c.name;
        EXPECT_EQ(host.popups, 1) << c.name;
        EXPECT_EQ(Keys(e, 0), c.keys0) << c.name;
        EXPECT_EQ(Keys(e, 1), c.keys1) << c.name;
        // The step to a key follows a successful deletion only; a refused one leaves the palette
        // where it is.
        EXPECT_EQ(host.steps, c.result == 0 ? 1 : 0) << c.name;
    }
}

TEST_F(TimePaletteKeyMenuTest, LastKeyRemovesTheTimeline)
{
    CTestEntity e;
    Key(e);
    EXPECT_EQ(DeleteChosenKeys(e, kKeyMenuFirstChannel, 1, 1.001, false, false), kNoErr);
    EXPECT_EQ(e.Timelines().Timeline(1), nullptr);
    // The timeline went with its last key, so there is nothing left to delete and both flags set
    // do not change the answer.
    EXPECT_EQ(DeleteChosenKeys(e, kKeyMenuFirstChannel, 1, 1.001, true, true), 24);
    // Item 2 is not a deletion.
    EXPECT_EQ(DeleteChosenKeys(e, 2, 0, 1.0, true, true), 24);
    EXPECT_EQ(Keys(e, 0), 2u);
}

TEST_F(TimePaletteKeyMenuTest, AllChannelsItem)
{
    CTestEntity e;
    Key(e);
    EXPECT_EQ(DeleteChosenKeys(e, kKeyMenuAllChannels, 0, 1.0, false, false), kNoErr);
    EXPECT_EQ(Keys(e, 0), 1u);
    EXPECT_EQ(Keys(e, 1), 1u);  // 1.001 is not the same time
    // The keys left are at 0 and 1.001, neither at the given time, yet both timelines go: the last
    // flag takes all keys whatever their time.
    EXPECT_EQ(DeleteChosenKeys(e, kKeyMenuAllChannels, 0, 1.0, false, true), kNoErr);
    EXPECT_EQ(e.Timelines().Timeline(0), nullptr);
    EXPECT_EQ(e.Timelines().Timeline(1), nullptr);
}

TEST_F(TimePaletteKeyMenuTest, SkyKeepsItsTrajectoryHandles)
{
    for (bool sky : {false, true}) {
        CTestEntity plain;
        CKeyMenuSky skyObject;
        CTestEntity& e = sky ? skyObject : plain;
        Key(e);
        CFakeKeyMenuHost host;
        host.item = kKeyMenuAllChannels;
        host.object = &e;
        EXPECT_EQ(PressDeleteKeyButton(host), kNoErr);
        EXPECT_EQ(host.handleUpdates, sky ? 0 : 1);
    }
    // The popup reports an item but no object, and the press answers 24.
    CFakeKeyMenuHost gone;
    gone.item = kKeyMenuAllChannels;
    EXPECT_EQ(PressDeleteKeyButton(gone), 24);
}

}  // namespace
