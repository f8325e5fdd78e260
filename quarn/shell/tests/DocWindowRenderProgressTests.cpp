// The document window's progress line of an animation render, from the window's own format in
// its resource file to the time palette's progress text.

#include "quarn/shell/DocWindow.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "fulcrum/ui/TxElement.h"
#include "quarn/shell/tests/TimePaletteWindowFixture.h"

namespace {

class DocWindowRenderProgressTest : public TimePaletteWindowTest {
protected:
    std::string Shown() const
    {
        const char* text = palette_->ProgressText()->TxString();
        return text ? text : "";
    }
};

} // namespace

TEST_F(DocWindowRenderProgressTest, TheLineShowsFramesDoneAndTheRemainingTimeInTheTimePalette)
{
    ASSERT_EQ(CTimePalette::sTimePalette, palette_.get());
    ASSERT_NE(palette_->ProgressText(), nullptr);
    w3dCAnimManager& clock = window_->Document().Clock();
    clock.SetPlayStartFrame(10);
    clock.SetPlayEndFrame(19);
    // Started just after a second begins, so that the lines below all see 0 seconds elapsed.
    for (const uint32_t s = CTimer::Seconds(); CTimer::Seconds() == s;)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    window_->RenderTimer().RememberSeconds();
    struct SCase {
        uint32_t current;
        const char* expected;  // the remaining time is 0 when no second has passed
    };
    // The window's own format, and the "special text" list's text before two frames are done.
    for (const SCase c : {SCase{10, "0:00:00 elapsed, Calculating... left - frame 1 of 10 (10%)"},
                          SCase{5, "0:00:00 elapsed, Calculating... left - frame 0 of 10 (0%)"},
                          SCase{14, "0:00:00 elapsed, 0:00:00 left - frame 5 of 10 (50%)"}}) {
        clock.SetCurrentFrame(c.current);
        EXPECT_EQ(window_->ShowRenderProgress(), c.expected) << c.current;
        EXPECT_EQ(Shown(), c.expected) << c.current;
    }

    // The tick shows the line at most once a second.
    clock.SetCurrentFrame(19);
    EXPECT_EQ(CDocWindow::RenderProgressTick(reinterpret_cast<intptr_t>(window_), nullptr, nullptr), 0);
    const std::string last = Shown();
    EXPECT_NE(last.find("frame 10 of 10"), std::string::npos) << last;
    clock.SetCurrentFrame(12);
    EXPECT_EQ(CDocWindow::RenderProgressTick(reinterpret_cast<intptr_t>(window_), nullptr, nullptr), 0);
    EXPECT_EQ(Shown(), last) << "within the second";
}
