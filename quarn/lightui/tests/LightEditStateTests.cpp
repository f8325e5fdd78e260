/*
 * Checks the data behind the light editor without opening its window. A CLightRestoreTable
 * collects a copy of each light before the edit; cancelling writes the copies back, while keeping
 * the changes passes them to a CLightAction as one undo step. The remaining tests cover helpers
 * that stand apart from the table: dot states, field navigation, the exclusion list, softness
 * values, shape timelines and the cluster direction.
 */
#include "quarn/lightui/LightEditState.h"

#include <gtest/gtest.h>

#include <memory>

#include "fulcrum/core/ResultCodes.h"
#include "quarn/anim/TimelineList.h"
#include "quarn/light/tests/LightCopyFixture.h"
#include "quarn/geometry/3dTorus.h"
#include "quarn/lightui/LightAction.h"
#include "quarn/light/Lights.h"
#include "quarn/material/Gradient.h"

namespace {

using LightEditStateTest = LightCopyTest;

} // namespace

TEST_F(LightEditStateTest, CancelRestoresEveryEditedLightButTheSun)
{
    C3dSphereLight sphere;
    C3dDistantLight distant;
    C3dClusterLight cluster;
    C3dSunLight sun;
    C3dLight* lights[] = {&sphere, &distant, &cluster, &sun};
    CLightRestoreTable table;
    C3dObject::SetObjectFlags(C3dObject::kSelected, &sphere, true);
    for (C3dLight* l : lights) {
        l->intensity = 1.0;
        // The entry must be added while the intensity is still 1.0, because that is the value
        // RestoreLights brings back.
        ASSERT_EQ(table.AddRestoreEntry(l), kNoErr);
    }
    for (C3dLight* l : lights)
        l->intensity = 4.0;
    // Deselected during the edit: the copy does not bring the bit back.
    C3dObject::SetObjectFlags(C3dObject::kSelected, &sphere, false);
    table.RestoreLights();
    EXPECT_EQ(sphere.intensity, 1.0);
    EXPECT_EQ(distant.intensity, 1.0);
    EXPECT_EQ(cluster.intensity, 1.0);
    // The sun was added without an error like the others, yet the restore passes over it and 4.0
    // stays.
    EXPECT_EQ(sun.intensity, 4.0);
    EXPECT_EQ(sphere.Flags() & C3dObject::kSelected, 0u);
    table.Clear(false);
    EXPECT_EQ(table.Count(), 0u);
}

TEST_F(LightEditStateTest, LightAtAnswersByIndex)
{
    C3dConeLight cone;
    C3dSunLight sun;
    CLightRestoreTable table;
    ASSERT_EQ(table.AddRestoreEntry(&cone), kNoErr);
    ASSERT_EQ(table.AddRestoreEntry(&sun), kNoErr);
    C3dObject* light = nullptr;
    // Index -1 stands for the light passed in as the second argument; indexes from 0 up address
    // the table's entries.
    EXPECT_EQ(table.LightAt(-1, &cone, light), kNoErr);
    EXPECT_EQ(light, &cone);
    EXPECT_EQ(table.LightAt(-2, &cone, light), kErrInvalidParameter);
    // With two entries, 2 is the first index past the end. It gives a status of its own, distinct
    // from the parameter error for -2.
    EXPECT_EQ(table.LightAt(2, &cone, light), kStatusNothingToChange);
    // Entry 1 is the sun: the result is 1 and the output is set to null, so the cone left there by
    // the first call does not survive.
    EXPECT_EQ(table.LightAt(1, &cone, light), 1);
    EXPECT_EQ(light, nullptr);
    EXPECT_EQ(table.LightAt(0, nullptr, light), kNoErr);
    EXPECT_EQ(light, &cone);
}

