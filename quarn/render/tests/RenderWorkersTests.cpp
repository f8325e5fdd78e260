#include "quarn/render/RenderWorkers.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

namespace {

std::atomic<bool> gSecondWorkerMayLeave{false};
std::atomic<bool> gFirstWorkerLeft{false};

// The first worker leaves at once; the second leaves when the test lets it.
void LeaveAtOnceOrWhenLetGo(void* record)
{
    auto& r = *static_cast<STraceThreadData*>(record);
    if (r.threadIndex == 0) {
        r.shared->WorkerLeaves();
        gFirstWorkerLeft = true;
        return;
    }
    while (!gSecondWorkerMayLeave)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    r.shared->WorkerLeaves();
}

} // namespace

// A worker that ends before the next one is counted must not tell the render's driver that
// every worker left: the driver's wait then returns at once, and it spins until the others end.
// On a busy machine a woken worker often runs on the starter's processor before the starter goes
// on; the rounds run on one processor, at a niceness of their own (so that the pool starts their
// workers there), to make that order likely.
TEST(RenderWorkers, OneWorkerEndingAtOnceDoesNotTellTheDriverThatAllLeft)
{
    const int32_t callerNice = getpriority(PRIO_PROCESS, gettid());
    if (callerNice + 5 > 19)
        GTEST_SKIP() << "this thread's niceness leaves no room below it";
    int early = 0, rounds = 0;
    std::thread driver([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        (void)sched_setaffinity(0, sizeof one, &one);
        setpriority(PRIO_PROCESS, gettid(), callerNice + 5);
        for (; rounds < 300; ++rounds) {
            SRenderShared shared;
            CRenderWorkers workers;
            if (!workers.Create(2))
                return;
            for (size_t i = 0; i < workers.Records().size(); ++i) {
                workers.Records()[i]->threadIndex = int32_t(i);
                workers.Records()[i]->shared = &shared;
            }
            gSecondWorkerMayLeave = false;
            gFirstWorkerLeft = false;
            workers.Start(LeaveAtOnceOrWhenLetGo, shared, 0);
            while (!gFirstWorkerLeft)
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            if (shared.allLeft.load() || shared.activeThreads.load() != 1)
                ++early;
            gSecondWorkerMayLeave = true;
            workers.Join();
            if (!shared.allLeft.load() || shared.activeThreads.load() != 0)
                ++early;
        }
    });
    driver.join();
    EXPECT_EQ(rounds, 300);
    EXPECT_EQ(early, 0) << "rounds in which the driver heard that all had left while one still ran";
}
