// The key-command table: its reader over a text list, and the matching of events and key values
// with the modifiers held through the platform's key state.

#include "quarn/controls/KeyCommands.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "ui/tests/UiDataFixture.h"

namespace {

// Wraps the texts in a list, so a test can write its entries in place without a resource file.
int32_t KeyCommandsTestsRead(const std::vector<const char*>& texts, CKeyCommands& table)
{
    CIxText list(texts.data(), uint32_t(texts.size()));
    return ReadKeyCommands(list, table);
}

class KeyCommandsTests : public ScratchApplTest {
protected:
    void TearDown() override
    {
        // The held modifiers belong to the platform and not to the fixture, so they are lifted
        // here before another test reads them.
        for (UINT vk : {VK_SHIFT, VK_MENU, VK_CONTROL})
            platform::InjectKey(0, vk, false);
        ScratchApplTest::TearDown();
    }
    static void Hold(UINT vk, bool down) { platform::InjectKey(0, vk, down); }
};

} // namespace

TEST_F(KeyCommandsTests, ReaderTakesNumbersAfterTheFirstCommaAndEmptiesTheTableFirst)
{
    CKeyCommands table;
    // The numbers after the name are, in order: key code, character, second character, then Shift,
    // Option, Control and Command. The six texts cover a short entry, one without a comma, a
    // complete one, an empty name, a word in place of a number and a trailing comma.
    const std::vector<const char*> texts = {"x,65", "no comma here", "full,46,127,8,0,1,2,1", ",1,2,3,4,5,6,7,8",
                                            "words,abc", "cut,9,"};
    ASSERT_EQ(KeyCommandsTestsRead(texts, table), kNoErr);
    // The skipped text leaves no gap, so entries after it move up by one: "full" is entry 1 and
    // "cut" is entry 4.
    ASSERT_EQ(table.Count(), 5u) << "the text without a comma is skipped";
    const CKeyCommands::SKeyValues* x = table.Entry(0);
    EXPECT_EQ(x->keyCode, 65);
    // Fields that the text does not reach are 0. For the modifiers 0 means up, not either, so
    // "x,65" asks for all four to be up.
    EXPECT_EQ(x->character, 0);
    EXPECT_EQ(x->character2, 0);
    EXPECT_EQ(x->shift + x->option + x->control + x->command, 0);
    const CKeyCommands::SKeyValues* full = table.Entry(1);
    EXPECT_EQ(full->keyCode, 46);
    EXPECT_EQ(full->character, 127);
    EXPECT_EQ(full->character2, 8);
    EXPECT_EQ(full->shift, 0);
    EXPECT_EQ(full->option, 1);
    EXPECT_EQ(full->control, 2);
    EXPECT_EQ(full->command, 1);
    // Seven numbers are used, so the seventh goes to Command and the 8 is dropped.
    EXPECT_EQ(table.Entry(2)->command, 7) << "an empty name still counts; an eighth number is ignored";
    EXPECT_EQ(table.Entry(3)->keyCode, 0) << "no number after the comma";
    EXPECT_EQ(table.Entry(4)->keyCode, 9);
    EXPECT_EQ(table.Entry(5), nullptr);

    // A second read gives the same table, not one twice as long.
    ASSERT_EQ(KeyCommandsTestsRead(texts, table), kNoErr);
    EXPECT_EQ(table.Count(), 5u);
}

TEST_F(KeyCommandsTests, EveryCutOfAnEntryReadsWithoutFault)
{
    // The numbers are chosen to be out of range: one just past 32 bits, a negative one, one past
    // 64 bits and one past a byte. The test checks that they are read and counted and says nothing
    // of the values stored.
    const std::string entry = "name,4294967296,-1,99999999999999999999,300,2,1,0";
    // The cuts run from the empty text to the whole entry. Up to "name" there is no comma and the
    // table stays empty; from "name," on there is one entry, even when a number is cut in half.
    for (size_t n = 0; n <= entry.size(); ++n) {
        const std::string cut = entry.substr(0, n);
        CKeyCommands table;
        ASSERT_EQ(KeyCommandsTestsRead({cut.c_str()}, table), kNoErr) << cut;
        EXPECT_EQ(table.Count(), cut.find(',') == std::string::npos ? 0u : 1u) << cut;
    }
}

TEST_F(KeyCommandsTests, TheResourceFilesListIsReadAndAMissingListAnswersItsError)
{
    CKeyCommands table;
    std::unique_ptr<CResourceEnv> saveRevert = OpenData("saverevert");
    ASSERT_TRUE(saveRevert->IsValid());
    ASSERT_EQ(ReadKeyCommands(*saveRevert, table), kNoErr);
    ASSERT_EQ(table.Count(), 1u);
    EXPECT_EQ(table.FindKey('d'), 0);
    EXPECT_EQ(table.FindKey('D'), 0);

    std::unique_ptr<CResourceEnv> without = OpenData("exporttree");
    ASSERT_TRUE(without->IsValid());
    // The table still holds the entry from the first list here. It has to be empty after a failed
    // read too, or the old commands would go on matching.
    EXPECT_NE(ReadKeyCommands(*without, table), kNoErr);
    EXPECT_EQ(table.Count(), 0u) << "the old entries went first";
}

