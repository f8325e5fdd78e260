/*
 * Opens, advances and closes progress levels and checks the events they send and the fractions
 * they report. Levels form a stack for the thread: an inner level fills one step of the level
 * around it, and the outermost gives the thread's position. The fixture sets up the thread's state
 * and subscribes Listener, which stores the events in gEvents and replies with gAnswer; both are
 * reset before each of its tests. Levels opened in a test body are gone before TearDown ends the
 * thread state.
 */
#include "fulcrum/core/Progress.h"

#include "fulcrum/core/tests/GlobalPool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The pointers are compared as addresses only; a level may be destroyed by the time its events are
// looked at.
struct Event {
    int32_t event;
    const CProgress* innermost;
    const CProgress* outermost;
    bool operator==(const Event&) const = default;
};

std::vector<Event> gEvents;
int32_t gAnswer;

int32_t Listener(intptr_t, const CCFEntryParms* parms, CCFEntryData*)
{
    gEvents.push_back({parms->Value(), reinterpret_cast<const CProgress*>(parms->Par0()),
                       reinterpret_cast<const CProgress*>(parms->Par1())});
    return gAnswer;
}

std::vector<int32_t> Values()
{
    std::vector<int32_t> v;
    for (const Event& e : gEvents)
        v.push_back(e.event);
    return v;
}

class ProgressTest : public GlobalPoolTest {
protected:
    void SetUp() override
    {
        GlobalPoolTest::SetUp();
        ASSERT_TRUE(CProgress::InitializeDefaultThread(64, CDynParms(4, 4)));
        ASSERT_TRUE(CProgress::SubscribeToTLCF(1, &Listener));
        gEvents.clear();
        gAnswer = 0;
    }
    void TearDown() override { EXPECT_TRUE(CProgress::TerminateDefaultThread()); }
};

} // namespace

TEST_F(ProgressTest, OpeningAndClosingTheOutermostLevelSendsItsEventsInOrder)
{
    {
        CProgress p(3, "Rendering", 1);
        // Event 3 goes with the message and 4 with the cancellable flag, the same numbers
        // SetMessage and SetCancellable(1) send further down.
        EXPECT_EQ(Values(), (std::vector<int32_t>{0, 1, 3, 4}));
        EXPECT_EQ(gEvents[0], (Event{0, &p, &p}));
        EXPECT_STREQ(p.Message(), "Rendering");
        EXPECT_EQ(p.Level(), 0u);
        EXPECT_TRUE(CProgress::ThreadActive());
        gEvents.clear();
    }
    // Three steps were still open, so closing first completes them with event 2; 7 follows because
    // no level is left.
    EXPECT_EQ(Values(), (std::vector<int32_t>{2, 6, 7}));
    EXPECT_FALSE(CProgress::ThreadActive());
    EXPECT_EQ(CProgress::ThreadPosition(), 0.0f);

    gEvents.clear();
    {
        CProgress done(1, nullptr, 0);
        done.AdvanceAll(nullptr);
        gEvents.clear();
    }
    EXPECT_EQ(Values(), (std::vector<int32_t>{6, 7})) << "no step remained, no event 2";
}

TEST_F(ProgressTest, NestedLevelsCarryTheirInnerFractionOutwards)
{
    CProgress outer(4, nullptr, 0);
    outer.Advance(nullptr, 1);
    {
        CProgress inner(10, nullptr, 0);
        EXPECT_EQ(inner.Level(), 1u);
        EXPECT_EQ(CProgress::ActiveLevel(), 1u);
        EXPECT_EQ(CProgress::Get(1), &inner);
        gEvents.clear();
        inner.Advance("half", 5);
        EXPECT_EQ(Values(), (std::vector<int32_t>{3, 2}));
        EXPECT_EQ(gEvents.back(), (Event{2, &inner, &outer}));
        EXPECT_FLOAT_EQ(inner.Position(), 0.5f);
        // One of four steps is done and the inner level is half through the second: 1/4 + 0.5 *
        // 1/4 = 0.375.
        EXPECT_FLOAT_EQ(outer.Position(), 0.375f);
        EXPECT_FLOAT_EQ(CProgress::ThreadPosition(), 0.375f);
        gEvents.clear();
    }
    EXPECT_EQ(Values(), (std::vector<int32_t>{2, 6})) << "an inner level sends no event 7";
    EXPECT_FLOAT_EQ(outer.Position(), 0.5f);
}

