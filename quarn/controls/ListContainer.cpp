/*
 * Draws a grid of cells into a view area and turns clicks there into a selection. Attach comes
 * first: it finds the view area, copies the column sizes and stores this object's address in the
 * element, from which the two static procedures get back to it, so the list has to outlive their
 * calls. Drawing and clicks turn a visible row into a data row through RowIndex, then use the
 * derived list's states and texts. The methods that change a selection finish with Redraw, and
 * anchor_ links one click to a later Shift-click.
 */
#include "quarn/controls/ListContainer.h"

#include <algorithm>

#include "fulcrum/core/IntlSupport.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxColor.h"
#include "fulcrum/ui/ElSystem.h"
#include "fulcrum/ui/Element.h"
#include "fulcrum/ui/UIScrollBar.h"
#include "fulcrum/appl/ReceiverData.h"

void CListContainer::SetAllStates(bool clear)
{
    // A column count of 0 is treated as 1, so a list that sets only its rows still has its cells
    // changed.
    const uint32_t columns = std::max(columns_, 1u);
    for (uint32_t row = 0; row < rows_; ++row)
        for (uint32_t column = 0; column < columns; ++column)
            SetCellState(column, row, clear ? kCellPlain : kCellSelected);
    Redraw();
}

void CListContainer::ToggleCell(uint32_t column, uint32_t row, bool toggle)
{
    const uint8_t state = CellState(column, row);
    anchor_ = row;
    // Only a selected cell can be switched off; a state other than kCellSelected, not just plain,
    // becomes selected. Without toggle the result is selected in either case.
    SetCellState(column, row, state == kCellSelected && toggle ? kCellPlain : kCellSelected);
    Redraw();
}

void CListContainer::SelectCell(uint32_t column, uint32_t row)
{
    anchor_ = row;
    // Only the given column is rewritten, so selected cells in other columns keep their state.
    for (uint32_t r = 0; r < rows_; ++r)
        SetCellState(column, r, r == row ? kCellSelected : kCellPlain);
    Redraw();
}

void CListContainer::SelectRange(uint32_t column, uint32_t row)
{
    // The anchor is not moved, so successive Shift-clicks measure from the same row: with anchor
    // 5, a click on row 2 selects 2 to 5, and a following one on row 8 selects 5 to 8 and clears 2
    // to 4.
    const uint32_t low = std::min(anchor_, row), high = std::max(anchor_, row);
    for (uint32_t r = 0; r < rows_; ++r)
        SetCellState(column, r, r >= low && r <= high ? kCellSelected : kCellPlain);
    Redraw();
}

bool CListContainer::FindFirstSelectedCell(uint32_t& column, uint32_t& row) const
{
    row = 0;
    if (rows_ == 0)
        return false;
    const uint32_t columns = std::max(columns_, 1u);
    for (; row < rows_; ++row)
        for (column = 0; column < columns; ++column)
            if (CellState(column, row) == kCellSelected)
                return true;
    // The inner loop leaves column one past the end, so it is brought back to the last column
    // searched.
    column = columns - 1;
    return false;
}

int32_t CListContainer::RemoveSelectedCells()
{
    // The search starts from the top after each removal because row numbers may have shifted.
    // guard limits the turns to the rows there were at the start, so the base class's empty
    // RemoveRow cannot make this endless.
    uint32_t column = 0, row = 0;
    // Each removal must drop the row, or the list would find the same cell again.
    for (uint32_t guard = rows_; guard > 0 && FindFirstSelectedCell(column, row); --guard) {
        RemoveRow(row);
        ResetRows();
    }
    SetGridSize(columns_, rows_);
    return kNoErr;
}

int32_t CListContainer::Redraw() { return element_ ? element_->Invalidated(true) : kNoErr; }

int32_t CListContainer::SetColorList(CIxColor* colours)
{
    colours_ = colours;
    return kNoErr;
}

