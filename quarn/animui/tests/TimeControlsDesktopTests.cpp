// The time-controls strip in a host window built from a small resource made with the strip's
// template: on a real X server its buttons, its scrubber, its zoom handle and its read-out are
// driven by pointer and key events, and the host's callbacks hear the codes in their order.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/ImElement.h"
#include "fulcrum/ui/Menu.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIMessage.h"
#include "imagegate/tests/ApplSpoolTest.h"
#include "platform/WinShim.h"
#include "quarn/anim/AnimManager.h"
#include "quarn/animui/TimeControls.h"
#include "quarn/scene/tests/EntityFixtures.h"
#include "tools/uires/UiCompiler.h"
#include "ui/tests/ScreenGrab.h"
#include "platform/tests/XInput.h"
#include "platform/tests/XServerFixture.h"
#undef CurrentTime

namespace {

std::vector<int32_t> gStripCodes;
std::vector<double> gStripEvaluations;
w3dCAnimManager* gStripClock = nullptr;

// The host's command callback: "next" and "prev" move to the whole seconds, 8 answers a key at
// whole seconds.
int32_t StripCommand(int32_t code)
{
    gStripCodes.push_back(code);
    if (!gStripClock)
        return 0;
    const double t = gStripClock->AnimationTime();
    if (code == CTimeControls::kNextKey)
        gStripClock->SetAnimationTime(std::floor(t) + 1.0);
    if (code == CTimeControls::kPreviousKey)
        gStripClock->SetAnimationTime(std::max(0.0, std::ceil(t) - 1.0));
    if (code == CTimeControls::kQueryKey)
        return t == std::floor(t) ? 26 : 0;
    return 0;
}

int32_t StripEvaluate(double t, bool)
{
    gStripEvaluations.push_back(t);
    return 0;
}

// A strip whose key menu pop-up is counted, records what it lists and chooses nothing.
class CCountingKeyStrip : public CTimeControls {
public:
    int popUps = 0;
    uint32_t listed = 0;

protected:
    bool PopUpKeyMenu(CMenu& menu, const C2iVector&, intptr_t&, uint32_t&, bool&) override
    {
        ++popUps;
        listed = menu.Used();
        return false;
    }
};

// A window that holds one strip and passes it its messages and keys.
class CStripHost : public CUIHostCanvas {
public:
    CStripHost(CUICmFunction* commands, CResourceEnv* env) : CUIHostCanvas(commands, env, WS_POPUP) {}
    int32_t SetupDialog(CResourceEnv* env) override
    {
        if (int32_t err = SetupFromRes(*env, "strip host"))
            return err;
        CElement* element = nullptr;
        if (int32_t err = HoElement()->FindByPathName("time controls", element))
            return err;
        return strip.SetupElements(this, element, env, true);
    }
    int32_t DispatchUIMessage(CUIMessage* message) override
    {
        if (message && message->IDName())
            names.push_back(message->IDName());
        if (const int32_t handled = strip.HandleMessage(message))
            return handled;
        return CUIHostCanvas::DispatchUIMessage(message);
    }
    int32_t HandleKeyDown(CPlatformData& data) override
    {
        if (const int32_t handled = strip.HandleKey(data))
            return handled;
        return CUIHostCanvas::HandleKeyDown(data);
    }

