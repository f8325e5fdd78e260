// The settings panel's address entry: which texts are IPv4 addresses and which are names.

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <string>
#include <vector>

#include "quarn/netrenderui/NetRenderPanels.h"
#include "quarn/netrender/tests/NetTestJob.h"

// Checks the settings panel's helpers and client list without opening a window. Two table-driven
// tests cover the free functions that recognise addresses and turn a job's state and progress into
// list entries. The others build a job with five clients and drive a list container over it, then
// compare the job's clients with the cell states. The container gets its job from a callable, so
// edits made through cells show up in the job, and an absent job can be tried too.
TEST(NetRenderPanels, DottedAddressesAndTextsToSearchFor)
{
    struct SCase {
        const char* text;
        bool address;
    } cases[] = {
        {"10.0.0.1", true},          {"100.100.100.100", true}, {"255.255.255.255", true}, {"1.2.3.4", true},
        {"10.0.0.256", false},       {"1.2.3", false},          {"1.2.3.4.5", false},      {"1234.1.1.1", false},
        {"a.b.c.d", false},          {"1..2.3.4", false},       {".1.2.3.4", false},       {"1.2.3.4.", false},
        {"100.100.100.1000", false}, {"300.1.1.1", false},      {"1.2.3.-4", false},       {"", false},
        {"render-node", false},      {"1.2.3.4 ", false},
    };
    for (const SCase& c : cases)
        EXPECT_EQ(IsDottedIPv4(c.text), c.address) << '"' << c.text << '"';
    EXPECT_FALSE(IsDottedIPv4(nullptr));
}

TEST(NetRenderPanels, ManagerStateEntryAndProgress)
{
    EXPECT_EQ(NetJobStateEntry(0), 0u);
    // States 0 to 3 map to themselves; 4 and the negative state both land on entry 4.
    EXPECT_EQ(NetJobStateEntry(3), 3u);
    EXPECT_EQ(NetJobStateEntry(4), 4u);
    EXPECT_EQ(NetJobStateEntry(-1), 4u);
    // The percentage is cut, not rounded: 3 of 8 is 37.5 and gives 37%. Zero steps give "-"
    // instead of a division, and 9 done of 2 stops at 100%.
    struct SCase {
        uint32_t steps, done;
        const char* text;
    } cases[] = {{8, 3, "37%"}, {0, 0, "-"}, {4, 4, "100%"}, {2, 9, "100%"}, {3, 0, "0%"}};
    for (const SCase& c : cases)
        EXPECT_EQ(NetJobProgressText("%d%%", c.steps, c.done), c.text) << c.steps << " " << c.done;
    // A format with other conversions fills only its first integer and reads nothing else.
    EXPECT_EQ(NetJobProgressText("%s %d %d", 2, 1), " 50 ");
}

namespace {

// Five clients 10.0.0.1 .. 10.0.0.5 in a job the list shows.
struct NetRenderPanelsClients {
    NetRenderPanelsClients()
    {
        job->Init(CXPUUID());
        for (uint32_t i = 1; i <= 5; ++i)
            job->AddClient(htonl(0x0A000000u + i), kNodeUnknown, nullptr);
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        for (int32_t i = 0; i < job->GetClientCount(); ++i)
            names.emplace_back(job->GetClientInfo(uint32_t(i), false).m_szName);
        return names;
    }
    // Declared before the list, whose callable reads it: members are destroyed in reverse order,
    // so the job outlives the list.
    NetTestJobPtr job{new CNetTestJob()};
    CNetListContainer list{[this] { return static_cast<CNetJobDispatcher*>(job.get()); }};
};

} // namespace

TEST(NetRenderPanels, DisconnectingRowsTwoAndFourOfFiveLeavesRowOneSelected)
{
    NetRenderPanelsClients c;
    c.list.Refresh();
    ASSERT_EQ(c.list.Rows(), 5u);
    EXPECT_EQ(c.list.Columns(), 5u);
    c.list.SelectCell(1, 2);
    c.list.ToggleCell(1, 4, true);
    c.list.DisconnectSelected();
    EXPECT_EQ(c.Names(), (std::vector<std::string>{"10.0.0.1", "10.0.0.2", "10.0.0.4"}));
    EXPECT_EQ(c.list.Rows(), 3u);
    EXPECT_EQ(c.list.CellState(1, 0), CListContainer::kCellPlain);
    EXPECT_EQ(c.list.CellState(4, 1), CListContainer::kCellSelected) << "columns 1-4 share the row's selection";
    EXPECT_EQ(c.list.CellState(1, 2), CListContainer::kCellPlain);
    EXPECT_EQ(c.list.CellState(0, 0), CListContainer::kCellSelected) << "column 0 is the enabled check";

    // Nothing selected: nothing removed, nothing newly selected.
    c.list.SetAllStates(true);
    c.list.DisconnectSelected();
    EXPECT_EQ(c.list.Rows(), 3u);
    EXPECT_EQ(c.list.CellState(1, 0) | c.list.CellState(1, 1) | c.list.CellState(1, 2), 0);
}

TEST(NetRenderPanels, TheCheckColumnEnablesAndDisablesClientsAndSelectAllEnablesEveryOne)
{
    NetRenderPanelsClients c;
    c.list.Refresh();
    // Column 0 writes through to the job: a plain cell disables that row's client.
    c.list.SetCellState(0, 1, CListContainer::kCellPlain);
    c.list.SetCellState(0, 3, CListContainer::kCellPlain);
    EXPECT_EQ(c.job->GetClientInfo(1, false).m_nState, kClientDisabled);
    EXPECT_EQ(c.list.CellState(0, 1), CListContainer::kCellPlain);
    EXPECT_EQ(c.list.CellState(0, 0), CListContainer::kCellSelected);
    c.list.ToggleCell(0, 3, true);
    EXPECT_NE(c.job->GetClientInfo(3, false).m_nState, kClientDisabled) << "a click on the check toggles it";
    // False selects all, which enables client 1 again; true cleared the selection in the test
    // above.
    c.list.SetAllStates(false);
    for (uint32_t row = 0; row < 5; ++row)
        EXPECT_NE(c.job->GetClientInfo(row, false).m_nState, kClientDisabled) << row;

    // Rows follow the job's clients; no job shows none.
    c.job->RemoveClient(htonl(0x0A000005u), true);
    c.list.Refresh();
    EXPECT_EQ(c.list.Rows(), 4u);
    CNetListContainer none{[] { return static_cast<CNetJobDispatcher*>(nullptr); }};
    none.Refresh();
    EXPECT_EQ(none.Rows(), 0u);
    // With no job, both calls must simply return.
    none.SetCellState(0, 0, 0);
    none.DisconnectSelected();
}
