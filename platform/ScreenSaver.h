#pragma once
// The display's screen saver: whether it may start, and switching it off while a program runs.
// Without a display it is reported off and switching does nothing.

namespace platform {

bool ScreenSaverEnabled();
void SetScreenSaverEnabled(bool on);

} // namespace platform
