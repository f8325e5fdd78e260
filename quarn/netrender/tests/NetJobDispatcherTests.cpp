// The job dispatcher's clients, steps, journal replay and log, with real connections to nodes
// of our own sockets where a client works.

#include "quarn/netrender/tests/NetTestJob.h"
#include "quarn/netrender/tests/NetTestSupport.h"

#include "quarn/netrender/NetCommands.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <cstring>
#include <functional>
#include <sstream>

namespace {

using NetJob = NetTest;

// The job gets no identifier here, which is why its information reports a null one.
NetTestJobPtr NetJobMake()
{
    return NetTestJobPtr(new CNetTestJob());
}

// The block is filled with the low byte of the id, so its origin can be recognised: id 99 gives
// four bytes of 99. AddStep replaces the id and state given here, while the replay functions take
// the id as it is.
SNetStep NetJobStep(uint32_t id, int32_t state, size_t parameterBytes = 4)
{
    SNetStep step;
    step.id = id;
    step.state = state;
    step.parameters.assign(parameterBytes, uint8_t(id));
    return step;
}

} // namespace

TEST_F(NetJob, ANewJobIsNewWithOneReferenceAndStepsTakeTheNextIds)
{
    NetTestJobPtr job = NetJobMake();
    const SNetJobInfo info = job->GetInfo();
    EXPECT_EQ(info.state, kJobNew);
    EXPECT_EQ(info.stepCount, 0);
    EXPECT_TRUE(info.id.IsNull());
    EXPECT_EQ(info.job, job.get());
    // Both steps claim id 99 and a state other than waiting. The job must number them 1 and 2 and
    // set both to waiting, or a caller could add work that is never handed out.
    job->AddStep(NetJobStep(99, kStepDone));
    job->AddStep(NetJobStep(99, kStepAssigned));
    EXPECT_EQ(job->Step(1).state, kStepWaiting) << "an added step always waits";
    EXPECT_EQ(job->Step(2).parameters, std::vector<uint8_t>(4, 99)) << "the parameter block is copied";
    EXPECT_EQ(job->journal, (std::vector<std::string>{"add step 1", "add step 2"}));
    EXPECT_EQ(job->GetInfo().stepCount, 2);
    // The extra reference is taken and given back, which leaves the one held by the smart pointer;
    // that one destroys the job at the end of the test.
    job->retain();
    job->ReleaseRefCounted(); // the sanitizer reports the job if one release too few destroys it
}

TEST_F(NetJob, AddingClientsNamesThemOrdersThemAndIgnoresDuplicates)
{
    NetTestJobPtr job = NetJobMake();
    job->AddClient(NetTestAddress("10.0.0.9"), kNodeIdle, "render-a");
    job->AddClient(NetTestAddress("10.0.1.2"), kNodeBusy, nullptr);
    // The address alone decides what a duplicate is. The other status and name are dropped, so the
    // first entry keeps "render-a" and its idle state.
    job->AddClient(NetTestAddress("10.0.0.9"), kNodeBusy, "again");
    EXPECT_EQ(job->GetClientCount(), 2);
    EXPECT_EQ(job->journal.size(), 2u) << "no record for the duplicate";
    EXPECT_EQ(job->addedNotes, 2);
    EXPECT_STREQ(job->Client(NetTestAddress("10.0.0.9")).m_szName, "render-a");
    EXPECT_EQ(job->Client(NetTestAddress("10.0.0.9")).m_nAvailability, kNodeIdle);
    // Without a name the dotted address is used, so a client always has something to show.
    EXPECT_STREQ(job->Client(NetTestAddress("10.0.1.2")).m_szName, "10.0.1.2");
    EXPECT_EQ(job->Client(NetTestAddress("10.0.1.2")).m_nState, kClientToConnect);
    // The last octet weighs most: 10.0.1.2 comes before 10.0.0.9.
    EXPECT_EQ(job->AddressOrder(), (std::vector<uint32_t>{NetTestAddress("10.0.1.2"), NetTestAddress("10.0.0.9")}));
    EXPECT_STREQ(job->GetClientInfo(0, false).m_szName, "10.0.1.2");
    EXPECT_EQ(job->GetClientInfo(7, false).m_unAddress, 0u) << "out of range gives a new client";

    // The client is listed although its journal record could not be written; the job goes on, and
    // the error does not reach the caller.
    job->failJournal = true;
    job->AddClient(NetTestAddress("10.0.2.2"), kNodeIdle, nullptr);
    EXPECT_EQ(job->GetClientCount(), 3) << "a failing journal does not stop the job";
}

