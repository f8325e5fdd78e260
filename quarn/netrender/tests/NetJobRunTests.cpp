// The job's run over loopback: our node program as processes for whole jobs, and scripted
// stand-in nodes of our own sockets where a test needs a node to answer in a particular way.

#include "quarn/netrender/tests/NetRunTestSupport.h"
#include "quarn/netrender/tests/NetTestJob.h"

#include "quarn/netrender/NetCommands.h"
#include "quarn/netrender/NetFragProcServer.h"

#include <set>

namespace {

using NetRun = NetTest;

// Each job gets a fresh identifier, because nodes compare it with that of the scene they hold to
// decide whether the scene must be sent.
NetTestJobPtr NetRunJob()
{
    NetTestJobPtr job(new CNetTestJob());
    CXPUUID id;
    id.Create();
    job->Init(id);
    return job;
}

// Runs the job on a thread of its own until it ends.
class NetRunThread {
public:
    // The job reference is declared before the thread and is therefore set when the thread starts
    // to use it. The job must outlive this object.
    explicit NetRunThread(CNetTestJob& job) : job_(job), thread_([this] { job_.Run(); }) {}
    ~NetRunThread() { Join(); }
    void Join()
    {
        // The check lets a test join explicitly and the destructor join again without harm. Either
        // call waits until Run returns, so the job has to finish or be stopped first.
        if (thread_.joinable())
            thread_.join();
    }

private:
    CNetTestJob& job_;
    std::thread thread_;
};

// Every pixel of every frame arrived exactly once, with the value our node gives it.
void NetRunExpectCoverage(CNetTestJob& job, const std::vector<int32_t>& frames, int32_t width, int32_t height)
{
    // One counter per pixel and expected frame starts at 0. A gap leaves a 0 and an overlap gives
    // 2, so comparing with 1 finds both.
    std::map<int32_t, std::vector<int>> seen;
    for (int32_t frame : frames)
        seen[frame].assign(size_t(width * height), 0);
    for (const auto& [id, results] : job.Results()) {
        ASSERT_EQ(results.size(), 1u) << "step " << id << " delivered more than once";
        SNetTestTile tile;
        const SNetStep& step = job.Step(id);
        // The tile is read from the step as it stands after the run, because a split may have
        // changed its bounds since it was added.
        ASSERT_TRUE(NetTestTileFrom(step.parameters.data(), step.parameters.size(), tile));
        ASSERT_EQ(results[0], NetTestTileResult(tile)) << "step " << id;
        // Bottom and right lie outside the tile. Pixels are counted row by row: at a width of 90,
        // row 1 and column 2 give index 92.
        for (int32_t row = tile.top; row < tile.bottom; ++row)
            for (int32_t column = tile.left; column < tile.right; ++column)
                ++seen[tile.frame][size_t(row * width + column)];
    }
    for (const auto& [frame, counts] : seen)
        for (size_t i = 0; i < counts.size(); ++i)
            ASSERT_EQ(counts[i], 1) << "frame " << frame << " pixel " << i;
}

// A stand-in's end: the next command frame from the host.
uint32_t NetRunNextCommand(CNetSocket& command)
{
    uint32_t code = 0;
    ReadCommandFrame(command, code, "stand-in");
    return code;
}

// A stand-in answers GODI with the identifier it holds and reads a SODA when one follows.
void NetRunAnswerScene(NetTestNode& node, const CXPUUID& held, bool expectScene, size_t sceneSize)
{
    // The host asks first which scene the node holds, and sends its own only when the identifiers
    // differ. The caller has to say which case it expects, since a wrong guess would leave this
    // side reading a command that is not coming.
    ASSERT_EQ(NetRunNextCommand(node.command), kNetCmdGetDataId);
    node.command.WriteBlock(&held, sizeof held);
    if (!expectScene)
        return;
    ASSERT_EQ(NetRunNextCommand(node.command), kNetCmdSendData);
    CXPUUID id;
    // The scene command carries the identifier, then a size, then that many bytes. All must be
    // read, or the rest would be taken for the next command.
    node.command.ReadBlock(&id, sizeof id);
    uint32_t size = 0;
    node.command.ReadInt32(size);
    ASSERT_EQ(size, sceneSize);
    std::vector<uint8_t> scene(size);
    node.command.ReadBlock(scene.data(), size);
}

std::vector<uint8_t> NetRunReadStep(NetTestNode& node)
{
    // A non-fatal check is used because the function returns a value, which the fatal assertions
    // do not allow. The step bytes are returned so that two deliveries can be compared.
    EXPECT_EQ(NetRunNextCommand(node.command), kNetCmdSetStep);
    uint32_t size = 0;
    node.command.ReadInt32(size);
    std::vector<uint8_t> step(size);
    node.command.ReadBlock(step.data(), size);
    return step;
}

} // namespace

