#pragma once
// CListContainer: the rows-and-columns list drawn in a dialog's list area. Every cell has a
// state byte (0 plain, 2 selected); a derived list supplies the rows and the states, the base
// keeps the grid size, the selection anchor, and the text style and colour list the cells are
// drawn with (entry s the text colour of a cell in state s, entry s + 3 its background).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/core/Rect.h"
#include "fulcrum/ui/UIControl.h"

class CElement;
class CFoStyle;
class CImage;
class CIxColor;
class CPlatformData;
class CResourceEnv;
class CUIHostCanvas;
class CUIScrollBar;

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
    // A derived list's hook for a cell and the caller's data: 0 unless it answers otherwise.
    virtual int32_t CellHook(uint32_t /*column*/, uint32_t /*row*/, const void* /*data*/) { return 0; }
    // Appends a row for the caller's data: 0, or the error when the list cannot take it.
    virtual int32_t AppendRow(const void* /*data*/) { return 0; }
    // Removes the row of the cell; ResetRows then brings the grid to the remaining rows.
    virtual void RemoveRow(uint32_t /*row*/) {}
    virtual void ResetRows() {}
    // Removes row 0 and resets the rows while the list reports rows, then lays the grid out
    // again at its size.
    void RemoveAllRows();

    // Binds the list to its element: the descendant "viewarea" draws the cells and takes the
    // clicks, its children (hidden from then on) give the column sizes in their order;
    // "vscroll" and "hscroll" are optional. The look-up's code when "viewarea" is missing.
    int32_t Attach(CElement* list);
    // Draws every visible cell that meets the image's active area (logical coordinates are the
    // view area's own).
    virtual int32_t Render(CImage* image);
    // The cell's background (colour state + 3) and its text, if any, in colour state, aligned
    // as set; nothing without a text style.
    virtual void DrawCell(uint32_t column, uint32_t row, CImage* image, const CiRect& cell);
    // The text of a data row's cell; empty for none.
    virtual std::string CellText(uint32_t /*column*/, uint32_t /*row*/) const { return {}; }
    // The visible rows the view area has room for.
    uint32_t VisibleRows() const;
    // A click at point (view area coordinates): Control toggles the cell, Shift selects the
    // range from the anchor, else the cell's row alone (a point on an edge two cells share acts
    // on both, in row then column order; with wholeRow the first hit ends the click and every
    // column of its row is drawn again); a click beside every cell clears the selection. 0.
    virtual int32_t HandleClick(const C2iVector& point, bool control, bool shift);
    // The cell's rectangle of the view area drawn again.
    void RedrawCell(uint32_t column, uint32_t visibleRow);
    // Whether a click draws its whole row again (and stops at the first cell it hits).
    uint8_t wholeRow = 0;
    // The cell at a visible row, in view area coordinates.
    CiRect CellRect(uint32_t column, uint32_t visibleRow) const;
    // A cell's top-left: the widths of the columns before it, and the row times the row height.
    C2iVector CellOrigin(uint32_t column, uint32_t row) const;
    // A column's cell size (its template's), (0, 0) for a column without one.
    C2iVector CellSize(uint32_t column) const;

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
    CElement* ViewArea() const { return viewArea_; }
    uint32_t Columns() const { return columns_; }
    uint32_t Rows() const { return rows_; }
    uint32_t AnchorRow() const { return anchor_; }
    CFoStyle* TextStyle() const { return style_; }
    CIxColor* ColorList() const { return colours_; }
    int32_t HorizontalAlignment() const { return alignH_; }
    int32_t VerticalAlignment() const { return alignV_; }

private:
    static int32_t RenderProc_(CElement* element, uint32_t layer, CImage* image);
    static int32_t ButtonProc_(CElement* element, CElement*& hit, const C2iVector& point, CPlatformData& event);

    CElement* element_ = nullptr;
    CElement* viewArea_ = nullptr;
    CElement* vscroll_ = nullptr;
    CElement* hscroll_ = nullptr;
    // The column templates' sizes, in their order.
    std::vector<C2iVector> cellSizes_;
    uint32_t columns_ = 0;
    uint32_t rows_ = 0;
    uint32_t anchor_ = 0;
    CFoStyle* style_ = nullptr;
    int32_t alignH_ = 0;
    int32_t alignV_ = 0;
    CIxColor* colours_ = nullptr;
};

// Attaches the list to the element of that name under root with the font style and the colour
// list of the same name from env (kept in style and colours; the list's texts centred), and binds
// the scroll bar of barName under root with a page of the list's visible rows. The attachment's
// code; a missing style, colour list or bar leaves that part out.
int32_t AttachListArea(CListContainer& list, CUIHostCanvas& canvas, CElement* root, CResourceEnv& env,
                       const char* name, std::unique_ptr<CFoStyle>& style, std::unique_ptr<CIxColor>& colours,
                       CUIScrollBar& bar, const char* barName, CUIControl::TCallBack scrolled);
