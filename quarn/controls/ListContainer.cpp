#include "quarn/controls/ListContainer.h"

#include <algorithm>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/ui/Element.h"

void CListContainer::SetAllStates(bool clear)
{
    const uint32_t columns = std::max(columns_, 1u);
    for (uint32_t row = 0; row < rows_; ++row)
        for (uint32_t column = 0; column < columns; ++column)
            SetCellState(column, row, clear ? kCellPlain : kCellSelected);
    (void)Redraw();
}

void CListContainer::ToggleCell(uint32_t column, uint32_t row, bool toggle)
{
    const uint8_t state = CellState(column, row);
    anchor_ = row;
    SetCellState(column, row, state == kCellSelected && toggle ? kCellPlain : kCellSelected);
    (void)Redraw();
}

void CListContainer::SelectCell(uint32_t column, uint32_t row)
{
    anchor_ = row;
    for (uint32_t r = 0; r < rows_; ++r)
        SetCellState(column, r, r == row ? kCellSelected : kCellPlain);
    (void)Redraw();
}

void CListContainer::SelectRange(uint32_t column, uint32_t row)
{
    const uint32_t low = std::min(anchor_, row), high = std::max(anchor_, row);
    for (uint32_t r = 0; r < rows_; ++r)
        SetCellState(column, r, r >= low && r <= high ? kCellSelected : kCellPlain);
    (void)Redraw();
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
    column = columns - 1;
    return false;
}

int32_t CListContainer::RemoveSelectedCells()
{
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
    columns_ = columns;
    rows_ = rows;
}
