// The system's messages the palette manager takes for the program: a second start's command
// line, dropped files, changes of the work area and the display, and the end of the session.

#include <cstring>
#include <string>

#include "fulcrum/appl/Platform.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/FileSp.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/shell/DocWindow.h"
#include "quarn/palettes/PaletteManager.h"

namespace {

// The system setting whose change moves the work area.
constexpr WPARAM kWindowsMessagesWorkArea = 47;
// The field a dropped file's path is read into, terminator included.
constexpr uint32_t kWindowsMessagesPathSize = 261;

CPlatform* WindowsMessagesPlatform(CAppl* appl)
{
    return dynamic_cast<CPlatform*>(appl);
}

} // namespace

int32_t CPaletteManager::FitDocumentWindow()
{
    CPlatform* platform = WindowsMessagesPlatform(appl_);
    if (!platform || !DocWindow())
        return kNoErr;
    // The palettes and the document window were laid out on other bounds: they are laid out again.
    const CiRect bounds = platform->FulcrumAvailableWindowPositioningBounds();
    if (bounds.bottom != paletteArea_.bottom || bounds.right != paletteArea_.right)
        ResetPalettes();
    return kNoErr;
}

int32_t CPaletteManager::HandleWindowsMessage(CPlatformData& data)
{
    CPlatform* platform = WindowsMessagesPlatform(appl_);
    if (!platform)
        return 0;
    switch (data.Message()) {
    case WM_SETTINGCHANGE:
        if (data.WParam() != kWindowsMessagesWorkArea || !DocWindow())
            return 0;
        platform->HideMenuBar(false);
        platform->ShowMenuBar();
        FitDocumentWindow();
        return 1;
    case WM_COPYDATA: {
        const auto* copy = reinterpret_cast<const COPYDATASTRUCT*>(data.LParam());
        if (!copy || !copy->lpData || copy->cbData == 0)
            return 0;
        platform::SetForegroundWindow(platform->AppWindow());
        // The peer's text is ours only up to its length, terminated or not.
        const std::string text(static_cast<const char*>(copy->lpData),
                               strnlen(static_cast<const char*>(copy->lpData), copy->cbData));
        return QueueDocumentPaths(text.c_str(), *this) == kNoErr ? 1 : 0;
    }
    case WM_USER: {
        // A command line of this process (no other process can post to its queue).
        const auto* text = reinterpret_cast<const char*>(data.LParam());
        if (text)
            (void)QueueDocumentPaths(text, *this);
        return 1;
    }
    case WM_DROPFILES: {
        // Every dropped file waits in the list for the idle step's batch, in drop order; the
        // drop goes on to the receivers.
        const auto drop = HDROP(data.WParam());
        const UINT count = platform::DragQueryFile(drop, 0xFFFFFFFFu, nullptr, 0);
        platform::SetForegroundWindow(platform->AppWindow());
        for (UINT i = 0; i < count; ++i) {
            char path[kWindowsMessagesPathSize] = {};
            // A path longer than the field would name another file: it is left out.
            if (platform::DragQueryFile(drop, i, nullptr, 0) >= sizeof path)
                continue;
            platform::DragQueryFile(drop, i, path, sizeof path);
            CFileSp spec;
            if (spec.Set(path) == kNoErr)
                (void)QueueDroppedFile(spec);
        }
        return 0;
    }
    case WM_DISPLAYCHANGE:
        if (data.Window() == platform->AppWindow()) {
            // The moves the change caused are taken in first.
            MSG move{};
            while (platform::PeekMessage(move, platform->AppWindow(), WM_MOVE, WM_MOVE, true))
                platform::DispatchMessage(move);
            platform->HideMenuBar(false);
            platform->ShowMenuBar();
            FitDocumentWindow();
        }
        return 1;
    default:
        return 0;
    }
}

bool CPaletteManager::HandleEndSession()
{
    CAppl* appl = appl_;
    // A modal dialog cannot ask about the changes: the session may end, and so does the program
    // (nothing else here ends it, as the system would).
    if (commands_.Modality() != 0) {
        if (appl)
            appl->Stop();
        return true;
    }
    ExecuteCommand(kCommandQuit);
    CDocWindow* doc = DocWindow();
    if (!doc || !appl)
        return false;
    // The save-changes question of the quit is answered before the session may end.
    while (appl->IsRunning() && (doc->DocumentFlags() & CDocWindow::kQuitWaiting))
        appl->Heartbeat(true, true, false);
    return (doc->DocumentFlags() & CDocWindow::kQuitWaiting) == 0;
}
