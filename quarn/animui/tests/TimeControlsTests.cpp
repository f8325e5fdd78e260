// The time-controls strip's entries, scale, play button and indicator, the held button, and
// the sliding palette tab.

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxImage.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/tests/DialogFixture.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/scene/tests/EntityFixtures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int32_t> gAsked;
int32_t gPlayAnswer = 0;

int32_t PlayState(int32_t code)
{
    gAsked.push_back(code);
    return code == CTimeControls::kQueryKey ? gPlayAnswer : 40 + code;
}

class CInvalidEntity : public CTestEntity {
public:
    bool IsValid() const override { return false; }
};

class TimeControlsTest : public dialogtest::DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        gAsked.clear();
        gPlayAnswer = 0;
        CTimeControls::sHeldButton = nullptr;
    }
    void TearDown() override
    {
        CTimeControls::sHeldButton = nullptr;
        DialogTest::TearDown();
    }
};

// The key indicator is lit when forced or when the host answers 26 to command 8.
TEST_F(TimeControlsTest, TheKeyIndicatorFollowsTheHostsAnswer)
{
    CTimeControls strip;
    CImElement* indicator = Child("key", CiRect(0, 0, 10, 10));
    strip.SetKeyIndicator(indicator);
    const struct {
        bool proc;
        int32_t answer;
        bool force;
        float opacity;
    } cases[] = {
        {false, 0, false, 0.0f},
        {false, 0, true, 1.0f},
        {true, kStatusHandled, false, 1.0f},
        {true, 0, false, 0.0f},
    };
    for (const auto& c : cases) {
        gAsked.clear();
        gPlayAnswer = c.answer;
        strip.SetEventProc(c.proc ? &PlayState : nullptr);
        (void)indicator->SetImOpacity(0.5f, false);
        EXPECT_EQ(strip.UpdatePlayHilite(c.force), kNoErr);
        EXPECT_EQ(indicator->ImOpacity(), c.opacity);
        if (c.proc && !c.force) {
            EXPECT_EQ(gAsked, std::vector<int32_t>{CTimeControls::kQueryKey});
        }
    }
}

TEST_F(TimeControlsTest, ResettingThePlayStateShowsTheFirstImageAndTellsTheHost)
{
    CTimeControls strip;
    CImElement* scrubber = Child("scrubber", CiRect(0, 0, 10, 10));
    GiveImageList(scrubber, 2, 1);
    CImElement* indicator = Child("key", CiRect(0, 20, 10, 30));
    strip.SetScrubber(scrubber);
    strip.SetKeyIndicator(indicator);
    strip.SetEventProc(&PlayState);
    gPlayAnswer = kStatusHandled;
    EXPECT_EQ(strip.ResetPlayState(), 40 + CTimeControls::kTellStopped);
    EXPECT_EQ(ShownEntry(scrubber), 0);
    EXPECT_EQ(indicator->ImOpacity(), 1.0f);
    EXPECT_EQ(gAsked, (std::vector<int32_t>{CTimeControls::kQueryKey, CTimeControls::kTellStopped}));
    gPlayAnswer = 0;
    strip.SetEventProc(nullptr);
    EXPECT_EQ(strip.ResetPlayState(), kNoErr);
    EXPECT_EQ(indicator->ImOpacity(), 0.0f);
}

TEST_F(TimeControlsTest, ReleasingTheHeldButtonShowsItsFirstImageAndForgetsIt)
{
    ReleaseHeldButtonImage(); // nothing held: nothing happens
    CImElement* button = Child("start", CiRect(0, 0, 10, 10));
    GiveImageList(button, 3, 2);
    ASSERT_EQ(button->IxImage()->SetIndex(2), kNoErr);
    CTimeControls::sHeldButton = button;
    ReleaseHeldButtonImage();
    EXPECT_EQ(ShownEntry(button), 0);
    EXPECT_EQ(button->IxImage()->Index(), 0);
    EXPECT_EQ(CTimeControls::sHeldButton, nullptr);
}

