/*
 * Shows the server's jobs as list rows and turns messages, buttons and keys into calls on the
 * server. Key commands are wrapped by Command_ into a message of the window's own class, so
 * DispatchUIMessage is where they take effect, just as for messages from outside. The list holds
 * only a selection byte per row and fetches texts and jobs by row number, so its rows have to
 * follow the server's job order. After the number of jobs changes, LayOutRows_ brings the row
 * count, the scroll range and the picture back in line.
 */
#include "quarn/netrenderui/NetRenderManager.h"

#include <algorithm>
#include <cstring>

#include "fulcrum/appl/Appl.h"
#include "fulcrum/appl/PointerScopes.h"
#include "fulcrum/core/IxText.h"
#include "fulcrum/imaging/FoStyle.h"
#include "fulcrum/imaging/Image.h"
#include "fulcrum/imaging/IxColor.h"
#include "quarn/netrenderui/NetRenderPanels.h"
#include "fulcrum/appl/ReceiverData.h"
#include "fulcrum/core/ResultCodes.h"
#include "fulcrum/core/Timer.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/netrender/NarServer.h"
#include "platform/WinShim.h"
#include "quarn/netrenderui/NetRenderHost.h"

// ---- CCustomList -------------------------------------------------------------------------------

uint8_t CCustomList::CellState(uint32_t /*column*/, uint32_t row) const
{
    // Rows past the table read as plain, so an outdated row number shows no stray selection.
    return row < states_.size() ? states_[row] : kCellPlain;
}

void CCustomList::SetCellState(uint32_t /*column*/, uint32_t row, uint8_t state)
{
    if (row >= states_.size())
        return;
    // The byte is stored before the server is asked, so the row is marked even when its job cannot
    // be fetched.
    states_[row] = state;
    if (state != kCellSelected || !owner_)
        return;
    // Only a CNarServer has a current job; with another kind of server, selecting changes just the
    // byte. When rows are selected one after another, the last one's job ends up current.
    if (auto* server = dynamic_cast<CNarServer*>(owner_->JobServer())) {
        try {
            if (auto* job = dynamic_cast<CNarDispatcher*>(server->GetJobInfo(row).job))
                server->SetCurrentJob(job);
        } catch (const std::exception&) {
            // No job at that row: the current job stays.
        }
    }
}

// Drops only the row's byte; the grid keeps its old length until its size is set again, for
// example by ResetRows.
void CCustomList::RemoveRow(uint32_t row)
{
    if (row < states_.size())
        states_.erase(states_.begin() + row);
}

void CCustomList::ResetRows() { SetGridSize(0, uint32_t(states_.size())); }

void CCustomList::SetRows(uint32_t columns, uint32_t rows)
{
    // Bytes belong to row numbers, not to jobs: shortening the list keeps the marks of the first
    // rows, whichever jobs stand there now.
    states_.resize(rows, kCellPlain);
    SetGridSize(columns, rows);
}

uint32_t CCustomList::RowIndex(uint32_t visibleRow) const
{
    // The scroll value counts from 1, and so does the result, where 0 means no row. With value 3
    // the offset is 2, so visible row 0 is data row 2 and is returned as 3, provided the list has
    // that many rows.
    const float value = owner_ ? owner_->ScrollBar().ScrollValue() : 1.0f;
    const uint32_t offset = value > 1.0f ? uint32_t(value) - 1 : 0;
    const uint32_t row = visibleRow + offset;
    return row < Rows() ? row + 1 : 0;
}

std::string CCustomList::CellText(uint32_t column, uint32_t row) const
{
    return owner_ ? owner_->JobText(column, row) : std::string();
}