TEST_F(NetJob, DisablingAWorkingClientClosesItsConnectionsAndReturnsItsStep)
{
    NetTestNode node("127.0.0.20", true, true);
    NetTestJobPtr job = NetJobMake();
    job->AddClient(node.Address(), kNodeIdle, nullptr);
    job->AddStep(NetJobStep(0, kStepWaiting));
    ASSERT_TRUE(job->Client(node.Address()).Connect());
    // The node must have accepted the connection before the test reads from its side.
    ASSERT_TRUE(node.WaitConnected());
    job->SetWorking(node.Address(), 1);

    job->DisableClient(node.Address(), true);
    uint32_t code = 0;
    // The close command has to be sent while the connection is still open, so that the node learns
    // it was released. The test reads it from the node's end after the host has already closed its
    // own sockets.
    ReadCommandFrame(node.command, code, "node");
    EXPECT_EQ(code, kNetCmdCloseClient);
    const CClient& client = job->Client(node.Address());
    EXPECT_EQ(client.m_nState, kClientDisabled);
    EXPECT_EQ(client.m_nAvailability, kNodeDisabled);
    EXPECT_FALSE(client.m_socketIn.HoldsSocket());
    EXPECT_FALSE(client.m_socketOut.HoldsSocket());
    EXPECT_EQ(client.m_itStep, kClientNoStep);
    // The step goes back to waiting with its progress cleared, and the mark that no steps are
    // waiting is reset. If that mark stayed set, the returned step could be overlooked.
    EXPECT_EQ(job->Step(1).state, kStepWaiting);
    EXPECT_EQ(job->Step(1).progress, 0);
    EXPECT_FALSE(job->NoWaitingSteps());
    // Disabling is journalled as a removal although the client stays listed. A replay then leaves
    // it out, and enabling it writes an add record again.
    EXPECT_EQ(job->journal.back(), "remove client 127.0.0.20");
    EXPECT_EQ(job->otherNotes, 1);
    EXPECT_EQ(job->GetClientInfo(0, false).m_nAvailability, kNodeDisabled);

    job->EnableClient(node.Address(), false);
    EXPECT_EQ(job->Client(node.Address()).m_nState, kClientToConnect);
    EXPECT_EQ(job->journal.back(), "add client 127.0.0.20");
    EXPECT_EQ(job->otherNotes, 1) << "enabled without notification";

    job->RemoveClient(node.Address(), true);
    EXPECT_EQ(job->GetClientCount(), 0);
}

TEST_F(NetJob, ALostClientGivesBackItsStepAndItsSplitRequest)
{
    NetTestNode node("127.0.0.21", true, true);
    NetTestJobPtr job = NetJobMake();
    job->AddClient(node.Address(), kNodeIdle, nullptr);
    job->AddStep(NetJobStep(0, kStepWaiting));
    CClient& client = job->Client(node.Address());
    ASSERT_TRUE(client.Connect());
    job->SetWorking(node.Address(), 1);
    client.m_bSplitPending = true;
    // The node stops listening first, so that a new connection cannot hide the loss of the old
    // one.
    node.StopAccepting();
    node.command.Close(); // the node drops the command connection: the next command fails
    node.notify.Close();
    job->DisconnectClient(client);
    EXPECT_EQ(job->Step(1).state, kStepWaiting);
    EXPECT_FALSE(client.m_bSplitPending);
    EXPECT_FALSE(client.m_socketIn.HoldsSocket());
    EXPECT_FALSE(client.m_socketOut.HoldsSocket());
    // How soon the broken connection is noticed depends on the network layer, so both states are
    // accepted. The step, the split mark and the two sockets must be given back in either case.
    EXPECT_TRUE(client.m_nState == kClientFailed || client.m_nState == kClientToConnect) << client;
}