TEST_F(NetRun, AJobWithNothingToDoFinishesWithoutContactingANode)
{
    NetTestNode node("127.0.0.30", true, true);
    NetTestJobPtr job = NetRunJob();
    job->AddClient(node.Address(), kNodeIdle, "idle");
    // Run is called on the test's own thread: with no steps it has to return by itself.
    job->Run();
    EXPECT_EQ(job->finishedCalls, 1);
    EXPECT_EQ(job->GetInfo().state, kJobFinished);
    // The pause gives a connection made by mistake time to arrive before its absence is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(node.notify.HoldsSocket()) << "no connection was made";
    job->Run();
    EXPECT_EQ(job->finishedCalls, 1) << "a finished job does not run again";
}

TEST_F(NetRun, TwoNodeProcessesRenderEveryTileOnceAndTheJobFinishes)
{
    struct Case {
        const char* label;
        std::vector<std::string> optionsA, optionsB;
    };
    // The cases cover the normal path, steps that are handed out again after a failure, and steps
    // cut into parts while a slow node still works on them.
    const Case cases[] = {
        {"plain", {}, {}},
        {"one node fails its first steps", {"--fail", "2"}, {}},
        {"a slow node splits", {"--split"}, {"--delay", "1500", "--split"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        NetRunNodeProcess nodeA("127.0.0.31", c.optionsA);
        NetRunNodeProcess nodeB("127.0.0.32", c.optionsB);
        NetTestJobPtr job = NetRunJob();
        // A frame of 90 by 50 in tiles of 30 gives three columns and two rows, the lower row 20
        // high: six steps per frame and twelve for both.
        job->AddTiles(7, 90, 50, 30);
        job->AddTiles(8, 90, 50, 30);
        job->AddClient(nodeA.Address(), kNodeIdle, nullptr);
        job->AddClient(nodeB.Address(), kNodeIdle, nullptr);
        const size_t planned = job->StepCount();
        NetRunThread run(*job);
        ASSERT_TRUE(NetRunWaitFor([&] { return job->GetInfo().state == kJobFinished; }, 60000));
        // The finished state can be seen before Run has returned. The join makes sure the results
        // and the closed connections are complete when they are checked.
        run.Join();
        EXPECT_EQ(job->finishedCalls, 1);
        EXPECT_EQ(size_t(job->DoneCount()), job->StepCount());
        EXPECT_EQ(job->Results().size(), job->StepCount());
        NetRunExpectCoverage(*job, {7, 8}, 90, 50);
        EXPECT_EQ(job->sceneCalls, 2) << "each node received the scene once";
        if (std::string(c.label) == "a slow node splits") {
            EXPECT_GT(job->splitCalls, 0);
            // Each granted split adds exactly one step, so twelve planned steps and three splits
            // would end as fifteen. The plan was counted before the run for this reason.
            EXPECT_EQ(job->StepCount(), planned + size_t(job->splitCalls.load()));
            std::lock_guard<std::mutex> hold(job->recordLock);
            const auto group = std::find(job->journal.begin(), job->journal.end(), "group");
            ASSERT_NE(group, job->journal.end());
            // Four entries must exist from the group's start on, because the next checks read the
            // three after it. The added step and the update of an existing one stand between the
            // two marks, so they can be treated as one change.
            ASSERT_GE(job->journal.end() - group, 4);
            EXPECT_EQ(group[1].rfind("add step ", 0), 0u) << "the added step is journalled in the group";
            EXPECT_EQ(group[2].rfind("update step ", 0), 0u);
            EXPECT_EQ(group[3], "end group");
        } else {
            // A failed step is handed out again under its own id; it does not become a new step.
            EXPECT_EQ(job->StepCount(), planned);
        }
        for (const CClient& client : {job->GetClientInfo(0, false), job->GetClientInfo(1, false)})
            EXPECT_FALSE(client.m_socketIn.HoldsSocket()) << "the run ended the connections";
        EXPECT_TRUE(nodeA.Running());
        EXPECT_TRUE(nodeB.Running());
    }
}

TEST_F(NetRun, TheServerRunsAJobOnAThreadOfItsOwn)
{
    NetRunNodeProcess node("127.0.0.33");
    CNetFragProcServer server(NetTestAddress("127.0.0.1"));
    server.Start();
    CNetTestJob* job = new CNetTestJob();
    CXPUUID id;
    id.Create();
    job->Init(id);
    job->AddTiles(1, 40, 40, 20);
    job->AddClient(node.Address(), kNodeIdle, nullptr);
    // The job is added before it is run, and its steps and client are in place by then. The test's
    // own reference is still needed for both calls.
    server.AddJob(job);
    server.RunJob(job);
    job->ReleaseRefCounted(); // the server's and the run thread's references remain
    // The state is read through the server, since the test has given up its reference and should
    // no longer use the pointer.
    ASSERT_TRUE(NetRunWaitFor([&] { return server.GetJobInfo(0).state == kJobFinished; }, 30000));
    // A frame of 40 by 40 in tiles of 20 makes four steps.
    EXPECT_EQ(server.GetJobInfo(0).doneCount, 4);
    server.Stop();
}

TEST_F(NetRun, ANodeHoldingTheJobsSceneIsNotSentItAgain)
{
    for (bool holdsScene : {true, false}) {
        SCOPED_TRACE(holdsScene ? "holds the scene" : "holds another scene");
        NetTestNode node("127.0.0.34", true, true);
        NetTestJobPtr job = NetRunJob();
        job->AddTiles(1, 10, 10, 10);
        job->AddClient(node.Address(), kNodeIdle, nullptr);
        NetRunThread run(*job);
        ASSERT_TRUE(node.WaitConnected());
        CXPUUID other;
        other.Create();
        // In the first round the node claims the job's own identifier and no scene may follow; in
        // the second it claims a different one and must receive the scene.
        NetRunAnswerScene(node, holdsScene ? job->GetInfo().id : other, !holdsScene, job->scene.size());
        // The next command is the step, not a scene.
        EXPECT_EQ(NetRunReadStep(node), NetTestTileBytes({1, 0, 0, 10, 10, 0, 1}));
        // The step has already arrived here, so the decision about the scene is over and the count
        // can no longer change for this node.
        EXPECT_EQ(job->sceneCalls, holdsScene ? 0 : 1);
        // The job is stopped while the node holds the step. The step has to return to waiting, or
        // a later run would find it assigned to nobody.
        job->Stop();
        EXPECT_EQ(NetRunNextCommand(node.command), kNetCmdCloseClient) << "stopping closes the client";
        run.Join();
        EXPECT_EQ(job->GetInfo().state, kJobStopped);
        EXPECT_EQ(job->StepStates(), std::vector<int32_t>{kStepWaiting}) << "the assigned step waits again";
    }
}

TEST_F(NetRun, ALostOrCancellingNodeGivesItsStepBackToTheNextIdleNode)
{
    enum { kCancels, kResultFails, kTooLarge };
    // Three ways to lose a step: the node gives it up, the connection breaks while the result is
    // fetched, or the announced result size is impossible. The host must react alike in each.
    for (int way : {kCancels, kResultFails, kTooLarge}) {
        SCOPED_TRACE(way);
        NetTestNode first("127.0.0.35", true, true);
        NetTestJobPtr job = NetRunJob();
        job->AddTiles(1, 10, 10, 10);
        job->AddClient(first.Address(), kNodeIdle, nullptr);
        NetRunThread run(*job);
        ASSERT_TRUE(first.WaitConnected());
        NetRunAnswerScene(first, CXPUUID(), true, job->scene.size());
        const std::vector<uint8_t> step = NetRunReadStep(first);
        WriteCommandFrame(first.notify, way == kCancels ? kNetNoteStepClosed : kNetNoteStepDone);
        if (way != kCancels) {
            // The done note carries no data; the host then asks for the result over the command
            // connection.
            ASSERT_EQ(NetRunNextCommand(first.command), kNetCmdGetResult);
            if (way == kResultFails) {
                first.command.Close();
                first.notify.Close();
            } else {
                first.command.WriteInt32(0x7FFFFFF0u); // a size no result can have
            }
        }
        // The state changes on the run's thread, so the test waits for it. By then the step must
        // be waiting again and no result may have been delivered.
        ASSERT_TRUE(NetRunWaitFor([&] { return job->GetClientInfo(0, false).m_nState == kClientFailed; }));
        EXPECT_EQ(job->StepStates(), std::vector<int32_t>{kStepWaiting});
        EXPECT_TRUE(job->Results().empty());

        // The next node that comes gets the step.
        NetTestNode second("127.0.0.36", true, true);
        // The client is added while the job is running, and the run has to pick it up without
        // being restarted.
        job->AddClient(second.Address(), kNodeIdle, nullptr);
        ASSERT_TRUE(second.WaitConnected());
        NetRunAnswerScene(second, CXPUUID(), true, job->scene.size());
        // The second node must receive the same bytes as the first, so the failed attempt left the
        // step's parameters unchanged.
        EXPECT_EQ(NetRunReadStep(second), step);
        WriteCommandFrame(second.notify, kNetNoteStepDone);
        ASSERT_EQ(NetRunNextCommand(second.command), kNetCmdGetResult);
        SNetTestTile tile;
        ASSERT_TRUE(NetTestTileFrom(step.data(), step.size(), tile));
        const std::vector<uint8_t> result = NetTestTileResult(tile);
        second.command.WriteInt32(uint32_t(result.size()));
        second.command.WriteBlock(result.data(), uint32_t(result.size()));
        // This was the last open step, so the next command is the close and the run ends by
        // itself.
        EXPECT_EQ(NetRunNextCommand(second.command), kNetCmdCloseClient);
        run.Join();
        EXPECT_EQ(job->finishedCalls, 1);
        EXPECT_EQ(job->Results().at(1).size(), 1u);
    }
}

TEST_F(NetRun, IdleNodesAtTheEndAskEveryHolderToSplitAndRefusalsStartANewCycle)
{
    NetTestNode a("127.0.0.37", true, true);
    NetTestNode b("127.0.0.38", true, true);
    NetTestNode idle("127.0.0.39", true, true);
    NetTestJobPtr job = NetRunJob();
    // A frame of 20 by 10 in tiles of 10 gives two steps, one for each of the first two nodes.
    // Both are handed out before the third node joins, so nothing is left for it and the job has
    // to ask for splits.
    job->AddTiles(1, 20, 10, 10);
    job->AddClient(a.Address(), kNodeIdle, nullptr);
    job->AddClient(b.Address(), kNodeIdle, nullptr);
    NetRunThread run(*job);
    for (NetTestNode* node : {&a, &b}) {
        ASSERT_TRUE(node->WaitConnected());
        NetRunAnswerScene(*node, CXPUUID(), true, job->scene.size());
        (void)NetRunReadStep(*node);
    }
    job->AddClient(idle.Address(), kNodeIdle, nullptr);
    ASSERT_TRUE(idle.WaitConnected());
    NetRunAnswerScene(idle, CXPUUID(), true, job->scene.size());
    // Each cycle asks both holders once. When both have refused, nothing is outstanding and the
    // job may ask again; the second pass shows that refusals do not end the splitting for good.
    for (int cycle = 0; cycle < 2; ++cycle) {
        SCOPED_TRACE(cycle);
        for (NetTestNode* node : {&a, &b}) {
            ASSERT_TRUE(NetRunWaitFor([&] { return node->command.Poll(); }));
            EXPECT_EQ(NetRunNextCommand(node->command), kNetCmdSplitStep);
        }
        // Sent 2, outstanding 2, granted 0. The wait is needed because a node can read its command
        // before the host has updated the counters, and the values must be seen before the
        // refusals change them.
        EXPECT_TRUE(NetRunWaitFor([&] { return job->SplitCounters() == std::vector<int32_t>{2, 2, 0}; }));
        for (NetTestNode* node : {&a, &b})
            WriteCommandFrame(node->notify, kNetNoteSplitRefused);
    }
    EXPECT_FALSE(idle.command.Poll()) << "the idle node is not asked";
    job->Stop();
    run.Join();
    EXPECT_EQ(job->StepStates(), (std::vector<int32_t>{kStepWaiting, kStepWaiting}));
}

TEST_F(NetRun, FailedClientsAreRetriedAfterFiveMinutes)
{
    // The clock is static so that the lambda can read it without a capture, and atomic because the
    // run's thread reads it while the test moves it forward.
    static std::atomic<int64_t> clock{1000};
    SNetConfig config = NetConfig();
    config.secondsClock = [] { return clock.load(); };
    SetNetConfig(config);
    NetTestJobPtr job = NetRunJob();
    job->AddTiles(1, 10, 10, 10);
    const uint32_t nowhere = NetTestAddress("127.0.0.40"); // nothing listens there
    job->AddClient(nowhere, kNodeIdle, nullptr);
    NetRunThread run(*job);
    ASSERT_TRUE(NetRunWaitFor([&] { return job->GetClientInfo(0, false).m_nState == kClientFailed; }));
    // The client failed at 1000. At 1299 only 299 seconds have passed and it must stay failed; the
    // pause gives the run time to make a premature attempt.
    clock += 299;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(job->GetClientInfo(0, false).m_nState, kClientFailed) << "not retried before 300 s";
    NetTestNode node("127.0.0.40", true, true);
    // The node listens before the clock passes the limit, so the first retry can succeed. At 1301
    // the wait of 300 seconds is over.
    clock += 2;
    ASSERT_TRUE(node.WaitConnected()) << "retried after 300 s";
    NetRunAnswerScene(node, CXPUUID(), true, job->scene.size());
    (void)NetRunReadStep(node);
    job->Stop();
    run.Join();
}

// A node is given its next step before the host writes the tile it returned: a tile the host
// then fails to write stops the job, and its step, done by nobody, waits for the next run
// rather than staying handed out for good.
TEST_F(NetRun, ATileTheHostCannotWriteStopsTheJobAndItsStepWaitsForTheNextRun)
{
    NetRunNodeProcess nodeA("127.0.0.41");
    NetRunNodeProcess nodeB("127.0.0.42");
    NetTestJobPtr job = NetRunJob();
    job->AddTiles(7, 90, 50, 30);
    job->AddClient(nodeA.Address(), kNodeIdle, nullptr);
    job->AddClient(nodeB.Address(), kNodeIdle, nullptr);
    job->failResults = true;
    // The outcome is kept outside the block so that it is asserted after the thread has been
    // joined. On a timeout the job is stopped first, because the join would otherwise wait for a
    // run that does not end.
    bool ended = false;
    {
        NetRunThread run(*job);
        ended = NetRunWaitFor([&] { return job->GetInfo().state == kJobStopped; }, 20000);
        if (!ended)
            job->Stop();
    }
    ASSERT_TRUE(ended);
    // The test job records a result even when it refuses it, which shows that the stop came from
    // the failed write and not from a lost node.
    EXPECT_FALSE(job->Results().empty()) << "a result arrived and was refused by the host";
    EXPECT_EQ(job->DoneCount(), 0);
    for (int32_t state : job->StepStates())
        EXPECT_EQ(state, kStepWaiting) << "no step is done, none stays handed out";
    job->failResults = false;
    {
        // A stopped job can be run again, unlike a finished one. The connections are made anew,
        // and the same two node processes serve both runs.
        NetRunThread run(*job);
        ended = NetRunWaitFor([&] { return job->GetInfo().state == kJobFinished; }, 20000);
        if (!ended)
            job->Stop();
    }
    ASSERT_TRUE(ended) << "the waiting step is done in the next run";
    EXPECT_EQ(size_t(job->DoneCount()), job->StepCount());
    for (const auto& [id, results] : job->Results()) {
        SNetTestTile tile;
        const SNetStep& step = job->Step(id);
        ASSERT_TRUE(NetTestTileFrom(step.parameters.data(), step.parameters.size(), tile));
        // A step refused in the first run may have two results here. The last one belongs to the
        // run that completed it, so exactly one delivery is not required.
        EXPECT_EQ(results.back(), NetTestTileResult(tile)) << "step " << id;
    }
}
