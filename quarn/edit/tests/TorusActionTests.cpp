#include "quarn/edit/TorusAction.h"

#include <gtest/gtest.h>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/anim/tests/PooledTest.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/scene/3dDocument.h"

namespace {

class TorusActionTest : public PooledTest {
protected:
    TorusActionTest()
    {
        const double radii[3][2] = {{3.0, 1.0}, {2.0, 0.5}, {5.0, 2.0}};
        for (int i = 0; i < 3; ++i) {
            tori_[i].SetMajorRadius(radii[i][0]);
            tori_[i].SetMinorRadius(radii[i][1]);
        }
    }
    C3dTorus tori_[3];
};

void ExpectRadii(const C3dTorus& t, double ring, double tube)
{
    EXPECT_EQ(t.RingRadius(), ring);
    EXPECT_EQ(t.TubeRadius(), tube);
}

} // namespace

TEST_F(TorusActionTest, UndoRestoresEachTorusAndRedoGivesEachItsOwnRadiiBack)
{
    CTorusAction action(nullptr);
    for (C3dTorus& t : tori_)
        ASSERT_TRUE(action.RecordTorus(&t, true));
    // The dialog's change sets both radii of every torus.
    for (C3dTorus& t : tori_) {
        t.SetMajorRadius(4.0);
        t.SetMinorRadius(1.5);
    }
    // A torus edited again after the change (another path) keeps its own later radii on redo.
    tori_[0].SetMinorRadius(0.25);

    EXPECT_EQ(action.Redo(), kNoErr);  // nothing before an undo
    ExpectRadii(tori_[0], 4.0, 0.25);
    ASSERT_EQ(action.Undo(), kNoErr);
    ExpectRadii(tori_[0], 3.0, 1.0);
    ExpectRadii(tori_[1], 2.0, 0.5);
    ExpectRadii(tori_[2], 5.0, 2.0);
    EXPECT_EQ(action.Undo(), kNoErr);  // already undone: nothing
    ExpectRadii(tori_[0], 3.0, 1.0);

    ASSERT_EQ(action.Redo(), kNoErr);
    ExpectRadii(tori_[0], 4.0, 0.25);
    ExpectRadii(tori_[1], 4.0, 1.5);
    ExpectRadii(tori_[2], 4.0, 1.5);
    // A second undo and redo use the same captured radii.
    ASSERT_EQ(action.Undo(), kNoErr);
    ExpectRadii(tori_[0], 3.0, 1.0);
    ASSERT_EQ(action.Redo(), kNoErr);
    ExpectRadii(tori_[0], 4.0, 0.25);
}

TEST_F(TorusActionTest, InAnimationModeUndoAndRedoKeyBothRadiusChannels)
{
    C3dDocument document;
    document.SetAutoKey(true);
    CTorusAction action(&document);
    ASSERT_TRUE(action.RecordTorus(&tori_[1], true));
    EXPECT_TRUE(action.RecordedAnimationMode());
    tori_[1].SetMajorRadius(4.0);
    ASSERT_EQ(action.Undo(), kNoErr);
    const w3dCTimelineList& list = tori_[1].Timelines();
    ASSERT_TRUE(list.HasTimeline(7));
    ASSERT_TRUE(list.HasTimeline(8));
    EXPECT_EQ(list.Timeline(7)->KeyCount(), 1u);
    EXPECT_EQ(list.Timeline(8)->KeyCount(), 1u);

    document.SetAutoKey(false);
    ASSERT_EQ(action.Redo(), kNoErr);  // out of animation mode: no further keys
    ExpectRadii(tori_[1], 4.0, 0.5);
    EXPECT_EQ(list.Timeline(8)->KeyCount(), 1u);
}
