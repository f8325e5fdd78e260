/*
 * Runs sky edits through SkyChanged, from the program-wide current settings to the sky, the undo
 * ring and the render requests. An edit is written into CurrentSkySettings first and then
 * announced with SkyChanged, which works against the previous settings and the action waiting in
 * the palette. A recording host stands between palette and document, so the tests can see stops
 * and messages without a user interface. The settings, the star catalogue location and the apply
 * procedure are shared by the program, so the fixture saves or removes them around each test.
 */
#include "quarn/skyui/SkyChange.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn/anim/tests/PooledTest.h"
#include "quarn/light/Lights.h"
#include "quarn/material/PictureHolder.h"
#include "quarn/scene/3dDocument.h"
#include "quarn/sky/3dSky.h"
#include "quarn/sky/StarField.h"

namespace {

class CRecordingSkyHost : public CSkyChangeHost {
public:
    // Keeps a reference, so the document must outlive the host. The fixture declares the document
    // first for that reason.
    explicit CRecordingSkyHost(C3dDocument& document) : document_(document) {}
    C3dDocument* Document() override { return &document_; }
    void StopRender() override { ++stops; }
    void DispatchUIMessage(int32_t kind, const char* element, const char* target) override
    {
        // Joins the three arguments into one string, so a test can compare a whole request at
        // once, as in "1 clear & render button / doc window".
        messages.push_back(std::to_string(kind) + " " + element + " / " + target);
    }
    void NotifyKeyAdded() override { ++keysAdded; }
    std::string DataFolder() override { return "/data/quarn"; }

    int32_t stops = 0;
    int32_t keysAdded = 0;
    std::vector<std::string> messages;

private:
    C3dDocument& document_;
};

class CMoonPalette : public CSkyFogPalette {
public:
    using CSkyFogPalette::CSkyFogPalette;
    int32_t made = 0;

protected:
    CPictureHolder* MakeMoonPicture() override
    {
        // Counts the calls, so a test can tell a picture that was kept from one that was made
        // again.
        ++made;
        return new CPictureHolder;
    }
};

class SkyChangeTest : public PooledTest {
protected:
    // The document is given plain pointers to the sky and the sun. Members are destroyed in
    // reverse order, so the document is gone before either of them.
    C3dSky sky;
    C3dSunLight sun;
    C3dDocument document;
    CRecordingSkyHost host{document};
    CMoonPalette palette{&host};
    // These copies are made before the constructor body runs, so they hold the values from before
    // SkyChanged fills the shared settings.
    const SSkySettings savedCurrent = CurrentSkySettings();
    const SSkySettings savedPrevious = PreviousSkySettings();
    const std::string savedLocation = StarfieldResourceLocation();

    SkyChangeTest()
    {
        sky.SetDefaults();
        sun.SetDefaults();
        document.SetSky(&sky);
        document.SetSunLight(&sun);
        InstallSkyChangeServices();
        // A document opened: the sky read into the settings, no undo entry.
        SkyChanged(&palette, true, true, false, true, false);
    }
    // Puts the shared state back for the next test. The body runs while the members still exist,
    // so the history is cleared while the sky and the document are alive.
    ~SkyChangeTest() override
    {
        SetSkyActionApplyProc(nullptr);
        document.UndoManager().ClearHistory();
        CurrentSkySettings() = savedCurrent;
        PreviousSkySettings() = savedPrevious;
        SetStarfieldResourceLocation(savedLocation.c_str());
        sky.SetMoonImage(nullptr);
    }
    // Counts the filled slots of the ring. The palette's pending action is not in the ring, so it
    // does not count until a commit posts it.
    int32_t RingEntries()
    {
        int32_t n = 0;
        for (int32_t i = 0; i < CUndoManager::kRingSize; ++i)
            n += document.UndoManager().Slot(i) ? 1 : 0;
        return n;
    }
    // An edit from the palette's controls.
    void Edit(float cloudHeight)
    {
        // The setting must be in place before the call, because SkyChanged takes no settings and
        // reads the shared ones.
        CurrentSkySettings().upperCloudHeight = cloudHeight;
        SkyChanged(&palette, false, true, true, true, true);
    }
};

} // namespace

TEST_F(SkyChangeTest, OneCommitPostsOneActionThatUndoesAndRedoesTheSky)
{
    EXPECT_EQ(RingEntries(), 0);
    ASSERT_NE(palette.pendingAction, nullptr);
    const float before = CurrentSkySettings().upperCloudHeight;
    const double levelBefore = sky.SkyLevel;
    Edit(100.0f);
    EXPECT_EQ(RingEntries(), 1);
    EXPECT_DOUBLE_EQ(sky.SkyLevel, 161.1328125);
    EXPECT_GE(host.stops, 1);

    CUndoAction* action = document.UndoManager().LastAction();
    ASSERT_NE(action, nullptr);
    // Undo is called on the action itself, not through the manager, so this covers restoring the
    // settings apart from the manager's own bookkeeping.
    ASSERT_EQ(action->Undo(), 0);
    EXPECT_EQ(CurrentSkySettings().upperCloudHeight, before);
    // The old level is rebuilt from a float setting, so a small rounding difference is allowed.
    EXPECT_NEAR(sky.SkyLevel, levelBefore, 1e-6);
    EXPECT_EQ(RingEntries(), 1);  // applying the undone settings commits nothing
    ASSERT_EQ(action->Redo(), 0);
    EXPECT_EQ(CurrentSkySettings().upperCloudHeight, 100.0f);
    EXPECT_DOUBLE_EQ(sky.SkyLevel, 161.1328125);
    EXPECT_EQ(RingEntries(), 1);
}