int32_t CListContainer::SetTextStyle(CFoStyle* style, int32_t horizontal, int32_t vertical)
{
    style_ = style;
    alignH_ = horizontal;
    alignV_ = vertical;
    return kNoErr;
}

void CListContainer::SetGridSize(uint32_t columns, uint32_t rows)
{
    // Only the counts are stored; nothing is redrawn here.
    columns_ = columns;
    rows_ = rows;
}

// ---- drawing and clicks ----

int32_t CListContainer::Attach(CElement* list)
{
    element_ = list;
    // The old binding is dropped before the look-up, so after a failed attach VisibleRows gives 0
    // and Render draws nothing.
    viewArea_ = vscroll_ = hscroll_ = nullptr;
    cellSizes_.clear();
    if (!list)
        return kErrInvalidParameter;
    CElement* area = nullptr;
    if (const int32_t err = list->FindByPathName("viewarea", area))
        return err;
    viewArea_ = area;
    list->FindByPathName("vscroll", vscroll_);
    list->FindByPathName("hscroll", hscroll_);
    // Children are asked for by index until one is missing. Their sizes are copied, so resizing a
    // template afterwards does not change the grid until the next Attach.
    if (CElSystem* columns = area->Descendency())
        for (uint32_t i = 0;; ++i) {
            CElement* column = nullptr;
            if (columns->Element(i, column) != kNoErr || !column)
                break;
            const CiRect box = column->Location();
            cellSizes_.push_back(C2iVector(box.Width(), box.Height()));
            column->Hide(false);
        }
    area->SetRender(&CListContainer::RenderProc_);
    area->SetButton(&CListContainer::ButtonProc_);
    // RenderProc_ and ButtonProc_ cast this slot straight back to a CListContainer, so nothing
    // else may be stored in user data 0 of the view area.
    area->SetUserData(CExObject::kUserData0, reinterpret_cast<intptr_t>(this));
    return kNoErr;
}

int32_t CListContainer::RenderProc_(CElement* element, uint32_t layer, CImage* image)
{
    auto* list = element ? reinterpret_cast<CListContainer*>(element->UserData0()) : nullptr;
    // Calls for layers other than 1 are answered with kNoErr and draw nothing.
    return list && layer == 1 && image ? list->Render(image) : kNoErr;
}

int32_t CListContainer::ButtonProc_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event)
{
    auto* list = element ? reinterpret_cast<CListContainer*>(element->UserData0()) : nullptr;
    if (!list)
        return 0;
    hit = element;
    // Command counts as Control, so either key toggles a cell.
    return list->HandleClick(point, event.ControlWasDown() || event.CommandWasDown(), event.ShiftWasDown());
}

// With the view area at (0, 0) and templates 40 and 60 wide and 18 high, column 1 at visible row 2
// has left 40, top 36, right 100 and bottom 54. CiRect takes top and left before bottom and right.
CiRect CListContainer::CellRect(uint32_t column, uint32_t visibleRow) const
{
    const CiRect box = viewArea_ ? viewArea_->LocalLocation() : CiRect();
    int32_t left = box.left, height = 0;
    for (uint32_t c = 0; c < column && c < cellSizes_.size(); ++c)
        left += cellSizes_[c].x;
    // A column without a template is as wide as the view area and 18 high. A template height of 0
    // or less also becomes 18, which keeps the division in VisibleRows valid.
    const C2iVector size = column < cellSizes_.size() ? cellSizes_[column] : C2iVector(box.Width(), 18);
    height = size.y > 0 ? size.y : 18;
    const int32_t top = box.top + int32_t(visibleRow) * height;
    return CiRect(top, left, top + height, left + size.x);
}