TEST_F(NetJob, PopIdleClientSkipsRemovedAndDeadClientsAndHandsOutTheFirstLiveOne)
{
    NetTestNode dead("127.0.0.22", true, true), live("127.0.0.23", true, true);
    NetTestJobPtr job = NetJobMake();
    for (const NetTestNode* node : {&dead, &live}) {
        job->AddClient(node->Address(), kNodeIdle, nullptr);
        ASSERT_TRUE(job->Client(node->Address()).Connect());
        job->Client(node->Address()).m_nState = kClientIdle;
    }
    // This client was never added to the job. It stands for a queue entry whose client was removed
    // after it had been queued.
    CClient gone;
    gone.m_unAddress = NetTestAddress("127.0.0.99");
    job->PushIdle(gone);
    job->PushIdle(job->Client(dead.Address()));
    job->PushIdle(job->Client(live.Address()));
    // Only the command socket is closed, while the client's state still says idle. The loss must
    // be found when the client is about to be handed out.
    job->Client(dead.Address()).m_socketOut.Close();
    // The queue holds gone, dead and live in this order. One call drops the unknown address, marks
    // the dead client as failed and returns the live one, which leaves the queue empty; the next
    // call gives a null pointer.
    CClient* idle = job->PopIdleClient();
    ASSERT_NE(idle, nullptr);
    EXPECT_EQ(idle->m_unAddress, live.Address());
    EXPECT_EQ(job->Client(dead.Address()).m_nState, kClientFailed);
    EXPECT_FALSE(job->Client(dead.Address()).m_socketIn.HoldsSocket()) << "both sockets of a lost client close";
    EXPECT_EQ(job->IdleCount(), 0u);
    EXPECT_EQ(job->PopIdleClient(), nullptr);
}

TEST_F(NetJob, ReplayRebuildsClientsAndStepsAndIsRefusedWhileRunning)
{
    NetTestJobPtr job = NetJobMake();
    CClient stored;
    stored.m_unAddress = NetTestAddress("10.0.0.5");
    stored.m_nState = kClientWorking;
    stored.m_nAvailability = kNodeBusy;
    std::strcpy(stored.m_szName, "render-5");
    // A socket number from a record means nothing in the process that replays it, so the rebuilt
    // client must not hold it. State and availability start afresh for the same reason.
    stored.m_socketOut.m_hSocket = 7;
    job->AddClientRecord(stored);
    const CClient& client = job->Client(stored.m_unAddress);
    EXPECT_STREQ(client.m_szName, "render-5");
    EXPECT_EQ(client.m_nState, kClientToConnect) << "only the address and name are taken";
    EXPECT_EQ(client.m_nAvailability, kNodeUnknown);
    EXPECT_FALSE(client.m_socketOut.HoldsSocket());

    job->AddStep(NetJobStep(0, kStepWaiting));
    job->AddStep(NetJobStep(0, kStepWaiting));
    EXPECT_EQ(job->NextStepId(), 3u);
    // The next id stays one above the highest seen: after 1 and 2 it is 3, record 7 raises it to
    // 8, and record 5 leaves it at 8. Without this a step added after the replay could take an id
    // already in use.
    job->AddStepRecord(NetJobStep(7, kStepWaiting));
    EXPECT_EQ(job->NextStepId(), 8u);
    job->AddStepRecord(NetJobStep(5, kStepWaiting));
    EXPECT_EQ(job->NextStepId(), 8u);
    // The update replaces the parameters, now nine bytes, but not the state: no node is working on
    // the step after a restart, so it has to be handed out again.
    job->UpdateStepRecord(NetJobStep(7, kStepAssigned, 9));
    EXPECT_EQ(job->Step(7).state, kStepWaiting) << "an assignment is not restored";
    EXPECT_EQ(job->Step(7).Size(), 9);
    job->UpdateStepRecord(NetJobStep(5, kStepDone));
    EXPECT_EQ(job->GetInfo().doneCount, 1);
    job->UpdateStepRecord(NetJobStep(42, kStepDone));
    EXPECT_EQ(job->GetInfo().doneCount, 1) << "an unknown step changes nothing";
    job->RemoveClientRecord(stored);
    EXPECT_EQ(job->GetClientCount(), 0);
    // The two records come from the two AddStep calls. Replay that wrote to the journal would
    // repeat it with each restart.
    EXPECT_EQ(job->journal.size(), 2u) << "replay writes no records";

    job->SetRunning(true);
    // Each replay function is tried on its own, so one missing check is not hidden by another's
    // exception. The captures are references and the calls are made before the job and the record
    // go out of scope.
    const std::function<void()> plays[] = {
        [&] { job->AddClientRecord(stored); },
        [&] { job->RemoveClientRecord(stored); },
        [&] { job->AddStepRecord(NetJobStep(9, kStepWaiting)); },
        [&] { job->UpdateStepRecord(NetJobStep(7, kStepDone)); },
    };
    for (const auto& play : plays) {
        try {
            play();
            ADD_FAILURE() << "played while running";
        } catch (const netfragprocjob_runtime_error& error) {
            EXPECT_STREQ(error.what(), "Play functions called while running");
        }
    }
    job->Stop();
    EXPECT_FALSE(job->IsRunning());
}

