/*
 * Builds and paints a picture divided into a centred grid of equal cells. LayoutFrameGrid stores
 * the images in SFrameGrid, opens one navigator over the picture, paints the background, computes
 * the cell geometry and then draws the outline. The painting functions write their pixels through
 * that shared navigator and return quietly when it is missing, so layout has to come first.
 * FrameCellRect turns an index into a rectangle from the stored geometry, and ClearFrameCell
 * paints over that rectangle.
 */
#include "quarn/terrain/FrameGrid.h"

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/ImVector.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kFrameGridGrey = CImVector::MakeRGB(128, 128, 128);
constexpr uint32_t kFrameGridOutline = CImVector::MakeRGB(64, 64, 64);

}  // namespace

void ReleaseFrameGrid(SFrameGrid& grid)
{
    // The navigator works over the picture, so it goes first. Nulling each pointer makes a second
    // release harmless and stops the painting functions. LayoutFrameGrid overwrites these pointers
    // without deleting them, so a filled grid must be released before it is laid out again.
    delete grid.navigator;
    grid.navigator = nullptr;
    delete grid.picture;
    grid.picture = nullptr;
    delete grid.pattern;
    grid.pattern = nullptr;
    grid.cellCount = 0;
}

void TilePatternIntoRect(SFrameGrid& grid, const CiRect& rect)
{
    if (!grid.picture || !grid.navigator || !grid.navigator->IsValid())
        return;
    // Clipping keeps every AtAbs inside the picture. Tiling starts at the clipped corner, so a
    // rectangle hanging over the left edge begins its pattern at the picture's edge.
    const CiRect r = CiRect::Intersection(rect, grid.picture->TotalArea());
    if (r.Empty())
        return;
    CImNavigator& to = *grid.navigator;
    if (!grid.pattern) {
        for (int32_t y = r.top; y < r.bottom; ++y)
            std::fill(to.AtAbs(r.left, y), to.AtAbs(r.left, y) + (r.right - r.left), CImVector(kFrameGridGrey));
        return;
    }
    const int32_t pw = int32_t(grid.pattern->UnitsPerRow());
    const int32_t ph = int32_t(grid.pattern->TotalRows());
    // The width is a divisor in the column loop below, so zero must not get through.
    if (pw <= 0 || ph <= 0)
        return;
    CImNavigator from(grid.pattern);
    if (!from.IsValid())
        return;
    const size_t rowBytes = size_t(r.right - r.left) * sizeof(CImVector);
    for (int32_t y = r.top; y < r.bottom; ++y) {
        CImVector* row = to.AtAbs(r.left, y);
        const int32_t dy = y - r.top;
        // Rows are painted downwards, so the source row is already complete: with a pattern 16
        // high, row 16 copies row 0 and row 32 copies row 16.
        if (dy >= ph) {
            // Rows repeat with the pattern's height: copy the one a pattern above.
            std::memmove(row, to.AtAbs(r.left, y - ph), rowBytes);
            continue;
        }
        const CImVector* source = from.AtAbs(0, dy);
        for (int32_t x = 0; x < r.right - r.left; ++x)
            row[x] = source[x % pw];
    }
}

void DrawSelectionFrame(SFrameGrid& grid, const CiRect& rect)
{
    if (!grid.picture || !grid.navigator || !grid.navigator->IsValid())
        return;
    const CiRect clip = CiRect::Intersection(rect, grid.picture->TotalArea());
    // CiRect takes top, left, bottom, right, with the last two exclusive. A grid spanning columns
    // 10 to 50 gets its vertical lines at 9 and 50, so no cell pixel is touched.
    const CiRect outline(grid.gridTop - 1, grid.gridLeft - 1, grid.gridBottom + 1, grid.gridRight + 1);
    auto plot = [&](int32_t x, int32_t y) {
        if (x >= clip.left && x < clip.right && y >= clip.top && y < clip.bottom)
            *grid.navigator->AtAbs(x, y) = CImVector(kFrameGridOutline);
    };
    for (int32_t x = outline.left; x < outline.right; ++x) {
        plot(x, outline.top);
        plot(x, outline.bottom - 1);
    }
    // The corners were drawn with the horizontal lines, so the sides start and stop one pixel
    // short.
    for (int32_t y = outline.top + 1; y < outline.bottom - 1; ++y) {
        plot(outline.left, y);
        plot(outline.right - 1, y);
    }
}

