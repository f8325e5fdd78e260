/*
 * Drags a window by polling: each pass drains the queued pointer messages, reads the cursor and
 * places the window by the cursor's offset from the start point.
 */
#include "platform/MoveLoop.h"

#include <chrono>
#include <thread>

namespace platform {

namespace {

MoveLoopHook gMoveLoopHook = nullptr;

constexpr UINT kPointerFirst = 0x0200; // WM_MOUSEMOVE
constexpr UINT kPointerLast = 0x020E;  // the last button and wheel message

} // namespace

void SetMoveLoopHook(MoveLoopHook hook)
{
    gMoveLoopHook = hook;
}

bool RunMoveLoop(HWND window, POINT start)
{
    if (!IsWindow(window))
        return false;
    const RECT from = GetWindowRect(window);
    const int32_t width = from.right - from.left, height = from.bottom - from.top;
    for (;;) {
        if (gMoveLoopHook)
            gMoveLoopHook(window);
        else if (!HasDisplay())
            break; // nothing could ever release the button
        MSG msg;
        while (PeekMessage(msg, 0, kPointerFirst, kPointerLast, true)) {
        }
        if (!IsWindow(window))
            return false;
        const POINT at = GetCursorPos();
        // Measured from the starting rectangle, so no error adds up over passes: from.left 100,
        // start.x 30 and at.x 50 give 120.
        MoveWindow(window, from.left + (at.x - start.x), from.top + (at.y - start.y), width, height);
        // Tested after the move, so the pass that sees the release still places the window.
        if (!IsKeyDown(VK_LBUTTON))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace platform
