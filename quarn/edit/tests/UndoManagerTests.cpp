/*
 * Checks a ring of 16 undo steps and the way a step carries the document's time. PostAction fills
 * the slot at the next index and takes ownership; Undo runs the action at the last index and moves
 * both indices back, and Redo runs the one at next and moves them forward. An action's undone mark
 * tells whether it may be undone or redone, and a step without a suitable action beeps and leaves
 * the indices alone. Counting actions report their deletion, which makes ownership visible. The
 * document tests add a scene entity that notes evaluation times, so a needless evaluation shows.
 */
#include "quarn/scene/UndoManager.h"
#include <gtest/gtest.h>
#include <vector>


#include <algorithm>
#include <memory>
#include <string>

#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/core/tests/GlobalPool.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/Beep.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/scene/tests/ObjectFixtures.h"

namespace {

// Records its own deletion by number; its Undo and Redo answer `answer` and are counted.
class CCountedAction : public CUndoAction {
public:
    CCountedAction(int n, std::vector<int>& deleted) : n_(n), deleted_(deleted) {}
    // Writes to the test's vector, so the vector must still exist when the ring deletes the
    // action.
    ~CCountedAction() override { deleted_.push_back(n_); }
    int32_t Undo() override
    {
        ++undos;
        return answer;
    }
    int32_t Redo() override
    {
        ++redos;
        return answer;
    }
    int n_;
    std::vector<int>& deleted_;
    int32_t answer = 0;
    int undos = 0;
    int redos = 0;
};

// The ring's slot table comes from the global pool.
class UndoManagerTest : public PooledTest {};

// The ring's indices and the beeps an operation caused.
struct SUndoRingState {
    // The slot that undo takes; it wraps from 0 to 15 when stepping back.
    int32_t last;
    // The slot that a post fills and a redo takes.
    int32_t next;
    uint32_t beeps;
};

// Steps of a ring script: 'p' posts a new action, 'u' undoes, 'r' redoes, 'c' clears.
struct SUndoRingStep {
    char op;
    SUndoRingState after;
};

} // namespace

// Two posts give last 1 and next 2; two undos go through (0, 1) to (15, 0), and two redos come
// back the same way. A refused step beeps once, still answers 0 and moves neither index.
TEST_F(UndoManagerTest, StepsThroughTheRingAsTheEditMenuDoes)
{
    struct SCase {
        const char* name;
        std::vector<SUndoRingStep> steps;
    };
    const SCase cases[] = {
        {"an empty ring beeps at undo and redo", {{'u', {0, 0, 1}}, {'r', {0, 0, 1}}}},
        {"one action: undo, a second undo finds slot 15 empty, redo takes slot 0 again",
         {{'p', {0, 1, 0}}, {'u', {15, 0, 0}}, {'u', {15, 0, 1}}, {'r', {0, 1, 0}}, {'r', {0, 1, 1}}}},
        {"undo twice and redo twice",
         {{'p', {0, 1, 0}}, {'p', {1, 2, 0}}, {'u', {0, 1, 0}}, {'u', {15, 0, 0}}, {'r', {0, 1, 0}},
          {'r', {1, 2, 0}}}},
        {"clearing keeps next and last; the next post takes the old next",
         {{'p', {0, 1, 0}}, {'p', {1, 2, 0}}, {'c', {1, 2, 0}}, {'u', {1, 2, 1}}, {'p', {2, 3, 0}},
          {'u', {1, 2, 0}}, {'u', {1, 2, 1}}}},
    };
    for (const SCase& c : cases) {
        std::vector<int> deleted;
        CUndoManager m;
        int posted = 0;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const SUndoRingStep& s = c.steps[i];
            // The beep count keeps running across steps, so each step is measured against its own
            // start.
            const uint32_t beeps = platform::BeepCount();
            switch (s.op) {
            case 'p': EXPECT_EQ(m.PostAction(new CCountedAction(posted++, deleted)), 0); break;
            case 'u': EXPECT_EQ(m.Undo(), 0); break;
            case 'r': EXPECT_EQ(m.Redo(), 0); break;
            case 'c': EXPECT_EQ(m.ClearHistory(), 0); break;
            }
            const std::string where = std::string(c.name) + ", step " + std::to_string(i);
            EXPECT_EQ(m.LastIndex(), s.after.last) << where;
            EXPECT_EQ(m.NextIndex(), s.after.next) << where;
            EXPECT_EQ(platform::BeepCount() - beeps, s.after.beeps) << where;
        }
    }
}

