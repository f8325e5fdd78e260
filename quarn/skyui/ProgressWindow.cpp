/*
 * Forwards progress calls to whichever procedures are installed. Each call copies them under the
 * lock and runs one after releasing it, so a procedure may call back into these functions without
 * deadlock. The shown state is a separate atomic, kept even with no procedures.
 */
#include "quarn/skyui/ProgressWindow.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex gProgressWindowLock;
SProgressWindowProcs gProgressWindowProcs;
std::atomic<bool> gProgressWindowShown{false};

SProgressWindowProcs ProgressWindowInstalled()
{
    const std::lock_guard<std::mutex> hold(gProgressWindowLock);
    return gProgressWindowProcs;
}

} // namespace

void SetProgressWindowProcs(const SProgressWindowProcs* procs)
{
    const std::lock_guard<std::mutex> hold(gProgressWindowLock);
    // Null stores an empty set, and each caller tests its procedure before using it.
    gProgressWindowProcs = procs ? *procs : SProgressWindowProcs{};
}

void ShowProgressWindow(bool nest)
{
    if (const auto show = ProgressWindowInstalled().show)
        show(nest);
    gProgressWindowShown.store(true);
}

int32_t HideProgressWindow(bool nest)
{
    int32_t result = 0;
    if (const auto hide = ProgressWindowInstalled().hide)
        result = hide(nest);
    gProgressWindowShown.store(false);
    return result;
}

bool ProgressWindowShown()
{
    return gProgressWindowShown.load();
}

void SetProgressTitle(const char* title)
{
    // A null title becomes an empty string, so the procedure never receives null.
    if (const auto setTitle = ProgressWindowInstalled().setTitle)
        setTitle(title ? title : "");
}

void SetProgress(const char* text, float fraction)
{
    if (const auto setProgress = ProgressWindowInstalled().setProgress)
        setProgress(text ? text : "", fraction);
}

CProgressWindowScope::CProgressWindowScope(const char* title, const char* text)
{
    // Title and text are set before showing, so the window does not open with an earlier
    // operation's.
    SetProgressTitle(title);
    SetProgress(text, 0.0f);
    ShowProgressWindow(true);
}

CProgressWindowScope::~CProgressWindowScope()
{
    HideProgressWindow(true);
}
