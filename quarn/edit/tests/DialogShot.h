#pragma once
// Photographs a resource-built window on a real X display: the window is shown, given time to
// paint, and what the screen holds of it is kept as a PNG; then it is hidden again.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "fulcrum/ui/HoElement.h"
#include "fulcrum/ui/UIHostCanvas.h"
#include "platform/WinShim.h"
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