TEST_F(UndoManagerTest, UndoAndRedoRunTheActionAndMarkIt)
{
    std::vector<int> deleted;
    CUndoManager m;
    auto* a = new CCountedAction(0, deleted);
    m.PostAction(a);
    EXPECT_TRUE(m.CanUndo());
    EXPECT_FALSE(m.CanRedo());
    ASSERT_EQ(m.Undo(), 0);
    EXPECT_EQ(a->undos, 1);
    EXPECT_EQ(a->undone, 1);
    EXPECT_FALSE(m.CanUndo());
    EXPECT_TRUE(m.CanRedo());
    EXPECT_EQ(m.NextAction(), a);
    ASSERT_EQ(m.Redo(), 0);
    EXPECT_EQ(a->redos, 1);
    EXPECT_EQ(a->undone, 0);
    EXPECT_EQ(m.LastAction(), a);
}

TEST_F(UndoManagerTest, SeventeenthPostDropsTheFirstAndNextActionTracksTheRing)
{
    std::vector<int> deleted;
    // Addresses to compare with; posted[0] is no longer valid once the seventeenth post has
    // deleted it.
    std::vector<CUndoAction*> posted;
    {
        CUndoManager m;
        EXPECT_EQ(m.NextAction(), nullptr);
        for (int i = 0; i < 16; ++i) {
            posted.push_back(new CCountedAction(i, deleted));
            EXPECT_EQ(m.PostAction(posted.back()), 0);
            EXPECT_EQ(m.LastAction(), posted.back());
            // Until the ring has been full the slot after the last is empty, except that the
            // last slot wraps to slot 0.
            EXPECT_EQ(m.NextAction(), i == 15 ? posted[0] : nullptr) << i;
        }
        EXPECT_EQ(m.LastIndex(), 15);
        EXPECT_TRUE(deleted.empty());

        // After 16 posts next has wrapped to 0, so this post takes slot 0 and deletes action 0
        // that was there.
        EXPECT_EQ(m.PostAction(new CCountedAction(16, deleted)), 0);
        EXPECT_EQ(deleted, std::vector<int>{0});
        EXPECT_EQ(m.LastIndex(), 0);
        EXPECT_EQ(m.NextIndex(), 1);
        EXPECT_EQ(m.NextAction(), posted[1]);  // now the oldest action
        EXPECT_FALSE(m.CanRedo());             // but not an undone one
    }
    // One was deleted by the seventeenth post and 16 by the manager's destructor at the end of the
    // block.
    EXPECT_EQ(deleted.size(), 17u);  // the ring owns what was posted
}

TEST_F(UndoManagerTest, SixteenUndosTakeBackAFullRingAndTheSeventeenthBeeps)
{
    std::vector<int> deleted;
    CUndoManager m;
    for (int i = 0; i < 16; ++i)
        m.PostAction(new CCountedAction(i, deleted));
    for (int i = 0; i < 16; ++i) {
        ASSERT_TRUE(m.CanUndo()) << i;
        ASSERT_EQ(m.Undo(), 0);
    }
    // Last has gone round to 15 again and slot 15 is full, so only the undone mark there stops a
    // seventeenth undo.
    const uint32_t beeps = platform::BeepCount();
    EXPECT_EQ(m.Undo(), 0);
    EXPECT_EQ(platform::BeepCount(), beeps + 1);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(m.Slot(i)->undone, 1) << i;
}

TEST_F(UndoManagerTest, ClearHistoryDeletesEveryActionAndKeepsTheIndices)
{
    std::vector<int> deleted;
    CUndoManager m;
    for (int i = 0; i < 3; ++i)
        m.PostAction(new CCountedAction(i, deleted));
    ASSERT_EQ(m.Undo(), 0);  // an undone action goes as well
    EXPECT_EQ(m.ClearHistory(), 0);
    EXPECT_EQ(deleted.size(), 3u);
    for (int i = 0; i < m.RingSize(); ++i)
        EXPECT_EQ(m.Slot(i), nullptr) << i;
    // Three posts gave last 2 and next 3, and the undo moved them to 1 and 2; clearing leaves them
    // there, so the next post lands in slot 2.
    EXPECT_EQ(m.LastIndex(), 1);
    EXPECT_EQ(m.NextIndex(), 2);
    m.PostAction(new CCountedAction(9, deleted));
    EXPECT_NE(m.Slot(2), nullptr);
}

