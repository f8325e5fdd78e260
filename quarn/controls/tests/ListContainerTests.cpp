// The list control's selection: the first selected cell, clicks, Control- and Shift-clicks,
// select all and the removal of the selected rows, on a small table of cell states.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/appl/tests/ScratchApplTest.h"
#include "fulcrum/ui/Element.h"
#include "quarn/controls/ListContainer.h"

namespace {

// A list of cell states, 4 columns wide in storage whatever its column count.
class ListContainerTable : public CListContainer {
public:
    ListContainerTable(uint32_t columns, uint32_t rows) : states(rows, std::vector<uint8_t>(4, 0))
    {
        SetGridSize(columns, rows);
    }
    uint8_t CellState(uint32_t column, uint32_t row) const override { return states.at(row).at(column); }
    void SetCellState(uint32_t column, uint32_t row, uint8_t state) override { states.at(row).at(column) = state; }
    void RemoveRow(uint32_t row) override { states.erase(states.begin() + row); }
    void ResetRows() override { SetGridSize(Columns(), uint32_t(states.size())); }

    std::vector<std::vector<uint8_t>> states;
};

TEST(ListContainer, FirstSelectedCellIsTheLowestRowThenTheLowestColumn)
{
    struct SCase {
        uint32_t columns, rows;
        std::vector<std::pair<uint32_t, uint32_t>> selected; // (column, row)
        bool found;
        uint32_t column, row;
    } cases[] = {
        {3, 0, {}, false, 99, 0},
        {3, 2, {{2, 0}, {0, 1}}, true, 2, 0},
        {0, 3, {{0, 1}}, true, 0, 1},
        {3, 2, {}, false, 2, 2},
        {2, 2, {{3, 0}}, false, 1, 2}, // a column past the count is never looked at
    };
    for (const SCase& c : cases) {
        ListContainerTable list(c.columns, c.rows);
        for (auto [column, row] : c.selected)
            list.SetCellState(column, row, CListContainer::kCellSelected);
        uint32_t column = 99, row = 99;
        EXPECT_EQ(list.FindFirstSelectedCell(column, row), c.found) << c.columns << "x" << c.rows;
        EXPECT_EQ(column, c.column) << c.columns << "x" << c.rows;
        EXPECT_EQ(row, c.row) << c.columns << "x" << c.rows;
    }
}

// Removing every row goes row by row through the list's own removal and ends laid out at the
// size the list reports; a list that keeps a row stops after as many steps as it had rows.
TEST(ListContainer, RemoveAllRowsEmptiesTheListThroughItsOwnRemoval)
{
    ListContainerTable list(3, 4);
    list.RemoveAllRows();
    EXPECT_TRUE(list.states.empty());
    EXPECT_EQ(list.Rows(), 0u);
    EXPECT_EQ(list.Columns(), 3u);

    struct ListContainerSticky : ListContainerTable {
        using ListContainerTable::ListContainerTable;
        void RemoveRow(uint32_t) override { ++removals; }
        int removals = 0;
    } sticky(2, 3);
    sticky.RemoveAllRows();
    EXPECT_EQ(sticky.removals, 3);
    EXPECT_EQ(sticky.Rows(), 3u);
    EXPECT_EQ(list.AppendRow(nullptr), kNoErr) << "the base list takes no rows of its own";
    EXPECT_EQ(list.CellHook(0, 0, nullptr), 0);
    EXPECT_EQ(list.CellOrigin(2, 5), C2iVector(0, 0)) << "no column templates: no widths or heights";
    EXPECT_EQ(list.CellSize(1), C2iVector(0, 0));
}

TEST(ListContainer, ClicksSelectToggleAndExtendFromTheAnchor)
{
    ListContainerTable list(1, 5);
    list.SelectCell(0, 2);
    EXPECT_EQ(list.AnchorRow(), 2u);
    list.SelectRange(0, 0);
    EXPECT_EQ((std::vector<uint8_t>{2, 2, 2, 0, 0}),
              (std::vector<uint8_t>{list.states[0][0], list.states[1][0], list.states[2][0], list.states[3][0],
                                    list.states[4][0]}));
    list.SelectRange(0, 4);
    EXPECT_EQ(list.states[0][0], 0);
    EXPECT_EQ(list.states[4][0], 2);
    EXPECT_EQ(list.AnchorRow(), 2u) << "a range keeps the anchor";
    list.ToggleCell(0, 3, true);
    EXPECT_EQ(list.states[3][0], 0);
    list.ToggleCell(0, 0, true);
    EXPECT_EQ(list.states[0][0], 2);
    EXPECT_EQ(list.AnchorRow(), 0u);
    list.SetAllStates(true);
    uint32_t column = 0, row = 0;
    EXPECT_FALSE(list.FindFirstSelectedCell(column, row));
    list.SetAllStates(false);
    EXPECT_TRUE(list.FindFirstSelectedCell(column, row));
}

TEST(ListContainer, RemovingTheSelectedRowsLeavesTheOthersAndAListThatKeepsItsRowsStops)
{
    ListContainerTable list(2, 5);
    list.SetCellState(1, 1, 2);
    list.SetCellState(0, 3, 2);
    EXPECT_EQ(list.RemoveSelectedCells(), kNoErr);
    EXPECT_EQ(list.Rows(), 3u);
    uint32_t column = 0, row = 0;
    EXPECT_FALSE(list.FindFirstSelectedCell(column, row));

    // A list whose rows cannot be removed must not keep the removal going for ever.
    struct SStuck : ListContainerTable {
        SStuck() : ListContainerTable(1, 2) { states[0][0] = 2; }
        void RemoveRow(uint32_t) override {}
    } stuck;
    EXPECT_EQ(stuck.RemoveSelectedCells(), kNoErr);
    EXPECT_EQ(stuck.Rows(), 2u);

    EXPECT_EQ(list.SetTextStyle(nullptr, 0, 1), kNoErr);
    EXPECT_EQ(list.VerticalAlignment(), 1);
    EXPECT_EQ(list.Redraw(), kNoErr) << "no element to redraw";
}

} // namespace

