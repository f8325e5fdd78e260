// The preview storyboard's drawing: cells, the mark and the current cell's dimming, filling and
// selecting frames, in the storyboard picture.
#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/Image.h"
#include "quarn/shell/PreviewPlayback.h"

namespace {

constexpr uint32_t kNanoStoryboardBorder = 0x00004A55u;
constexpr uint32_t kNanoStoryboardMark = 0x00E78B68u;
constexpr uint32_t kNanoStoryboardDimWeight = 40;

// Fills the rectangle of the picture (clipped to it) with the colour.
void NanoStoryboardFill(CImage& picture, const CiRect& r, uint32_t colour)
{
    const CiRect whole = picture.TotalArea();
    // CiRect takes top, left, bottom, right, with bottom and right exclusive. Clipping first lets
    // callers pass rectangles that reach past the picture.
    const CiRect clipped(std::max(r.top, whole.top), std::max(r.left, whole.left), std::min(r.bottom, whole.bottom),
                         std::min(r.right, whole.right));
    if (clipped.Width() <= 0 || clipped.Height() <= 0)
        return;
    CImNavigator navigator(&picture, &clipped, true, true);
    if (!navigator.IsValid())
        return;
    // The navigator covers just the clipped rectangle, so rows and columns count from its corner,
    // not from the picture's.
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
    // A source 10 wide placed at x = -3 gives left 0 and right 7: the copy starts at source column
    // 3 and takes 7 pixels.
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int32_t right = std::min(x + from.Width(), whole.right), bottom = std::min(y + from.Height(), whole.bottom);
    if (right <= left || bottom <= top)
        return;
    const CiRect target(top, left, bottom, right);
    CImNavigator out(&picture, &target, true, true), in(&source, &from);
    if (!out.IsValid() || !in.IsValid())
        return;
    for (int32_t row = 0; row < bottom - top; ++row) {
        const CImVector* s = in.AtAbs(left - x, top - y + row);
        std::copy(s, s + (right - left), out.AtAbs(0, row));
    }
}

} // namespace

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

// Ownership passes to the caller and the member becomes null, so later cell backgrounds are filled
// with the plain background_ colour until a new source is set.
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
    // Without a tile, or with an empty one, the area gets the plain colour; this also keeps the
    // remainders below from dividing by zero.
    CImage* tile = backgroundSource_.get();
    const int32_t bw = tile ? int32_t(tile->UnitsPerRow()) : 0, bh = tile ? int32_t(tile->TotalRows()) : 0;
    if (bw <= 0 || bh <= 0) {
        NanoStoryboardFill(*storyboard_, area, background_);
        return;
    }
    const CiRect whole = storyboard_->TotalArea();
    const CiRect clipped(std::max(area.top, whole.top), std::max(area.left, whole.left),
                         std::min(area.bottom, whole.bottom), std::min(area.right, whole.right));
    if (clipped.Width() <= 0 || clipped.Height() <= 0)
        return;
    // No rectangle is given for the storyboard, so the loop can index it with the storyboard's own
    // coordinates. With a tile 16 wide, column 35 takes tile column 3.
    CImNavigator to(storyboard_.get(), nullptr, true, true), from(tile);
    if (!to.IsValid() || !from.IsValid())
        return;
    // The tiles are placed from the storyboard's origin, so a cleared cell matches its neighbours.
    for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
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
    // With no cells, the range checks of the cell methods refuse every index, and Redraw answers
    // kErrUnexpectedStatus until a storyboard is laid out again.
    cells_ = 0;
}

void CNanoMovie::SetCellStyle(int32_t style)
{
    cellStyle_ = style;
}

// Puts back the background over the whole outer rectangle, in the picture alone; the window shows
// it after the next blit.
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
    CImage* picture = FrameImage(frame);
    if (frame < 0 || uint32_t(frame) >= FrameCount() || cell < 0 || cell >= cells_ || !picture)
        return kErrInvalidParameter;
    if (!storyboard_)
        return kErrUnexpectedStatus;
    CiRect outer, inner;
    CellRects(cell, outer, inner);
    // Style 1 draws four border bars and style 2 copies the cell background, if there is one; with
    // other styles the frame goes straight onto what the storyboard holds.
    if (cellStyle_ == 1) {
        // The border starts one pixel inside the outer rectangle. For an outer top of 0 and a top
        // inset of 3, the upper bar covers rows 1 to 3.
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
    // The frame comes last, over the border or background, and is copied unscaled from the inner
    // corner. It is clipped to the storyboard, not to the cell, so its size has to fit the inner
    // rectangle.
    NanoStoryboardCopy(*storyboard_, *picture, inner.left, inner.top);
    return kNoErr;
}

// Draws a band two pixels wide along the inside of the inner rectangle: for rows 10 to 50
// exclusive, the horizontal bands are rows 10-11 and 48-49. They overwrite the frame's own pixels,
// so removing a mark means drawing the cell again.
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
    // BlendIVsRGB takes no rectangle; the saver is given the cell's area and has to stay in scope
    // during the call. The blend works on the pixels already there, so the cell must be drawn
    // before it is dimmed.
    CImAcSaver area(storyboard_.get(), clipped);
    (void)storyboard_->BlendIVsRGB(kNanoStoryboardDimWeight, 0x00FFFFFFu);
}

