#pragma once
// What the network render panels show and accept: the settings panel's address entry (a dotted
// IPv4 address is added as a client, any other text is a node name to search the network for)
// and its client list, and the manager's state and progress columns.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "quarn/controls/ListContainer.h"

// True for 7 to 15 characters of four groups of 1 to 3 digits, separated by exactly three
// dots, with no group above 255.
bool IsDottedIPv4(const char* text);

// The entry of the "jobstate" text list for a job state: the state for 0 (finished), 1
// (running), 2 (stopped) and 3 (new), 4 for any other.
uint32_t NetJobStateEntry(int32_t state);
// The progress column: the format (the "jobprogress" entry, one integer) filled with
// done x 100 / steps, at most 100; "-" for a job without steps.
std::string NetJobProgressText(const char* format, uint32_t steps, uint32_t done);

class CNetJobDispatcher;

// The settings panel's client list: 5 columns, one row per client of the current job in the
// job's client order. Column 0 is the client's enabled check, read from and written to the job;
// columns 1-4 share the row's selection byte.
class CNetListContainer : public CListContainer {
public:
    static constexpr uint32_t kColumns = 5;

    // The job whose clients are listed; null for none.
    explicit CNetListContainer(std::function<CNetJobDispatcher*()> job) : job_(std::move(job)) {}

    // Clear: every row unselected. Otherwise every client is checked (a disabled one enabled).
    void SetAllStates(bool clear) override;
    uint8_t CellState(uint32_t column, uint32_t row) const override;
    // Column 0: 2 enables a disabled client, 0 disables an enabled one; others the selection.
    void SetCellState(uint32_t column, uint32_t row, uint8_t state) override;
    void RemoveRow(uint32_t row) override;
    void ResetRows() override;

    // One row per client of the job (none without a job or when asking fails).
    void Refresh();
    // Removes every selected row's client from the job, last row first, and its row; then the
    // row before the first removed one (row 0 at the least) is selected when rows remain.
    void DisconnectSelected();
    // Empties the row selection list.
    void Clear();

protected:
    CNetJobDispatcher* Job() const { return job_ ? job_() : nullptr; }

private:
    std::function<CNetJobDispatcher*()> job_;
    std::vector<uint8_t> selection_;
};
