// The settings panel's address entry: which texts are IPv4 addresses and which are names.

#include <gtest/gtest.h>

#include "quarn/netrender/NetRenderPanels.h"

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
    EXPECT_EQ(NetJobStateEntry(3), 3u);
    EXPECT_EQ(NetJobStateEntry(4), 4u);
    EXPECT_EQ(NetJobStateEntry(-1), 4u);
    struct SCase {
        uint32_t steps, done;
        const char* text;
    } cases[] = {{8, 3, "37%"}, {0, 0, "-"}, {4, 4, "100%"}, {2, 9, "100%"}, {3, 0, "0%"}};
    for (const SCase& c : cases)
        EXPECT_EQ(NetJobProgressText("%d%%", c.steps, c.done), c.text) << c.steps << " " << c.done;
    // A format with other conversions fills only its first integer and reads nothing else.
    EXPECT_EQ(NetJobProgressText("%s %d %d", 2, 1), " 50 ");
}
