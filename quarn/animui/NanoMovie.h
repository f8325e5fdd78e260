#pragma once
// CNanoMovie: the small preview movie of an animation: an ordered table of frames, all of one
// size, a display image that shows one of them and the place on a window it is blitted to. The
// time-controls strip records its frames from the lab's preview; the document window's movie
// renders its own (Render is then its subclass's).

#include <cstdint>
#include <memory>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "platform/Gdi.h"

class CImage;

class CNanoMovie {
public:
    CNanoMovie();
    virtual ~CNanoMovie();
    CNanoMovie(const CNanoMovie&) = delete;
    CNanoMovie& operator=(const CNanoMovie&) = delete;

    // Renders the frames (resume: only what an earlier render left undone, nothing when the
    // movie is whole): 0, 27 when cancelled, or an error. A recorded movie has nothing to render.
    virtual int32_t Render(bool resume);
    // Copies frame into the display image: 0, 15 without a display image, 16 for a frame
    // outside the movie.
    virtual int32_t LoadFrame(int32_t frame);
    // Shows the display image.
    virtual void ShowDisplayImage() {}
    virtual uint32_t FrameCount() const { return uint32_t(frames_.size()); }

    // Appends a copy of image: 0, 16 without an image, 9 when memory runs out.
    int32_t AppendFrame(const CImage* image);
    // Blits the whole of frame into the movie's rectangle of its device context: 0, 15 without
    // a device context, 16 for a frame outside the movie.
    int32_t ShowFrame(int32_t frame);
    // The frames go.
    void Empty();
    // The frame (null outside the movie).
    CImage* Frame(int32_t frame) const;
    // The frame's picture, drawn into the storyboard's cells (null: the movie keeps none).
    virtual CImage* FrameImage(int32_t frame) const { return Frame(frame); }


    CImage* DisplayImage() const { return display_; }
    void SetDisplayImage(CImage* image) { display_ = image; }
    HDC DeviceContext() const { return dc_; }
    const CiRect& Destination() const { return destination_; }
    void SetDestination(HDC dc, const CiRect& destination)
    {
        dc_ = dc;
        destination_ = destination;
    }

    bool Rendered() const { return rendered_; }
    void SetRendered(bool on) { rendered_ = on; }
    // +1 forwards, -1 backwards (a pendulum on its way back).
    int32_t Step() const { return step_; }
    void SetStep(int32_t step) { step_ = step; }

    // ---- The storyboard: a grid of frame cells, numbered from 0 in row order ----
    // Lays the grid out in the area: a cell is the frame plus the insets (top, left, bottom,
    // right), as many whole columns and rows as fit, centred; first frame 0, no leading empty
    // cells, no marked or current pair, style 0, page scrolling off. 22 (and no grid) when not
    // one cell fits.
    int32_t LayoutStoryboard(const CiRect& area, const CiRect& frame, const CiRect& insets);
    // The cell's outer rectangle and its frame's (the outer one less the insets).
    void CellRects(int32_t cell, CiRect& outer, CiRect& inner) const;
    // The cell, or the frame shown in it, under a point strictly inside the grid: 0, or 6 on or
    // outside the grid's edge.
    int32_t CellAtPoint(int32_t x, int32_t y, int32_t& cell) const;
    int32_t FrameAtPoint(int32_t x, int32_t y, int32_t& frame) const;
    // Moves the first frame shown so that the frame is in a cell, by whole pages (the cell count,
    // never below 0) or by whole rows; the frame's cell.
    int32_t ScrollByPages(int32_t frame);
    int32_t ScrollByRows(int32_t frame);

