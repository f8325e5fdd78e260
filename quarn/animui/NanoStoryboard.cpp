// The preview storyboard: its layout of cells, scrolling a frame into view, and its drawing
// (cells, the mark and the current cell's dimming, filling frames) in the storyboard picture.
#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/animui/NanoMovie.h"

namespace {

constexpr uint32_t kNanoStoryboardBorder = 0x00004A55u;
constexpr uint32_t kNanoStoryboardMark = 0x00E78B68u;
constexpr uint32_t kNanoStoryboardDimWeight = 40;

// Fills the rectangle of the picture (clipped to it) with the colour.
void NanoStoryboardFill(CImage& picture, const CiRect& r, uint32_t colour)
{
    const CiRect whole = picture.TotalArea();
    const CiRect clipped(std::max(r.top, whole.top), std::max(r.left, whole.left), std::min(r.bottom, whole.bottom),
                         std::min(r.right, whole.right));
    if (clipped.Width() <= 0 || clipped.Height() <= 0)
        return;
    // The navigator covers only the clipped rectangle, so its coordinates count from that
    // rectangle's corner, not from the picture's.
    CImNavigator navigator(&picture, &clipped, true, true);
    if (!navigator.IsValid())
        return;
    for (int32_t y = 0; y < navigator.TotalY(); ++y) {
        CImVector* row = navigator.AtAbs(0, y);
        for (int32_t x = 0; x < navigator.TotalX(); ++x)
            row[x] = CImVector(colour);
    }
}

// Copies source into the picture with its top-left at (x, y), clipped to the picture.
void NanoStoryboardCopy(CImage& picture, CImage& source, int32_t x, int32_t y)
{
    const CiRect whole = picture.TotalArea(), from = source.TotalArea();
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(x + from.Width(), whole.right), bottom = std::min(y + from.Height(), whole.bottom);
    if (right <= left || bottom <= top)
        return;
    const CiRect target(top, left, bottom, right);
    // out counts from the corner of target, in from the corner of the source, hence the different
    // start points below. With x = -3 and a source 10 wide, left is 0 and right 7: each row takes
    // 7 pixels, starting at source column 3.
    CImNavigator out(&picture, &target, true, true), in(&source, &from);
    if (!out.IsValid() || !in.IsValid())
        return;
    for (int32_t row = 0; row < bottom - top; ++row) {
        const CImVector* s = in.AtAbs(left - x, top - y + row);
        std::copy(s, s + (right - left), out.AtAbs(0, row));
    }
}

} // namespace

// Frees the picture held before. The grid is not touched: LayoutStoryboard sets the cells without
// making a picture, so a storyboard that can be drawn needs both calls.
void CNanoMovie::SetStoryboard(std::unique_ptr<CImage> picture)
{
    storyboard_ = std::move(picture);
}

void CNanoMovie::SetCellBackground(std::unique_ptr<CImage> picture)
{
    cellBackground_ = std::move(picture);
}

void CNanoMovie::SetBackgroundSource(std::unique_ptr<CImage> picture)
{
    backgroundSource_ = std::move(picture);
}

std::unique_ptr<CImage> CNanoMovie::TakeBackgroundSource()
{
    return std::move(backgroundSource_);
}

std::unique_ptr<CImage> CNanoMovie::TakeCellBackground()
{
    return std::move(cellBackground_);
}

void CNanoMovie::DrawCellBackground(const CiRect& area)
{
    if (!storyboard_)
        return;
    CImage* tile = backgroundSource_.get();
    const int32_t bw = tile ? int32_t(tile->UnitsPerRow()) : 0, bh = tile ? int32_t(tile->TotalRows()) : 0;
    if (bw <= 0 || bh <= 0) {
        // Without a usable tile the area gets the plain background colour; the test also keeps a
        // zero width or height out of the remainders below.
        NanoStoryboardFill(*storyboard_, area, background_);
        return;
    }
    const CiRect whole = storyboard_->TotalArea();
    const CiRect clipped(std::max(area.top, whole.top), std::max(area.left, whole.left),
                         std::min(area.bottom, whole.bottom), std::min(area.right, whole.right));
    if (clipped.Width() <= 0 || clipped.Height() <= 0)
        return;
    CImNavigator to(storyboard_.get(), nullptr, true, true), from(tile);
    if (!to.IsValid() || !from.IsValid())
        return;
    // The tiles are placed from the storyboard's origin, so a cleared cell matches its neighbours.
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
        // to spans the whole storyboard, so x and y are storyboard coordinates. With a tile 16
        // wide, column 35 takes tile column 3, whichever area is being drawn.
        CImVector* row = to.AtAbs(0, y);
        const CImVector* source = from.AtAbs(0, y % bh);
        for (int32_t x = clipped.left; x < clipped.right; ++x)
            row[x] = source[x % bw];
    }
}