C2iVector CListContainer::CellOrigin(uint32_t column, uint32_t row) const
{
    // Rows are as high as the column templates: the column's own, else the last one there is.
    const size_t counted = std::min<size_t>(column, cellSizes_.size());
    int32_t left = 0;
    for (size_t c = 0; c < counted; ++c)
        left += cellSizes_[c].x;
    // Unlike CellRect, this starts from 0 rather than the view area's corner and has no default
    // height: without templates the height is 0 and the origins all come out as (0, 0).
    const size_t tall = column < cellSizes_.size() ? column : counted;
    const int32_t height = tall < cellSizes_.size() ? cellSizes_[tall].y : counted ? cellSizes_[counted - 1].y : 0;
    return C2iVector(left, int32_t(row) * height);
}

C2iVector CListContainer::CellSize(uint32_t column) const
{
    return column < cellSizes_.size() ? cellSizes_[column] : C2iVector(0, 0);
}

void CListContainer::RemoveAllRows()
{
    // Bounded by the rows there were, so a list that keeps a row cannot hold this loop.
    for (uint32_t left = rows_; left > 0 && rows_ > 0; --left) {
        RemoveRow(0);
        ResetRows();
    }
    SetGridSize(columns_, rows_);
}

uint32_t CListContainer::VisibleRows() const
{
    if (!viewArea_)
        return 0;
    // The division drops a partly fitting row: an area 100 high with rows of 18 shows 5, and the
    // last 10 units are neither drawn nor matched to a further row by a click.
    const int32_t height = CellRect(0, 0).Height();
    return height > 0 ? uint32_t(std::max(viewArea_->LocalLocation().Height(), 0) / height) : 0;
}

int32_t CListContainer::Render(CImage* image)
{
    if (!viewArea_ || !image)
        return kNoErr;
    const CiRect visible = CiRect::Intersection(viewArea_->LocalLocation(), image->LogicalActiveArea());
    if (visible.Empty())
        return kNoErr;
    // Each cell narrows the image's active area, so the caller's area is kept here and put back
    // after the loops.
    const CiRect saved = image->LogicalActiveArea();
    const uint32_t columns = std::max<uint32_t>(std::max(columns_, 1u), 1u);
    for (uint32_t r = 0, shown = VisibleRows(); r < shown; ++r) {
        const uint32_t index = RowIndex(r);
        // RowIndex counts from 1 so that 0 can mean no row; the data row passed on is therefore
        // index - 1.
        if (index == 0 || index > rows_)
            continue;
        for (uint32_t c = 0; c < columns && c < std::max<size_t>(cellSizes_.size(), 1); ++c) {
            const CiRect cell = CellRect(c, r);
            const CiRect part = CiRect::Intersection(cell, visible);
            if (part.Empty())
                continue;
            // Drawing is clipped to the visible part so that long text stays in its cell, while
            // DrawCell gets the whole cell, since aligning to the clipped part would shift the
            // text.
            image->SetLogicalActiveArea(part);
            DrawCell(c, index - 1, image, cell);
        }
    }
    image->SetLogicalActiveArea(saved);
    return kNoErr;
}

void CListContainer::DrawCell(uint32_t column, uint32_t row, CImage* image, const CiRect& cell)
{
    if (!style_ || !image)
        return;
    const std::string text = CellText(column, row);
    const uint8_t state = CellState(column, row);
    CImVector background(0u);
    if (colours_) {
        // A selected cell, state 2, takes entry 5 for its background and entry 2 for its text. The
        // shared style keeps the colour set here until the next cell changes it.
        background = colours_->Color(uint32_t(state) + 3);
        style_->SetColor(colours_->Color(state));
    }
    // The background is filled before the test for empty text, so a cell without text still shows
    // its state.
    image->SetIVs(&background);
    if (text.empty())
        return;
    C2Vector origin(float(cell.left), float(cell.top));
    if (alignH_ != -1 || alignV_ != 1) {
        const CiRect bounds = style_->Bounds(text.c_str(), C2Vector(0.0f, 0.0f), CIntlSupport::kDefaultEncoding);
        // Centring adds half the spare room, 1 adds all of it, other values none. The bounds were
        // measured from (0, 0), so their own offset is taken off: for a cell at 40, 60 wide, and
        // text 20 wide with left bound 2, centring gives 40 + 20 - 2 = 58.
        const auto place = [](int32_t align, int32_t start, int32_t room, int32_t extent, int32_t offset) {
            const float free = align == 0 ? float(room) * 0.5f - float(extent) * 0.5f : align == 1 ? float(room - extent) : 0.0f;
            return float(start) + free - float(offset);
        };
        origin = C2Vector(place(alignH_, cell.left, cell.Width(), bounds.Width(), bounds.left),
                          place(alignV_, cell.top, cell.Height(), bounds.Height(), bounds.top));
    }
    (void)style_->Draw(text.c_str(), origin, image, CIntlSupport::kDefaultEncoding);
}

