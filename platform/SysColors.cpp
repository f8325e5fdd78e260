/*
 * Maps each named interface colour to a constant, with no state behind it.
 */
#include "platform/SysColors.h"

namespace platform {

COLORREF GetSysColor(SysColor which)
{
    switch (which) {
    case SysColor::WindowText:
        return MakeColorRef(0, 0, 0);
    case SysColor::GrayText:
        return MakeColorRef(128, 128, 128);
    case SysColor::HighlightText:
        return MakeColorRef(255, 255, 255);
    case SysColor::Menu:
        return MakeColorRef(240, 240, 240);
    case SysColor::Highlight:
        return MakeColorRef(51, 102, 204);
    }
    // Reached only by a value outside the enumeration, since the cases cover each enumerator.
    return 0;
}

} // namespace platform
