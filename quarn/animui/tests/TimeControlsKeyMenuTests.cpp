// The strip's key menus: what the add-key and delete-key menus list for one or several animated
// entries, and what a choice in them keys or unkeys. The pop-up itself is scripted; the press
// with real pointer events is in TimeControlsDesktopTests.cpp.

#include "fulcrum/appl/Appl.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/tests/DialogFixture.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/scene/tests/EntityFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<int32_t> gKeyMenuCodes;

int32_t KeyMenuHost(int32_t code)
{
    gKeyMenuCodes.push_back(code);
    return 0;
}

// The menu as text: "name/identity" per item, "|" between the top menu and each submenu.
std::string KeyMenuText(CMenu& menu)
{
    std::string out;
    for (uint32_t i = 0; i < menu.Used(); ++i) {
        const CMenuItem* item = menu.GetEntry(i);
        out += (i ? "," : "") + std::string(item->HasFlag(CMenuItem::kSeparator) ? "-" : item->Name());
    }
    return out;
}

// An item of the strip that has no channels: never listed.
class CKeyMenuStillEntity : public CTestEntity {
public:
    uint32_t ChannelCount() const override { return 0; }
};

// A strip whose pop-up chooses item `item` of submenu `sub` (-1: the top menu).
class CScriptedKeyStrip : public CTimeControls {
public:
    int32_t sub = -1;
    uint32_t item = 0;
    std::string shown;
    int popUps = 0;

protected:
    bool PopUpKeyMenu(CMenu& menu, const C2iVector&, intptr_t& chosen, uint32_t& chosenItem, bool& inSub) override
    {
        ++popUps;
        shown = KeyMenuText(menu);
        for (uint32_t i = 0; i < SubmenuCount(); ++i)
            shown += "|" + KeyMenuText(*Submenu(i));
        if (item == 0)
            return false;
        chosenItem = item;
        inSub = sub >= 0;
        chosen = inSub ? reinterpret_cast<intptr_t>(&Submenu(uint32_t(sub))->ScrollingMenu())
                       : menu.Identity(item - 1);
        return true;
    }
};

class TimeControlsKeyMenuTest : public dialogtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gKeyMenuCodes.clear();
        clock_.SetDuration(10.0);
        strip_.SetClock(&clock_);
        strip_.SetEventProc(&KeyMenuHost);
        rock_.SetName("Rock");
        tree_.SetName("Tree");
    }
    // A key on channel of entity at t.
    static void Key(CTestEntity& entity, int32_t channel, double t)
    {
        uint8_t changed = 0;
        ASSERT_EQ(entity.SetKeyAtTime(&t, &changed, channel), kNoErr);
    }
    static uint32_t Keys(CTestEntity& entity, int32_t channel)
    {
        w3dCTimelineBase* timeline = entity.Timelines().Timeline(channel);
        return timeline ? timeline->KeyCount() : 0;
    }
    std::unique_ptr<CMenu> Top()
    {
        auto menu = std::make_unique<CMenu>(CMenuCreation(CAppl::Appl()->SpoolEnv()));
        menu->SetFlags(CMenu::kScrolling);
        EXPECT_EQ(menu->PlatformSetup_(), kNoErr);
        return menu;
    }
    // What a menu lists.
    std::string Built(bool add)
    {
        std::unique_ptr<CMenu> top = Top();
        EXPECT_EQ(add ? strip_.BuildAddKeyMenu(*top) : strip_.BuildDeleteKeyMenu(*top), kNoErr);
        std::string out = KeyMenuText(*top);
        for (uint32_t i = 0; i < strip_.SubmenuCount(); ++i) {
            out += "|" + KeyMenuText(*strip_.Submenu(i));
            EXPECT_EQ(strip_.Submenu(i)->Identity(), int32_t(i + 1)) << "the parent item's position";
        }
        strip_.FreeMenuTables();
        return out;
    }
    int32_t Choose(bool add, int32_t sub, uint32_t item)
    {
        strip_.sub = sub;
        strip_.item = item;
        std::unique_ptr<CMenu> top = Top();
        EXPECT_EQ(add ? strip_.BuildAddKeyMenu(*top) : strip_.BuildDeleteKeyMenu(*top), kNoErr);
        const int32_t result = add ? strip_.TrackAddKeyMenu(*top, C2iVector()) : strip_.TrackDeleteKeyMenu(*top, C2iVector());
        strip_.FreeMenuTables();
        return result;
    }

    // The entities' timelines take their memory from the global pool: it comes first.
    struct SPool {
        SPool()
        {
            if (!CMemPool::Objects())
                CMemPool::Initialize(0, 0, 1u << 30);
        }
    } pool_;
    w3dCAnimManager clock_;
    CScriptedKeyStrip strip_;
    CTestEntity rock_, tree_;
};

} // namespace

