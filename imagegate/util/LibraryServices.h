#pragma once
// The library's contacts with the application: progress through the framework's progress
// levels (with a polled form that long reads call for every row or file), error texts, the
// busy pointer, the application's callback and the end of a plug-in call.

#include <cstdint>

class CProgress;

// While set, every progress operation does nothing: polls answer 0 and opening answers null.
void GlobalProgressDisable(uint8_t disable);

// The progress of one long operation, kept in the operation's own object. The owner writes the
// pending message and position; polls report them.
struct ProgressState {
    const char* reportedMessage = nullptr;
    const char* pendingMessage = nullptr;
    int32_t steps = 0;
    int32_t reportedPosition = 0;
    int32_t pendingPosition = 0;
    CProgress* progress = nullptr;
    uint32_t startTick = 0;      // milliseconds
    uint32_t lastCancelTest = 0;
    uint32_t lastUpdate = 0;
    int32_t updateInterval = 800;
    int32_t cancelInterval = 300;
};
constexpr int32_t kProgressUpdateInterval = 800; // ms between reports of a moving position
constexpr int32_t kProgressCancelInterval = 300; // ms between questions to the user

// A new, not cancellable progress level; null when disabled or out of memory.
CProgress* OpenProgress(int32_t steps, const char* message);
void ProgressAdvanceTo(CProgress* progress, const char* message, int32_t position);
void CloseProgress(CProgress* progress);
// Opens the state's level: 0; 9 when it cannot be made (the level is then null).
[[nodiscard]] int32_t ProgressBegin(ProgressState& state, int32_t steps, const char* message);
// Reports a pending change at most every 800 ms and asks whether the user is cancelling at
// most every 300 ms: 0 to go on, 24 when cancelled (or for a state without a level).
[[nodiscard]] int32_t ProgressPoll(ProgressState* state);
[[nodiscard]] int32_t ProgressPollAt(ProgressState* state, uint32_t nowMilliseconds);
void ProgressEnd(ProgressState* state);
uint32_t ProgressTicks();

// Application services; each does nothing without an application object.
void NotifyError(const char* text);
void NotifyErrorText(int32_t list, uint32_t item, const char* fallback);
void SetPointerBusy(bool busy);
// The application's window, the owner of the library's system dialogs; 0 without one.
intptr_t ApplicationWindow();
// Calls application callback 0 when one is set.
void CallAppCallback();
void SavedFileNotice();

// Plug-in call nesting: the outermost begin makes the application's windows modal and selects
// the data pool; the matching end lets them go.
void BeginPlugInCall();
void EndPlugInCall();
int32_t PlugInCallLevel();
// The application's windows are held modal by a plug-in call.
bool PlugInCallIsModal();
