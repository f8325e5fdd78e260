#pragma once
// The picture of the frame-grid element, which shows movie frames as a grid of thumbnail cells:
// its layout, the painting of its background and outline, and the clearing of one cell. Also
// the exact copy of the five-word member of texture components and texture descriptions.

#include <cstdint>

#include "fulcrum/core/Rect.h"

class CImage;
class CImNavigator;

// The grid state of a frame-grid element. It owns its picture, pattern and navigator.
struct SFrameGrid {
    CImage* picture = nullptr;
    CImNavigator* navigator = nullptr;  // over the whole picture
    int32_t pictureWidth = 0;
    int32_t pictureHeight = 0;
    uint32_t cellWidth = 0;  // margins included
    uint32_t cellHeight = 0;
    int32_t columns = 0;
    int32_t rows = 0;
    int32_t cellCount = 0;
    int32_t gridTop = 0;  // the rectangle of all cells, in picture pixels
    int32_t gridLeft = 0;
    int32_t gridBottom = 0;
    int32_t gridRight = 0;
    int32_t marginTop = 0;
    int32_t marginLeft = 0;
    int32_t marginBottom = 0;
    int32_t marginRight = 0;
    int32_t state0[2] = {0, 0};
    int32_t state1[4] = {0, 0, 0, 0};
    int32_t state2 = 0;
    CImage* pattern = nullptr;  // background pattern, may be null
    bool flag = false;
};

// Destroys the picture, pattern and navigator and empties the grid (cellCount 0).
void ReleaseFrameGrid(SFrameGrid& grid);

// Lays the grid of cells (cell size plus margins) out centred in area of picture, after
// painting the whole picture with the pattern; the grid takes picture and pattern. 16 without
// a picture (nothing taken), 9 when the picture cannot be navigated, 22 when not one cell fits
// across or down (the picture stays painted), else 0.
int32_t LayoutFrameGrid(CImage* pattern, SFrameGrid& grid, const CiRect& area, CImage* picture, const CiRect& cell,
                        const CiRect& margins);

// The rectangle of cell index, margins included.
CiRect FrameCellRect(const SFrameGrid& grid, int32_t index);
// Paints cell index with the background pattern.
void ClearFrameCell(SFrameGrid& grid, int32_t index);

// Fills rect of the grid's picture with the pattern tiled from the rectangle's corner, or grey
// without a pattern; clipped to the picture.
void TilePatternIntoRect(SFrameGrid& grid, const CiRect& rect);
// Draws the dark grey outline just outside the grid rectangle, only where it lies inside rect.
void DrawSelectionFrame(SFrameGrid& grid, const CiRect& rect);

// Copies five consecutive 32-bit words, first to last; returns destination.
uint32_t* CopyFiveWordRecord(uint32_t* destination, const uint32_t* source);