TEST_F(TimeControlsTest, EntriesTakeValidEntitiesOnly)
{
    CTimeControls strip;
    CTestEntity a, b;
    CInvalidEntity invalid;
    EXPECT_EQ(strip.AddEntry(&a, 1, 2, false), kNoErr);
    EXPECT_EQ(strip.AddEntry(nullptr, 3, 4, false), kNoErr);
    EXPECT_EQ(strip.AddEntry(&invalid, 3, 4, false), kNoErr);
    ASSERT_EQ(strip.EntryCount(), 1u);
    EXPECT_EQ(strip.Entry(0).entity, &a);
    EXPECT_EQ(strip.Entry(0).first, 1);
    EXPECT_EQ(strip.Entry(0).second, 2);
    EXPECT_EQ(strip.AddEntry(&b, 5, 6, false), kNoErr);
    EXPECT_EQ(strip.EntryCount(), 2u);
    // Emptying first happens even when the new entity is refused.
    EXPECT_EQ(strip.AddEntry(&invalid, 0, 0, true), kNoErr);
    EXPECT_EQ(strip.EntryCount(), 0u);
    EXPECT_EQ(strip.AddEntry(&b, 7, 8, true), kNoErr);
    ASSERT_EQ(strip.EntryCount(), 1u);
    EXPECT_EQ(strip.Entry(0).entity, &b);
    EXPECT_EQ(strip.ClearEntries(), kNoErr);
    EXPECT_EQ(strip.EntryCount(), 0u);
}

TEST_F(TimeControlsTest, TimeScaleAndActiveArea)
{
    CTimeControls strip;
    EXPECT_EQ(strip.SecondsPerPixel(), 0.0045f);
    strip.SetSecondsPerPixel(0.5f);
    EXPECT_EQ(strip.ResetTimeScale(), kNoErr);
    EXPECT_EQ(strip.SecondsPerPixel(), 0.0045f);

    int target = 0;
    const CiRect area(1, 2, 30, 40);
    strip.SetActiveArea(true, area, 77, &target);
    EXPECT_TRUE(strip.Enabled());
    EXPECT_EQ(strip.Value(), 77);
    EXPECT_EQ(strip.NanoPreview().area, area);
    EXPECT_EQ(strip.NanoPreview().value, 77);
    EXPECT_EQ(strip.NanoPreview().target, &target);
    strip.SetActiveArea(false, CiRect(), 99, nullptr);
    EXPECT_FALSE(strip.Enabled());
    EXPECT_EQ(strip.Value(), 0);
    EXPECT_EQ(strip.NanoPreview().area, area); // the preview keeps its last place
}

TEST_F(TimeControlsTest, PaletteTabsSlideInAndOut)
{
    CDynTable<CImElement*> tabs(CDynParms(0, 4));
    CImElement* tab = Child("tab", CiRect(0, 0, 60, 60));
    CImElement* none = nullptr;
    ASSERT_TRUE(tabs.Grow(&tab, 1));
    ASSERT_TRUE(tabs.Grow(&none, 1));

    const struct {
        const char* what;
        bool show;
        C2iVector origin;
        float opacity;
        C2iVector endOrigin;
        float endOpacity;
    } cases[] = {
        {"hide", false, C2iVector(5, 27), 1.0f, C2iVector(0, 47), 0.1f},
        {"show from below", true, C2iVector(5, 47), 0.1f, C2iVector(5, 27), 1.0f},
        {"show from above", true, C2iVector(3, 20), 0.3f, C2iVector(3, 27), 1.0f},
        {"show in place", true, C2iVector(4, 27), 0.3f, C2iVector(4, 27), 1.0f},
        {"already shown", true, C2iVector(4, 47), 1.0f, C2iVector(4, 47), 1.0f},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(tab->SetImLogicalOrigin(c.origin, false), kNoErr);
        ASSERT_EQ(tab->SetImOpacity(c.opacity, false), kNoErr);
        EXPECT_EQ(AnimatePaletteTab(tabs, 0, c.show, true), kNoErr) << c.what;
        EXPECT_EQ(tab->ImLogicalOrigin(), c.endOrigin) << c.what;
        EXPECT_FLOAT_EQ(tab->ImOpacity(), c.endOpacity) << c.what;
    }
    EXPECT_EQ(AnimatePaletteTab(tabs, 1, true, true), kErrNotFound);
    EXPECT_EQ(AnimatePaletteTab(tabs, 2, false, true), kErrNotFound);
}

} // namespace