void CNanoMovie::ReleaseStoryboard()
{
    storyboard_.reset();
    cellBackground_.reset();
    backgroundSource_.reset();
    // With no cells, the range checks in the cell methods turn every index away and CellAtPoint
    // finds nothing. The cells come back only with a new layout.
    cells_ = 0;
}

void CNanoMovie::SetCellStyle(int32_t style)
{
    cellStyle_ = style;
}

void CNanoMovie::ClearCell(int32_t cell)
{
    if (!storyboard_ || cell < 0 || cell >= cells_)
        return;
    CiRect outer, inner;
    CellRects(cell, outer, inner);
    DrawCellBackground(outer);
}

int32_t CNanoMovie::DrawCell(int32_t frame, int32_t cell)
{
    // FrameImage is virtual and is asked before the index is checked, so an override must cope
    // with a frame outside the movie. A null picture counts as an invalid frame.
    CImage* picture = FrameImage(frame);
    if (frame < 0 || uint32_t(frame) >= FrameCount() || cell < 0 || cell >= cells_ || !picture)
        return kErrInvalidParameter;
    if (!storyboard_)
        return kErrUnexpectedStatus;
    CiRect outer, inner;
    CellRects(cell, outer, inner);
    if (cellStyle_ == 1) {
        // The bands start one pixel inside the cell and are as thick as the insets, so the picture
        // drawn last covers their innermost line. With a top inset of 4 the band fills rows 1 to 4
        // of the cell and the frame starts at row 4, which leaves three rows of border showing.
        const CiRect r(outer.top + 1, outer.left + 1, outer.bottom - 1, outer.right - 1);
        NanoStoryboardFill(*storyboard_, CiRect(r.top, r.left, r.top + insets_.top, r.right), kNanoStoryboardBorder);
        NanoStoryboardFill(*storyboard_, CiRect(r.bottom - insets_.bottom, r.left, r.bottom, r.right),
                           kNanoStoryboardBorder);
        NanoStoryboardFill(*storyboard_, CiRect(r.top, r.left, r.bottom, r.left + insets_.left), kNanoStoryboardBorder);
        NanoStoryboardFill(*storyboard_, CiRect(r.top, r.right - insets_.right, r.bottom, r.right),
                           kNanoStoryboardBorder);
    } else if (cellStyle_ == 2 && cellBackground_) {
        NanoStoryboardCopy(*storyboard_, *cellBackground_, outer.left, outer.top);
    }
    // The picture is copied unscaled and clipped only to the storyboard, so it must not be larger
    // than the frame size given to LayoutStoryboard, or it runs into the neighbouring cells.
    NanoStoryboardCopy(*storyboard_, *picture, inner.left, inner.top);
    return kNoErr;
}

// The mark overwrites the edge pixels of the frame's picture; it is taken off by drawing the cell
// again, as ClearMarks does.
void CNanoMovie::MarkCell(int32_t cell)
{
    if (!storyboard_ || cell < 0 || cell >= cells_)
        return;
    CiRect outer, r;
    CellRects(cell, outer, r);
    NanoStoryboardFill(*storyboard_, CiRect(r.top, r.left, r.top + 2, r.right), kNanoStoryboardMark);
    NanoStoryboardFill(*storyboard_, CiRect(r.bottom - 2, r.left, r.bottom, r.right), kNanoStoryboardMark);
    NanoStoryboardFill(*storyboard_, CiRect(r.top, r.left, r.bottom, r.left + 2), kNanoStoryboardMark);
    NanoStoryboardFill(*storyboard_, CiRect(r.top, r.right - 2, r.bottom, r.right), kNanoStoryboardMark);
}

void CNanoMovie::DimCell(int32_t cell)
{
    if (!storyboard_ || cell < 0 || cell >= cells_)
        return;
    CiRect outer, inner;
    CellRects(cell, outer, inner);
    const CiRect whole = storyboard_->TotalArea();
    const CiRect clipped(std::max(outer.top, whole.top), std::max(outer.left, whole.left),
                         std::min(outer.bottom, whole.bottom), std::min(outer.right, whole.right));
    if (clipped.Width() <= 0 || clipped.Height() <= 0)
        return;
    // BlendIVsRGB takes no rectangle: the saver confines it to the cell and has to live until the
    // blend is done. The blend works on the pixels already there, so a second one lightens them
    // further: a channel of 100 becomes about 124, then about 144.
    CImAcSaver area(storyboard_.get(), clipped);
    storyboard_->BlendIVsRGB(kNanoStoryboardDimWeight, 0x00FFFFFFu);
}

