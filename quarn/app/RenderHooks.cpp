/*
 * Lets a render on the user-interface thread look at the message queue, so that a key or click can
 * stop it while the program goes on ticking. InstallRenderHooks puts RenderInterruptionTest into
 * gRenderCallbacks; with an application present, the test reads messages, gives the threads a turn
 * and ends in HeartbeatOnce, whatever its answer. A flag shared within the file keeps one beat
 * from starting inside another.
 */
#include "quarn/app/RenderHooks.h"

#include <cfenv>
#include <cstdint>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/Platform.h"
#include "fulcrum/core/FcThread.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "platform/WinShim.h"
#include "quarn/scene/RenderEnvironment.h"
#include "quarn/shell/DocWindow.h"

namespace {

constexpr WPARAM kRenderHooksMinimize = 0xF020;  // the system command that minimises
uint8_t sRenderHooksBeating = 0;

// The button presses that can stop a render lie in this range too, so the caller must test for
// them first.
bool RenderHooksPointerMessage(UINT message) { return message >= WM_MOUSEMOVE && message <= 522; }
bool RenderHooksKeyMessage(UINT message) { return message >= WM_KEYDOWN && message <= 264; }

// A key press during the render: whether it stops the render.
bool RenderHooksKey(CAppl& appl, WPARAM key)
{
    switch (key) {
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_SPACE:
        return true;
    case 'M':
    case 'm':
        if (auto* platform = dynamic_cast<CPlatform*>(&appl))
            platform::SendMessage(platform->AppWindow(), WM_SYSCOMMAND, kRenderHooksMinimize, 0);
        return false;
    case 'T':
    case 't':
        if (appl.ShiftDown())
            if (CDocWindow* doc = CDocWindow::sDocWindow; doc && doc->UICmF()) {
                CUIMessage talk(CUIMessage::kUIMsgNotify, "talk text", nullptr, "doc window", CUIMessage::kMsgLocal);
                doc->UICmF()->SendUIMessage(&talk);
            }
        return false;
    default:
        return false;
    }
}

} // namespace

bool RenderInterruptionTest()
{
    CAppl* appl = CAppl::Appl();
    if (!appl)
        return false;
    bool stop = false;
    CDocWindow* doc = CDocWindow::sDocWindow;
    if (!doc || !doc->UICmF() || doc->UICmF()->Modality() == 0) {
        MSG msg;
        while (platform::PeekMessage(msg, 0, 0, 0, true)) {
            if (msg.message == WM_KEYDOWN) {
                // With M and then Escape waiting, this look minimises and answers false; Escape is
                // still in the queue when the loop ends.
                stop = RenderHooksKey(*appl, msg.wParam);
                break;
            }
            if (msg.message == WM_LBUTTONDOWN || msg.message == WM_RBUTTONDOWN || msg.message == WM_MBUTTONDOWN) {
                if (appl->IsFrontProcess()) {
                    stop = true;
                    break;
                }
                continue;
            }
            if (RenderHooksPointerMessage(msg.message) || RenderHooksKeyMessage(msg.message))
                continue;
            platform::TranslateMessage(msg);
            platform::DispatchMessage(msg);
        }
    }
    CFcThread::doEvents();
    HeartbeatOnce();
    return stop;
}

void HeartbeatOnce()
{
    CAppl* appl = CAppl::Appl();
    if (!appl || sRenderHooksBeating)
        return;
    // Set before the calls below, so that a test reached from inside them comes back without a
    // second beat.
    sRenderHooksBeating = 1;
    (void)std::feclearexcept(FE_ALL_EXCEPT);
    appl->Heartbeat(true, false, false);
    appl->Process();
    sRenderHooksBeating = 0;
}

void InstallRenderHooks()
{
    // The general set goes in first, so the assignment after it decides what cancelTest holds.
    InstallApplicationRenderCallbacks();
    gRenderCallbacks.cancelTest = &RenderInterruptionTest;
}