TEST_F(LightEditStateTest, KeepingTheChangesHandsTheCopiesToOneUndoStep)
{
    C3dCubeLight cube;
    cube.intensity = 1.0;
    CLightRestoreTable table;
    ASSERT_EQ(table.AddRestoreEntry(&cube), kNoErr);
    cube.intensity = 2.0;
    CLightAction action(nullptr);
    // The table is empty after the hand-over. The copy in the action still holds 1.0 from before
    // the edit, which is why Undo gives 1.0 and not 2.0.
    ASSERT_EQ(table.HandOverTo(action), kNoErr);
    EXPECT_EQ(table.Count(), 0u);
    ASSERT_EQ(action.Before().size(), 1u);
    ASSERT_EQ(action.Undo(), kNoErr);
    EXPECT_EQ(cube.intensity, 1.0);
}

TEST(LightEditState, LightDots)
{
    // State 0 is an empty dot, 1 a stored one and 2 the current one. The second argument of Click
    // asks for the dot to be emptied.
    CLightDots dots;
    EXPECT_EQ(dots.Click(2, false), CLightDots::kNotify);
    EXPECT_EQ(dots.State(2), 2);
    EXPECT_EQ(dots.Click(4, false), CLightDots::kNotify);
    EXPECT_EQ(dots.State(2), 1) << "the previous current dot goes back to stored";
    EXPECT_EQ(dots.State(4), 2);
    EXPECT_EQ(dots.Click(0, true), CLightDots::kBeep) << "the first dot cannot be emptied";
    EXPECT_EQ(dots.Click(4, true), CLightDots::kNotify);
    EXPECT_EQ(dots.State(4), 0);
    // Emptying the current dot leaves none current; dot 2 stays stored and is not promoted in its
    // place.
    EXPECT_EQ(dots.Current(), -1);
    EXPECT_EQ(dots.Click(2, false), CLightDots::kNotify);
    dots.ClearCurrent();
    EXPECT_EQ(dots.State(2), 1);
    EXPECT_EQ(dots.Click(6, false), CLightDots::kBeep);
}

TEST(LightEditState, ValueFieldNavigationWraps)
{
    const auto all = [](int32_t) { return true; };
    // The slots run from 0 to 15. With true the search goes down, so from 0 it wraps to 15; with
    // false it goes up, so from 15 it wraps to 0.
    EXPECT_EQ(NextValueSlot(0, true, all), 15);
    EXPECT_EQ(NextValueSlot(15, false, all), 0);
    // Going up from 3, slots 4 to 15 are refused, then 0, and the search ends at 1.
    EXPECT_EQ(NextValueSlot(3, false, [](int32_t s) { return s == 1; }), 1);
    EXPECT_EQ(NextValueSlot(3, false, [](int32_t s) { return s == 3; }), -1) << "start itself is not taken";
}

TEST_F(LightEditStateTest, ExclusionComboListsTopLevelSceneObjects)
{
    C3dSphereLight light;
    light.excludedNames = {"A very long object name", "Background"};
    C3dTorus longName, copy, parent, child, unnamed;
    C3dConeLight lamp;
    longName.SetName("A very long object name");
    copy.SetName("Copy of Ring");
    parent.SetName("Ring");
    child.SetName("Inner");
    lamp.SetName("Lamp");
    ASSERT_EQ(parent.AddChild(&child), kNoErr);
    CDynTable<C3dObject*> objects;
    // Only two of these six are listed: the light, the object named as a copy, the child and the
    // unnamed object drop out.
    for (C3dObject* o : std::initializer_list<C3dObject*>{&lamp, &longName, &copy, &parent, &child, &unnamed})
        ASSERT_TRUE(objects.Grow(o, 1));
    const auto items = ExcludeComboItems(objects, light);
    ASSERT_EQ(items.size(), 3u);
    // The shown name is cut to 16 characters, so the tick has to be decided by the full name.
    EXPECT_EQ(items[0].name, "A very long obje");
    // The command is 10 plus the object's index in the table, and skipped objects still use up
    // their number: index 1 gives 11 and index 3 gives 13.
    EXPECT_EQ(items[0].command, 11);
    EXPECT_EQ(items[0].object, &longName);
    EXPECT_TRUE(items[0].ticked) << "excluded by its whole name";
    EXPECT_EQ(items[1].name, "Ring");
    EXPECT_EQ(items[1].command, 13);
    EXPECT_FALSE(items[1].ticked);
    EXPECT_EQ(items[2].name, "Background");
    EXPECT_EQ(items[2].command, 9);
    // The background is no scene object, so it has a null pointer, and its command 9 lies just
    // below the object range.
    EXPECT_EQ(items[2].object, nullptr);
    EXPECT_TRUE(items[2].ticked);
    (void)parent.RemoveChild(&child, true);
}

