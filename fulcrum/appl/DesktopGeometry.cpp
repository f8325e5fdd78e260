#include "fulcrum/appl/DesktopGeometry.h"

#include <algorithm>

SEdgeFlags AutoHideEdgeFlags(const CiRect& work, const CiRect* panel)
{
    SEdgeFlags f;
    if (!panel)
        return f;
    f.bottom = work.top < panel->top ? 1 : 0;
    f.left = panel->right < work.right ? 1 : 0;
    f.right = work.left < panel->left ? 1 : 0;
    f.top = panel->bottom < work.bottom ? 1 : 0;
    return f;
}

CiRect MenuBarRectIn(const CiRect& work, const SFrameMetrics& m, int32_t menuBarHeight)
{
    return CiRect(work.top + m.cyEdge + m.cyBorder, work.left + m.cxEdge + m.cxBorder, work.top + menuBarHeight,
                  work.right - 2 * m.cxEdge - 2 * m.cxBorder);
}

CiRect ShownMenuBarPlacement(const CiRect& work, const SEdgeFlags& flags)
{
    const int32_t x = work.left + flags.left;
    const int32_t y = work.top + flags.top;
    const int32_t width = work.right - work.left - (flags.left ? flags.left : flags.right);
    const int32_t height = work.bottom - work.top - (flags.top ? flags.top : flags.bottom);
    return CiRect(y, x, y + height, x + width);
}

CiRect DesktopRectIn(CiRect work, const SEdgeFlags& flags, const SFrameMetrics& m, int32_t menuBarRight)
{
    work.right = std::max(work.right, work.left + 800);
    work.bottom = std::max(work.bottom - 1, work.top + 600);
    return CiRect(work.top + flags.top + m.cyEdge + m.cyBorder, work.left + flags.left + m.cxEdge + m.cxBorder,
                  work.bottom - m.cyEdge - m.cyBorder,
                  menuBarRight > 0 ? menuBarRight : work.right - m.cxEdge - m.cxBorder);
}
