#pragma once
// The system's warning sound. There is no sound here: a beep is only counted, so that callers
// and tests can see that one was asked for.

#include <cstdint>

namespace platform {

void MessageBeep(uint32_t type);
// Beeps asked for since the program started.
uint32_t BeepCount();

} // namespace platform