// Actions undone before a new one is posted cannot be redone after it: they would replay onto
// a scene that the new action changed.
TEST_F(UndoManagerTest, PostingDropsTheUndoneActionsThatFollow)
{
    struct SCase {
        int posted;
        int undone;
        std::vector<int> dropped;  // by the post after the undos
    };
    // With 17 posted, action 0 is gone already and action 16 sits in slot 0. Three undos take 16,
    // 15 and 14, and the new post takes the slot of 14 and drops all three.
    const SCase cases[] = {
        {3, 0, {}},
        {3, 1, {2}},
        {3, 2, {1, 2}},
        {16, 16, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {17, 3, {14, 15, 16}},
    };
    for (const SCase& c : cases) {
        std::vector<int> deleted;
        CUndoManager m;
        for (int i = 0; i < c.posted; ++i)
            m.PostAction(new CCountedAction(i, deleted));
        deleted.clear();  // the seventeenth post's own drop
        for (int i = 0; i < c.undone; ++i)
            ASSERT_EQ(m.Undo(), 0);
        auto* fresh = new CCountedAction(100, deleted);
        m.PostAction(fresh);
        std::sort(deleted.begin(), deleted.end());
        EXPECT_EQ(deleted, c.dropped) << c.posted << " posted, " << c.undone << " undone";
        EXPECT_FALSE(m.CanRedo()) << c.posted << " posted, " << c.undone << " undone";
        const uint32_t beeps = platform::BeepCount();
        EXPECT_EQ(m.Redo(), 0);
        EXPECT_EQ(platform::BeepCount(), beeps + 1);
        // What was not undone stays undoable behind the new action.
        ASSERT_EQ(m.Undo(), 0);
        EXPECT_EQ(fresh->undone, 1);
        // The undo above took the new action, so another remains only if some posted action was
        // never undone.
        EXPECT_EQ(m.CanUndo(), c.posted > c.undone) << c.posted << " posted, " << c.undone << " undone";
    }
}

// The ring steps and marks even when the action fails, so a failing action does not block the
// others; the caller learns of it from the result.
TEST_F(UndoManagerTest, AFailingUndoOrRedoIsReportedAndTheActionStillMarked)
{
    std::vector<int> deleted;
    CUndoManager m;
    auto* a = new CCountedAction(0, deleted);
    a->answer = kErrOutOfMemory;
    m.PostAction(a);
    EXPECT_EQ(m.Undo(), kErrOutOfMemory);
    EXPECT_EQ(a->undone, 1);
    EXPECT_EQ(m.LastIndex(), 15);
    EXPECT_EQ(m.NextIndex(), 0);
    EXPECT_EQ(m.Redo(), kErrOutOfMemory);
    EXPECT_EQ(a->undone, 0);
    EXPECT_EQ(m.LastIndex(), 0);
    EXPECT_EQ(m.NextIndex(), 1);
}

TEST_F(UndoManagerTest, ARingWithoutMemoryForItsSlotsRefusesActionsAndAnswersOutOfMemory)
{
    CRefusingPool pool;  // the global pool while the ring lives
    pool.left = 1;       // the ring itself, and then no slot table
    auto ring = std::make_unique<CUndoManager>();
    // Lifts the limit, so later allocations, such as the one in ClearHistory, succeed again.
    pool.left = -1;
    ASSERT_FALSE(ring->IsUsable());

    std::vector<int> deleted;
    const uint32_t beeps = platform::BeepCount();
    EXPECT_EQ(ring->PostAction(new CCountedAction(0, deleted)), kErrOutOfMemory);
    EXPECT_EQ(deleted, std::vector<int>{0}) << "the ring owns what it is given, and cannot keep it";
    EXPECT_EQ(ring->Undo(), kErrOutOfMemory);
    EXPECT_EQ(ring->Redo(), kErrOutOfMemory);
    EXPECT_EQ(platform::BeepCount(), beeps) << "no beep: there is no history to step through";
    EXPECT_FALSE(ring->CanUndo());
    EXPECT_FALSE(ring->CanRedo());
    EXPECT_EQ(ring->Slot(0), nullptr);

    // Clearing the history takes the slots again once there is memory for them.
    EXPECT_EQ(ring->ClearHistory(), 0);
    ASSERT_TRUE(ring->IsUsable());
    EXPECT_EQ(ring->PostAction(new CCountedAction(1, deleted)), 0);
    EXPECT_EQ(ring->Undo(), 0);
    // `deleted` was declared after ring and would be destroyed first, so the ring goes here, while
    // action 1 can still write its number.
    ring.reset();
}

// ---- Document time ------------------------------------------------------------------------------

namespace {

// An entity that notes the times it was evaluated at.
class CUndoTimeEntity : public CTestEntity {
public:
    std::vector<double> evaluatedAt;
    int32_t EvaluateAtTime(const double* t, uint8_t* changed, int32_t channel) override
    {
        evaluatedAt.push_back(*t);
        return C3dAnimBase::EvaluateAtTime(t, changed, channel);
    }
};

// A value change that follows the document's time, as the actions that exchange recorded and
// current values do: to the recorded time, exchange, and swap the document's time.
class CUndoTimeAction : public CUndoableAction {
public:
    CUndoTimeAction(C3dDocument* document, double& value, double before)
        : CUndoableAction(document), value_(value), other_(before)
    {
    }
    // A failure to reach the recorded time returns before the exchange, so the value is untouched.
    // The time is swapped last, so that the following redo can lead back to where the undo was
    // made.
    int32_t Undo() override
    {
        if (const int32_t err = GoToRecordedTime())
            return err;
        std::swap(value_, other_);
        return SwapDocumentTime();
    }
    // The exchange is its own inverse: other_ holds the value that is not current, so the same
    // steps serve both directions.
    int32_t Redo() override { return Undo(); }

private:
    double& value_;
    double other_;
};

class UndoManagerDocumentTest : public ScratchApplTest {
protected:
    void SetUp() override
    {
        ScratchApplTest::SetUp();
        gEvaluationFlags = 0;
        doc_ = std::make_unique<C3dDocument>();
        ASSERT_TRUE(doc_->EngineInit());
        doc_->SetSky(&sky_);
    }
    void TearDown() override
    {
        // sky_ belongs to the fixture, so the document lets go of it before the document is
        // destroyed.
        doc_->SetSky(nullptr);
        doc_.reset();
        ScratchApplTest::TearDown();
    }

    CUndoTimeEntity sky_;
    std::unique_ptr<C3dDocument> doc_;
};

} // namespace

// For recorded 1.0 and undone at 3.0, undo leaves the document at 1.0 with one evaluation there,
// and redo returns it to 3.0 with one evaluation there. With both at 2.0 the undo evaluates
// nothing, but the redo still evaluates once.
TEST_F(UndoManagerDocumentTest, UndoLeavesTheDocumentAtTheRecordedTimeAndRedoReturnsReEvaluated)
{
    struct SCase {
        double recorded;
        double undoneAt;
    };
    for (const SCase c : {SCase{1.0, 3.0}, SCase{2.0, 2.0}, SCase{4.0, 0.5}}) {
        double value = 0.0;
        ASSERT_EQ(doc_->SetTime(c.recorded, false), kNoErr);
        value = 7.0;  // the edit
        // Posted while the document stands at the recorded time, the one undo must return to.
        doc_->UndoManager().PostAction(new CUndoTimeAction(doc_.get(), value, 0.0));
        ASSERT_EQ(doc_->SetTime(c.undoneAt, false), kNoErr);
        sky_.evaluatedAt.clear();

        ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
        EXPECT_EQ(value, 0.0);
        EXPECT_EQ(doc_->CurrentKeyTime(), c.recorded) << c.recorded << " " << c.undoneAt;
        EXPECT_EQ(sky_.evaluatedAt, c.recorded == c.undoneAt ? std::vector<double>{}
                                                              : std::vector<double>{c.recorded});
        sky_.evaluatedAt.clear();

        ASSERT_EQ(doc_->UndoManager().Redo(), kNoErr);
        EXPECT_EQ(value, 7.0);
        EXPECT_EQ(doc_->CurrentKeyTime(), c.undoneAt) << c.recorded << " " << c.undoneAt;
        EXPECT_EQ(sky_.evaluatedAt, std::vector<double>{c.undoneAt});  // the scene there
        // The action refers to this iteration's `value`, so it must leave the ring before that
        // variable ends.
        ASSERT_EQ(doc_->UndoManager().ClearHistory(), 0);
    }
}

TEST_F(UndoManagerDocumentTest, KeptTimesLeaveTheDocumentWhereItIs)
{
    double value = 7.0;
    ASSERT_EQ(doc_->SetTime(1.0, false), kNoErr);
    auto* action = new CUndoTimeAction(doc_.get(), value, 0.0);
    // With both flags set, undo exchanges the value but leaves the time at 3.0 instead of going to
    // 1.0.
    action->keepTimeOnUndo = 1;
    action->keepDocumentTime = 1;
    doc_->UndoManager().PostAction(action);
    ASSERT_EQ(doc_->SetTime(3.0, false), kNoErr);
    ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
    EXPECT_EQ(value, 0.0);
    EXPECT_EQ(doc_->CurrentKeyTime(), 3.0);
    EXPECT_EQ(action->undone, 1);  // the ring marks it all the same
}