// Clicks on an attached list of one column of 20-pixel rows: a click selects its row; one on the
// edge two rows share hits both, the lower last; Shift extends from the anchor both ways; a click
// below the rows clears every selection. With whole rows the first hit ends the click.
// Elements keep their children in the application's scratch memory.
class ListContainerClickTest : public ScratchApplTest {};

TEST_F(ListContainerClickTest, ClicksOnTheViewAreaSelectByRowAndAnEdgeHitsBothCells)
{
    auto list = std::make_unique<CElement>(CElemCreate(CiRect(0, 0, 200, 100), true, true, false, "list"));
    auto* area = new CElement(CElemCreate(CiRect(0, 0, 200, 100), true, true, false, "viewarea"));
    ASSERT_EQ(list->AddDescendent(area), kNoErr);
    ASSERT_EQ(area->AddDescendent(new CElement(CElemCreate(CiRect(0, 0, 20, 100), true, true, false, "column"))), kNoErr);
    ListContainerTable table(1, 5);
    ASSERT_EQ(table.Attach(list.get()), kNoErr);
    ASSERT_EQ(table.VisibleRows(), 10u);
    auto states = [&] {
        std::vector<uint8_t> out;
        for (const auto& row : table.states)
            out.push_back(row[0]);
        return out;
    };
    EXPECT_EQ(table.HandleClick(C2iVector(50, 50), false, false), 0);
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 2, 0, 0}));
    EXPECT_EQ(table.HandleClick(C2iVector(50, 20), false, false), 0);
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 2, 0, 0, 0})) << "row 0 then row 1: the lower one stays";
    (void)table.HandleClick(C2iVector(50, 65), false, true);
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 2, 2, 2, 0}));
    table.SelectCell(0, 4);
    (void)table.HandleClick(C2iVector(50, 25), false, true);
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 2, 2, 2, 2})) << "upwards from the anchor";
    (void)table.HandleClick(C2iVector(50, 150), false, false);
    EXPECT_EQ(states(), (std::vector<uint8_t>{0, 0, 0, 0, 0})) << "below the rows";
    table.wholeRow = 1;
    (void)table.HandleClick(C2iVector(50, 20), false, false);
    EXPECT_EQ(states(), (std::vector<uint8_t>{2, 0, 0, 0, 0})) << "whole rows: the first hit ends the click";
}