int32_t CCustomList::AppendRow(const void*)
{
    try {
        // A failed push leaves the table as it was, and the grid grows only after a successful
        // one, so bytes and rows stay in step.
        states_.push_back(kCellPlain);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    SetGridSize(Columns(), Rows() + 1);
    return kNoErr;
}

int32_t CCustomList::Render(CImage* image)
{
    if (!owner_ || !ViewArea() || !image)
        return kNoErr;
    const CUIScrollBar& bar = owner_->ScrollBar();
    if (bar.ScrollMax() <= 0.0f)
        return kNoErr;
    const CiRect visible = CiRect::Intersection(ViewArea()->LocalLocation(), image->LogicalActiveArea());
    if (visible.Empty())
        return kNoErr;
    // Turns the 1-based scroll value into inclusive 0-based bounds. Value 3, page length 5 and 20
    // rows with a maximum of 20 give rows 2 to 7: one more than the page, so a row cut off at the
    // lower edge is drawn too. Signed numbers let an empty list end at -1, which skips the loop.
    const int64_t first = std::max<int64_t>(int64_t(bar.ScrollValue()) - 1, 0);
    const int64_t last = std::min({int64_t(bar.ScrollMax()) - 1, int64_t(bar.ScrollValue() + bar.ScrollPageLen()) - 1,
                                   int64_t(Rows()) - 1});
    // The active area is narrowed to each cell's visible part, so drawing is clipped to that cell.
    // The image belongs to the caller, hence the old area is put back after the loop.
    const CiRect saved = image->LogicalActiveArea();
    for (int64_t row = first; row <= last; ++row) {
        const auto shown = uint32_t(row - first);
        for (uint32_t column = 0; column < std::max(Columns(), 1u); ++column) {
            const CiRect part = CiRect::Intersection(CellRect(column, shown), visible);
            if (part.Empty())
                continue;
            image->SetLogicalActiveArea(part);
            DrawListCell(column, uint32_t(row), shown, image);
        }
    }
    image->SetLogicalActiveArea(saved);
    return kNoErr;
}

void CCustomList::DrawListCell(uint32_t column, uint32_t dataRow, uint32_t visibleRow, CImage* image)
{
    // Content comes from the data row but the rectangle from the visible row; mixing them up would
    // show the wrong jobs, or draw them off the view, once the list is scrolled.
    DrawCell(column, dataRow, image, CellRect(column, visibleRow));
}

// Cancel_ and MoveSelection_ depend on the ascending order: they take front() as the lowest
// selected row and back() as the highest.
std::vector<uint32_t> CCustomList::SelectedRows() const
{
    std::vector<uint32_t> rows;
    for (uint32_t row = 0; row < states_.size(); ++row)
        if (states_[row] == kCellSelected)
            rows.push_back(row);
    return rows;
}

// ---- CNetRenderManager -------------------------------------------------------------------------

namespace {

// Matches columns 0 to 2 of JobText.
constexpr uint32_t kNetRenderManagerColumns = 3;

} // namespace

CNetRenderManager::CNetRenderManager(CUICmFunction* function, CResourceEnv* env, CAppl* appl)
    : CUIHostCanvas(function, env, EStyle(0x80000000u)), appl_(appl)
{
}

int32_t CNetRenderManager::SetupDialog(CResourceEnv* env)
{
    if (!env)
        return kErrInvalidParameter;
    // The elements looked up by name below come from this layout, so it has to load first. The
    // first step that fails ends the set-up with its code.
    if (const int32_t err = SetupFromRes(*env, kLayout))
        return err;
    if (const int32_t err =
            FindSetElementProcs("hide", &CUIHostCanvas::DefIxImButton, nullptr, &CUIHostCanvas::DefIxImOKKey))
        return err;
    if (auto* server = dynamic_cast<CNarServer*>(Server_()))
        server->SetManagerPanel(this);
    // No key handler is given for these buttons; HandleKeyDown serves their shortcuts.
    for (const char* name : {"select all", "run", "cancel", "pause", "settings"})
        if (const int32_t err = FindSetElementProcs(name, &CUIHostCanvas::DefIxImButton, nullptr, nullptr))
            return err;
    if (const int32_t err = AttachListArea(list_, *this, HoElement(), *env, "list area", style_, colours_, scroll_,
                                           "scrollbar", &CNetRenderManager::Scrolled_))
        return err;
    return kNoErr;
}

// A static callback has no window of its own, so it finds the window through the control's parent
// canvas and ignores a control that sits elsewhere.
int32_t CNetRenderManager::Scrolled_(CUIControl::_CtrlMessage* message)
{
    if (message && message->control)
        if (auto* manager = dynamic_cast<CNetRenderManager*>(message->control->ParentCanvas()))
            manager->list_.Redraw();
    return 0;
}

void CNetRenderManager::LayOutRows_(uint32_t jobs)
{
    list_.SetRows(kNetRenderManagerColumns, jobs);
    // Scroll values count rows from 1, so the maximum is the job count itself. With no jobs it is
    // 0, and Render then draws nothing.
    scroll_.SetScrollMax(float(jobs));
    list_.Redraw();
}

std::string CNetRenderManager::JobText(uint32_t column, uint32_t row)
{
    CNetFragProcServer* server = Server_();
    CResourceEnv* env = ResEnv();
    if (!server)
        return {};
    try {
        // Asked again for each cell and not kept, so a redraw is enough to show a job's present
        // state and progress.
        const SNetJobInfo info = server->GetJobInfo(row);
        // The name needs no text list, so it appears even without a resource environment; the
        // other two columns stay empty then.
        if (column == 0)
            return info.name ? info.name : "";
        if (!env)
            return {};
        if (column == 1) {
            CIxText states(*env, "jobstate", CIxText::kNone);
            const char* text = states.Text(NetJobStateEntry(info.state));
            return text ? text : "";
        }
        CIxText progress(*env, "jobprogress", CIxText::kNone);
        const char* format = progress.Text(0);
        // Negative counts are raised to 0 before the cast, since -1 would turn into 4294967295. A
        // step count of 0 then comes out as a dash.
        return NetJobProgressText(format ? format : "%d", uint32_t(std::max(info.stepCount, 0)),
                                  uint32_t(std::max(info.doneCount, 0)));
    } catch (...) {
        // A job that cannot be asked shows nothing.
        return {};
    }
}

bool CNetRenderManager::Shift_() const
{
    CAppl* appl = appl_;
    return appl && appl->ShiftDown();
}

CNetFragProcServer* CNetRenderManager::Server_() const
{
    // A server set on the window wins. Otherwise the host is asked at each call, because its
    // server may come into being after the window; callers must be ready for null.
    if (server_)
        return server_;
    CNetRenderHost* manager = GetNetRenderHost();
    return manager ? manager->NetworkJobs() : nullptr;
}

int32_t CNetRenderManager::Open()
{
    CNetFragProcServer* server = Server_();
    // Without a server the window still opens, with an empty list. The rows are laid out before
    // Show, so the first picture already has the present jobs.
    const uint32_t jobs = server ? uint32_t(std::max(server->GetJobCount(), 0)) : 0;
    LayOutRows_(jobs);
    Show(true);
    BringToFrontNoErase();
    BeginModal(false);
    return kStatusHandled;
}

int32_t CNetRenderManager::Refresh()
{
    // A hidden window can skip this because Open counts the jobs anew.
    if (!Visible())
        return kNoErr;
    CNetFragProcServer* server = Server_();
    if (!server)
        return 1;
    try {
        const uint32_t before = list_.Rows();
        const uint32_t jobs = uint32_t(std::max(server->GetJobCount(), 0));
        LayOutRows_(jobs);
        // Only growth by exactly one moves the selection: going from 2 to 3 jobs selects row 2,
        // while going from 2 to 4 leaves the selection as it was.
        if (jobs == before + 1)
            list_.SelectCell(0, jobs - 1);
    } catch (...) {
        return 1;
    }
    return kNoErr;
}

void CNetRenderManager::CancelJob_(CNetFragProcServer& server, CNetJobDispatcher* job)
{
    // Clearing the reference before the cancel means the server never holds a cancelled job as its
    // current one. Other kinds of server have no such reference and go straight to the cancel.
    if (auto* nar = dynamic_cast<CNarServer*>(&server))
        if (static_cast<CNetJobDispatcher*>(nar->CurrentJob()) == job)
            nar->SetCurrentJob(nullptr);
    server.CancelJob(job);
}

void CNetRenderManager::Hide_()
{
    if (CNetFragProcServer* server = Server_()) {
        // Finished jobs stay listed until the window closes.
        for (int32_t i = server->GetJobCount() - 1; i >= 0; --i) {
            // Going down keeps the rows still to be visited valid when a cancelled job leaves the
            // list; going up, the next job would slide into the freed row and be passed over.
            try {
                const SNetJobInfo info = server->GetJobInfo(uint32_t(i));
                // Jobs in other states are left alone, so closing the window does not stop work in
                // progress.
                if (info.state == kJobFinished && info.job)
                    CancelJob_(*server, info.job);
            } catch (...) {
                // One job that cannot be cancelled leaves the others to go.
            }
        }
    }
    EndModal();
    Hide(true);
}

void CNetRenderManager::Cancel_()
{
    CNetFragProcServer* server = Server_();
    const std::vector<uint32_t> selected = list_.SelectedRows();
    if (!server || selected.empty())
        return;
    // The jobs first, by their rows as listed now; cancelling changes the rows.
    std::vector<CNetJobDispatcher*> jobs;
    for (uint32_t row : selected) {
        try {
            jobs.push_back(server->GetJobInfo(row).job);
        } catch (...) {
            // The null is passed over below, so one unreadable row does not keep the other jobs
            // from being cancelled.
            jobs.push_back(nullptr);
        }
    }
    for (CNetJobDispatcher* job : jobs) {
        try {
            if (job)
                CancelJob_(*server, job);
        } catch (...) {
            // The failing job's row stays.
        }
    }
    // Counted afresh instead of subtracting, since a job that failed to cancel is still listed.
    const uint32_t jobsLeft = uint32_t(std::max(server->GetJobCount(), 0));
    // Emptying the list first discards the old marks; otherwise those of the remaining rows would
    // now sit on other jobs.
    list_.SetRows(kNetRenderManagerColumns, 0);
    LayOutRows_(jobsLeft);
    // Selects the row above the lowest cancelled one, kept inside the list: cancelling rows 2 and
    // 3 of 5 selects row 1, and cancelling row 0 selects the new row 0. An empty list gets no
    // selection.
    if (jobsLeft > 0)
        list_.SelectCell(0, std::min(selected.front() > 0 ? selected.front() - 1 : 0, jobsLeft - 1));
}

int32_t CNetRenderManager::DispatchUIMessage(CUIMessage* message)
{
    if (!message)
        return 0;
    if (message->MsgType() != CUIMessage::kUIMsgNotify || !message->IDName() || !message->GroupEqual(kLayout))
        return CUIHostCanvas::DispatchUIMessage(message);
    // May be null: run and pause then only redraw, and settings still sends its message.
    CNetFragProcServer* server = Server_();
    if (message->NameEqual("show")) {
        // The layout is loaded at the first show. If that fails, the message still counts as
        // handled and nothing opens.
        if (!IsSetup() && Setup() != kNoErr)
            return kStatusHandled;
        return Open();
    }
    if (message->NameEqual("hide")) {
        Hide_();
    } else if (message->NameEqual("cancel")) {
        Cancel_();
    } else if (message->NameEqual("select all")) {
        list_.SetAllStates(false);
    } else if (message->NameEqual("run") || message->NameEqual("pause")) {
        const bool run = message->NameEqual("run");
        if (server) {
            // The rows are a copy, so the loop is not disturbed if starting or stopping a job
            // leads back into the list.
            for (uint32_t row : list_.SelectedRows()) {
                try {
                    CNetJobDispatcher* job = server->GetJobInfo(row).job;
                    auto* own = dynamic_cast<CNarDispatcher*>(job);
                    // This case must come first, because the plain run below would match as well.
                    // Shift has no effect on pause or on a job that is not a CNarDispatcher.
                    if (own && run && Shift_())
                        own->RebuildMovie();
                    else if (job && run)
                        server->RunJob(job);
                    else if (job)
                        job->Stop();
                } catch (...) {
                    // A failing job is skipped.
                }
            }
        }
        list_.Redraw();
    } else if (message->NameEqual("settings")) {
        if (auto* nar = dynamic_cast<CNarServer*>(server)) {
            try {
                const std::vector<uint32_t> selected = list_.SelectedRows();
                // A current job already chosen is kept; only when there is none does the lowest
                // selected row supply it, before the settings message goes out.
                if (!nar->CurrentJob() && !selected.empty())
                    nar->SetCurrentJob(dynamic_cast<CNarDispatcher*>(nar->GetJobInfo(selected.front()).job));
            } catch (...) {
                // Settings ignore failures.
            }
        }
        CUIMessage properties(CUIMessage::kUIMsgNotify, "netrender properties", nullptr, kLayout,
                              CUIMessage::kMsgGlobal);
        if (CUICmFunction* function = UICmF())
            function->SendUIMessage(&properties);
    } else if (message->NameEqual("updateui")) {
        // Answers with the refresh's own result instead of kStatusHandled: kNoErr when it worked
        // or the window is hidden, 1 when the server could not be asked.
        return Refresh();
    } else {
        // Not one of its commands ("netrender properties" is the settings panel's): passed by.
        return 0;
    }
    return kStatusHandled;
}

int32_t CNetRenderManager::Command_(const char* name)
{
    CUIMessage message(CUIMessage::kUIMsgNotify, name, nullptr, kLayout, CUIMessage::kMsgLocal);
    return DispatchUIMessage(&message);
}

void CNetRenderManager::MoveSelection_(bool down, bool extend)
{
    const uint32_t rows = list_.Rows();
    // With no rows, rows - 1 below would wrap round to 4294967295.
    if (rows == 0)
        return;
    const std::vector<uint32_t> selected = list_.SelectedRows();
    // Down starts from the highest selected row and up from the lowest: with rows 2 to 4 of 10
    // selected, down gives 5 and up gives 1. At the ends row 9 and row 0 hold, and without a
    // selection either direction gives row 0.
    uint32_t row = 0;
    if (!selected.empty())
        row = down ? std::min(selected.back() + 1, rows - 1) : (selected.front() > 0 ? selected.front() - 1 : 0);
    if (extend)
        list_.SelectRange(0, row);
    else
        list_.SelectCell(0, row);
}

void CNetRenderManager::WaitForCommandRelease_()
{
    // The settings panel opens on a keyboard free of the command key (it would read it as held).
    // A key that the display never reports released does not hold the program for long.
    CAppl* appl = appl_;
    CTimer waited;
    waited.RememberTicks();
    while (appl && appl->CommandDown() && waited.DeltaTicks() < kCommandReleaseTicks) {
        // Input is polled inside the loop so that the key's release can be noticed; the short
        // wait, left out once the key is up, keeps the loop from spinning.
        platform::PollInput();
        if (appl->CommandDown())
            platform::WaitInput(20);
    }
}

int32_t CNetRenderManager::HandleKeyDown(CPlatformData& data)
{
    // When the function chain's modality differs from this window's own, the key is not for this
    // window and is passed by with 0.
    if (!Visible() || (UICmF() && UICmF()->Modality() != Modality()))
        return 0;
    // Typed letters of the window's keys are taken; their key-down messages act.
    if (data.IsCharMsg()) {
        const uint32_t c = data.CharCode();
        // strchr also finds the terminating zero of its string, so the extra test of c keeps a
        // zero character from being taken as one of the letters.
        return std::strchr("aApPrRsS\r", int(c)) && c ? kStatusHandled : CUIHostCanvas::HandleKeyDown(data);
    }
    if (!data.IsKeyMsg())
        return CUIHostCanvas::HandleKeyDown(data);
    const uint32_t key = data.CharCode();
    const bool command = data.CommandWasDown();
    // Key messages carry key codes, not typed characters: a letter has its capital's code with or
    // without Shift, so one case per letter is enough.
    switch (key) {
    case VK_BACK:
    case VK_DELETE: return Command_("cancel");
    case VK_ESCAPE: return Command_("hide");
    case VK_UP:
    case VK_DOWN:
        MoveSelection_(key == VK_DOWN, data.ShiftWasDown());
        return kStatusHandled;
    case VK_RETURN:
    case 'S':
        if (!command)
            return kStatusHandled;
        WaitForCommandRelease_();
        return Command_("settings");
    case 'A': return command ? Command_("select all") : kStatusHandled;
    case 'P': return command ? Command_("pause") : kStatusHandled;
    case 'R': return command ? Command_("run") : kStatusHandled;
    default: return CUIHostCanvas::HandleKeyDown(data);
    }
}
