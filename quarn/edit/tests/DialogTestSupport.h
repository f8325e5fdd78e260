#pragma once
// What the tests of resource-built dialogs share besides HeadlessWindowing.h: a photograph of a
// dialog on a real X display.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResourceEnv.h"
#include "fulcrum/core/SpoolSys.h"
#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/Monitors.h"
#include "platform/WinShim.h"
#include "ui/tests/HeadlessWindowing.h"
#include "ui/tests/ScreenGrab.h"

// shown runs once the window is on the screen (to draw what only a shown window draws).
inline void PhotographDialog(Display* display, CUIHostCanvas& window, const std::string& path,
                             const std::function<void()>& shown = nullptr)
{
    ASSERT_TRUE(window.Show(true));
    if (shown)
        shown();
    const CiRect size = window.HoElement()->Location();
    for (int k = 0; k < 20; ++k) {
        platform::PollInput();
        (void)window.Repaint(nullptr);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    const RECT placed = platform::GetWindowRect(window.DestWindow());
    const uires::SPixels shot = GrabScreen(display, placed.left, placed.top, size.Width(), size.Height());
    ASSERT_EQ(shot.argb.size(), size_t(size.Width()) * size.Height());
    EXPECT_TRUE(uires::WritePng(path.c_str(), shot));
    (void)window.Hide();
}