int32_t CNanoMovie::FillCells(int32_t first, int32_t lead)
{
    if (first < 0 || uint32_t(first) >= FrameCount() || lead < 0 || lead >= cells_)
        return kErrInvalidParameter;
    // The start is stored before drawing, so Redraw repeats the same view. With 6 cells, 12
    // frames, first 10 and lead 1, cell 0 is cleared, cells 1 and 2 show frames 10 and 11, and
    // cells 3 to 5 are cleared.
    firstFrame_ = first;
    leadingEmpty_ = lead;
    int32_t frame = first;
    for (int32_t i = 0; i < cells_; ++i) {
        if (i < lead || uint32_t(frame) >= FrameCount()) {
            ClearCell(i);
            continue;
        }
        if (int32_t err = DrawCell(frame++, i))
            return err;
    }
    return kNoErr;
}

int32_t CNanoMovie::Redraw()
{
    if (cells_ <= 0 || !Storyboard())
        return kErrUnexpectedStatus;
    // FillCells refuses first frame 0 in a movie without frames, so an empty movie skips it
    // instead of failing.
    if (FrameCount() > 0)
        if (int32_t err = FillCells(firstFrame_, leadingEmpty_))
            return err;
    // Dimming comes before marking; in a cell that is both, the mark would otherwise be lightened
    // too.
    if (currentCell_ >= 0 && currentCell_ < cells_)
        DimCell(currentCell_);
    if (markedCell_ >= 0 && markedCell_ < cells_)
        MarkCell(markedCell_);
    // The blit's result is dropped: 0 means the picture is drawn, even when there is no device
    // context to show it on.
    BlitStoryboard();
    return kNoErr;
}

int32_t CNanoMovie::BlitStoryboard()
{
    if (!dc_ || !storyboard_)
        return kErrUnexpectedStatus;
    if (storyboardDestination_.Width() <= 0 || storyboardDestination_.Height() <= 0)
        return kNoErr;
    storyboard_->Blit(dc_, storyboard_->TotalArea(), storyboardDestination_);
    return kNoErr;
}

int32_t CNanoMovie::BlitCell(int32_t cell)
{
    if (cell < 0 || cell >= cells_)
        return kErrInvalidParameter;
    if (!dc_ || !storyboard_)
        return kErrUnexpectedStatus;
    if (storyboardDestination_.Width() <= 0 || storyboardDestination_.Height() <= 0)
        return kNoErr;
    CiRect outer, inner;
    CellRects(cell, outer, inner);
    // CellRects gives storyboard coordinates; the offset moves them to the window without scaling,
    // so this matches BlitStoryboard only when the destination has the storyboard's size.
    CiRect at = outer;
    at.Offset(storyboardDestination_.left, storyboardDestination_.top);
    storyboard_->Blit(dc_, outer, at);
    return kNoErr;
}

void CNanoMovie::ClearMarks(bool unmark, bool clearCurrent, bool blit)
{
    bool changed = false;
    // Only the pairs that are cleared are drawn again: a kept pair keeps its look.
    const int32_t currentFrame = currentFrame_, currentCell = currentCell_;
    // Both pairs are copied before either is reset. If frame 5 in cell 2 is current and marked,
    // clearing only the current pair redraws it with its mark, and clearing only the mark redraws
    // it dimmed. Clearing both ends plain, because IsCurrent then compares with the reset members.
    const int32_t markedFrame = markedFrame_, markedCell = markedCell_;
    if (clearCurrent && HasCurrent()) {
        changed = true;
        currentFrame_ = currentCell_ = -1;
        if (currentCell >= 0 && currentCell < cells_ && DrawCell(currentFrame, currentCell) == kNoErr &&
            currentFrame == markedFrame && currentCell == markedCell)
            MarkCell(currentCell);
    }
    if (unmark && HasMark()) {
        changed = true;
        markedFrame_ = markedCell_ = -1;
        if (markedCell >= 0 && markedCell < cells_ && DrawCell(markedFrame, markedCell) == kNoErr &&
            IsCurrent(markedCell, markedFrame))
            DimCell(markedCell);
    }
    if (blit && changed)
        BlitStoryboard();
}

