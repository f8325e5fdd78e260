#pragma once
// CListContainer: the rows-and-columns list drawn in a dialog's list area. Every cell has a
// state byte (0 plain, 2 selected); a derived list supplies the rows and the states, the base
// keeps the grid size, the selection anchor, and the text style and colour list the cells are
// drawn with (entry s the text colour of a cell in state s, entry s + 3 its background).

#include <cstdint>

class CElement;
class CFoStyle;
class CIxColor;

class CListContainer {
public:
    static constexpr uint8_t kCellPlain = 0;
    static constexpr uint8_t kCellSelected = 2;

    CListContainer() = default;
    virtual ~CListContainer() = default;
    CListContainer(const CListContainer&) = delete;
    CListContainer& operator=(const CListContainer&) = delete;

    // Every cell to plain (clear) or selected; then the list is redrawn.
    virtual void SetAllStates(bool clear);
    // Control-click: the cell is toggled (with toggle) or selected and becomes the anchor.
    virtual void ToggleCell(uint32_t column, uint32_t row, bool toggle);
    // Click: the row alone is selected in that column and becomes the anchor.
    virtual void SelectCell(uint32_t column, uint32_t row);
    // Shift-click: the rows from the anchor to row, both included, are selected in that column.
    virtual void SelectRange(uint32_t column, uint32_t row);

    // 1 + the data row shown at a visible row, or 0 for none.
    virtual uint32_t RowIndex(uint32_t visibleRow) const { return visibleRow + 1; }
    virtual uint8_t CellState(uint32_t column, uint32_t row) const = 0;
    virtual void SetCellState(uint32_t column, uint32_t row, uint8_t state) = 0;
    // Removes the row of the cell; ResetRows then brings the grid to the remaining rows.
    virtual void RemoveRow(uint32_t /*row*/) {}
    virtual void ResetRows() {}

    // The selected cell of the lowest row, lowest column first: true with its column and row.
    // A list of 0 columns is searched as one of 1. False at once without rows (row 0, column
    // untouched); otherwise false with row = the row count and column the last one tried.
    bool FindFirstSelectedCell(uint32_t& column, uint32_t& row) const;
    // Removes the rows of the selected cells one by one, then lays the grid out again: 0.
    int32_t RemoveSelectedCells();
    // Invalidates the list element with redraw: the element's answer, 0 without one.
    int32_t Redraw();
    // Stores the colour list (not owned): 0.
    int32_t SetColorList(CIxColor* colours);
    // Stores the text style (not owned) and the alignment: 0 centres, 1 right or bottom, other
    // values left or top: 0.
    int32_t SetTextStyle(CFoStyle* style, int32_t horizontal, int32_t vertical);

    void SetGridSize(uint32_t columns, uint32_t rows);
    void SetListElement(CElement* element) { element_ = element; }
    CElement* ListElement() const { return element_; }
    uint32_t Columns() const { return columns_; }
    uint32_t Rows() const { return rows_; }
    uint32_t AnchorRow() const { return anchor_; }
    CFoStyle* TextStyle() const { return style_; }
    CIxColor* ColorList() const { return colours_; }
    int32_t HorizontalAlignment() const { return alignH_; }
    int32_t VerticalAlignment() const { return alignV_; }

private:
    CElement* element_ = nullptr;
    uint32_t columns_ = 0;
    uint32_t rows_ = 0;
    uint32_t anchor_ = 0;
    CFoStyle* style_ = nullptr;
    int32_t alignH_ = 0;
    int32_t alignV_ = 0;
    CIxColor* colours_ = nullptr;
};
