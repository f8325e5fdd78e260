/*
 * Turns channel widths into the shifts and masks of one process-wide record, which has no lock and
 * is replaced as a whole after the new values are computed.
 */
#include "plugins/terrainsaver/render/PixelLayout16.h"

#include <cstring>

namespace {

CPB_Layout16 gPixelLayout16;

}  // namespace

const CPB_Layout16& CPB_Get16BitLayout()
{
    return gPixelLayout16;
}

void CPB_Set16BitLayout(int r, int g, int b)
{
    const bool usable = r >= 5 && r <= 6 && g >= 5 && g <= 6 && b >= 5 && b <= 6 && r + g + b <= 16;
    if (!usable)
        r = g = b = 5;
    CPB_Layout16 layout;
    // Shifts point at the top five bits of a field: 5-6-5 gives 11, 6 and 0, so green's sixth bit
    // (bit 5) stays clear in pixels packed from five-bit channels.
    layout.redShift = r + g + b - 5;
    layout.greenShift = g + b - 5;
    layout.blueShift = b - 5;
    layout.redBlueMask = (((1u << r) - 1) << (g + b)) | ((1u << b) - 1);
    layout.halvingMask = ~((1u << layout.redShift) | (1u << layout.greenShift) | (1u << layout.blueShift));
    gPixelLayout16 = layout;
}

void CPB_ZeroFill(void* bytes, int32_t count)
{
    if (count > 0)
        memset(bytes, 0, size_t(count));
}

void CPB_ByteFill(void* bytes, int32_t count, int value)
{
    if (count > 0)
        memset(bytes, value & 0xFF, size_t(count));
}
