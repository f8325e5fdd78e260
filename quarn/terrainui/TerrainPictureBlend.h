#pragma once
// The blends of the terrain editor's pictures panel: two source pictures composed into the
// panel's destination picture for display, and the same blend of two elevation grids at full
// 16-bit precision. Blend modes: 1 linear, 2 darker in the middle, 3 subtract, 4 add,
// 5 multiply; the factor runs 0..256 (256 all source 0).

#include <cstddef>
#include <cstdint>

class CImage;
class C3dHeightField;
class CTerrainEditor;

// One 32-bit pixel of source 0 (p) and source 1 (q) composed: black for modes outside 1..5.
uint32_t ComposePixel(uint32_t p, uint32_t q, int32_t mode, int32_t factor);
// Composes every pixel the three pictures share; false when one cannot be accessed.
bool ComposePictures(CImage* destination, CImage* source1, int32_t mode, CImage* source0, int32_t factor);
// Blends b (source 1) into a (source 0) in place; modes outside 1..5 leave a.
void BlendElevations(uint16_t* a, const uint16_t* b, size_t count, int32_t mode, int32_t factor);
// One step of the "pictures blend" drag: factor + dx / 2, truncated, within 0..256.
int32_t StepBlendFactor(int32_t factor, int32_t dx);
// Fills the terrain from the editor's two sources and blends them with its mode and factor:
// 0, 9 when memory cannot be had or held, or the error of filling a source.
int32_t BlendSourcesIntoTerrain(C3dHeightField* terrain, CTerrainEditor& editor);
