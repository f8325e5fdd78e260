#pragma once
// The end of the user's session as the program hears of it: the system asks a running program
// to end with SIGTERM (and SIGHUP when its terminal goes). While watched, such a request reaches
// the target window as WM_QUERYENDSESSION the next time the queue is pumped, so that the
// program ends through its own quit, asking to save what is unsaved.

#include "platform/WinShim.h"

namespace platform {

// Watches for the session's end on behalf of the target window (the handlers of SIGTERM and
// SIGHUP are the watcher's until it stops). False when the handlers cannot be installed.
bool WatchSessionEnd(HWND target);
// Gives the signals their former handlers back when the watch is the target's.
void StopWatchingSessionEnd(HWND target);
// Posts the request that came since the last call (the queue pump calls it).
void PollSessionEnd();

} // namespace platform