TEST_F(KeyCommandsTests, ModifierBytesAskForUpDownOrEither)
{
    CKeyCommands table;
    // Shift must be up; Control must be down; all either; Option up and Command up.
    ASSERT_EQ(KeyCommandsTestsRead({"up,0,97,0,0,2,2,2", "ctl,0,97,0,2,2,1,2", "any,0,97,0,2,2,2,2",
                                    "plain,0,97,0,0,0,0,0"},
                                   table),
              kNoErr);
    // Each row gives the answers of entries 0 to 3 for one state of the two keys. With Control
    // alone held, "up" still matches because it asks only about Shift, while "plain" does not
    // because it wants all four up.
    struct SCase {
        bool shift, control;
        int32_t up, ctl, any, plain;
    } cases[] = {
        {false, false, 1, 0, 1, 1},
        {true, false, 0, 0, 1, 0},
        {false, true, 1, 1, 1, 0},
        {true, true, 0, 1, 1, 0},
    };
    // The keys are set before the event is built, so the state the event records is this row's.
    for (const SCase& c : cases) {
        Hold(VK_SHIFT, c.shift);
        Hold(VK_CONTROL, c.control);
        const std::string what = std::string(c.shift ? "shift " : "") + (c.control ? "control" : "");
        EXPECT_EQ(table.MatchKey(0, 'a'), bool(c.up)) << what;
        EXPECT_EQ(table.MatchKey(1, 'a'), bool(c.ctl)) << what;
        EXPECT_EQ(table.MatchKey(2, 'a'), bool(c.any)) << what;
        EXPECT_EQ(table.MatchKey(3, 'a'), bool(c.plain)) << what;
        // The event's recorded state counts the same way.
        CPlatformData event(0, WM_CHAR, 'a', 0);
        event.SetMessage0('a');
        EXPECT_EQ(table.MatchEvent(&event, 1), bool(c.ctl)) << what;
    }
}

TEST_F(KeyCommandsTests, EventsMatchTheKeyCodeOrTheCharactersByTheirKind)
{
    CKeyCommands table;
    // All modifiers are 2, so only the values decide. Entry 0 has the characters 100 and 68 ("d"
    // and "D"), entry 1 the key code 68, and entry 2 the second character 120 ("x").
    ASSERT_EQ(KeyCommandsTestsRead({"chars only,0,100,68,2,2,2,2", "code,68,0,0,2,2,2,2", "second,0,0,120,2,2,2,2"},
                                   table),
              kNoErr);
    auto event = [](UINT message, uintptr_t value) {
        CPlatformData data(0, message, WPARAM(value), 0);
        data.SetMessage0(value);
        return data;
    };
    // The value 68 is both the key code of the D key and the character "D", so only the kind of
    // message tells which field it is compared with.
    const CPlatformData downD = event(WM_KEYDOWN, 68), sysDownD = event(WM_SYSKEYDOWN, 68);
    const CPlatformData charD = event(WM_CHAR, 68), chard = event(WM_CHAR, 100), charx = event(WM_SYSCHAR, 120);
    // A key-up has no match even with the right code. The zero key-down equals the key code field
    // of entry 0, but a zero there means not set.
    const CPlatformData up = event(WM_KEYUP, 68), down0 = event(WM_KEYDOWN, 0);
    EXPECT_FALSE(table.MatchEvent(&downD, 0)) << "a key-down never matches key code 0";
    EXPECT_FALSE(table.MatchEvent(&down0, 0));
    EXPECT_TRUE(table.MatchEvent(&charD, 0));
    EXPECT_TRUE(table.MatchEvent(&chard, 0));
    EXPECT_TRUE(table.MatchEvent(&downD, 1));
    EXPECT_TRUE(table.MatchEvent(&sysDownD, 1));
    EXPECT_FALSE(table.MatchEvent(&charD, 1)) << "a character message never looks at the key code";
    EXPECT_FALSE(table.MatchEvent(&up, 1));
    EXPECT_FALSE(table.MatchEvent(nullptr, 1));
    EXPECT_TRUE(table.MatchEvent(&charx, 2));

    // The search gives the index of the first entry that matches, or -1. Entry 0 has no key code,
    // so the key-down of D goes on to entry 1, while the character "d" stops at entry 0.
    EXPECT_EQ(table.FindEvent(&downD), 1);
    EXPECT_EQ(table.FindEvent(&chard), 0);
    EXPECT_EQ(table.FindEvent(&charx), 2);
    EXPECT_EQ(table.FindEvent(&up), -1);
    EXPECT_EQ(table.FindKey(68), 0);
    EXPECT_EQ(table.FindKey(120), 2);
    EXPECT_EQ(table.FindKey(0), -1) << "zero fields never match";
    // This looks at the second character alone: 68 is entry 0's second and matches, 100 is its
    // first and does not.
    EXPECT_TRUE(table.MatchSecondKey(0, 68));
    EXPECT_FALSE(table.MatchSecondKey(0, 100));
    // An index past the three entries answers false, so a caller need not check the count first.
    EXPECT_FALSE(table.MatchKey(7, 68)) << "no such entry";

    CKeyCommands empty;
    EXPECT_EQ(empty.FindEvent(&downD), -1);
    EXPECT_EQ(empty.FindKey(68), -1);
}
