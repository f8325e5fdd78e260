/*
 * Connects long operations with the framework's progress levels and passes errors, pointer changes
 * and callbacks to the application. An operation calls ProgressBegin, writes its pending values
 * into the ProgressState, polls, and finishes with ProgressEnd; OpenProgress, ProgressAdvanceTo
 * and CloseProgress work on a bare CProgress instead. BeginPlugInCall and EndPlugInCall share a
 * nesting level and two objects kept while it is above 0.
 */
#include "imagegate/util/LibraryServices.h"

#include <chrono>
#include <new>

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/Progress.h"
#include "fulcrum/core/ResultCodes.h"
#include "imagegate/api/ImageGateStrings.h"

namespace {

uint8_t gLibraryProgressDisabled = 0;
int32_t gLibraryPlugInLevel = 0;
COsModality* gLibraryPlugInModality = nullptr;
CSelector* gLibraryPlugInSelector = nullptr;

// Shows the level now on top once another has closed.
void LibraryServicesRefreshListeners()
{
    if (CProgress::ThreadActive())
        CProgress::RefreshMessage();
}

} // namespace

void GlobalProgressDisable(uint8_t disable)
{
    gLibraryProgressDisabled = disable;
}

// Wraps to 0 after about 49.7 days, so ticks are compared by unsigned difference: from 4294967000
// to 704 is 1000 ms.
uint32_t ProgressTicks()
{
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

CProgress* OpenProgress(int32_t steps, const char* message)
{
    if (gLibraryProgressDisabled)
        return nullptr;
    return new (std::nothrow) CProgress(uint32_t(steps < 0 ? 0 : steps), message, 0);
}

void ProgressAdvanceTo(CProgress* progress, const char* message, int32_t position)
{
    if (!progress || gLibraryProgressDisabled)
        return;
    // Advance takes a number of steps, so the position becomes a difference: with 30 steps done,
    // 50 gives 20, while 10 gives 0 and passes just the message.
    const int64_t by = int64_t(position) - int64_t(progress->CompletedSteps());
    progress->Advance(message, by > 0 ? uint32_t(by) : 0);
}

void CloseProgress(CProgress* progress)
{
    if (gLibraryProgressDisabled)
        return;
    delete progress;
    LibraryServicesRefreshListeners();
}

int32_t ProgressBegin(ProgressState& state, int32_t steps, const char* message)
{
    state = ProgressState{};
    state.progress = OpenProgress(steps, message);
    state.reportedMessage = state.pendingMessage = message;
    state.steps = steps;
    state.startTick = state.lastCancelTest = state.lastUpdate = ProgressTicks();
    state.updateInterval = kProgressUpdateInterval;
    state.cancelInterval = kProgressCancelInterval;
    // While progress is disabled a null level is expected, so it is no error.
    return state.progress || gLibraryProgressDisabled ? kNoErr : kErrOutOfMemory;
}

int32_t ProgressPoll(ProgressState* state)
{
    return ProgressPollAt(state, ProgressTicks());
}

// now must be a current ProgressTicks value; one older than the stamps would turn into a huge
// unsigned difference.
int32_t ProgressPollAt(ProgressState* state, uint32_t now)
{
    if (gLibraryProgressDisabled)
        return kNoErr;
    if (!state || !state->progress)
        return kStatusCancelled;
    // Messages are compared by address, so new text written into the same buffer is not noticed.
    const bool moved =
        state->pendingPosition > state->reportedPosition || state->pendingMessage != state->reportedMessage;
    if (moved && int64_t(now - state->lastUpdate) > state->updateInterval) {
        state->progress->Advance(state->pendingMessage,
                                 uint32_t(state->pendingPosition > state->reportedPosition
                                              ? state->pendingPosition - state->reportedPosition
                                              : 0));
        state->reportedPosition = state->pendingPosition;
        state->reportedMessage = state->pendingMessage;
        // A fresh reading is taken so that time spent in Advance does not shorten the wait for the
        // next report.
        state->lastUpdate = ProgressTicks();
    }
    if (int64_t(now - state->lastCancelTest) <= state->cancelInterval)
        return kNoErr;
    if (HostKeyHeld(EHostKey::kUserCancel))
        return kStatusCancelled; // the stamp stays: the next poll asks again
    state->lastCancelTest = now;
    return kNoErr;
}

void ProgressEnd(ProgressState* state)
{
    if (gLibraryProgressDisabled || !state || !state->progress)
        return;
    delete state->progress;
    state->progress = nullptr;
    LibraryServicesRefreshListeners();
}

void NotifyError(const char* text)
{
    HostNotifyError(text);
}

void NotifyErrorText(int32_t list, uint32_t item, const char* fallback)
{
    char text[256];
    ReadLibraryText(text, list, item, sizeof text, fallback);
    NotifyError(text);
}

intptr_t ApplicationWindow()
{
    return HostAppWindow();
}

void SetPointerBusy(bool busy)
{
    HostSetPointerBusy(busy);
}

void CallAppCallback()
{
    AppCallbackProc procedure = nullptr;
    if (CImageGate_AppCallbacks::Get_AppCallback(eAppCallback_PaintPump, &procedure) == kNoErr && procedure)
        procedure();
}

void SavedFileNotice() {}

// Nested calls only count: after Begin, Begin, End the objects are still there, and the second End
// deletes them. A failed allocation leaves a null pointer but the level still counts, so
// PlugInCallIsModal can be false inside a call.
void BeginPlugInCall()
{
    if (gLibraryPlugInLevel++ == 0) {
        gLibraryPlugInModality = new (std::nothrow) COsModality();
        gLibraryPlugInSelector = new (std::nothrow) CSelector(CMemPool::Data());
    }
}

void EndPlugInCall()
{
    // An End without a Begin leaves the level at 0, so the next Begin still makes the objects.
    if (gLibraryPlugInLevel <= 0 || --gLibraryPlugInLevel > 0)
        return;
    delete gLibraryPlugInModality;
    delete gLibraryPlugInSelector;
    gLibraryPlugInModality = nullptr;
    gLibraryPlugInSelector = nullptr;
}

int32_t PlugInCallLevel()
{
    return gLibraryPlugInLevel;
}

bool PlugInCallIsModal()
{
    return gLibraryPlugInModality != nullptr;
}