// The grid is kept in the coordinates of area and the cells are drawn at those same places in the
// storyboard picture, so area must be given in the picture's coordinates. With an area 350 wide, a
// frame of 100 and insets of 5 on each side, a cell is 110 wide, 3 columns fit and the 20 pixels
// left over put the grid 10 from the left.
int32_t CNanoMovie::LayoutStoryboard(const CiRect& area, const CiRect& frame, const CiRect& insets)
{
    cellWidth_ = frame.Width() + insets.left + insets.right;
    cellHeight_ = frame.Height() + insets.top + insets.bottom;
    columns_ = cellWidth_ > 0 ? area.Width() / cellWidth_ : 0;
    rows_ = cellHeight_ > 0 ? area.Height() / cellHeight_ : 0;
    if (columns_ <= 0 || rows_ <= 0) {
        columns_ = rows_ = cells_ = 0;
        grid_ = CiRect();
        return kErrInvalidSize;
    }
    cells_ = columns_ * rows_;
    insets_ = insets;
    grid_.left = area.left + ((area.Width() - columns_ * cellWidth_) >> 1);
    grid_.top = area.top + ((area.Height() - rows_ * cellHeight_) >> 1);
    grid_.right = grid_.left + columns_ * cellWidth_;
    grid_.bottom = grid_.top + rows_ * cellHeight_;
    firstFrame_ = leadingEmpty_ = 0;
    markedFrame_ = markedCell_ = currentFrame_ = currentCell_ = -1;
    // Style and page scrolling fall back with every successful layout, so a caller that wants
    // others sets them afterwards.
    cellStyle_ = 0;
    pageScrolling_ = 0;
    return kNoErr;
}

void CNanoMovie::CellRects(int32_t cell, CiRect& outer, CiRect& inner) const
{
    // The cell is not checked here; callers do that. With 3 columns, cell 7 is column 1 of row 2.
    const int32_t column = columns_ > 0 ? cell % columns_ : 0, row = columns_ > 0 ? cell / columns_ : 0;
    outer.top = grid_.top + row * cellHeight_;
    outer.left = grid_.left + column * cellWidth_;
    outer.bottom = outer.top + cellHeight_;
    outer.right = outer.left + cellWidth_;
    inner = CiRect(outer.top + insets_.top, outer.left + insets_.left, outer.bottom - insets_.bottom,
                   outer.right - insets_.right);
}

int32_t CNanoMovie::CellAtPoint(int32_t x, int32_t y, int32_t& cell) const
{
    if (cells_ <= 0 || !(grid_.left < x && x < grid_.right && grid_.top < y && y < grid_.bottom))
        return kErrNotFound;
    // The point is in grid coordinates, not the window's. Since it lies strictly left of the right
    // edge, the column stays below columns_: with the grid at 10, three cells of 110 and x = 130,
    // across is about 1.09, so column 1.
    const double across = double(x - grid_.left) / double(grid_.right - grid_.left) * columns_;
    const double down = double(y - grid_.top) / double(grid_.bottom - grid_.top) * rows_;
    cell = int32_t(across) + columns_ * int32_t(down);
    return kNoErr;
}

int32_t CNanoMovie::FrameAtPoint(int32_t x, int32_t y, int32_t& frame) const
{
    int32_t cell = 0;
    if (int32_t err = CellAtPoint(x, y, cell))
        return err;
    frame = cell + firstFrame_;
    return kNoErr;
}

int32_t CNanoMovie::ScrollByPages(int32_t frame)
{
    // The cell the frame would have with the present first frame: negative before the view, cells_
    // or more after it. Only the first frame moves here; drawing the new view is left to the
    // caller.
    int32_t cell = frame + leadingEmpty_ - firstFrame_;
    if (cells_ > 0 && cell >= cells_)
        firstFrame_ += cell / cells_ * cells_;
    else if (cells_ > 0 && cell < 0)
        firstFrame_ -= (-cell + cells_ - 1) / cells_ * cells_;
    if (firstFrame_ < 0)
        firstFrame_ = 0;
    return frame + leadingEmpty_ - firstFrame_;
}

int32_t CNanoMovie::ScrollByRows(int32_t frame)
{
    int32_t cell = frame + leadingEmpty_ - firstFrame_;
    if (columns_ > 0 && cell >= cells_)
        firstFrame_ += ((cell - cells_) / columns_ + 1) * columns_;
    else if (columns_ > 0 && cell < 0)
        firstFrame_ -= (-cell + columns_ - 1) / columns_ * columns_;
    if (firstFrame_ < 0)
        firstFrame_ = 0;
    return frame + leadingEmpty_ - firstFrame_;
}
