#pragma once
// The working terrain's elevation keys brought to the grid side the editor chose.

#include <cstdint>

class CTerrainEditor;

// Resamples the grid of every elevation key of the editor's working terrain whose side is not n
// to n x n and records n as its side. 9 when a key or the work memory cannot be held; a key
// store error as it is.
int32_t ResampleElevationKeys(CTerrainEditor& editor, int32_t n);
