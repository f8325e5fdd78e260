/*
 * Turns SIGTERM and SIGHUP into a window message in two steps, because little may be done inside a
 * signal handler. The handler only raises an atomic flag; PollSessionEnd, run from ordinary code,
 * clears it and posts the message. One target at a time owns the watch.
 */
#include "platform/SessionEnd.h"

#include <atomic>
#include <csignal>

namespace platform {

namespace {

constexpr int kSessionEndSignals[] = {SIGTERM, SIGHUP};

std::atomic<int> gSessionEndAsked{0};
HWND gSessionEndTarget = 0;
struct sigaction gSessionEndFormer[std::size(kSessionEndSignals)];

void SessionEndSignal(int)
{
    gSessionEndAsked.store(1);
}

} // namespace

bool WatchSessionEnd(HWND target)
{
    if (!target)
        return false;
    // The handlers are already in place, so only the target changes; installing again would save
    // our own handler as the former one.
    if (gSessionEndTarget) {
        gSessionEndTarget = target;
        return true;
    }
    struct sigaction action {};
    action.sa_handler = &SessionEndSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kSessionEndSignals); ++i)
        if (sigaction(kSessionEndSignals[i], &action, &gSessionEndFormer[i]) != 0) {
            for (size_t j = 0; j < i; ++j)
                (void)sigaction(kSessionEndSignals[j], &gSessionEndFormer[j], nullptr);
            return false;
        }
    gSessionEndAsked.store(0);
    gSessionEndTarget = target;
    return true;
}

void StopWatchingSessionEnd(HWND target)
{
    if (!gSessionEndTarget || gSessionEndTarget != target)
        return;
    for (size_t i = 0; i < std::size(kSessionEndSignals); ++i)
        (void)sigaction(kSessionEndSignals[i], &gSessionEndFormer[i], nullptr);
    gSessionEndTarget = 0;
    gSessionEndAsked.store(0);
}

void PollSessionEnd()
{
    // The exchange clears the flag as it reads it, so several signals between two polls post one
    // message.
    if (gSessionEndTarget && gSessionEndAsked.exchange(0))
        PostMessage(gSessionEndTarget, WM_QUERYENDSESSION, 0, 0);
}

} // namespace platform