TEST_F(LightEditStateTest, SoftnessGradientAndShapeTimelines)
{
    int32_t softness = -1;
    C3dSphereLight sphere;
    // A sphere has no softness to report: the result is 1, and the output goes from -1 to 0.
    EXPECT_EQ(GetSoftnessFromLight(sphere, softness), 1);
    EXPECT_EQ(softness, 0);
    C3dConeLight cone;
    cone.falloff = 0.57;
    EXPECT_EQ(GetSoftnessFromLight(cone, softness), kNoErr);
    // Softness is the falloff times 20 as a whole number: 0.57 gives 11.4 and so 11, and 2.0 gives
    // 40.
    EXPECT_EQ(softness, 11);
    C3dPyramidLight pyramid;
    pyramid.falloffX = 2.0f;
    EXPECT_EQ(GetSoftnessFromLight(pyramid, softness), kNoErr);
    EXPECT_EQ(softness, 40);
    C3dSunLight sun;
    EXPECT_EQ(GetSoftnessFromLight(sun, softness), kNoErr);
    // For a sun the call succeeds without writing, so the pyramid's 40 is still there.
    EXPECT_EQ(softness, 40) << "unchanged";

    C3dGradient gradient;
    ASSERT_EQ(ResetDistanceGradient(gradient), kNoErr);
    ASSERT_EQ(gradient.ColorPivots().Used(), 2u);
    EXPECT_EQ(gradient.AlphaPivots().Used(), 0u);

    // The source's edge-softness timeline goes over; the target's other timelines stay.
    C3dCubeLight source, target;
    const double t = 1.0;
    uint8_t changed = 0;
    ASSERT_EQ(source.SetKeyAtTime(&t, &changed, 16), kNoErr);
    ASSERT_EQ(target.SetKeyAtTime(&t, &changed, 8), kNoErr);
    ASSERT_EQ(CopyShapeTimelines(target, source), kNoErr);
    ASSERT_TRUE(target.Timelines().HasTimeline(16));
    // Differing pointers show that the target got a timeline of its own and does not share the
    // source's.
    EXPECT_NE(target.Timelines().Timeline(16), source.Timelines().Timeline(16));
    EXPECT_TRUE(target.Timelines().HasTimeline(8));
    C3dCubeLight bare;
    // A source without shape timelines removes the target's, so the target ends up matching it on
    // those channels.
    ASSERT_EQ(CopyShapeTimelines(target, bare), kNoErr);
    EXPECT_FALSE(target.Timelines().HasTimeline(16));
    EXPECT_TRUE(target.Timelines().HasTimeline(8)) << "only the shape channels go";
}

TEST_F(LightEditStateTest, AClusterLightPointsAlongItsFramesYAxis)
{
    C3dClusterLight cluster;
    C34Matrix& m = cluster.GetTransform().mainMatrix;
    // Turned a quarter about z and scaled: y goes to -x.
    m.m[0][0] = 0.0, m.m[0][1] = 2.0;
    m.m[1][0] = -2.0, m.m[1][1] = 0.0;
    // The second matrix row, (-2, 0), is where y goes. Its length of 2 is divided out, giving (-1,
    // 0), and the result is also stored in the light.
    const C3dVector d = UpdateClusterDirection(cluster);
    EXPECT_NEAR(d.x, -1.0, 1e-12);
    EXPECT_NEAR(d.y, 0.0, 1e-12);
    EXPECT_EQ(cluster.clusterDirection.x, d.x);
}