// Lays out one page: lead empty cells, then consecutive frames from first, then empty cells once
// the frames run out. With 6 cells, lead 2, first 0 and 3 frames, cells 2 to 4 show frames 0 to 2,
// and cells 0, 1 and 5 are cleared. An error stops the filling and leaves the later cells as they
// were.
int32_t CNanoMovie::FillCells(int32_t first, int32_t lead)
{
    if (first < 0 || uint32_t(first) >= FrameCount() || lead < 0 || lead >= cells_)
        return kErrInvalidParameter;
    // Remembered before drawing, so that Redraw can lay out the same page again.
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
    // FillCells refuses even frame 0 when there are no frames, so an empty movie skips it and
    // still reaches the blit.
    if (FrameCount() > 0)
        if (int32_t err = FillCells(firstFrame_, leadingEmpty_))
            return err;
    // Dimming precedes marking here and in NanoMovieSelectFrame, so that the mark's lines keep
    // their full colour on a cell that is both current and marked.
    if (currentCell_ >= 0 && currentCell_ < cells_)
        DimCell(currentCell_);
    if (markedCell_ >= 0 && markedCell_ < cells_)
        MarkCell(markedCell_);
    (void)BlitStoryboard();
    return kNoErr;
}

int32_t CNanoMovie::BlitStoryboard()
{
    if (!dc_ || !storyboard_)
        return kErrUnexpectedStatus;
    // An empty destination means there is nothing to show and counts as success, unlike a missing
    // device context or storyboard.
    if (storyboardDestination_.Width() <= 0 || storyboardDestination_.Height() <= 0)
        return kNoErr;
    (void)storyboard_->Blit(dc_, storyboard_->TotalArea(), storyboardDestination_);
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
    CiRect at = outer;
    // The cell keeps its size and moves by the destination's corner: a cell at left 40 with a
    // destination at left 100 is drawn at 140.
    at.Offset(storyboardDestination_.left, storyboardDestination_.top);
    (void)storyboard_->Blit(dc_, outer, at);
    return kNoErr;
}

void CNanoMovie::ClearMarks(bool unmark, bool clearCurrent, bool blit)
{
    bool changed = false;
    // Only the pairs that are cleared are drawn again: a kept pair keeps its look.
    const int32_t currentFrame = currentFrame_, currentCell = currentCell_;
    const int32_t markedFrame = markedFrame_, markedCell = markedCell_;
    if (clearCurrent && HasCurrent()) {
        changed = true;
        currentFrame_ = currentCell_ = -1;
        // Redrawing the frame also wipes a mark on the same cell, so it is put back here. If the
        // mark is to go as well, the next block draws the cell once more without it.
        if (currentCell >= 0 && currentCell < cells_ && DrawCell(currentFrame, currentCell) == kNoErr &&
            currentFrame == markedFrame && currentCell == markedCell)
            MarkCell(currentCell);
    }
    if (unmark && HasMark()) {
        changed = true;
        markedFrame_ = markedCell_ = -1;
        // IsCurrent reads the members after the block above: a current pair cleared there no
        // longer matches, so the cell stays undimmed, while a kept one is dimmed again.
        if (markedCell >= 0 && markedCell < cells_ && DrawCell(markedFrame, markedCell) == kNoErr &&
            IsCurrent(markedCell, markedFrame))
            DimCell(markedCell);
    }
    if (blit && changed)
        (void)BlitStoryboard();
}

// Brings a frame into view and gives it the requested looks. The order is fixed: old marks are
// cleared while their cell numbers still fit the page shown, then the movie scrolls, the cell is
// drawn, dimmed and marked, and one blit shows the result.
int32_t NanoMovieSelectFrame(const SNanoSelection& selection, CNanoMovie& movie)
{
    if (selection.frame < 0 || uint32_t(selection.frame) >= movie.FrameCount() || movie.Cells() <= 0)
        return kErrInvalidParameter;
    movie.ClearMarks(selection.mark, selection.makeCurrent);
    const int32_t before = movie.FirstFrame();
    const int32_t cell = movie.PageScrolling() ? movie.ScrollByPages(selection.frame) : movie.ScrollByRows(selection.frame);
    // Scrolling changes the page's position and gives the frame's cell; the cells are refilled
    // when the first frame moved, else the page's pictures still fit.
    if (movie.FirstFrame() != before)
        if (int32_t err = movie.FillCells(movie.FirstFrame(), movie.LeadingEmpty()))
            return err;
    if (int32_t err = movie.DrawCell(selection.frame, cell))
        return err;
    // The fresh drawing removed any earlier look, so a frame that was already current is dimmed
    // again even when the selection does not ask for it. The mark below follows the same rule.
    if (selection.makeCurrent || movie.IsCurrent(cell, selection.frame)) {
        movie.DimCell(cell);
        movie.SetCurrent(selection.frame, cell);
    }
    if (selection.mark || movie.IsMarked(cell, selection.frame)) {
        movie.MarkCell(cell);
        movie.SetMarked(selection.frame, cell);
    }
    (void)movie.BlitStoryboard();
    return kNoErr;
}
