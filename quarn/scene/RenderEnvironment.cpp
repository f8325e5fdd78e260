/*
 * Holds the state renders share with the application: the thread count, the percentage, the cancel
 * flag and a table of callbacks. Render code goes through small wrappers that do nothing while a
 * callback is unset; installing the application's callbacks ties them to the main window and
 * keyboard. The title must be saved before a percentage is shown, because the saved text is both
 * the prefix of the progress title and what is restored afterwards.
 */
#include "quarn/scene/RenderEnvironment.h"

#include <cstdio>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/core/ResultCodes.h"
#include "platform/WinShim.h"
#include "quarn/scene/RaytraceParm.h"

namespace {

// The main window's title while a render shows its percentage there.
char sSavedWindowTitle[256] = {};

HWND RenderTitleWindow()
{
    return HostAppWindow();
}

void ShowApplicationPercent(bool antialiasing)
{
    // Large enough for the longest saved title: 255 characters, " - ", three digits, the percent
    // sign and the 15-character suffix make 277.
    char title[300];
    FormatPercentTitle(title, sizeof title, sSavedWindowTitle, gRenderPercent, antialiasing);
    platform::SetWindowTitle(RenderTitleWindow(), title);
}

bool ApplicationCancelTest()
{
    if (!HostPresent())
        return false;
    // The keys are read before the flush below, which runs for waiting key or button presses even
    // when none of these three is held.
    const bool cancel = HostVirtualKeyHeld(VK_RETURN) || HostVirtualKeyHeld(VK_ESCAPE) || HostVirtualKeyHeld(VK_SPACE);
    if (HostEventsWaiting(EHostEvents::kKeyPresses) || HostEventsWaiting(EHostEvents::kButtonPresses))
        HostFlushEvents();
    return cancel;
}

// A document setting (or the environment) gave the count.
bool sRenderThreadCountSet = false;

}  // namespace

void SaveAppTitle()
{
    const char* title = platform::GetWindowTitle(RenderTitleWindow());
    std::snprintf(sSavedWindowTitle, sizeof sSavedWindowTitle, "%s", title ? title : "");
}

void RestoreAppTitle()
{
    platform::SetWindowTitle(RenderTitleWindow(), sSavedWindowTitle);
}

CFcSemaphore gRenderBlockLock;
std::atomic<int32_t> gRenderPercent{0};
SRenderCallbacks gRenderCallbacks;
std::atomic<bool> gRenderCancelFlag{false};

C3dEnv C3dEnv::sEnvironment;

C3dEnv::C3dEnv()
{
    // A count already applied from a setting is kept; the processor count serves only as the first
    // default.
    if (!sRenderThreadCountSet) {
        gDefaultRenderThreadCount = GetProcessorCount();
        sRenderThreadCountSet = true;
    }
    setUp_ = 1;
}

// With 8 processors the settings 0, 1 and 2 give 1, 4 and 8 threads. An unknown setting gives 0,
// which the caller takes as no change.
uint32_t RenderThreadsForSetting(int32_t setting, uint32_t processors)
{
    switch (setting) {
    case 0: return 1;
    // Half of a single processor still renders on one thread.
    case 1: return processors < 2 ? 1 : processors / 2;
    case 2: return processors < 1 ? 1 : processors;
    default: return 0;
    }
}

void ApplyRenderThreadSetting(int32_t setting)
{
    const uint32_t count = RenderThreadsForSetting(setting, GetProcessorCount());
    if (!count)
        return;
    gDefaultRenderThreadCount = count;
    sRenderThreadCountSet = true;
}

uint32_t RenderThreadCount()
{
    // The global is read once so that the test and the result use the same value. The upper bound
    // matches the eight per-thread slots of the ray tracer's parameters; 12 becomes 8.
    const uint32_t n = gDefaultRenderThreadCount;
    return n < 1 ? 1 : (n > 8 ? 8 : n);
}

bool IsRenderCancelRequested()
{
    const bool asked = gRenderCallbacks.cancelTest && gRenderCallbacks.cancelTest();
    // The flag is taken and cleared in one step, and outside the return expression, since
    // short-circuiting there would leave it set for a later call. A flagged request is therefore
    // reported once.
    const bool flagged = gRenderCancelFlag.exchange(false);
    return asked || flagged;
}

void SaveWindowTitle()
{
    if (gRenderCallbacks.saveWindowTitle)
        gRenderCallbacks.saveWindowTitle();
}

void ShowPercentInTitle(bool antialiasing)
{
    if (gRenderCallbacks.showPercentInTitle)
        gRenderCallbacks.showPercentInTitle(antialiasing);
}

void RestoreWindowTitle()
{
    if (gRenderCallbacks.restoreWindowTitle)
        gRenderCallbacks.restoreWindowTitle();
}

void InstallApplicationRenderCallbacks()
{
    gRenderCallbacks.cancelTest = ApplicationCancelTest;
    gRenderCallbacks.saveWindowTitle = SaveAppTitle;
    gRenderCallbacks.showPercentInTitle = ShowApplicationPercent;
    gRenderCallbacks.restoreWindowTitle = RestoreAppTitle;
}

// Title "Scene" at 42 gives "Scene - 42%", with " (AntiAliasing)" appended during that pass. A
// null title counts as empty, and text too long for the buffer is cut.
void FormatPercentTitle(char* out, uint32_t size, const char* title, int32_t percent, bool antialiasing)
{
    std::snprintf(out, size, antialiasing ? "%s - %ld%% (AntiAliasing)" : "%s - %ld%%", title ? title : "",
                  long(percent));
}

CRenderTextLoader gLoadRenderText = LoadApplicationText;

int32_t LoadApplicationText(const char* name, char* out, uint32_t size)
{
    CResourceEnv* resources = HostResources();
    if (!resources)
        return kErrNotFound;
    CIxText list(*resources, name, CIxText::kNone);
    if (list.Result() != kNoErr)
        return list.Result();
    CIxTxHolder hold(&list, true);
    const char* text = list.Text(0);
    // Both a null pointer and the list's invalid marker mean there is no text; out stays untouched
    // on every failing path.
    if (!text || text == CIxText::kInvalidText)
        return kErrNotFound;
    // Copied while the hold and the list still exist, as both end with this function. A longer
    // text is cut to size and still returns kNoErr.
    std::snprintf(out, size, "%s", text);
    return kNoErr;
}
