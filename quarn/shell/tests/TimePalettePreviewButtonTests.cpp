// The time palette's preview button, pressed through the platform layer: a click records the
// preview movie over the play range with the palette's time following each frame and coming
// back after; a held press opens the preview's options menu instead; the next time change leaves
// the shown movie.

#include <gtest/gtest.h>

#include <chrono>

#include <utility>
#include <vector>

#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/FrImNavigator.h"
#include "fulcrum/ui/ImElement.h"
#include "platform/ModalDialog.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/shell/PreviewPlayback.h"
#include "quarn/shell/tests/MovieScene.h"
#include "quarn/shell/tests/TimePaletteWindowFixture.h"

namespace {

int gPreviewButtonMenuPasses = 0;
std::chrono::steady_clock::time_point gPreviewButtonMenuUp;

// The options menu: the pointer on its first item ("storyboard"), Return, the button let go.
// On a busy machine the loop may pass before the menu takes the key: Return and the release go
// again every 100 passes, and only five seconds without a choice count as a failure.
void PreviewButtonMenuHook(HWND menu)
{
    const RECT r = platform::GetWindowRect(menu);
    const POINT first{r.left + 10, r.top + 3 + 9};
    const int pass = ++gPreviewButtonMenuPasses;
    if (pass == 1) {
        gPreviewButtonMenuUp = std::chrono::steady_clock::now();
        platform::SetCursorPos(first);
    }
    if (pass == 3 || (pass > 3 && pass % 100 == 3))
        platform::InjectKey(0, VK_RETURN, true);
    if (pass == 4 || (pass > 4 && pass % 100 == 4))
        platform::InjectButton(0, 0, false, platform::ScreenToClient(0, first));
    if (std::chrono::steady_clock::now() - gPreviewButtonMenuUp > std::chrono::seconds(5)) {
        ADD_FAILURE() << "the menu had to be closed";
        (void)platform::EndDialog(menu, 0);
    }
}

class TimePalettePreviewButtonTest : public TimePaletteWindowTest {
protected:
    void SetUp() override
    {
        TimePaletteWindowTest::SetUp();
        if (palette_->SelectionFaceShown())
            ASSERT_EQ(palette_->ToggleSelectionMode(), kNoErr);
        CImParms parms;
        picture_ = std::make_unique<CImage>(CImCreation(CUIHostCanvas::SpoolEnv(), 8, 6), parms);
        ASSERT_TRUE(picture_->IsValid());
        CDocWindow::SPreviewSource source;
        source.image = [this] { return picture_.get(); };
        source.draw = [this] {
            w3dCAnimManager& clock = window_->Document().Clock();
            drawnFrames.push_back(clock.CurrentFrame());
            scrubberAt.push_back(Scrubber()->Location().left);
            return picture_->SetIVs(0xFF000000u | clock.CurrentFrame()) ? 0 : 9;
        };
        window_->SetPreviewSource(std::move(source));
        w3dCAnimManager& clock = window_->Document().Clock();
        clock.SetFrameRate(24);
        clock.SetDuration(2.0);
        clock.SetWorkingRange(0, 4);
        clock.SetPlayMode(w3dCAnimManager::kPlayOnce);
        clock.SetCurrentFrame(2);
        palette_->ShowClockTime();
        window_->SetPlaybackOptions(0);
    }
    void TearDown() override
    {
        platform::SetModalLoopHook(nullptr);
        window_->SetPreviewSource({});
        window_->SetNanoMovie(nullptr);
        picture_.reset();
        TimePaletteWindowTest::TearDown();
    }
    CElement* Scrubber()
    {
        CElement* found = nullptr;
        (void)palette_->HoElement()->FindByPathName("time guide|scrubber", found);
        return found;
    }
    // A press on the preview button (or another of the palette's), let go at once or after the
    // menu.
    void Press(bool hold, const char* path = "time controls|preview button")
    {
        CElement* button = nullptr;
        ASSERT_EQ(palette_->HoElement()->FindByPathName(path, button), kNoErr);
        const CiRect r = button->Translate(button->LocalLocation(), nullptr);
        const POINT at{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        const HWND window = palette_->DestWindow();
        platform::SetCursorPos(platform::ClientToScreen(window, at));
        CAppl::Appl()->Dispatch();
        platform::InjectButton(window, 0, true, at);
        if (!hold)
            platform::InjectButton(window, 0, false, at);
        CAppl::Appl()->Dispatch();
        platform::InjectButton(window, 0, false, at);
        CAppl::Appl()->Dispatch();
    }

    std::unique_ptr<CImage> picture_;
    std::vector<uint32_t> drawnFrames;
    std::vector<int32_t> scrubberAt;
};

} // namespace

TEST_F(TimePalettePreviewButtonTest, AClickRecordsThePlayRangeWithThePaletteFollowingEachFrame)
{
    ASSERT_NE(Scrubber(), nullptr);
    const int32_t before = Scrubber()->Location().left;
    Press(false);
    EXPECT_EQ(drawnFrames, (std::vector<uint32_t>{2, 3, 4})) << "from the current frame to the range's end";
    EXPECT_TRUE(window_->PreviewRecorded());
    ASSERT_NE(window_->NanoMovie(), nullptr);
    EXPECT_EQ(window_->NanoMovie()->FrameCount(), 3u);
    ASSERT_EQ(scrubberAt.size(), 3u);
    EXPECT_EQ(scrubberAt[0], before);
    EXPECT_LT(scrubberAt[0], scrubberAt[1]) << "the palette's marker moves with the frames";
    EXPECT_LT(scrubberAt[1], scrubberAt[2]);
    EXPECT_EQ(window_->Document().Clock().CurrentFrame(), 2u);
    EXPECT_EQ(Scrubber()->Location().left, before) << "and comes back with the time";
    // A zoom step of the scale leaves the recorded movie out of date.
    ASSERT_EQ(palette_->ZoomScale(1), 26);
    EXPECT_FALSE(window_->PreviewRecorded());
}

TEST_F(TimePalettePreviewButtonTest, AHeldPressOpensTheOptionsMenuAndRecordsNothing)
{
    gPreviewButtonMenuPasses = 0;
    platform::SetModalLoopHook(&PreviewButtonMenuHook);
    Press(true);
    EXPECT_GT(gPreviewButtonMenuPasses, 0) << "the menu opened";
    EXPECT_EQ(window_->PlaybackOptions() & kPreviewStoryboard, uint32_t(kPreviewStoryboard));
    EXPECT_TRUE(drawnFrames.empty());
    EXPECT_FALSE(window_->PreviewRecorded());
}

// Once recorded the movie stands in the working view: the window is in its preview-movie state
// and "play" plays the movie from the clock's frame of the play range to its end, the clock
// following, without drawing the scene again. The next time change of the palette (here a click
// on "end") leaves that state: the scene is evaluated at the new time, so a keyed sphere stands at
// its last key, not where the movie's last frame left it.
TEST_F(TimePalettePreviewButtonTest, WithTheMovieShownPlayShowsItsFramesAndATimeChangeLeavesIt)
{
    CMovieSceneHost host(*window_);
    C3dObject* sphere = MakeKeyedMovieScene(*window_, host, 1.0);
    ASSERT_NE(sphere, nullptr);
    w3dCAnimManager& clock = window_->Document().Clock();
    clock.SetWorkingRange(0, 4);
    clock.SetPlayMode(w3dCAnimManager::kPlayOnce);
    clock.SetCurrentFrame(0);
    palette_->ShowClockTime();
    EXPECT_FALSE(window_->InPreviewMovieState());
    Press(false);
    ASSERT_EQ(window_->NanoMovie()->FrameCount(), 5u);
    ASSERT_TRUE(window_->InPreviewMovieState());
    const auto pixel = [this] {
        CImNavigator nav(picture_.get());
        return nav.AtAbs(0, 0)->Get() & 0x00FFFFFFu;
    };
    const auto x = [sphere] {
        C3dVector at;
        return sphere->GetWorldPosition(at).x;
    };

    clock.SetCurrentFrame(1);
    (void)picture_->SetIVs(0u);
    const size_t drawn = drawnFrames.size();
    Press(false, "time controls|play");
    EXPECT_EQ(drawnFrames.size(), drawn) << "the scene is not drawn again";
    EXPECT_EQ(clock.CurrentFrame(), 4u) << "played to the movie's end";
    EXPECT_EQ(pixel(), 4u);
    EXPECT_TRUE(window_->InPreviewMovieState()) << "the movie's own play keeps it shown";

    Press(false, "time controls|end");
    EXPECT_FALSE(window_->InPreviewMovieState()) << "the time change leaves the movie";
    EXPECT_NEAR(clock.CurrentTime(), 1.0, 1e-9);
    EXPECT_NEAR(x(), 4.0, 1e-6) << "the scene is evaluated at the new time: the sphere at its last key";
    EXPECT_EQ(window_->NanoMovie()->FrameCount(), 5u) << "the recorded frames stay for a replay";
    Press(false, "time controls|start");
    EXPECT_NEAR(x(), -4.0, 1e-6) << "and follows the next time change";
}

// Escape over the shown movie leaves the view as it is (the OpenGL preview, when it was put
// away, would come back); once the movie is closed Escape switches the view again.
TEST_F(TimePalettePreviewButtonTest, EscapeOverTheShownMovieKeepsTheViewAndSwitchesItAfterClosing)
{
    const auto escape = [this] {
        const HWND window = window_->DestWindow();
        platform::InjectKey(window, VK_ESCAPE, true);
        CAppl::Appl()->Dispatch();
        platform::InjectKey(window, VK_ESCAPE, false);
        CAppl::Appl()->Dispatch();
    };
    Press(false);
    ASSERT_TRUE(window_->PreviewShown());
    const uint32_t view = window_->DisplayFlags() & 0xFu;
    escape();
    EXPECT_EQ(window_->DisplayFlags() & 0xFu, view) << "the view is not switched";
    EXPECT_TRUE(window_->PreviewShown());
    ASSERT_EQ(ClosePreviewMovie(window_), kNoErr);
    escape();
    EXPECT_NE(window_->DisplayFlags() & 0xFu, view) << "without the movie Escape switches the view";
}