int32_t CListContainer::HandleClick(const C2iVector& point, bool control, bool shift)
{
    const uint32_t columns = std::max(columns_, 1u);
    bool hit = false;
    for (uint32_t r = 0, shown = VisibleRows(); r < shown; ++r)
        for (uint32_t c = 0; c < columns; ++c) {
            const CiRect cell = CellRect(c, r);
            // Right and bottom edges included: a point on an edge two cells share hits both.
            if (point.x < cell.left || point.x > cell.right || point.y < cell.top || point.y > cell.bottom)
                continue;
            const uint32_t index = RowIndex(r);
            // A visible row without data is no hit, so a click there clears the selection like one
            // beside the cells.
            if (index == 0 || index > rows_)
                continue;
            hit = true;
            // Control is tested first, so with both keys held the cell is toggled and no range is
            // selected.
            if (control)
                ToggleCell(c, index - 1, true);
            else if (shift)
                SelectRange(c, index - 1);
            else
                SelectCell(c, index - 1);
            if (wholeRow) {
                for (uint32_t other = 0; other < columns; ++other)
                    RedrawCell(other, r);
                return 0;
            }
        }
    if (!hit) {
        SetAllStates(true);
        // With the anchor back at 0, a Shift-click that follows selects from the first row.
        anchor_ = 0;
    }
    return 0;
}

void CListContainer::RedrawCell(uint32_t column, uint32_t visibleRow)
{
    if (viewArea_)
        viewArea_->Invalidated(CellRect(column, visibleRow), true);
}

int32_t AttachListArea(CListContainer& list, CUIHostCanvas& canvas, CElement* root, CResourceEnv& env,
                       const char* name, std::unique_ptr<CFoStyle>& style, std::unique_ptr<CIxColor>& colours,
                       CUIScrollBar& bar, const char* barName, CUIControl::TCallBack scrolled)
{
    CElement* area = nullptr;
    // A missing root or element also gives kNoErr, so that result alone does not prove that the
    // list was attached.
    if (!root || root->FindByPathName(name, area) != kNoErr)
        return kNoErr;
    if (const int32_t err = list.Attach(area))
        return err;
    CFoStyle* made = nullptr;
    // If the style cannot be made, the caller's pointer keeps what it held, and that is what the
    // list is given below.
    if (CFoStyle::CreateFromRes(made, env, name) == kNoErr)
        style.reset(made);
    else
        delete made;
    auto list_colours = std::make_unique<CIxColor>(env, name, CIxColor::kNone);
    if (list_colours->IsValid())
        colours = std::move(list_colours);
    // The list gets bare pointers, so style and colours must stay alive for as long as it draws
    // with them.
    list.SetTextStyle(style.get(), 0, 0);
    list.SetColorList(colours.get());
    CElement* found = nullptr;
    if (root->FindByPathName(barName, found) == kNoErr && found->Parent()) {
        bar.Create(&canvas, found->Parent(), barName, scrolled);
        // The page comes from VisibleRows, which needs the sizes read by Attach above. It is at
        // least 1, even when the area is lower than one row.
        bar.SetScrollPageLen(float(std::max<uint32_t>(list.VisibleRows(), 1)));
    }
    return kNoErr;
}
