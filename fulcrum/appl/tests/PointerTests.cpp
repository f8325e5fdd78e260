/*
 * Checks the application's pointer state, which can be busy, hidden, masked or system, against the
 * platform's cursor and against what receivers are told. Scope objects change that state when
 * built and put it back when they end; they are not handed an application, so the fixture's one
 * must exist first. Receivers write to gLog, counting pointer updates, which they may claim, and
 * noting modality changes as text. Cursor state and log outlive a single test, so SetUp resets
 * both before it creates the application.
 */
#include "fulcrum/appl/PointerScopes.h"

#include "fulcrum/appl/HeadlessAppl.h"
#include "fulcrum/core/Timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct SReceiverLog {
    std::vector<std::string> seen;
    int pointerAsks = 0;
    bool ownsPointer = false;
};
SReceiverLog gLog;

// The name is a template argument so that each subscription has its own function and its entries
// can be told apart. An entry joins name, kind and message: "A7:0" is receiver A, kind 7, message
// 0.
template <char kName> int32_t PointerReceiver(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    auto* data = reinterpret_cast<CReceiverData*>(parms->Par0());
    if (parms->Value() == kRcvPointer) {
        ++gLog.pointerAsks;
        if (gLog.ownsPointer)
            CAppl::SetPointerHandled(*data);
    } else if (parms->Value() == kRcvModality || parms->Value() == kRcvOsModality) {
        gLog.seen.push_back(std::string(1, kName) + std::to_string(parms->Value()) + ":" +
                            std::to_string(data->Message0()));
    }
    return 0;
}

class PointerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        platform::ResetWindowing();
        gLog = SReceiverLog{};
        appl = std::make_unique<CHeadlessAppl>();
    }
    void TearDown() override
    {
        appl.reset();
        platform::ResetWindowing();
    }
    // The display count the pointer primitives left: 0 shown, -1 hidden.
    static int32_t CursorCount()
    {
        // Going up and down again leaves the count as it was, and the second call returns that
        // value: a hidden -1 goes to 0 and back to -1.
        platform::ShowCursor(true);
        return platform::ShowCursor(false);
    }
    std::unique_ptr<CHeadlessAppl> appl;
};

} // namespace

TEST_F(PointerTest, NestedScopesRestoreOnlyWhatTheyChanged)
{
    {
        CPointerBusy outer;
        EXPECT_TRUE(appl->PointerBusy());
        EXPECT_TRUE(platform::IsWaitCursor());
        {
            CPointerBusy inner;
            // Scopes end in reverse order: this one restores busy first, then inner, which changed
            // nothing, leaves it so, and only outer clears it.
            CPointerReady ready;
            EXPECT_FALSE(platform::IsWaitCursor());
        }
        EXPECT_TRUE(appl->PointerBusy()) << "the inner scope found it busy";
        EXPECT_TRUE(platform::IsWaitCursor());
    }
    EXPECT_FALSE(appl->PointerBusy());
    EXPECT_FALSE(platform::IsWaitCursor());

    {
        CPointerHider hider;
        EXPECT_EQ(CursorCount(), -1);
        CPointerShower shower;
        EXPECT_EQ(CursorCount(), 0);
        CPointerHider again;
        EXPECT_TRUE(appl->PointerHidden());
    }
    EXPECT_FALSE(appl->PointerHidden());
    EXPECT_EQ(CursorCount(), 0);

    {
        CPointerSys sys;
        EXPECT_TRUE(appl->PointerSystem());
        // A copied scope ends as well, and the two endings together must still leave the state
        // cleared.
        CPointerSys copy(sys);
    }
    EXPECT_FALSE(appl->PointerSystem());
}