namespace {

// A movie that remembers the frames it was asked to show.
class CTimeControlsTestMovie : public CTimeControlsMovie {
public:
    int32_t ShowFrame(int32_t frame) override
    {
        shown.push_back(frame);
        return frame == failAt ? 16 : 0;
    }
    int32_t ReleaseDrawing() override
    {
        ++released;
        return 0;
    }
    std::vector<int32_t> shown;
    int32_t failAt = -1;
    int32_t released = 0;
};

int64_t gTimeControlsNow = 0;
size_t gTimeControlsStopAfter = 0;
CTimeControlsTestMovie* gTimeControlsMovie = nullptr;
int64_t TimeControlsTestNow() { return gTimeControlsNow += 7; }
void TimeControlsTestSleep(int32_t ms) { gTimeControlsNow += ms; }
bool TimeControlsTestInterrupted()
{
    return gTimeControlsStopAfter && gTimeControlsMovie && gTimeControlsMovie->shown.size() >= gTimeControlsStopAfter;
}

} // namespace

// The movie plays from the first frame when the clock stands at the play start, once, back and
// forth (until the user interrupts: 27, the play range put back), or from the clock's place in
// the range; a frame that cannot be shown ends it with its error.
TEST_F(TimeControlsTest, PlayFramesShowsTheMovieInItsModesAndMovesTheClock)
{
    w3dCAnimManager clock;
    clock.SetFrameRate(24.0);
    clock.SetDuration(1.0);
    clock.SetPlayStartFrame(2);
    clock.SetPlayEndFrame(6);
    clock.SetCurrentFrame(2);
    CTimeControls strip;
    strip.SetClock(&clock);
    const SPlayFramesTiming timing{&TimeControlsTestNow, &TimeControlsTestSleep, &TimeControlsTestInterrupted};
    SPlayFramesRequest request;
    request.first = 0;
    request.last = 4;
    request.rate = 24;

    CTimeControlsTestMovie once;
    gTimeControlsMovie = &once;
    gTimeControlsStopAfter = 0;
    const int64_t began = gTimeControlsNow;
    EXPECT_EQ(strip.PlayFrames(once, request, &timing), kNoErr);
    EXPECT_EQ(once.shown, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(clock.CurrentFrame(), 6u) << "play start + the last frame";
    EXPECT_GE(gTimeControlsNow - began, 4 * (1000 / 24)) << "a frame every 41 ms";

    CTimeControlsTestMovie pendulum;
    gTimeControlsMovie = &pendulum;
    gTimeControlsStopAfter = 13;
    clock.SetCurrentFrame(2);
    request.pendulum = true;
    EXPECT_EQ(strip.PlayFrames(pendulum, request, &timing), 27);
    EXPECT_EQ(pendulum.shown, (std::vector<int32_t>{0, 1, 2, 3, 4, 4, 3, 2, 1, 0, 0, 1, 2}));
    EXPECT_EQ(clock.PlayRangeStartFrame(), 2u);
    EXPECT_EQ(clock.PlayRangeEndFrame(), 6u);
    EXPECT_TRUE(strip.Playing());
    EXPECT_EQ(strip.StopPlaying(), kNoErr);
    EXPECT_EQ(pendulum.released, 1);
    EXPECT_FALSE(strip.Playing());
    EXPECT_EQ(strip.StopPlaying(), kNoErr) << "nothing to stop";
    EXPECT_EQ(pendulum.released, 1);

    CTimeControlsTestMovie fromPlace;
    gTimeControlsMovie = &fromPlace;
    gTimeControlsStopAfter = 0;
    request.pendulum = false;
    clock.SetCurrentFrame(5);
    fromPlace.failAt = 4;
    EXPECT_EQ(strip.PlayFrames(fromPlace, request, &timing), 16);
    EXPECT_EQ(fromPlace.shown, (std::vector<int32_t>{3, 4})) << "from the clock's place in the range";
    gTimeControlsMovie = nullptr;
}

namespace {

// The lab of the recording test: code 11 draws the clock's frame number into the preview.
w3dCAnimManager* gNanoClock = nullptr;
CImage* gNanoPreview = nullptr;
int32_t gNanoStopAtFrame = -1;
std::vector<uint32_t> gNanoDrawn;

int32_t NanoLab(int32_t code)
{
    if (code != CTimeControls::kDrawNanoFrame)
        return 0;
    const uint32_t frame = gNanoClock->CurrentFrame();
    gNanoDrawn.push_back(frame);
    if (int32_t(frame) == gNanoStopAtFrame)
        return 27;
    (void)gNanoPreview->SetIVs(0xFF000000u | frame);
    return 0;
}

uint32_t NanoPixel(CImage* image)
{
    CHolder hold(image);
    return image->Get()[0].Get();
}

} // namespace

// Recording fills the movie with one copy of the lab's drawing per frame of the play range and
// makes it valid; the time notification then loads the clock's frame. The lab's 27 ends the
// recording with frame 0 shown; either way the play range, the play mode and auto-key come back.
TEST_F(TimeControlsTest, RecordingThePreviewMovieKeepsAFramePerFrameOfThePlayRange)
{
    w3dCAnimManager clock;
    clock.SetFrameRate(10.0);
    clock.SetDuration(2.0);
    clock.SetRangeSet(true);
    clock.SetPlayStartTime(0.5);
    clock.SetPlayEndTime(1.5);
    clock.SetPlayMode(w3dCAnimManager::kPlayRepeat);
    clock.SetAnimationMode(false);
    CImParms own;
    CImage preview(CImCreation(CUIHostCanvas::SpoolEnv(), 4, 3), own);
    ASSERT_TRUE(preview.IsValid());
    gNanoClock = &clock;
    gNanoPreview = &preview;
    gNanoStopAtFrame = -1;
    gNanoDrawn.clear();
    CTimeControls strip;
    strip.SetClock(&clock);
    strip.SetEventProc(&NanoLab);

    EXPECT_EQ(strip.RecordNanoPreview(false), kNoErr) << "no preview: nothing";
    EXPECT_TRUE(gNanoDrawn.empty());
    strip.SetNanoPreview(&preview);
    EXPECT_EQ(strip.RecordNanoPreview(true), kNoErr) << "a replay records nothing";
    EXPECT_TRUE(gNanoDrawn.empty());

    ASSERT_EQ(strip.RecordNanoPreview(false), kNoErr);
    EXPECT_EQ(gNanoDrawn, (std::vector<uint32_t>{5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}));
    ASSERT_EQ(strip.NanoMovie().FrameCount(), 11u);
    EXPECT_EQ(NanoPixel(strip.NanoMovie().Frame(3)), 0xFF000008u);
    EXPECT_TRUE(strip.NanoMovieValid());
    EXPECT_EQ(clock.PlayMode(), w3dCAnimManager::kPlayRepeat);
    EXPECT_EQ(clock.PlayRangeStart(), 0.5);
    EXPECT_EQ(clock.PlayRangeEnd(), 1.5);
    EXPECT_FALSE(clock.AnimationMode());

    // The movie's frame of the clock (the last one past the movie's end) goes into the preview.
    clock.SetCurrentFrame(2);
    EXPECT_EQ(strip.NotifyTimeChanged(clock.AnimationTime(), false), kNoErr);
    EXPECT_EQ(NanoPixel(&preview), 0xFF000007u);
    clock.SetCurrentFrame(19);
    EXPECT_EQ(strip.NotifyTimeChanged(clock.AnimationTime(), true), kNoErr);
    EXPECT_EQ(NanoPixel(&preview), 0xFF00000Fu);

    gNanoDrawn.clear();
    gNanoStopAtFrame = 8;
    EXPECT_EQ(strip.RecordNanoPreview(false), 27);
    EXPECT_EQ(gNanoDrawn, (std::vector<uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(strip.NanoMovie().FrameCount(), 3u);
    EXPECT_EQ(NanoPixel(&preview), 0xFF000005u) << "frame 0 loaded";
    EXPECT_FALSE(strip.NanoMovieValid());
    EXPECT_EQ(clock.PlayMode(), w3dCAnimManager::kPlayRepeat);
    EXPECT_EQ(clock.PlayRangeStart(), 0.5);
    gNanoClock = nullptr;
    gNanoPreview = nullptr;
}

// The lab's play with preview playback: a stale movie is recorded first and then shown from the
// play start to its end at the clock's rate, the clock following; a valid one only plays, from
// the frame "play" puts the clock on (the play start once the clock has passed the range), and
// the host hears 10 before it plays.
TEST_F(TimeControlsTest, PlayingThePreviewMovieRecordsItWhenStaleThenShowsItsFrames)
{
    w3dCAnimManager clock;
    clock.SetFrameRate(10.0);
    clock.SetDuration(1.0);
    clock.SetRangeSet(true);
    clock.SetPlayStartTime(0.2);
    clock.SetPlayEndTime(0.5);
    CImParms own;
    CImage preview(CImCreation(CUIHostCanvas::SpoolEnv(), 4, 3), own);
    ASSERT_TRUE(preview.IsValid());
    gNanoClock = &clock;
    gNanoPreview = &preview;
    gNanoStopAtFrame = -1;
    gNanoDrawn.clear();
    CTimeControls strip;
    strip.SetClock(&clock);
    strip.SetEventProc(&NanoLab);
    strip.SetNanoPreview(&preview);
    const SPlayFramesTiming timing{&TimeControlsTestNow, &TimeControlsTestSleep, nullptr};
    strip.SetPlayTiming(&timing);

    const int64_t began = gTimeControlsNow;
    ASSERT_EQ(strip.PlayMovie(), kNoErr);
    EXPECT_EQ(gNanoDrawn, (std::vector<uint32_t>{2, 3, 4, 5})) << "recorded first";
    EXPECT_TRUE(strip.NanoMovieValid());
    EXPECT_GE(gTimeControlsNow - began, 3 * 100) << "then played at ten frames a second";
    EXPECT_EQ(clock.CurrentFrame(), 5u);
    EXPECT_EQ(NanoPixel(&preview), 0xFF000005u) << "the last frame shown is loaded";
    EXPECT_FALSE(strip.Playing());

    // Past the range's end "play" starts again from the play start; nothing is recorded.
    gNanoDrawn.clear();
    clock.SetCurrentFrame(9);
    (void)preview.SetIVs(0u);
    EXPECT_EQ(strip.PlayPreviewMovie(), 26);
    EXPECT_TRUE(gNanoDrawn.empty());
    EXPECT_EQ(clock.CurrentFrame(), 5u);
    EXPECT_EQ(NanoPixel(&preview), 0xFF000005u);

    // A movie made stale is recorded again.
    strip.SetNanoMovieValid(false);
    clock.SetCurrentFrame(2);
    EXPECT_EQ(strip.PlayPreviewMovie(), 26);
    EXPECT_EQ(gNanoDrawn, (std::vector<uint32_t>{2, 3, 4, 5}));
    gNanoClock = nullptr;
    gNanoPreview = nullptr;
}

// The movie's own checks: no image, no display image, no device context, frames outside.
TEST_F(TimeControlsTest, TheNanoMovieRefusesMissingImagesAndFramesOutside)
{
    CNanoMovie movie;
    CImParms own;
    CImage frame(CImCreation(CUIHostCanvas::SpoolEnv(), 2, 2), own);
    EXPECT_EQ(movie.AppendFrame(nullptr), kErrInvalidParameter);
    EXPECT_EQ(movie.AppendFrame(&frame), kNoErr);
    EXPECT_EQ(movie.LoadFrame(0), kErrUnexpectedStatus) << "no display image";
    EXPECT_EQ(movie.ShowFrame(0), kErrUnexpectedStatus) << "no device context";
    CImage display(CImCreation(CUIHostCanvas::SpoolEnv(), 2, 2), own);
    movie.SetDisplayImage(&display);
    for (int32_t n : {-1, 1, 1000})
        EXPECT_EQ(movie.LoadFrame(n), kErrInvalidParameter) << n;
    EXPECT_EQ(movie.LoadFrame(0), kNoErr);
    EXPECT_TRUE(IsAtMost(1.0, 1.0 + 1e-12));
    EXPECT_TRUE(IsAtMost(1.0 + 0.5e-10, 1.0));
    EXPECT_FALSE(IsAtMost(1.0 + 2e-10, 1.0));
}
