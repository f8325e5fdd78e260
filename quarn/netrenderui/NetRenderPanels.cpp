/*
 * Provides the address check, the state and progress texts, and the client list of the network
 * render windows. The list mixes two kinds of state: column 0 reads and changes whether a client
 * is enabled in the job itself, while the other columns share one selection byte per row kept
 * here. Refresh fits these bytes to the job's client count, and ResetRows then sizes the grid from
 * them, so it has to follow each change in their number.
 */
#include "quarn/netrenderui/NetRenderPanels.h"

#include <algorithm>
#include <cstring>

#include "quarn/netrender/Client.h"
#include "quarn/netrender/NetJobDispatcher.h"

bool IsDottedIPv4(const char* text)
{
    if (!text)
        return false;
    const size_t length = std::strlen(text);
    if (length < 7 || length > 15)
        return false;
    int groups = 0;
    size_t start = 0;
    // Runs one step past the last character, so the end of the text closes the fourth group just
    // as a dot closes the others.
    for (size_t i = 0; i <= length; ++i) {
        if (i < length && text[i] != '.') {
            if (text[i] < '0' || text[i] > '9')
                return false;
            continue;
        }
        const size_t digits = i - start;
        // An empty group fails here, as at the second dot of 1..2.3.4, and so does a fifth group.
        if (digits < 1 || digits > 3 || ++groups > 4)
            return false;
        // Only three digits can pass 255; two reach 99 at most.
        if (digits == 3) {
            const int value = (text[start] - '0') * 100 + (text[start + 1] - '0') * 10 + (text[start + 2] - '0');
            if (value > 255)
                return false;
        }
        start = i + 1;
    }
    return groups == 4;
}

// States 0 to 3 are their own entry; anything else, negative values included, shares entry 4.
uint32_t NetJobStateEntry(int32_t state) { return state >= 0 && state <= 3 ? uint32_t(state) : 4u; }

std::string NetJobProgressText(const char* format, uint32_t steps, uint32_t done)
{
    // Also keeps the division below from dividing by zero.
    if (steps == 0)
        return "-";
    // Computed in 64 bits because done * 100 no longer fits 32 bits from 42949673 on. 7 of 9 steps
    // give 77, rounded down, and more done than steps stays at 100.
    const uint64_t percent = std::min<uint64_t>(uint64_t(done) * 100u / steps, 100u);
    // The format comes from the program's own text list; only its one integer is filled in.
    const std::string pattern = format ? format : "%d%%";
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] != '%' || i + 1 >= pattern.size()) {
            out += pattern[i];
            continue;
        }
        // At 50 percent, "%d%%" becomes "50%". An unknown letter after a percent sign is dropped
        // together with the sign, as is a second %d.
        const char next = pattern[++i];
        if (next == '%')
            out += '%';
        else if (next == 'd' && !filled) {
            out += std::to_string(percent);
            filled = true;
        }
    }
    return out;
}

// ---- CNetListContainer -------------------------------------------------------------------------

void CNetListContainer::SetAllStates(bool clear)
{
    // The two directions act on different state: clearing wipes the selection bytes, whereas
    // setting goes through column 0 and enables the job's disabled clients.
    if (clear)
        std::fill(selection_.begin(), selection_.end(), kCellPlain);
    else
        for (uint32_t row = 0; row < selection_.size(); ++row)
            SetCellState(0, row, kCellSelected);
    Redraw();
}

uint8_t CNetListContainer::CellState(uint32_t column, uint32_t row) const
{
    if (column != 0)
        return row < selection_.size() ? selection_[row] : kCellPlain;
    CNetJobDispatcher* job = job_ ? job_() : nullptr;
    if (!job)
        return kCellPlain;
    try {
        return job->GetClientInfo(row, false).m_nState == kClientDisabled ? kCellPlain : kCellSelected;
    } catch (...) {
        return kCellPlain;
    }
}

void CNetListContainer::SetCellState(uint32_t column, uint32_t row, uint8_t state)
{
    if (column != 0) {
        if (row < selection_.size())
            selection_[row] = state;
        return;
    }
    CNetJobDispatcher* job = job_ ? job_() : nullptr;
    // Checked against the job's own count, not the bytes, since clients may have gone since the
    // last Refresh.
    if (!job || row >= uint32_t(std::max(job->GetClientCount(), 0)))
        return;
    const CClient client = job->GetClientInfo(row, false);
    const bool disabled = client.m_nState == kClientDisabled;
    if (state == kCellSelected && disabled)
        job->EnableClient(client.m_unAddress, true);
    else if (state == kCellPlain && !disabled)
        job->DisableClient(client.m_unAddress, true);
}

void CNetListContainer::RemoveRow(uint32_t row)
{
    if (row < selection_.size())
        selection_.erase(selection_.begin() + row);
}

void CNetListContainer::ResetRows() { SetGridSize(kColumns, uint32_t(selection_.size())); }

void CNetListContainer::Refresh()
{
    uint32_t clients = 0;
    if (CNetJobDispatcher* job = job_ ? job_() : nullptr) {
        try {
            clients = uint32_t(std::max(job->GetClientCount(), 0));
        } catch (...) {
            clients = 0;
        }
    }
    // Rows past the last client (one the job dropped) would name a client that is gone.
    selection_.resize(clients, kCellPlain);
    ResetRows();
    Redraw();
}

void CNetListContainer::DisconnectSelected()
{
    CNetJobDispatcher* job = job_ ? job_() : nullptr;
    if (!job)
        return;
    uint32_t first = 0;
    bool removed = false;
    // Testing before the decrement still visits row 0 and ends the unsigned count properly. Going
    // down, an erased row does not shift those still to be visited.
    for (uint32_t row = uint32_t(selection_.size()); row-- > 0;) {
        if (selection_[row] != kCellSelected)
            continue;
        try {
            const CClient client = job->GetClientInfo(row, false);
            job->RemoveClient(client.m_unAddress, true);
        } catch (...) {
            // A client that could not be removed keeps its row and its mark.
            continue;
        }
        RemoveRow(row);
        first = row;
        removed = true;
    }
    ResetRows();
    Redraw();
    // first is now the lowest removed row: removing rows 2 and 4 of 6 selects row 1. Column 1 is
    // used because column 0 stands for the client's enabled state.
    if (removed && !selection_.empty())
        SelectCell(1, std::min(first > 0 ? first - 1 : 0, uint32_t(selection_.size()) - 1));
}

void CNetListContainer::Clear()
{
    selection_.clear();
    ResetRows();
}