    CCountingKeyStrip strip;
    std::vector<std::string> names;
};

class TimeControlsDesktop : public xtest::CDesktop<ApplSpoolTest> {
protected:
    void SetUp() override
    {
        xtest::CDesktop<ApplSpoolTest>::SetUp();
        if (!onServer_)
            return;
        CFileSp system((std::string(QUARN_DATA_DIR) + "/system.dat").c_str());
        ASSERT_TRUE(CAppl::Appl()->SetupResEnv(&system));
        const std::string yaml = Path("timestrip.yaml"), dat = Path("timestrip.dat");
        std::ofstream(yaml) << "file: timestrip.dat\n"
                               "templates: [" QUARN_UI_SOURCE_DIR "/../templates/controls.yaml]\n"
                               "texts:\n"
                               "  - {name: key commands, items: [\"play,112,0,0,0,0,0,0\", "
                               "\"go to start,91,0,0,0,0,0,0\", \"go to end,93,0,0,0,0,0,0\"]}\n"
                               "layouts:\n"
                               "  - name: strip host\n"
                               "    size: [660, 80]\n"
                               "    fill: 0xFF2B2D31\n"
                               "    group: strip host\n"
                               "    children:\n"
                               "      - {use: time controls, name: time controls, at: [8, 8], group: time controls}\n";
        ASSERT_NO_THROW(uires::Compile({yaml, dat, std::string(QUARN_DATA_DIR) + "/system.dat", ""}));
        env_ = std::make_unique<CResourceEnv>(CFileSp(dat.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                              CResourceEnv::DefCreator(), nullptr, nullptr,
                                              CSpoolSys::kSortByAccess, true, &CSpoolSys::MRCFProc,
                                              CResourceEnv::kTablePriority, true);
        ASSERT_TRUE(env_->IsValid());
        commands_ = std::make_unique<CUICmFunction>();
        host_ = std::make_unique<CStripHost>(commands_.get(), env_.get());
        clock_.SetDuration(10.0);
        host_->strip.SetClock(&clock_);
        host_->strip.SetEventProc(&StripCommand);
        host_->strip.SetTimeChangedProc(&StripEvaluate);
        gStripClock = &clock_;
        gStripCodes.clear();
        gStripEvaluations.clear();
        ASSERT_EQ(host_->Setup(), kNoErr);
        ASSERT_TRUE(host_->MoveTo(C2iVector(100, 200)));
        ASSERT_TRUE(host_->Show(true));
        xtest::Pump(300);
        gStripCodes.clear();
        gStripEvaluations.clear();
    }
    void TearDown() override
    {
        if (onServer_) {
            gStripClock = nullptr;
            host_.reset();
            commands_.reset();
            env_.reset();
            CAppl::Appl()->ReleaseResEnv();
        }
        xtest::CDesktop<ApplSpoolTest>::TearDown();
    }
    POINT At(const char* name)
    {
        CElement* e = host_->strip.Bound(name);
        EXPECT_NE(e, nullptr) << name;
        const CiRect r = e ? e->Translate(e->LocalLocation(), nullptr) : CiRect();
        return platform::ClientToScreen(host_->DestWindow(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    }
    // Presses the element, holds the button for ms (with Shift when asked) and lets go.
    void Hold(const char* name, int ms, bool shift = false)
    {
        ::Display* d = input_.Display();
        const POINT at = At(name);
        input_.MoveTo(at.x, at.y);
        xtest::Pump(60);
        const KeyCode shiftKey = XKeysymToKeycode(d, XK_Shift_L);
        if (shift)
            XTestFakeKeyEvent(d, shiftKey, 1, 0);
        XTestFakeButtonEvent(d, 1, 1, 0);
        XTestFakeButtonEvent(d, 1, 0, ms);
        if (shift)
            XTestFakeKeyEvent(d, shiftKey, 0, 30);
        XFlush(d);
        xtest::Pump(ms + 400);
    }
    void Click(const char* name)
    {
        const POINT at = At(name);
        input_.MoveTo(at.x, at.y);
        xtest::Pump(60);
        input_.Click(at.x, at.y);
        xtest::Pump(250);
    }
    // A horizontal drag of relative moves spread by the server (see the palette's tests).
    void Drag(const char* name, int dx, bool alt = false)
    {
        ::Display* d = input_.Display();
        const POINT at = At(name);
        input_.MoveTo(at.x, at.y);
        xtest::Pump(100);
        const KeyCode altKey = XKeysymToKeycode(d, XK_Alt_L);
        if (alt)
            XTestFakeKeyEvent(d, altKey, 1, 0);
        XTestFakeButtonEvent(d, 1, 1, 0);
        XTestFakeRelativeMotionEvent(d, dx, 0, 40);
        XTestFakeButtonEvent(d, 1, 0, 120);
        if (alt)
            XTestFakeKeyEvent(d, altKey, 0, 30);
        XFlush(d);
        xtest::Pump(700);
    }

    xtest::CXInput input_;
    std::unique_ptr<CResourceEnv> env_;
    std::unique_ptr<CUICmFunction> commands_;
    std::unique_ptr<CStripHost> host_;
    w3dCAnimManager clock_;
};

} // namespace

// The buttons reach the host with their codes in order: a time change begins (6), the host moves
// to the next or previous key (4, 5), the key indicator asks (8), the step ends (7); "end" tells
// the host after the jump (12). The step keys move by frames; the scrubber dragged with Option
// held moves the time without evaluating; the zoom handle changes the seconds per pixel by 0.001
// however far it moves; a double click on the read-out asks for the time dialog and moves nothing.
TEST_F(TimeControlsDesktop, ButtonsKeysAndDragsDriveTheClockAndTellTheHost)
{
    XTEST_NEEDS_SERVER(input_);
    Click("next");
    EXPECT_EQ(clock_.AnimationTime(), 1.0);
    ASSERT_GE(gStripCodes.size(), 3u);
    EXPECT_EQ(gStripCodes[0], CTimeControls::kTimeChangeBegins);
    EXPECT_EQ(gStripCodes[1], CTimeControls::kNextKey);
    EXPECT_EQ(gStripCodes.back(), CTimeControls::kTellStopped);
    EXPECT_NE(std::find(gStripCodes.begin(), gStripCodes.end(), CTimeControls::kQueryKey), gStripCodes.end());
    EXPECT_EQ(host_->strip.KeyIndicator()->ImOpacity(), 1.0f) << "the host has a key at 1 s";
    EXPECT_FALSE(gStripEvaluations.empty());
    gStripCodes.clear();
    Click("prev");
    EXPECT_EQ(clock_.AnimationTime(), 0.0);
    EXPECT_EQ(gStripCodes[1], CTimeControls::kPreviousKey);
    gStripCodes.clear();
    Click("end");
    EXPECT_EQ(clock_.CurrentTime(), 10.0);
    ASSERT_GE(gStripCodes.size(), 2u);
    EXPECT_EQ(gStripCodes[gStripCodes.size() - 2], CTimeControls::kWentToEnd);
    EXPECT_EQ(gStripCodes.back(), CTimeControls::kQueryKey) << "the key indicator follows";
    Click("start");
    EXPECT_EQ(clock_.CurrentTime(), 0.0);
    auto* endButton = dynamic_cast<CImElement*>(host_->strip.Bound("end"));
    ASSERT_NE(endButton, nullptr);
    EXPECT_FLOAT_EQ(dynamic_cast<CImElement*>(host_->strip.Bound("start"))->ImOpacity(), 0.5f)
        << "released inside: the release look";
    {
        // A press on "end" that leaves the button before its release does nothing and shows it
        // released.
        ::Display* d = input_.Display();
        const POINT end = At("end"), away = At("smpte");
        input_.MoveTo(end.x, end.y);
        xtest::Pump(60);
        XTestFakeButtonEvent(d, 1, 1, 0);
        XTestFakeMotionEvent(d, -1, away.x, away.y, 200);
        XTestFakeButtonEvent(d, 1, 0, 200);
        XFlush(d);
        xtest::Pump(600);
        EXPECT_EQ(clock_.CurrentTime(), 0.0) << "released outside";
        EXPECT_FLOAT_EQ(endButton->ImOpacity(), 0.0f);
    }

    input_.Key(XK_period);
    xtest::Pump(150);
    EXPECT_EQ(clock_.CurrentFrame(), 1u);
    input_.Key(XK_comma);
    input_.Key(XK_comma);
    xtest::Pump(150);
    EXPECT_EQ(clock_.CurrentFrame(), 0u) << "never below frame 0";

    // Option-scrubbing: the time moves, nothing is evaluated.
    gStripEvaluations.clear();
    Drag("scrubber", 40, true);
    EXPECT_GT(clock_.CurrentTime(), 0.1);
    EXPECT_TRUE(gStripEvaluations.empty());

    // The zoom moves by 0.001 a move, whatever its size.
    for (int dx : {1, 100}) {
        const float before = host_->strip.SecondsPerPixel();
        Drag("scale right", dx);
        EXPECT_NEAR(host_->strip.SecondsPerPixel() - before, 0.001f, 1e-6f) << dx;
    }

    // A double click on the read-out: "edit time", no drag.
    const double t = clock_.CurrentTime();
    host_->names.clear();
    const POINT smpte = At("smpte");
    input_.MoveTo(smpte.x, smpte.y);
    xtest::Pump(100);
    input_.Click(smpte.x, smpte.y);
    xtest::Pump(120);
    input_.Click(smpte.x, smpte.y);
    xtest::Pump(400);
    EXPECT_NE(std::find(host_->names.begin(), host_->names.end(), "edit time"), host_->names.end());
    EXPECT_EQ(clock_.CurrentTime(), t);
    if (const char* dir = std::getenv("QUARN_SHOT_DIR")) {
        const CiRect size = host_->HoElement()->Location();
        const RECT placed = platform::GetWindowRect(host_->DestWindow());
        const uires::SPixels shot = GrabScreen(input_.Display(), placed.left, placed.top, size.Width(), size.Height());
        EXPECT_TRUE(uires::WritePng((std::string(dir) + "/time-controls.png").c_str(), shot));
    }
    (void)host_->Hide();
}

// A held "next" steps at once and then once more than 10 ticks have passed since the last step:
// never more than six steps a second. Shift + "next" on the last frame and Shift + "prev" on
// frame 0 leave the frame. The button is fully opaque while held and half opaque after.
TEST_F(TimeControlsDesktop, HeldStepButtonsRepeatAtMostSixTimesASecondAndStopAtTheEnds)
{
    XTEST_NEEDS_SERVER(input_);
    clock_.SetDuration(100.0);
    Hold("next", 1000);
    const auto steps = std::count(gStripCodes.begin(), gStripCodes.end(), CTimeControls::kNextKey);
    EXPECT_GE(steps, 4);
    EXPECT_LE(steps, 6);
    EXPECT_EQ(clock_.AnimationTime(), double(steps));
    auto* next = dynamic_cast<CImElement*>(host_->strip.Bound("next"));
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->ImOpacity(), 0.5f);

    clock_.SetCurrentFrame(clock_.DurationFrames());
    const uint32_t last = clock_.CurrentFrame();
    Hold("next", 50, true);
    EXPECT_EQ(clock_.CurrentFrame(), last);
    Hold("prev", 50, true);
    EXPECT_EQ(clock_.CurrentFrame(), last - 1);
    clock_.SetCurrentFrame(0);
    Hold("prev", 50, true);
    EXPECT_EQ(clock_.CurrentFrame(), 0u);
}

// "add key" and "del key": a quick click keys or unkeys everything (codes 2 then 0, 3 then 1)
// without a menu; a press held past 10 ticks pops the menu up, and nothing chosen adds nothing.
TEST_F(TimeControlsDesktop, AQuickClickOnTheKeyButtonsActsAtOnceAndAHeldPressPopsUpTheMenu)
{
    XTEST_NEEDS_SERVER(input_);
    CTestEntity rock;
    rock.SetName("Rock");
    ASSERT_EQ(host_->strip.AddEntry(&rock, 0, 2, true), kNoErr);
    gStripCodes.clear();
    auto* add = dynamic_cast<CImElement*>(host_->strip.Bound("add key"));
    ASSERT_NE(add, nullptr);
    Click("add key");
    EXPECT_EQ(host_->strip.popUps, 0);
    ASSERT_GE(gStripCodes.size(), 2u);
    EXPECT_EQ(gStripCodes[0], CTimeControls::kNameAddEntities);
    EXPECT_EQ(gStripCodes[1], CTimeControls::kAddKeyAll);
    gStripCodes.clear();
    Click("del key");
    EXPECT_EQ(host_->strip.popUps, 0);
    ASSERT_GE(gStripCodes.size(), 2u);
    EXPECT_EQ(gStripCodes[0], CTimeControls::kNameDeleteEntities);
    EXPECT_EQ(gStripCodes[1], CTimeControls::kDeleteKeyAll);

    gStripCodes.clear();
    const float opacity = add->ImOpacity();
    Hold("add key", 500);
    EXPECT_EQ(host_->strip.popUps, 1);
    EXPECT_EQ(host_->strip.listed, 5u) << "all channels, separator, a, b, c";
    ASSERT_FALSE(gStripCodes.empty());
    EXPECT_EQ(gStripCodes[0], CTimeControls::kNameAddEntities);
    EXPECT_EQ(std::count(gStripCodes.begin(), gStripCodes.end(), CTimeControls::kAddKeyAll), 0);
    EXPECT_EQ(rock.Timelines().Count(), 0u);
    EXPECT_EQ(add->ImOpacity(), opacity) << "the button's opacity comes back";
}

// The memory dots: storing keeps the time, clearing forgets it and the current dot, and a
// recall of a cleared dot goes to time 0. "play" in mode once from the last frame starts again
// at the play range's start.
TEST_F(TimeControlsDesktop, MemoryDotsStoreRecallAndClearAndPlayFromTheEndRestarts)
{
    XTEST_NEEDS_SERVER(input_);
    clock_.SetCurrentTime(4.0);
    EXPECT_EQ(host_->strip.MemoryDot(2, 0), kNoErr);
    EXPECT_EQ(clock_.MemoryDot(2), 4.0);
    EXPECT_EQ(clock_.SelectedDot(), 2);
    clock_.SetCurrentTime(7.0);
    EXPECT_EQ(host_->strip.MemoryDot(2, 2), kNoErr);
    EXPECT_EQ(clock_.CurrentTime(), 4.0);
    EXPECT_EQ(host_->strip.MemoryDot(2, 1), kNoErr);
    EXPECT_EQ(clock_.SelectedDot(), -1);
    clock_.SetCurrentTime(7.0);
    EXPECT_EQ(host_->strip.MemoryDot(2, 2), kNoErr);
    EXPECT_EQ(clock_.CurrentTime(), 0.0) << "an empty dot recalls time 0";

    clock_.SetPlayMode(w3dCAnimManager::kPlayOnce);
    clock_.SetRangeSet(true);
    clock_.SetPlayStartTime(9.5);
    clock_.SetPlayEndTime(10.0);
    Click("end");
    ASSERT_EQ(clock_.CurrentFrame(), clock_.RangeLast()) << "the last frame";
    gStripEvaluations.clear();
    Click("play");
    xtest::Pump(1200);
    ASSERT_FALSE(gStripEvaluations.empty());
    EXPECT_EQ(gStripEvaluations.front(), 9.5) << "restarted at the range's start";
    EXPECT_EQ(clock_.CurrentFrame(), clock_.RangeLast()) << "once: stops at the end";

    // Repeating, the play runs until a press: one on "stop" (left shown and clear while the
    // clock runs) ends the play and stops the clock at time 0; both buttons look as before.
    clock_.SetPlayMode(w3dCAnimManager::kPlayRepeat);
    clock_.SetRangeSet(false);
    clock_.SetCurrentTime(3.0);
    auto* playButton = dynamic_cast<CImElement*>(host_->strip.Bound("play"));
    auto* stopImage = dynamic_cast<CImElement*>(host_->strip.Bound("stop"));
    ASSERT_NE(playButton, nullptr);
    ASSERT_NE(stopImage, nullptr);
    const float playBefore = playButton->ImOpacity(), stopBefore = stopImage->ImOpacity();
    ::Display* d = input_.Display();
    const POINT play = At("play"), stop = At("stop");
    input_.MoveTo(play.x, play.y);
    xtest::Pump(60);
    gStripEvaluations.clear();
    gStripCodes.clear();
    XTestFakeButtonEvent(d, 1, 1, 0);
    XTestFakeButtonEvent(d, 1, 0, 40);
    XTestFakeMotionEvent(d, -1, stop.x, stop.y, 600);
    XTestFakeButtonEvent(d, 1, 1, 100);
    XTestFakeButtonEvent(d, 1, 0, 40);
    XFlush(d);
    xtest::Pump(1600);
    EXPECT_GT(gStripEvaluations.size(), 5u) << "it played";
    EXPECT_EQ(clock_.AnimationTime(), 0.0) << "stopped";
    EXPECT_NE(std::find(gStripCodes.begin(), gStripCodes.end(), int32_t(CTimeControls::kTellStopped)),
              gStripCodes.end());
    EXPECT_TRUE(stopImage->Visible());
    EXPECT_FLOAT_EQ(stopImage->ImOpacity(), stopBefore);
    EXPECT_FLOAT_EQ(playButton->ImOpacity(), 0.5f) << "a pressed-image button keeps its release look";
    EXPECT_NE(playBefore, 0.5f);
}

// The time line's layout: with the working range on, an end past the duration is pulled back
// and the recorded preview movie no longer counts; the bars follow the duration.
TEST_F(TimeControlsDesktop, TheLayoutPullsTheRangeBackAndSpoilsThePreviewMovie)
{
    XTEST_NEEDS_SERVER(input_);
    CTimeControls& strip = host_->strip;
    CElement* guideline = strip.Bound("guideline");
    ASSERT_NE(guideline, nullptr);
    CElement *recorded = nullptr, *working = nullptr, *cap = nullptr;
    ASSERT_EQ(guideline->FindByPathName("guide recorded", recorded), kNoErr);
    ASSERT_EQ(guideline->FindByPathName("guide working", working), kNoErr);
    ASSERT_EQ(guideline->FindByPathName("guide working cap right", cap), kNoErr);
    strip.SetSecondsPerPixel(0.125f);

    clock_.SetRangeSet(true);
    clock_.SetPlayStartTime(2.0);
    clock_.SetPlayEndTime(8.0);
    strip.SetNanoMovieValid(true);
    ASSERT_EQ(strip.LayoutTimeline(), kNoErr);
    EXPECT_TRUE(strip.NanoMovieValid());
    EXPECT_EQ(recorded->Location().left, 0);
    EXPECT_EQ(recorded->Location().right, 80);
    EXPECT_EQ(working->Location().left, 16);
    EXPECT_EQ(working->Location().right, 64);
    EXPECT_TRUE(cap->Visible());
    EXPECT_EQ(cap->Location().left, 80 - cap->Location().Width() / 2);

    clock_.SetPlayEndTime(14.0);
    ASSERT_EQ(strip.LayoutTimeline(), kNoErr);
    EXPECT_EQ(clock_.PlayRangeEnd(), 10.0);
    EXPECT_FALSE(strip.NanoMovieValid());

    // A duration past the time line's end clips the bar and hides the cap; none hides the bars.
    clock_.SetDuration(1000.0);
    ASSERT_EQ(strip.LayoutTimeline(), kNoErr);
    EXPECT_FALSE(cap->Visible());
    EXPECT_TRUE(recorded->Visible());
    clock_.SetDuration(0.0);
    ASSERT_EQ(strip.LayoutTimeline(), kNoErr);
    EXPECT_FALSE(recorded->Visible());
    EXPECT_FALSE(working->Visible());
}