int32_t LayoutFrameGrid(CImage* pattern, SFrameGrid& grid, const CiRect& area, CImage* picture, const CiRect& cell,
                        const CiRect& margins)
{
    if (!picture)
        return kErrInvalidParameter;
    // From here the grid owns both images, even when a later step fails, so they are still freed
    // through ReleaseFrameGrid.
    grid.pattern = pattern;
    grid.picture = picture;
    const CiRect whole = picture->TotalArea();
    grid.navigator = new (std::nothrow) CImNavigator(picture, &whole, true, true);
    if (!grid.navigator || !grid.navigator->IsValid())
        return kErrOutOfMemory;
    grid.pictureWidth = int32_t(picture->UnitsPerRow());
    grid.pictureHeight = int32_t(picture->TotalRows());
    TilePatternIntoRect(grid, whole);

    grid.cellWidth = uint32_t(cell.right - cell.left + margins.right + margins.left);
    grid.cellHeight = uint32_t(cell.bottom - cell.top + margins.bottom + margins.top);
    const uint32_t areaWidth = uint32_t(area.right - area.left);
    const uint32_t areaHeight = uint32_t(area.bottom - area.top);
    // A cell of no size fits no whole number of times; it is refused like one too large.
    const uint32_t columns = grid.cellWidth ? areaWidth / grid.cellWidth : 0;
    const uint32_t rows = grid.cellHeight ? areaHeight / grid.cellHeight : 0;
    // Returning here leaves columns, rows and cellCount unwritten; in a fresh grid they stay 0,
    // which FrameCellRect checks for.
    if (columns == 0 || rows == 0)
        return kErrInvalidSize;
    grid.columns = int32_t(columns);
    grid.rows = int32_t(rows);
    grid.cellCount = int32_t(columns * rows);
    // Half the leftover space goes before the grid. An area of 300 x 200 with cells of 88 x 68
    // gives 3 columns and 2 rows; 36 and 64 pixels remain, so the grid starts 18 across and 32
    // down.
    grid.gridLeft = area.left + int32_t((areaWidth - columns * grid.cellWidth) >> 1);
    grid.gridTop = area.top + int32_t((areaHeight - rows * grid.cellHeight) >> 1);
    grid.gridRight = grid.gridLeft + int32_t(columns * grid.cellWidth);
    grid.gridBottom = grid.gridTop + int32_t(rows * grid.cellHeight);
    grid.marginTop = margins.top;
    grid.marginLeft = margins.left;
    grid.marginBottom = margins.bottom;
    grid.marginRight = margins.right;
    // Needs the grid edges set above. Where the cells fill the area exactly, the outline falls
    // outside it and is not drawn.
    DrawSelectionFrame(grid, area);
    grid.state0[0] = grid.state0[1] = 0;
    std::fill(std::begin(grid.state1), std::end(grid.state1), -1);
    grid.state2 = 0;
    grid.flag = false;
    return kNoErr;
}

CiRect FrameCellRect(const SFrameGrid& grid, int32_t index)
{
    // Also avoids dividing by zero below. Cells count from 0 along each row: with 3 columns, index
    // 7 is column 1 of row 2. The index is not compared with cellCount, so a larger one gives a
    // rectangle below the grid.
    if (grid.columns <= 0)
        return CiRect();
    const int32_t column = index % grid.columns;
    const int32_t row = index / grid.columns;
    const int32_t top = grid.gridTop + row * int32_t(grid.cellHeight);
    const int32_t left = grid.gridLeft + column * int32_t(grid.cellWidth);
    return CiRect(top, left, top + int32_t(grid.cellHeight), left + int32_t(grid.cellWidth));
}

void ClearFrameCell(SFrameGrid& grid, int32_t index)
{
    // The pattern restarts at the cell's own corner, so it need not line up with the background
    // tiled from the picture's corner.
    TilePatternIntoRect(grid, FrameCellRect(grid, index));
}

uint32_t* CopyFiveWordRecord(uint32_t* destination, const uint32_t* source)
{
    for (int i = 0; i < 5; ++i)
        destination[i] = source[i];
    return destination;
}
