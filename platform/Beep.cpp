/*
 * Counts requested beeps in one atomic counter, whatever their type, from any thread.
 */
#include "platform/Beep.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<uint32_t> gBeeps{0};
} // namespace

void MessageBeep(uint32_t)
{
    ++gBeeps;
}

uint32_t BeepCount()
{
    return gBeeps.load();
}

} // namespace platform
