/*
 * Sets the system pointer's shape and remembers the last request by number or by name, so that
 * asking again for the same shape skips the lookup. Both SetCursor overloads run in the same
 * order: the arrow or an empty name goes to Reset_; otherwise EndBusy_ ends a busy pointer, the
 * request is compared with the remembered one, and ShowIfHidden comes last.
 */
#include "fulcrum/ui/Cursor.h"

#include "fulcrum/core/HostServices.h"
#include "fulcrum/core/WindowsEnv.h"
#include "platform/CursorShapes.h"
#include "platform/WinShim.h"

#include <cstring>

int32_t CCursor::lastcursorid = 0;
char CCursor::lastcursorname[256] = {};

namespace {

bool Busy()
{
    return HostPointerBusy();
}

void SetReady()
{
    HostSetPointerBusy(false);
}

void ShowIfHidden(bool show)
{
    if (show)
        HostRevealPointer();
}

void MakeCurrent(const platform::SResource* resource)
{
    if (resource)
        platform::SetResourceCursor(*resource);
}

} // namespace

void CCursor::Forget_()
{
    lastcursorid = 0;
    lastcursorname[0] = 0;
}

int32_t CCursor::Reset_(bool shapeSet)
{
    // When no shape was set and the pointer is not busy, the system call is skipped.
    if (Busy() || shapeSet) {
        SetReady();
        platform::SetStandardCursor(platform::StandardCursor::Arrow);
    }
    Forget_();
    return 0;
}

// A busy pointer forgets the last shape, so that the next one is loaded again.
void CCursor::EndBusy_()
{
    if (Busy()) {
        Forget_();
        SetReady();
    }
}

int32_t CCursor::SetCursor(int32_t number, bool show)
{
    if (number == kArrow)
        return Reset_(lastcursorid != 0);
    EndBusy_();
    if (number != lastcursorid) {
        lastcursorid = number;
        if (number == kWait)
            platform::SetStandardCursor(platform::StandardCursor::Wait);
        else if (number == kIBeam)
            platform::SetStandardCursor(platform::StandardCursor::IBeam);
        else
            MakeCurrent(CWindowsEnv::GetCursorResource(number));
    }
    ShowIfHidden(show);
    return 0;
}

int32_t CCursor::SetCursor(const char* name, bool show)
{
    if (!name || !*name)
        return Reset_(lastcursorid != 0 || lastcursorname[0]);
    EndBusy_();
    // Compared and kept as the buffer holds it, so a long name cut once still matches itself.
    char kept[sizeof lastcursorname];
    // At most 255 characters are taken, which leaves a byte for the terminator: a name of 300 is
    // kept as its first 255.
    const size_t n = strnlen(name, sizeof kept - 1);
    std::memcpy(kept, name, n);
    kept[n] = 0;
    if (std::strcmp(kept, lastcursorname) != 0) {
        std::memcpy(lastcursorname, kept, n + 1);
        // The lookup gets the whole name, not the cut one.
        MakeCurrent(CWindowsEnv::GetCursorResource(name));
    }
    ShowIfHidden(show);
    return 0;
}

void CCursor::SetPosition(int32_t x, int32_t y, int32_t)
{
    platform::SetCursorPos(POINT{x, y});
}