TEST_F(NetJob, EnableLogSwitchesOnPaddedEventLinesInAFileNamedByTheTime)
{
    namespace fs = std::filesystem;
    // The process id keeps test runs at the same time out of each other's folder. The log is
    // looked for in the current folder, which is why the test moves there.
    const fs::path folder = fs::temp_directory_path() / ("quarn-netlog-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    {
        // This job is created before enable.log exists. The scope ends it, so anything it might
        // have written is on disk when the folder is checked.
        NetTestJobPtr quiet = NetJobMake();
        quiet->AddClient(NetTestAddress("10.0.0.1"), kNodeIdle, nullptr);
    }
    EXPECT_TRUE(fs::is_empty(folder)) << "no log without enable.log";
    std::ofstream("enable.log").put('\n');
    {
        NetTestJobPtr job = NetJobMake();
        job->AddClient(NetTestAddress("10.0.0.1"), kNodeIdle, "node");
        job->AddStep(NetJobStep(0, kStepWaiting));
        job->LogStepStates();
    }
    // The old folder is restored before the first assertion that can end the test, so a failure
    // does not leave later tests in the temporary folder.
    fs::current_path(previous);
    std::vector<fs::path> logs;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() == ".log" && entry.path().filename() != "enable.log")
            logs.push_back(entry.path());
    ASSERT_EQ(logs.size(), 1u);
    const std::string stem = logs[0].stem().string();
    EXPECT_EQ(stem.find_first_not_of("0123456789abcdef"), std::string::npos) << stem;
    std::ifstream in(logs[0]);
    std::string added, step;
    std::getline(in, added);
    std::getline(in, step);
    // The name is padded on the left so that it ends at column 40: 12 characters of text, 24
    // spaces and the four of "node". With " : 0 - " that makes 47, and eight more characters
    // complete the line.
    EXPECT_EQ(added.substr(0, 47), "Client added                        node : 0 - ");
    EXPECT_EQ(added.size(), 47u + 8u) << added;
    EXPECT_EQ(step.substr(0, 23), "Step id 1 has state 2 -");
    fs::remove_all(folder);
}

TEST_F(NetJob, ACanceledStepWaitsAgainAndAPendingSplitCountsAsAnswered)
{
    NetTestJobPtr job = NetJobMake();
    job->AddClient(NetTestAddress("10.0.0.40"), kNodeIdle, nullptr);
    job->AddClient(NetTestAddress("10.0.0.41"), kNodeIdle, nullptr);
    job->AddStep(NetJobStep(0, kStepWaiting));
    job->AddStep(NetJobStep(0, kStepWaiting));
    job->SetWorking(NetTestAddress("10.0.0.40"), 1);
    job->SetWorking(NetTestAddress("10.0.0.41"), 2);
    // The counters mean sent, outstanding and granted: two split requests went out and neither has
    // been answered.
    job->SetSplitCounters(2, 2, 0);
    CClient& working = job->Client(NetTestAddress("10.0.0.40"));
    working.m_bSplitPending = true;
    CClient& disabled = job->Client(NetTestAddress("10.0.0.41"));
    // The client is disabled while it still holds step 2, so the cancellation arrives for a client
    // that must not return to work.
    disabled.m_nState = kClientDisabled;
    job->SetNoWaitingSteps(true);

    job->OnClientCanceledStep(working);
    EXPECT_EQ(job->Step(1).state, kStepWaiting);
    EXPECT_EQ(job->Step(1).progress, 0);
    EXPECT_EQ(working.m_itStep, kClientNoStep);
    EXPECT_FALSE(working.m_bSplitPending);
    EXPECT_EQ(working.m_nState, kClientFailed);
    // The cancelling client still owed an answer to its split request. It counts as granted,
    // taking outstanding from 2 to 1 and granted from 0 to 1; otherwise the job would wait for an
    // answer that cannot come.
    EXPECT_EQ(job->SplitCounters(), (std::vector<int32_t>{2, 1, 1})) << "sent, outstanding, granted";
    EXPECT_FALSE(job->NoWaitingSteps());

    job->OnClientCanceledStep(disabled);
    EXPECT_EQ(disabled.m_nState, kClientDisabled) << "a disabled client stays disabled";
    EXPECT_EQ(job->Step(2).state, kStepWaiting);
    // This client had no split request pending, so its cancellation returns step 2 but leaves the
    // counters alone.
    EXPECT_EQ(job->SplitCounters(), (std::vector<int32_t>{2, 1, 1}));
}