    // The picture the cells are drawn into (owned), the picture under each cell in style 2
    // (owned) and the colour of empty cells.
    void SetStoryboard(std::unique_ptr<CImage> picture);
    CImage* Storyboard() const { return storyboard_.get(); }
    CImage* CellBackground() const { return cellBackground_.get(); }
    void SetCellBackground(std::unique_ptr<CImage> picture);
    void SetBackground(uint32_t colour) { background_ = colour; }
    // The picture tiled as the storyboard's background (owned; none: the background colour).
    void SetBackgroundSource(std::unique_ptr<CImage> picture);
    CImage* BackgroundSource() const { return backgroundSource_.get(); }
    // Hand the storyboard's pictures over (a new layout takes them).
    std::unique_ptr<CImage> TakeBackgroundSource();
    std::unique_ptr<CImage> TakeCellBackground();
    // Tiles the background source into the rectangle of the storyboard (clipped to it).
    void DrawCellBackground(const CiRect& area);
    // Frees both pictures; no cells remain.
    void ReleaseStoryboard();
    // 0 plain, 1 bordered (0x00004A55 bands), 2 on the cell background picture.
    void SetCellStyle(int32_t style);
    // The frame into the cell: 0, 16 for a frame or cell out of range, 15 without a storyboard.
    int32_t DrawCell(int32_t frame, int32_t cell);
    void ClearCell(int32_t cell);
    // A 2-pixel frame of 0x00E78B68 inside the cell's frame rectangle.
    void MarkCell(int32_t cell);
    // The whole cell blended with white, 40 of 256.
    void DimCell(int32_t cell);
    // From the first frame on after the leading empty cells: 0, 16 for a first frame beyond the
    // frames or a lead beyond the cells.
    int32_t FillCells(int32_t first, int32_t lead);
    // The whole storyboard drawn again: the cells from the first frame shown, the current cell
    // dimmed and the marked one marked again, then put on screen. 0, 15 without a storyboard,
    // or the filling's error.
    int32_t Redraw();
    // Draws the current pair undimmed and forgets it (clearCurrent), the marked pair unmarked and
    // forgets it (unmark); a pair that stays keeps its look.
    // blit: the storyboard is put on screen when something changed.
    void ClearMarks(bool unmark, bool clearCurrent, bool blit = false);
    // The storyboard's place in the window (on the movie's device context); empty: not on screen.
    void SetStoryboardDestination(const CiRect& place) { storyboardDestination_ = place; }
    const CiRect& StoryboardDestination() const { return storyboardDestination_; }
    // Put the whole storyboard, or one cell of it, on screen. 15 without a device context or a
    // storyboard, 16 for a cell out of range.
    virtual int32_t BlitStoryboard();
    virtual int32_t BlitCell(int32_t cell);
    bool HasCurrent() const { return currentFrame_ >= 0 || currentCell_ >= 0; }
    bool HasMark() const { return markedFrame_ >= 0 || markedCell_ >= 0; }
    bool IsCurrent(int32_t cell, int32_t frame) const { return currentCell_ == cell && currentFrame_ == frame; }
    bool IsMarked(int32_t cell, int32_t frame) const { return markedCell_ == cell && markedFrame_ == frame; }
    void SetCurrent(int32_t frame, int32_t cell)
    {
        currentFrame_ = frame;
        currentCell_ = cell;
    }
    void SetMarked(int32_t frame, int32_t cell)
    {
        markedFrame_ = frame;
        markedCell_ = cell;
    }

    int32_t Columns() const { return columns_; }
    int32_t Rows() const { return rows_; }
    int32_t Cells() const { return cells_; }
    const CiRect& Grid() const { return grid_; }
    int32_t FirstFrame() const { return firstFrame_; }
    int32_t MarkedFrame() const { return markedFrame_; }
    int32_t LeadingEmpty() const { return leadingEmpty_; }
    bool PageScrolling() const { return pageScrolling_ != 0; }
    void SetPageScrolling(bool on) { pageScrolling_ = on ? 1 : 0; }
    int32_t CellStyle() const { return cellStyle_; }

private:
    std::vector<std::unique_ptr<CImage>> frames_;
    CImage* display_ = nullptr;  // not owned
    HDC dc_ = nullptr;
    CiRect destination_;
    CiRect storyboardDestination_;
    bool rendered_ = false;
    int32_t step_ = 1;
    int32_t cellWidth_ = 0, cellHeight_ = 0;
    int32_t columns_ = 0, rows_ = 0, cells_ = 0;
    CiRect grid_;
    CiRect insets_;
    int32_t firstFrame_ = 0, leadingEmpty_ = 0;
    int32_t markedFrame_ = -1, markedCell_ = -1, currentFrame_ = -1, currentCell_ = -1;
    int32_t cellStyle_ = 0;
    uint8_t pageScrolling_ = 0;
    std::unique_ptr<CImage> storyboard_;
    std::unique_ptr<CImage> cellBackground_;
    std::unique_ptr<CImage> backgroundSource_;
    uint32_t background_ = 0;
};
