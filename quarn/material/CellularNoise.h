#pragma once
// Cellular noise of the procedural textures: the n smallest squared distances from a point to
// the feature points of the 1024-periodic cellular tables (built by BuildCellularTables), and
// for the single-point kernels the id of the cell each came from (low byte of its hash). The
// multi-point kernels pick a cell's record by its whole hash, unlike the terrain searches.
// n is 1..255; both output arrays hold n entries, distances ascending.

#include <cstdint>

#include "quarn/material/NoiseLibrary.h"

void CellularNearest2(const SNoisePoint& point, uint32_t n, float* distances, uint8_t* ids);
void CellularNearest3(const SNoisePoint& point, uint32_t n, float* distances, uint8_t* ids);
void CellularMulti2(const SNoisePoint& point, uint32_t n, float* distances);
void CellularMulti3(const SNoisePoint& point, uint32_t n, float* distances);

// Noise types 31 to 48 (NoiseFunction shape); any other type gives null.
NoiseFunction CellularNoiseType(int32_t type);
