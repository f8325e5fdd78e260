// The camera action through the document's undo ring: a camera change undone and redone, and
// the keys it writes in animation mode.

#include <gtest/gtest.h>

#include <cstring>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/edit/CameraAction.h"
#include "quarn/scene/3dCamera.h"
#include "quarn/scene/tests/DocumentFixture.h"

namespace {

// Gives each test a document with two cameras in standard slots, so that the main camera and
// another one can go through the same change.
class CameraActionTest : public SceneDocumentTest {
protected:
    void SetUp() override
    {
        SceneDocumentTest::SetUp();
        ASSERT_EQ(CreateNamedCamera(main_, "perspective", doc_->Database()), kNoErr);
        ASSERT_EQ(CreateNamedCamera(director_, "director", doc_->Database()), kNoErr);
        // The slot matters: the animation test expects keys for the camera in slot 0 and none for
        // the one in slot 7.
        doc_->SetStandardCamera(0, main_);
        doc_->SetStandardCamera(7, director_);
    }

    // A navigation as the document window makes one: action, change, capture, post.
    CCameraAction* Change(C3dCamera* camera)
    {
        // The action must be made before the camera is touched, because it takes the state to
        // return to when it is constructed.
        auto* action = new CCameraAction(camera, doc_.get());
        EXPECT_TRUE(action->IsValid());
        camera->angles = C3dVector(0.3, -0.7, 0.0);
        // The angles and the roll are plain fields; the calls after them carry the new values into
        // the camera's transform.
        camera->UpdateOrientation();
        camera->roll = 0.2;
        camera->ApplyBank();
        camera->viewAngle = 0.8;
        camera->panX = 0.05;
        camera->panY = -0.1;
        camera->zoomX = 2.0;
        camera->zoomY = 1.5;
        EXPECT_EQ(camera->OffsetPosition(C3dVector(1.0, 2.0, 3.0), false, false), kNoErr);
        camera->SetPendingKeyFlags(0x4 | 0x80 | 0x100);
        // Must follow the last change, since redo restores what is captured here.
        action->CaptureAfter();
        // The ring owns the action from here on; the returned pointer is good only while the ring
        // keeps it.
        EXPECT_EQ(doc_->UndoManager().PostAction(action), kNoErr);
        return action;
    }

    // Compares bytes, without tolerance: undo has to bring back the very same numbers, not values
    // computed anew that come close.
    static bool SameMatrix(const C34Matrix& a, const C34Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
    static bool SameState(const CCameraAction::SCameraState& a, const CCameraAction::SCameraState& b)
    {
        return std::memcmp(&a, &b, sizeof a) == 0;
    }

    C3dCamera* main_ = nullptr;
    C3dCamera* director_ = nullptr;
};

TEST_F(CameraActionTest, UndoAndRedoRestoreAllNineValuesAndTheTransform)
{
    // The starting state is made different from both the defaults and the values Change sets, so a
    // restore to the wrong state shows.
    main_->angles = C3dVector(-0.1, 1.2, 0.0);
    main_->UpdateOrientation();
    main_->viewAngle = 1.0;
    const CCameraAction::SCameraState before = CCameraAction::StateOf(*main_);
    const C34Matrix originBefore = main_->GetTransform().originMatrix;
    const C34Matrix mainBefore = main_->GetTransform().mainMatrix;

    CCameraAction* action = Change(main_);
    const CCameraAction::SCameraState after = CCameraAction::StateOf(*main_);
    const C34Matrix originAfter = main_->GetTransform().originMatrix;
    const C34Matrix mainAfter = main_->GetTransform().mainMatrix;
    // The action's own records are checked first, which separates a bad capture from a bad
    // restore.
    EXPECT_TRUE(SameState(action->Before(), before));
    EXPECT_TRUE(SameState(action->After(), after));

    ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
    EXPECT_TRUE(SameState(CCameraAction::StateOf(*main_), before));
    EXPECT_TRUE(SameMatrix(main_->GetTransform().originMatrix, originBefore));
    EXPECT_TRUE(SameMatrix(main_->GetTransform().mainMatrix, mainBefore));

    ASSERT_EQ(doc_->UndoManager().Redo(), kNoErr);
    EXPECT_TRUE(SameState(CCameraAction::StateOf(*main_), after));
    EXPECT_TRUE(SameMatrix(main_->GetTransform().originMatrix, originAfter));
    EXPECT_TRUE(SameMatrix(main_->GetTransform().mainMatrix, mainAfter));
    EXPECT_TRUE(main_->Timelines().Count() == 0) << "no keys outside animation mode";
}

// In animation mode only the main camera is keyed, on every camera channel, at the time the
// change was made; the action's own flag is the same afterwards.
TEST_F(CameraActionTest, OnlyTheMainCamerasUndoWritesKeysAtTheRecordedTime)
{
    doc_->SetAutoKey(true);
    doc_->Clock().ExtendKeyDuration(10.0);
    // The action made in the loop records this time, 2.0.
    doc_->Clock().SetAnimationTime(2.0);
    for (C3dCamera* camera : {main_, director_}) {
        SCOPED_TRACE(camera->Name());
        CCameraAction* action = Change(camera);
        ASSERT_EQ(action->animationMode, 1);
        ASSERT_EQ(action->recordedTime, 2.0);
        // Moving the clock to 5.0 separates the time of the undo from the recorded time; a key at
        // 5.0 would mean the wrong one was used.
        doc_->Clock().SetAnimationTime(5.0);
        ASSERT_EQ(doc_->UndoManager().Undo(), kNoErr);
        EXPECT_EQ(action->animationMode, 1);
        // These seven channels are the camera's; the main camera must have exactly one key on
        // each.
        for (uint32_t channel = 7; channel <= 13; ++channel) {
            w3dCTimelineBase* t = camera->Timelines().Timeline(int32_t(channel));
            if (camera == director_) {
                EXPECT_EQ(t, nullptr) << channel;
                // For the other camera not even a timeline may exist, so there is nothing further
                // to check.
                continue;
            }
            // Stops the test here on null, because the next checks use the timeline.
            ASSERT_NE(t, nullptr) << channel;
            ASSERT_EQ(t->KeyCount(), 1u) << channel;
            EXPECT_EQ(t->FirstKeyTime(), 2.0) << channel;
        }
        EXPECT_EQ(doc_->CurrentKeyTime(), 2.0) << "the document is left at the recorded time";
        ASSERT_EQ(doc_->UndoManager().Redo(), kNoErr);
        EXPECT_EQ(doc_->CurrentKeyTime(), 5.0) << "redo returns to the time of the undo";
        // Redo left the clock at 5.0; the next camera's action has to record 2.0 again.
        doc_->Clock().SetAnimationTime(2.0);
    }
}

TEST_F(CameraActionTest, AnActionWithoutACameraIsInvalidAndDoesNothing)
{
    // Lives on the stack and is never posted, since the ring would delete it.
    CCameraAction action(nullptr, doc_.get());
    EXPECT_FALSE(action.IsValid());
    // Undo answers with an error code when there is no camera.
    EXPECT_NE(action.Undo(), kNoErr);
}

} // namespace
