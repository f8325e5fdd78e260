// The hand-over of the network jobs' interface requests: posted from job threads, taken on the
// interface thread as one refresh (a client added in any of them kept) and the reports in
// order, sent to the callback chain the manager's refresh first.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "fulcrum/core/MemPool.h"
#include "fulcrum/ui/UICmFunction.h"
#include "fulcrum/ui/UIMessage.h"
#include "quarn/netrenderui/NetRenderMailbox.h"

namespace {

// One message as received, copied in full, so the checks do not depend on pointers that may be
// valid only during delivery.
struct SNetRenderMailboxSeen {
    std::string group, name;
    int32_t data = 0;
    SRenderStatistics statistics;
    std::string title;
};
std::vector<SNetRenderMailboxSeen> gNetRenderMailboxSeen;

int32_t NetRenderMailboxMember(intptr_t, const CUIMessage* message, CCFEntryData*)
{
    SNetRenderMailboxSeen seen{message->IDGroup(), message->IDName(), message->Par2(), {}, {}};
    // Only a report carries addresses in its parameters; the refresh messages carry a plain number
    // there, which must not be followed as a pointer. The qualified calls read the base class's
    // full-width values.
    if (seen.name == "render report") {
        seen.statistics = *reinterpret_cast<const SRenderStatistics*>(message->CCFEntryParms::Par2());
        seen.title = reinterpret_cast<const char*>(message->CCFEntryParms::Par3());
    }
    gNetRenderMailboxSeen.push_back(seen);
    return 0;
}

TEST(NetRenderMailbox, JobThreadsPostsAreDeliveredOnceOnTheInterfaceThread)
{
    // The pool is shared by the whole process, so it is set up only if no earlier test has done
    // so.
    if (!CMemPool::Objects())
        CMemPool::Initialize(0, 0, 1u << 30);
    gNetRenderMailboxSeen.clear();
    CUICmFunction chain;
    ASSERT_TRUE(chain.AddMember(1, &NetRenderMailboxMember));
    CNetRenderMailbox box;

    box.Deliver(&chain);
    EXPECT_TRUE(gNetRenderMailboxSeen.empty()) << "nothing waiting, nothing sent";

    SRenderStats stats;
    // Each word gets its own value, 100 plus its index, so a field filled from the wrong word
    // shows up in the checks.
    for (int i = 0; i < 14; ++i)
        stats.words[i] = 100 + i;
    std::vector<std::thread> jobs;
    // Only thread 5 reports an added client. The threads may post in any order, so the flag must
    // survive refreshes posted before and after it.
    for (int i = 0; i < 8; ++i)
        jobs.emplace_back([&box, i] { box.PostUpdate(i == 5); });
    for (std::thread& job : jobs)
        job.join();
    // Both reports come from one thread, which makes their order certain.
    std::thread([&] {
        box.PostReport(stats, "Valley flight");
        box.PostReport(SRenderStats(), nullptr);
    }).join();
    EXPECT_TRUE(gNetRenderMailboxSeen.empty()) << "posting sends nothing";

    box.Deliver(&chain);
    // Eight refreshes merge into one for the manager and one for the settings panel; with the two
    // reports that makes 4 messages.
    ASSERT_EQ(gNetRenderMailboxSeen.size(), 4u);
    EXPECT_EQ(gNetRenderMailboxSeen[0].group, "netrender manager");
    EXPECT_EQ(gNetRenderMailboxSeen[0].name, "updateui");
    EXPECT_EQ(gNetRenderMailboxSeen[1].group, "netrender settings");
    EXPECT_EQ(gNetRenderMailboxSeen[1].name, "updateui");
    EXPECT_EQ(gNetRenderMailboxSeen[1].data, 1) << "one of the refreshes added a client";
    const SNetRenderMailboxSeen& report = gNetRenderMailboxSeen[2];
    EXPECT_EQ(report.group, "netrender manager");
    EXPECT_EQ(report.name, "render report");
    EXPECT_EQ(report.title, "Valley flight");
    EXPECT_EQ(report.statistics.samplesDone, 100u);
    // The value shows the source: 104 is word 4, and 113 below is word 13, the last one.
    EXPECT_EQ(report.statistics.totalRays, 104u);
    EXPECT_EQ(report.statistics.intersections, 107u);
    EXPECT_EQ(report.statistics.days, 108u);
    EXPECT_EQ(report.statistics.seconds, 111u);
    EXPECT_EQ(report.statistics.failures, 113u);
    // The report posted with a null title arrives with an empty string, which the receiver above
    // can copy.
    EXPECT_EQ(gNetRenderMailboxSeen[3].title, "");

    box.Deliver(&chain);
    EXPECT_EQ(gNetRenderMailboxSeen.size(), 4u) << "the box is empty once delivered";
    box.PostUpdate(false);
    // Delivering to no chain still empties the box, so the next delivery finds nothing and the
    // count stays at 4.
    box.Deliver(nullptr);
    box.Deliver(&chain);
    EXPECT_EQ(gNetRenderMailboxSeen.size(), 4u) << "without a document window the requests are dropped";
}

} // namespace
