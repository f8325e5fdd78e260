/*
 * Checks that undo and redo of a light edit swap the light's values through saved copies. Each
 * test opens a CLightAction on one or more lights, changes something and then calls Undo, mostly
 * followed by Redo. The copy has to be taken before the edit, because Undo writes it back; the
 * first Undo in turn captures the edited values that Redo returns. The tests also cover what the
 * swap must leave alone or add: selection bits, sun lights, the document time and animation keys.
 */
#include "quarn/lightui/LightAction.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/light/tests/LightCopyFixture.h"
#include "quarn/light/Lights.h"
#include "quarn/scene/3dDocument.h"

namespace {

class LightActionTest : public LightCopyTest {
protected:
    // Puts the light under edit: the action takes a copy of it as it is now.
    static void Open(CLightAction& action, C3dLight& light)
    {
        C3dObject* copy = CLightAction::SavedCopy(&light);
        // ASSERT macros need a function returning void, and a failure leaves only this helper, not
        // the test that called it.
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(action.AddBefore(&light, copy), kNoErr);
    }
};

// A channel without a timeline counts as 0 keys, so callers need not test for the timeline first.
uint32_t KeyCount(const C3dObject& o, int32_t channel)
{
    const w3dCTimelineBase* t = o.Timelines().Timeline(channel);
    return t ? t->KeyCount() : 0;
}

} // namespace

TEST_F(LightActionTest, UndoAndRedoSwapTheValuesOnceEach)
{
    C3dSphereLight light;
    light.SetName("Lamp");
    light.intensity = 1.0;
    CLightAction action(nullptr);
    Open(action, light);
    light.intensity = 3.0;

    // Redo with nothing undone still answers kNoErr, so the unchanged 3.0 is what shows that it
    // did nothing.
    EXPECT_EQ(action.Redo(), kNoErr) << "nothing to redo before an undo";
    EXPECT_EQ(light.intensity, 3.0);
    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(light.intensity, 1.0);
    EXPECT_TRUE(action.IsUndone());
    // 7.0 is a marker that neither copy holds: a second Undo that wrote anything would replace it
    // with 1.0. The Redo below then gives 3.0, not 7.0, because the after copy dates from the
    // first Undo.
    light.intensity = 7.0;
    EXPECT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(light.intensity, 7.0) << "a second undo does nothing";
    ASSERT_EQ(action.Redo(), kNoErr);
    EXPECT_EQ(light.intensity, 3.0);
    EXPECT_EQ(action.Redo(), kNoErr);
    // The after copies are taken once, at the first undo.
    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(light.intensity, 1.0);
    EXPECT_EQ(action.After().size(), 1u);
    EXPECT_STREQ(action.After()[0].copy->Name(), "Lamp");
    EXPECT_STREQ(light.Name(), "Lamp");
}

TEST_F(LightActionTest, EveryLightTypeTheEditorRestoresIsUndone)
{
    // The editor's cancel restores distant, parallel and cluster lights too; undo must as well.
    const std::function<C3dLight*()> makers[] = {
        [] { return new C3dSphereLight; },   [] { return new C3dConeLight; },    [] { return new C3dCylinderLight; },
        [] { return new C3dCubeLight; },     [] { return new C3dPyramidLight; }, [] { return new C3dDistantLight; },
        [] { return new C3dParallelLight; }, [] { return new C3dClusterLight; },
    };
    for (const auto& make : makers) {
        // The action keeps the light's address for Undo and Redo, so the light is declared first
        // and outlives it.
        std::unique_ptr<C3dLight> light(make());
        light->intensity = 2.0;
        CLightAction action(nullptr);
        Open(action, *light);
        light->intensity = 5.0;
        ASSERT_EQ(action.Undo(), kNoErr);
        EXPECT_EQ(light->intensity, 2.0) << FourCCText(light->TypeCode());
        ASSERT_EQ(action.Redo(), kNoErr);
        EXPECT_EQ(light->intensity, 5.0) << FourCCText(light->TypeCode());
    }
    // Sun lights are edited with the sky and are left alone; the document time still moves.
    C3dDocument document;
    // The action is made and filled at time 2.0 and the document then moves to 4.0. Undo has to
    // bring back 2.0 even though the sun's own intensity stays at 5.0.
    ASSERT_EQ(document.SetTime(2.0, false), kNoErr);
    C3dSunLight sun;
    sun.intensity = 2.0;
    CLightAction action(&document);
    Open(action, sun);
    sun.intensity = 5.0;
    ASSERT_EQ(document.SetTime(4.0, false), kNoErr);
    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(sun.intensity, 5.0);
    EXPECT_EQ(document.CurrentKeyTime(), 2.0);
}

TEST_F(LightActionTest, TheSelectionStaysAsItIsWhateverTheCopySays)
{
    C3dConeLight selected, plain;
    C3dObject::SetObjectFlags(C3dObject::kSelected, &plain, true);  // selected when copied
    CLightAction action(nullptr);
    Open(action, selected);
    Open(action, plain);
    // Both bits are now the opposite of what the copies hold, so an Undo that took the selection
    // from a copy would fail on one light or the other.
    C3dObject::SetObjectFlags(C3dObject::kSelected, &selected, true);
    C3dObject::SetObjectFlags(C3dObject::kSelected, &plain, false);
    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_NE(selected.Flags() & C3dObject::kSelected, 0u);
    EXPECT_EQ(plain.Flags() & C3dObject::kSelected, 0u);
    ASSERT_EQ(action.Redo(), kNoErr);
    EXPECT_NE(selected.Flags() & C3dObject::kSelected, 0u);
    EXPECT_EQ(plain.Flags() & C3dObject::kSelected, 0u);
}

TEST_F(LightActionTest, KeysGoOnTheRestoredChannelsOnlyInAnimationMode)
{
    C3dDocument document;
    const struct {
        std::function<C3dLight*()> make;
        bool keys16, keys17;
    } rows[] = {
        {[] { return new C3dSphereLight; }, false, false},
        {[] { return new C3dConeLight; }, true, false},
        {[] { return new C3dCubeLight; }, true, true},
        {[] { return new C3dPyramidLight; }, true, true},
        {[] { return new C3dDistantLight; }, false, false},
    };
    for (const auto& row : rows) {
        std::unique_ptr<C3dLight> light(row.make());
        const std::string type = FourCCText(light->TypeCode());
        document.SetAutoKey(false);
        CLightAction still(&document);
        Open(still, *light);
        ASSERT_EQ(still.Undo(), kNoErr);
        EXPECT_EQ(KeyCount(*light, 7), 0u) << type;

        // Auto key goes on before the second action is made, since the action records the mode.
        // The first action left channel 7 without keys, so the single key found there below comes
        // from this Undo.
        document.SetAutoKey(true);
        CLightAction keyed(&document);
        Open(keyed, *light);
        EXPECT_TRUE(keyed.RecordedAnimationMode());
        ASSERT_EQ(keyed.Undo(), kNoErr);
        for (int32_t channel : {7, 8, 15})
            EXPECT_EQ(KeyCount(*light, channel), 1u) << type << " " << channel;
        // Channels 16 and 17 depend on the type: a cone gets a key on 16 alone, cube and pyramid
        // on both, sphere and distant on neither.
        EXPECT_EQ(KeyCount(*light, 16), row.keys16 ? 1u : 0u) << type;
        EXPECT_EQ(KeyCount(*light, 17), row.keys17 ? 1u : 0u) << type;
    }
}
