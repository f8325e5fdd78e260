#pragma once
// What the tests of resource-built dialogs share: the compiled resource file opened read-only, a
// stand-in monitor for headless runs, and a photograph of a dialog on a real X display.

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
#include "ui/tests/ScreenGrab.h"

// A compiled resource file, read only.
inline std::unique_ptr<CResourceEnv> OpenDialogResources(const std::string& path)
{
    return std::make_unique<CResourceEnv>(CFileSp(path.c_str()), CFile::kPermRead, CResourceEnv::DefFormat(),
                                          CResourceEnv::DefCreator(), nullptr, nullptr, CSpoolSys::kSortByAccess, true,
                                          &CSpoolSys::MRCFProc, CResourceEnv::kTablePriority, true);
}

// Headless runs (no QUARN_SHOT_DIR) get one stand-in monitor of 1024 x 768; on an X display the real
// one is used. The answer says whether the stand-in was installed, for RestoreDialogMonitor.
inline bool StubDialogMonitor()
{
    if (std::getenv("QUARN_SHOT_DIR") != nullptr)
        return false;
    platform::ResetWindowing();
    static const SMonitorInfo kMonitor[] = {{RECT{0, 0, 1024, 768}, RECT{0, 0, 1024, 740}}};
    platform::SetMonitors(kMonitor, 1);
    return true;
}

inline void RestoreDialogMonitor(bool stubbed)
{
    if (!stubbed)
        return;
    platform::SetMonitors(nullptr, 0);
    platform::ResetWindowing();
}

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
