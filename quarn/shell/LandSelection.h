#pragma once
// The land command: the selected objects drop onto whatever lies straight below them, or rise
// out of the ground until they rest on it, the one nearest the ground level first, so that an
// object stacked over another lands on the other's new place.

#include <cstdint>

class CDocWindow;

// One undo step of the whole landing when recordUndo is set (none when nothing moved, or
// without recordUndo). 0; 9 when the lander table cannot be made; the bounds manipulation's
// error when its edit cannot begin or end.
int32_t LandSelection(CDocWindow* window, bool recordUndo);
