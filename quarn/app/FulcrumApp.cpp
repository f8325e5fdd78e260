/*
 * Builds the layer between the platform and the program. The constructor makes the platform, the
 * progress thread and the console in that order, and the destructor takes the last two down in
 * reverse. Process yields the processor between rounds, and DispatchKeyDown offers a key to the
 * platform before ConsoleKey_ sees it.
 */
#include "quarn/app/FulcrumApp.h"

#include <chrono>
#include <cstdio>
#include <new>
#include <thread>

#include "fulcrum/appl/Console.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/DynTable.h"
#include "fulcrum/core/ErrorReport.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"

namespace {

constexpr const char* kFulcrumAppBanner = "Fulcrum application framework 7.1 on %s";
constexpr const char* kFulcrumAppEnvLocText =
    "The current fulcrum default environments location is \"%s\" on volume \"%s\" (%s).";

} // namespace

CFulcrumApp::CFulcrumApp() = default;

CFulcrumApp::CFulcrumApp(const CPlatformParms& parms)
{
    Create(parms);
    if (!CProgress::InitializeDefaultThread(64, CDynParms(4, 4)))
        Fatality_(nullptr, 0, kThreadFailure);
    // The destructor ends the thread only when this is set; the default constructor leaves it 0.
    progressThread_ = 1;
    const CiRect desktop = FulcrumDesktop();
    // Top, left, bottom, right: 15 rows over the desktop's width.
    const CiRect strip(0, 0, kConsoleHeight, desktop.Width());
    try {
        console_ = std::make_unique<CConsole>(kConsolePageSize, kConsolePages, strip, false, CCanvas::EStyle(0x80000000u),
                                              nullptr, nullptr, CCanvas::kResPriority);
    } catch (const std::bad_alloc&) {
        // A console without memory and an invalid one then meet in the same check below.
        console_.reset();
    }
    // The console's text buffer is its offscreen picture, made by its first paint.
    if (console_)
        console_->RepaintOfs(nullptr);
    if (!console_ || !console_->IsValid())
        Fatality_(nullptr, 0, kConsoleFailure);
    console_->SetS(kFulcrumAppBanner, Platform(), false);
}

CFulcrumApp::~CFulcrumApp()
{
    // The console is a framework window: it goes before the platform it lives on.
    console_.reset();
    if (progressThread_)
        CProgress::TerminateDefaultThread();
}

int32_t CFulcrumApp::Process()
{
    const bool background = !IsFrontProcess() || Minimized();
    std::this_thread::sleep_for(std::chrono::milliseconds(background ? backgroundSleep_ : 1));
    return 0;
}

int32_t CFulcrumApp::DispatchKeyDown(CPlatformData& data)
{
    if (const int32_t r = CPlatform::DispatchKeyDown(data))
        return r;
    return ConsoleKey_(data.CharCode());
}

int32_t CFulcrumApp::ConsoleKey_(uint32_t character)
{
    if (character != '1' && character != '!' && character != '2' && character != '3')
        return 0;
    if (!ControlDown())
        return 0;
    // Tested before Shift and Option are looked at, so Control+2 reports with either of them held
    // too.
    if (character == '2') {
        char text[512];
        // Null locations are replaced by empty text, since %s must not get a null pointer; the
        // text is cut at 511 characters.
        std::snprintf(text, sizeof text, kFulcrumAppEnvLocText, EnvLocDirectory() ? EnvLocDirectory() : "",
                      EnvLocVolume() ? EnvLocVolume() : "", EnvLoc() ? "user" : "default");
        NotifyError(text);
        return kStatusHandled;
    }
    if (ShiftDown() || OptionDown() || !console_)
        return 0;
    if (console_->Visible())
        console_->Hide();
    else {
        console_->Show(true);
        console_->ToFront();
    }
    return kStatusHandled;
}