TEST_F(SkyChangeTest, UndoAtAnotherTimeTakesTheDocumentBackAndRedoReturnsToIt)
{
    Edit(100.0f);
    auto* action = dynamic_cast<CSkyAction*>(document.UndoManager().LastAction());
    ASSERT_NE(action, nullptr);
    const double recorded = action->recordedTime;
    // Moves the document 2.0 past the time of the edit, so that undo has a time to go back to.
    ASSERT_EQ(document.SetTime(recorded + 2.0, false), 0);
    // One undo moves the document to the time of the edit and takes the edit back there.
    EXPECT_EQ(document.UndoManager().Undo(), 0);
    EXPECT_EQ(document.CurrentKeyTime(), recorded);
    EXPECT_NE(CurrentSkySettings().upperCloudHeight, 100.0f);
    EXPECT_EQ(document.UndoManager().Redo(), 0);
    // Redo returns to the time at which undo was called, not to the time recorded in the action.
    EXPECT_EQ(document.CurrentKeyTime(), recorded + 2.0);
    EXPECT_EQ(CurrentSkySettings().upperCloudHeight, 100.0f);
}

TEST_F(SkyChangeTest, ChangesWithoutUndoOrDifferencesLeaveRingAndSkyAlone)
{
    CurrentSkySettings().upperCloudHeight = 100.0f;
    RefreshSkyFromSettings(&palette, false);
    EXPECT_EQ(RingEntries(), 0);
    // The waiting action has taken over the new height although nothing was posted to the ring.
    ASSERT_NE(palette.pendingAction, nullptr);
    EXPECT_EQ(palette.pendingAction->Settings.upperCloudHeight, 100.0f);

    // The same settings again, in animation mode: nothing of the sky changes or is keyed.
    document.SetAutoKey(true);
    // A marker that the settings know nothing about. If the apply wrote the fog member again, the
    // marker would be lost.
    sky.FogAmount = 0.123;
    SkyChanged(&palette, false, true, false, true, true);
    EXPECT_EQ(sky.FogAmount, 0.123);
    for (uint32_t c = 0; c < C3dSky::kChannelCount; ++c)
        EXPECT_FALSE(sky.Timelines().HasTimeline(int32_t(c))) << c;
    EXPECT_EQ(RingEntries(), 0);
}

TEST_F(SkyChangeTest, RenderRequestsFollowTheAutomaticRenderSwitch)
{
    Edit(10.0f);
    EXPECT_TRUE(host.messages.empty());
    palette.autoRender = 1;
    Edit(20.0f);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], "1 clear & render button / doc window");
    // With true the location changes but no render is requested, even though automatic rendering
    // is on, and the switch is still on afterwards. The later call with false adds the second
    // message.
    SetStarCatalogLocation(&palette, true);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(palette.autoRender, 1);
    EXPECT_STREQ(StarfieldResourceLocation(), "/data/quarn/starcat.dat");
    SetStarCatalogLocation(&palette, false);
    EXPECT_EQ(host.messages.size(), 2u);
}

TEST_F(SkyChangeTest, CloudLayersAreRememberedWhileBothAreOff)
{
    // The remembered layers are shared by the program, so the test sets a known start. The value 2
    // expected below stands for the lower layer alone.
    RememberedCloudLayers() = 0;
    CurrentSkySettings().upperLayerOn = 0;
    CurrentSkySettings().lowerLayerOn = 1;
    SkyChanged(&palette, false, true, true, true, true);
    CurrentSkySettings().lowerLayerOn = 0;
    SkyChanged(&palette, false, true, true, true, true);  // the previous settings had the lower layer
    EXPECT_EQ(RememberedCloudLayers(), 2);
    SkyChanged(&palette, false, true, true, true, true);  // both off: kept
    EXPECT_EQ(RememberedCloudLayers(), 2);
}

TEST_F(SkyChangeTest, TheDefaultMoonPictureIsMadeOnceAndAKeptPictureStays)
{
    // The picture already exists because the SkyChanged call in the fixture's constructor had it
    // made. The edit below must therefore leave the count at 1.
    ASSERT_NE(sky.MoonImage, nullptr);
    EXPECT_STREQ(sky.MoonImage->name, "Default Moon Texture");
    Edit(30.0f);
    EXPECT_EQ(palette.made, 1);
    CPictureHolder* own = new CPictureHolder;
    sky.SetMoonImage(own);
    // Gives up the creator's use once the sky has taken the picture, so from here on the sky keeps
    // it alive.
    CPictureHolder::DropUse(own);
    Edit(40.0f);
    EXPECT_EQ(sky.MoonImage, own);
    EXPECT_EQ(palette.made, 1);
}
