#pragma once
// CNetRenderManager: the window of the network render jobs, one row per job of the program's
// network render server with its name, state and progress; it runs, pauses and cancels the
// selected jobs and opens the settings panel for one. Closing it forgets the finished jobs.
// CCustomList is its job list: one selection byte per row, in the server's job order.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fulcrum/ui/UIHostCanvas.h"
#include "fulcrum/ui/UIScrollBar.h"
#include "quarn/controls/ListContainer.h"

class CAppl;
class CFoStyle;
class CIxColor;
class CNetFragProcServer;
class CNetJobDispatcher;
class CNetRenderManager;

class CCustomList : public CListContainer {
public:
    explicit CCustomList(CNetRenderManager* owner = nullptr) : owner_(owner) {}
    // The job shown at a visible row: the rows from the scroll bar's value down.
    uint32_t RowIndex(uint32_t visibleRow) const override;
    // The job's name, state and progress.
    std::string CellText(uint32_t column, uint32_t row) const override;
    uint8_t CellState(uint32_t column, uint32_t row) const override;
    // Selecting a row (state 2) also makes its job the server's current one; a job the server
    // cannot give leaves the current one.
    void SetCellState(uint32_t column, uint32_t row, uint8_t state) override;
    void RemoveRow(uint32_t row) override;
    void ResetRows() override;
    // One plain row more (its byte, and the grid one row longer): 0, or 9 when the table cannot grow.
    int32_t AppendRow(const void* data) override;
    // The rows from the scroll bar's value - 1 to the smaller of its maximum - 1 and its value
    // + page - 1, each cell through DrawListCell; nothing while the bar's maximum is 0.
    int32_t Render(CImage* image) override;
    // A data row's cell drawn at a visible row.
    virtual void DrawListCell(uint32_t column, uint32_t dataRow, uint32_t visibleRow, CImage* image);
    // Rows and columns: rows beyond the kept ones start plain, those beyond n are dropped.
    void SetRows(uint32_t columns, uint32_t rows);
    // The rows whose byte is selected, lowest first.
    std::vector<uint32_t> SelectedRows() const;

private:
    CNetRenderManager* owner_;
    std::vector<uint8_t> states_;
};

class CNetRenderManager : public CUIHostCanvas {
public:
    static constexpr const char* kLayout = "netrender manager";

    CNetRenderManager(CUICmFunction* function, CResourceEnv* env, CAppl* appl);
    ~CNetRenderManager() override = default;
    CNetRenderManager(const CNetRenderManager&) = delete;
    CNetRenderManager& operator=(const CNetRenderManager&) = delete;

    // Lays out "netrender manager": "hide" takes Return, the list is bound to "list area".
    int32_t SetupDialog(CResourceEnv* env) override;
    // Its own commands (class "netrender manager"): "show", "hide", "cancel", "run", "select
    // all", "pause", "settings", "updateui"; other texts of its class are left to the other
    // windows (0). Other messages go to the canvas.
    int32_t DispatchUIMessage(CUIMessage* message) override;
    // While shown at the current modality: Backspace and Delete cancel, Escape hides, Enter and
    // S with the command key open the settings; A, P, R with it select all, pause, run (without
    // it these are taken and do nothing); Up and Down move the selection (Shift extends it).
    int32_t HandleKeyDown(CPlatformData& data) override;

    // Lays the list out for the server's jobs, shows the window modally.
    int32_t Open();
    // While shown: the list again for the server's jobs; a job added at the end is selected.
    // 1 when the server cannot be asked.
    int32_t Refresh();
    CCustomList& JobList() { return list_; }
    CUIScrollBar& ScrollBar() { return scroll_; }
    // A job row's texts: column 0 the name, 1 its "jobstate" entry, 2 its progress.
    std::string JobText(uint32_t column, uint32_t row);

    // The server the window shows; the palette manager's when unset.
    void SetServer(CNetFragProcServer* server) { server_ = server; }
    CNetFragProcServer* JobServer() const { return Server_(); }

private:
    // The application the window was made in, handed by its maker.
    CAppl* appl_ = nullptr;
    CNetFragProcServer* Server_() const;
    // Shift held: "run" rebuilds a job's movie instead.
    bool Shift_() const;
    // Cancels the job; the server's current job reference is dropped first when it is this one.
    void CancelJob_(CNetFragProcServer& server, CNetJobDispatcher* job);
    void Cancel_();
    void Hide_();
    int32_t Command_(const char* name);
    // Waits (at most kCommandReleaseTicks) until the command key is let go.
    void WaitForCommandRelease_();
    static constexpr uint32_t kCommandReleaseTicks = 600;
    void MoveSelection_(bool down, bool extend);

    static int32_t Scrolled_(CUIControl::_CtrlMessage* message);
    // The list's length in the scroll bar, the list redrawn.
    void LayOutRows_(uint32_t jobs);

    CNetFragProcServer* server_ = nullptr;
    CCustomList list_{this};
    CUIScrollBar scroll_;
    std::unique_ptr<CFoStyle> style_;
    std::unique_ptr<CIxColor> colours_;
};
