#pragma once
// The desktop's interface colours, as one fixed light theme of this layer (there is no
// system colour scheme to ask).

#include "platform/Gdi.h"

namespace platform {

enum class SysColor { WindowText, GrayText, HighlightText, Menu, Highlight };

COLORREF GetSysColor(SysColor which);

} // namespace platform
