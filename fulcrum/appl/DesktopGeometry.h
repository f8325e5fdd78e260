#pragma once
// The rectangles of the desktop that the application lays its windows out in: the menu bar,
// the usable desktop and the one-pixel insets that keep an auto-hiding panel reachable.

#include "fulcrum/core/Rect.h"

#include <cstdint>

// System metrics that the rectangles are made of (pixels).
struct SFrameMetrics {
    int32_t cxEdge = 2;
    int32_t cyEdge = 2;
    int32_t cxBorder = 1;
    int32_t cyBorder = 1;
};

// On which edge of the work area an auto-hiding panel lies: each 0 or 1.
struct SEdgeFlags {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};

// The flags of an auto-hiding panel; all 0 when panel is null (no panel hides).
SEdgeFlags AutoHideEdgeFlags(const CiRect& work, const CiRect* panel);

// Where the menu bar lies: below the work area's top edge, menu-bar height high.
CiRect MenuBarRectIn(const CiRect& work, const SFrameMetrics& m, int32_t menuBarHeight);

// The window of a shown menu bar: the work area less the insets (as top, left, bottom, right).
CiRect ShownMenuBarPlacement(const CiRect& work, const SEdgeFlags& flags);

// The usable desktop: the work area widened to at least 800 x 600 (its bottom first lowered
// by one), less the insets and frames; menuBarRight > 0 gives the right edge.
CiRect DesktopRectIn(CiRect work, const SEdgeFlags& flags, const SFrameMetrics& m, int32_t menuBarRight);