TEST_F(ProgressTest, StepsAreCappedAndACompleteLevelIgnoresFurtherAdvances)
{
    CProgress p(0, nullptr, 0);
    EXPECT_EQ(p.ExpectedSteps(), 1u);
    EXPECT_FLOAT_EQ(p.StepSize(), 1.0f);

    CProgress q(4, nullptr, 0);
    gAnswer = 24;
    // The request is cut to the 4 steps left, so adding it to the completed ones cannot wrap.
    EXPECT_EQ(q.Advance(nullptr, 0xFFFFFFFFu), 24) << "the listener's answer comes back";
    EXPECT_EQ(q.CompletedSteps(), 4u);
    EXPECT_FLOAT_EQ(q.Position(), 1.0f);
    gEvents.clear();
    EXPECT_EQ(q.Advance("more", 1), 0);
    EXPECT_TRUE(gEvents.empty());
    EXPECT_STRNE(q.Message(), "more");
}

TEST_F(ProgressTest, MessagesAreCappedAt63Characters)
{
    const std::string longText(100, 'x');
    CProgress p(1, longText.c_str(), 0);
    EXPECT_EQ(std::string(p.Message()), std::string(63, 'x'));
    gEvents.clear();
    EXPECT_EQ(p.SetMessage(nullptr), 0);
    EXPECT_TRUE(gEvents.empty());
    p.SetMessage("short");
    EXPECT_STREQ(p.Message(), "short");
    p.SetCancellable(1);
    p.SetCancellable(0);
    EXPECT_EQ(Values(), (std::vector<int32_t>{3, 4, 5}));
}

TEST_F(ProgressTest, ALevelClosedOutOfOrderLeavesNoStaleEntry)
{
    CProgress* a = new CProgress(2, nullptr, 0);
    CProgress* b = new CProgress(2, nullptr, 0);
    CProgress* c = new CProgress(2, nullptr, 0);
    delete b;
    // Closing the middle level removes its own entry and not the top one; c must still be found
    // when it is closed.
    ASSERT_EQ(CProgress::thar->Used(), 2u);
    delete c;
    ASSERT_EQ(CProgress::thar->Used(), 1u);
    EXPECT_EQ(CProgress::Get(0), a);
    a->Advance(nullptr, 1);
    EXPECT_FLOAT_EQ(a->Position(), 0.5f);
    delete a;
    EXPECT_FALSE(CProgress::ThreadActive());
}

TEST_F(ProgressTest, ACopyLeavesTheStackAlone)
{
    CProgress p(2, "copied", 0);
    p.SetUserData0(7);
    {
        CProgress copy(p);
        // The copy takes message and user data but no place on the stack, and its destructor must
        // not remove the entry of p.
        EXPECT_EQ(CProgress::thar->Used(), 1u);
        EXPECT_STREQ(copy.Message(), "copied");
        EXPECT_EQ(copy.UserData0(), 7);
    }
    EXPECT_EQ(CProgress::thar->Used(), 1u);
    EXPECT_EQ(CProgress::Get(0), &p);
}

TEST_F(ProgressTest, ListenersAreManagedByIdentity)
{
    EXPECT_TRUE(CProgress::IsTLCFSubscriber(1));
    EXPECT_FALSE(CProgress::RemoveFromTLCF(2));
    EXPECT_TRUE(CProgress::RemoveFromTLCF(1));
    EXPECT_FALSE(CProgress::IsTLCFSubscriber(1));
    CProgress p(1, nullptr, 0);
    EXPECT_TRUE(gEvents.empty());
}

TEST(ProgressWithoutThreadTest, LevelsStillCountButSendNothing)
{
    // A false here confirms that no thread state exists; the level then keeps its own count, and
    // no position is held for the thread.
    ASSERT_FALSE(CProgress::TerminateDefaultThread());
    CProgress p(4, nullptr, 0);
    EXPECT_EQ(p.Advance(nullptr, 2), 0);
    EXPECT_FLOAT_EQ(p.Position(), 0.5f);
    EXPECT_EQ(CProgress::ThreadPosition(), 0.0f);
}