TEST_F(PointerTest, AMaskedHiddenPointerStaysHiddenWhenUnmasked)
{
    appl->HidePointer();
    appl->MaskPointer();
    appl->UnmaskPointer();
    EXPECT_TRUE(appl->PointerHidden());
    EXPECT_EQ(CursorCount(), -1);
    appl->ShowPointer();
    EXPECT_EQ(CursorCount(), 0);

    // The mask holds only while a receiver owns the pointer: without one the update that
    // follows the mask takes it off again.
    appl->MaskPointer();
    EXPECT_FALSE(appl->PointerMasked());
    EXPECT_EQ(CursorCount(), 0);
    ASSERT_TRUE(appl->SubscribeToRCF(1, &PointerReceiver<'A'>, 10));
    gLog.ownsPointer = true;
    appl->MaskPointer();
    EXPECT_TRUE(appl->PointerMasked());
    EXPECT_EQ(CursorCount(), -1);
    appl->UnmaskPointer();
    EXPECT_EQ(CursorCount(), 0);
}

TEST_F(PointerTest, ShowingMakesTheCursorVisibleWhateverUnmatchedHidesLeft)
{
    // Both primitives reach a fixed count, not a step: from -5 the show arrives at 0, and from 3
    // the hide arrives at -1.
    for (int i = 0; i < 5; ++i)
        platform::ShowCursor(false);
    appl->show_p();
    EXPECT_EQ(CursorCount(), 0);
    for (int i = 0; i < 3; ++i)
        platform::ShowCursor(true);
    appl->hide_p();
    EXPECT_EQ(CursorCount(), -1);
}

TEST_F(PointerTest, TheThrottledUpdateRunsOncePerTickAndAReceiverCanOwnThePointer)
{
    ASSERT_TRUE(appl->SubscribeToRCF(1, &PointerReceiver<'A'>, 10));
    // Zeroed after subscribing, so updates that ran earlier do not count.
    gLog.pointerAsks = 0;
    const uint32_t before = CTimer::Ticks();
    for (int i = 0; i < 1000; ++i)
        appl->PointerHeart(true);
    const uint32_t ticks = CTimer::Ticks() - before;
    // Only an upper bound holds, since the loop's speed varies: if it spans 2 ticks, at most 3
    // updates may run.
    EXPECT_LE(uint32_t(gLog.pointerAsks), ticks + 1);
    const int asks = gLog.pointerAsks;
    appl->PointerHeart(false);
    appl->PointerHeart(false);
    EXPECT_EQ(gLog.pointerAsks, asks + 2) << "unthrottled updates always run";

    // An owner keeps the shape; hidden still hides.
    gLog.ownsPointer = true;
    appl->SetPointerBusy();
    EXPECT_TRUE(platform::IsWaitCursor());
    appl->HidePointer();
    EXPECT_EQ(CursorCount(), -1);
    appl->ShowPointer();
    EXPECT_EQ(CursorCount(), 0);
}

TEST_F(PointerTest, AnOsModalityRaisesBothLevelsAndReceiversSeeItForwardsThenBackwards)
{
    ASSERT_TRUE(appl->SubscribeToRCF(1, &PointerReceiver<'A'>, 10));
    ASSERT_TRUE(appl->SubscribeToRCF(2, &PointerReceiver<'B'>, 20));
    // Hidden beforehand, so the modality has a state to change and the checks after the block can
    // see it restored.
    appl->HidePointer();
    {
        COsModality modal;
        EXPECT_EQ(appl->Modality(), 1u);
        EXPECT_EQ(appl->OsModality(), 1u);
        EXPECT_FALSE(appl->PointerHidden()) << "the pointer is shown for the dialog";
        EXPECT_TRUE(appl->PointerSystem());
        EXPECT_FALSE(appl->CanActivate(0));
        EXPECT_FALSE(appl->PointerFulcrum(1));
    }
    EXPECT_EQ(appl->Modality(), 0u);
    EXPECT_EQ(appl->OsModality(), 0u);
    EXPECT_TRUE(appl->PointerHidden());
    EXPECT_FALSE(appl->PointerSystem());
    // Going in, kind 7 and then kind 8 reach A before B with message 0. Coming out, everything is
    // mirrored with message 1: kind 8 first, and B before A.
    const std::vector<std::string> expected{"A7:0", "B7:0", "A8:0", "B8:0", "B8:1", "A8:1", "B7:1", "A7:1"};
    EXPECT_EQ(gLog.seen, expected);
}
