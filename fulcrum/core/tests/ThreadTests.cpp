/*
 * Drives CFcThread and CFcSemaphore with real threads. The thread tests share an SGate with the
 * procedure, which waits until the test opens the gate, so the test decides when a thread may end.
 * What has to happen is awaited with Eventually; what must not happen is given a Pause in which to
 * show itself.
 */
#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/FcThread.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// Polls until the condition holds or about two seconds passed.
template <typename F>
bool Eventually(F condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        CFcThread::sleep(1);
    }
    // One more look after the last sleep, so a condition that came true during it still counts.
    return condition();
}

// Holds shortly enough to show that the other side did not get through.
void Pause()
{
    CFcThread::sleep(50);
}

// Shared by a test and its thread, hence the atomics. It lives on the test's stack, so a test must
// see done set, or the thread stopped, before it returns.
struct SGate {
    std::atomic<bool> open{false};
    std::atomic<bool> done{false};
    std::atomic<int> nice{0};
    std::atomic<int> policy{-1};
};

// Records the scheduling first and sets done last, so whoever sees done finds nice and policy
// filled in.
void WaitAtGate(void* raw)
{
    auto* gate = static_cast<SGate*>(raw);
    // Linux keeps the nice value per thread, so the thread's own id is needed here.
    gate->nice = getpriority(PRIO_PROCESS, gettid());
    gate->policy = sched_getscheduler(0);
    while (!gate->open)
        CFcThread::doEvents();
    gate->done = true;
}

} // namespace

TEST(FcThread, RunningGoesFalseTrueFalse)
{
    CFcThread none;
    EXPECT_FALSE(none.isRunning());
    none.run(nullptr, CFcThread::kNormal); // not runnable: nothing happens
    EXPECT_FALSE(none.isRunning());

    SGate gate;
    CFcThread thread(WaitAtGate);
    EXPECT_FALSE(thread.isRunning());
    thread.run(&gate, CFcThread::kNormal);
    EXPECT_TRUE(thread.isRunning());
    gate.open = true;
    EXPECT_TRUE(Eventually([&] { return !thread.isRunning(); }));
    EXPECT_TRUE(gate.done);
}

TEST(FcThread, HandleThatGoesFirstLeavesTheThreadToFinish)
{
    SGate gate;
    {
        CFcThread thread(WaitAtGate);
        thread.run(&gate, CFcThread::kNormal);
    } // must not wait for the procedure, which is still held at the gate
    // The gate is still closed, so a destructor that waited for the procedure would never have got
    // this far.
    EXPECT_FALSE(gate.done);
    gate.open = true;
    EXPECT_TRUE(Eventually([&] { return gate.done.load(); }));
    CFcThread::sleep(20); // the thread frees its body after the procedure (checked by the leak checker)
}

TEST(FcThread, NullProcedureOrBodyIsRefused)
{
    try {
        CFcThread thread(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CFcThread::CFcThread : fct == NULL");
    }
    // Forwards to ThreadEntryPoint on the test's own thread, where the exception can be caught.
    struct SEntry : CFcThread {
        static uint32_t Enter(void* body) { return ThreadEntryPoint(body); }
    };
    try {
        SEntry::Enter(nullptr);
        FAIL() << "no exception";
    } catch (const std::invalid_argument& e) {
        EXPECT_STREQ(e.what(), "CFcThread::ThreadEntryPoint : pVoid == NULL");
    }
}

TEST(FcThread, PrioritiesTakeEffectOnTheThread)
{
    int base = getpriority(PRIO_PROCESS, gettid());
    // A plain 7 expects the same nice step as kBelowNormal. kIdle leaves the nice value alone and
    // changes the policy instead.
    struct SCase {
        int32_t priority;
        int niceDelta;
        int policy;
    } cases[] = {
        {CFcThread::kBelowNormal, 5, SCHED_OTHER},
        {7, 5, SCHED_OTHER},
        {CFcThread::kNormal, 0, SCHED_OTHER},
        {CFcThread::kIdle, 0, SCHED_IDLE},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.priority);
        SGate gate;
        gate.open = true;
        CFcThread thread(WaitAtGate);
        thread.run(&gate, CFcThread::Priority(c.priority));
        ASSERT_TRUE(Eventually([&] { return gate.done.load(); }));
        // 19 is the highest nice value: from a base of 16, a step of 5 gives 19 and not 21.
        int expectedNice = base + c.niceDelta > 19 ? 19 : base + c.niceDelta;
        EXPECT_EQ(gate.nice.load(), expectedNice);
        EXPECT_EQ(gate.policy.load(), c.policy);
        EXPECT_TRUE(Eventually([&] { return !thread.isRunning(); }));
    }
}

TEST(FcSemaphore, SharedHoldersUpToTheSlotCountThenExclusive)
{
    CFcSemaphore lock(5);
    for (int i = 0; i < 5; ++i)
        lock.SoftHoldMe();

    std::atomic<bool> sixthIn{false};
    std::thread sixth([&] {
        CFcSemaphoreSoftHolder hold(lock);
        sixthIn = true;
    });
    Pause();
    EXPECT_FALSE(sixthIn);
    lock.SoftReleaseMe();
    // The sixth holder has released its slot again when the join returns, so four of the first
    // five holds are left.
    sixth.join();
    EXPECT_TRUE(sixthIn);

    // Four shared holds remain: the exclusive holder waits for all of them.
    std::atomic<bool> exclusiveIn{false};
    std::atomic<bool> releaseExclusive{false};
    std::thread writer([&] {
        CFcSemaphoreHolder hold(lock);
        exclusiveIn = true;
        while (!releaseExclusive)
            CFcThread::doEvents();
    });
    for (int i = 0; i < 4; ++i) {
        Pause();
        EXPECT_FALSE(exclusiveIn);
        lock.SoftReleaseMe();
    }
    ASSERT_TRUE(Eventually([&] { return exclusiveIn.load(); }));

    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        CFcSemaphoreSoftHolder hold(lock);
        readerIn = true;
    });
    Pause();
    EXPECT_FALSE(readerIn);
    // This must come before the join, since the writer keeps its hold until the flag is set.
    releaseExclusive = true;
    writer.join();
    reader.join();
    EXPECT_TRUE(readerIn);
}

TEST(FcSemaphore, ExclusiveHoldersExcludeEachOther)
{
    CFcSemaphore lock(3);
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            // The counter is a plain int, read and written back with a yield between. Two holders
            // at once could both see 7 and both write 8, and the total would miss 4 x 500 = 2000.
            for (int i = 0; i < 500; ++i) {
                CFcSemaphoreHolder hold(lock);
                int seen = counter;
                std::this_thread::yield();
                counter = seen + 1;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 2000);
    // No slot count and a count of 0 both give one slot.
    EXPECT_EQ(CFcSemaphore().Slots(), 1u);
    EXPECT_EQ(CFcSemaphore(0).Slots(), 1u);
}