// One animated item lists its channels straight after all-channels and a separator; several
// get a submenu each. The delete menu lists only what is keyed at the current time.
TEST_F(TimeControlsKeyMenuTest, TheMenusListTheAnimatedItemsAndTheirChannels)
{
    EXPECT_EQ(Built(true), "") << "no entries";
    ASSERT_EQ(strip_.AddEntry(&rock_, 0, 2, false), kNoErr);
    EXPECT_EQ(Built(true), "All Channels,-,a,b,c");
    ASSERT_EQ(strip_.AddEntry(&tree_, 1, 2, false), kNoErr);
    EXPECT_EQ(Built(true), "Rock,Tree|All Channels,-,a,b,c|All Channels,-,b,c");

    clock_.SetAnimationTime(2.0);
    EXPECT_EQ(Built(false), "") << "nothing keyed at 2 s";
    Key(tree_, 2, 2.00005);
    Key(tree_, 1, 2.0002);
    Key(rock_, 0, 5.0);
    EXPECT_EQ(Built(false), "Tree|All Channels,-,c") << "b's key is too far";
    ASSERT_EQ(strip_.AddEntry(&rock_, 0, 2, true), kNoErr);
    EXPECT_EQ(Built(false), "") << "one entry without a key at 2 s";
    Key(rock_, 1, 1.99995);
    EXPECT_EQ(Built(false), "All Channels,-,b");

    // The one animated item lists its own channels wherever it stands in the table.
    CKeyMenuStillEntity still;
    still.SetName("Still");
    ASSERT_EQ(strip_.AddEntry(&still, 0, 2, true), kNoErr);
    ASSERT_EQ(strip_.AddEntry(&tree_, 1, 2, false), kNoErr);
    EXPECT_EQ(Built(true), "All Channels,-,b,c");
}

// A choice keys one channel or all of them, or deletes the key of one channel within 0.0001
// of the current time; nothing chosen is 24 and the separator does nothing.
TEST_F(TimeControlsKeyMenuTest, AChoiceKeysOrUnkeysTheChosenChannel)
{
    ASSERT_EQ(strip_.AddEntry(&rock_, 0, 2, false), kNoErr);
    ASSERT_EQ(strip_.AddEntry(&tree_, 0, 2, false), kNoErr);
    clock_.SetCurrentTime(12.0);
    EXPECT_EQ(Choose(true, 1, 0), kStatusCancelled);
    EXPECT_EQ(strip_.popUps, 1);
    EXPECT_EQ(Choose(true, 1, 2), kStatusHandled);
    EXPECT_EQ(Keys(tree_, 0) + Keys(tree_, 1) + Keys(tree_, 2), 0u) << "the separator";

    gKeyMenuCodes.clear();
    EXPECT_EQ(Choose(true, 1, 4), kStatusHandled);  // Tree's "b"
    EXPECT_EQ(Keys(tree_, 1), 1u);
    EXPECT_EQ(Keys(tree_, 0), 0u);
    EXPECT_EQ(Keys(rock_, 1), 0u);
    EXPECT_EQ(clock_.Duration(), 12.0) << "the duration grows to the current time";
    EXPECT_EQ(gKeyMenuCodes.front(), CTimeControls::kKeyAdded);
    EXPECT_EQ(Choose(true, 0, 1), kStatusHandled);  // Rock's all channels
    EXPECT_EQ(Keys(rock_, 0) + Keys(rock_, 1) + Keys(rock_, 2), 3u);

    // Deleting: Rock's "a" at 12 s goes; Tree's "b" 0.0002 away stays out of the menu.
    const struct {
        double keyAt;
        bool deleted;
    } cases[] = {{12.00005, true}, {11.99995, true}, {12.0002, false}};
    for (const auto& c : cases) {
        CTestEntity lone;
        lone.SetName("Lone");
        Key(lone, 0, 3.0);
        Key(lone, 0, c.keyAt);
        ASSERT_EQ(strip_.AddEntry(&lone, 0, 2, true), kNoErr);
        gKeyMenuCodes.clear();
        const int32_t result = Choose(false, -1, 3);
        EXPECT_EQ(Keys(lone, 0), c.deleted ? 1u : 2u) << c.keyAt;
        EXPECT_EQ(result, c.deleted ? kStatusHandled : kStatusCancelled) << "an empty menu is not shown";
        if (c.deleted) {
            EXPECT_EQ(gKeyMenuCodes.front(), CTimeControls::kKeyDeleted);
            EXPECT_EQ(strip_.shown, "All Channels,-,a");
        }
    }
}
