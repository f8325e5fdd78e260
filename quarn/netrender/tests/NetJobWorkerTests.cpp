// The render node's worker and server object against a host of our own (CClient over loopback).

#include "quarn/netrender/tests/NetRunTestSupport.h"

#include "quarn/netrender/Client.h"
#include "quarn/netrender/NetCommands.h"
#include "quarn/netrender/NetJobDispatcher.h"
#include "quarn/netrender/NetJobWorker.h"

#include <condition_variable>
#include <mutex>

namespace {

using NetWorker = NetTest;

class CNetWorkerTestWorker : public CNetJobWorker {
public:
    using CNetJobWorker::CNetJobWorker;

    bool IsWorking() override { return m_nBusy > 0; }
    // A host that goes ends the step at once.
    void SetRunning(bool running) override
    {
        CNetJobWorker::SetRunning(running);
        std::lock_guard<std::mutex> hold(lock);
        abort = !running;
        changed.notify_all();
    }
    void SetSceneData(std::vector<uint8_t>& data) override
    {
        std::lock_guard<std::mutex> hold(lock);
        scene = data;
    }
    void OnCloseClient() override { ++closes; }
    void DoStep(const void* parameters, uint32_t size, std::vector<uint8_t>& result) override
    {
        std::unique_lock<std::mutex> hold(lock);
        started = true;
        changed.notify_all();
        changed.wait(hold, [&] { return release || abort; });
        release = false;
        started = false;
        if (failStep)
            throw netfragprocjob_runtime_error("step failed");
        const auto* bytes = static_cast<const uint8_t*>(parameters);
        result.assign(bytes, bytes + size);
        result.push_back(0xEE);
    }
    bool SplitStep(std::vector<uint8_t>& kept, std::vector<uint8_t>& added) override
    {
        kept = splitKept;
        added = splitAdded;
        return canSplit;
    }
    void UpdateStepData(const void* data, uint32_t size) override
    {
        std::lock_guard<std::mutex> hold(lock);
        const auto* bytes = static_cast<const uint8_t*>(data);
        updated.assign(bytes, bytes + size);
    }
    void ResumeStep() override
    {
        std::lock_guard<std::mutex> hold(lock);
        ++resumes;
    }
    void GetProgress(int32_t& progress) override { progress = 42; }
    void GetProgressData(std::vector<uint8_t>& data) override { data.assign(56, 7); }
    void UpdateUI(bool) override { ++uiCalls; }

    void FinishStep()
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
        changed.notify_all();
    }
    bool WaitStarted()
    {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(10), [&] { return started; });
    }
    int Resumes()
    {
        std::lock_guard<std::mutex> hold(lock);
        return resumes;
    }

    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool release = false;
    int resumes = 0;
    bool abort = false;
    bool failStep = false;
    bool canSplit = false;
    std::vector<uint8_t> splitKept, splitAdded, updated, scene;
    std::atomic<int> closes{0};
    std::atomic<int> uiCalls{0};
};

// The worker's command loop on a thread; stopped and waited for at the end.
class NetWorkerLoop {
public:
    explicit NetWorkerLoop(const char* address)
        : worker(new CNetWorkerTestWorker(NetTestAddress(address))), address_(NetTestAddress(address))
    {
        thread_ = std::thread([this] { worker->Run(); });
        EXPECT_TRUE(NetRunWaitFor([&] {
            return NetRunListening(address_, NetConfig().nodeNotifyPort) &&
                   NetRunListening(address_, NetConfig().nodeCommandPort);
        }));
    }
    ~NetWorkerLoop()
    {
        worker->Stop();
        worker->FinishStep();
        thread_.join();
        worker->ReleaseRefCounted();
    }
    // A host of ours: a client connected to the worker.
    CClient Connect()
    {
        CClient client;
        client.m_unAddress = address_;
        EXPECT_TRUE(client.Connect());
        return client;
    }

    CNetWorkerTestWorker* worker;

private:
    uint32_t address_;
    std::thread thread_;
};

uint32_t NetWorkerNote(CClient& host)
{
    EXPECT_TRUE(NetRunWaitFor([&] { return host.m_socketIn.Poll(); }, 10000));
    uint32_t code = 0;
    host.RecvCommand(code);
    return code;
}

std::vector<uint8_t> NetWorkerBlock(CNetSocket& socket)
{
    uint32_t size = 0;
    socket.ReadInt32(size);
    EXPECT_LT(size, 100000u);
    std::vector<uint8_t> data(size);
    socket.ReadBlock(data.data(), size);
    return data;
}

void NetWorkerSendStep(CClient& host, const std::vector<uint8_t>& step)
{
    host.SendCommand(kNetCmdSetStep);
    host.m_socketOut.WriteInt32(uint32_t(step.size()));
    host.m_socketOut.WriteBlock(step.data(), uint32_t(step.size()));
}

} // namespace

TEST_F(NetWorker, TheSceneIsHeldUntilTheHostGoesAndStepsAreDoneOrClosed)
{
    NetWorkerLoop loop("127.0.0.50");
    CClient host = loop.Connect();
    CXPUUID id;
    host.SendCommand(kNetCmdGetDataId);
    host.m_socketOut.ReadBlock(&id, sizeof id);
    EXPECT_TRUE(id.IsNull()) << "a new node holds no scene";

    CXPUUID job;
    job.Create();
    const std::vector<uint8_t> scene(5000, 0x33);
    host.SendCommand(kNetCmdSendData);
    host.m_socketOut.WriteBlock(&job, sizeof job);
    host.m_socketOut.WriteInt32(uint32_t(scene.size()));
    host.m_socketOut.WriteBlock(scene.data(), uint32_t(scene.size()));
    host.SendCommand(kNetCmdGetDataId);
    host.m_socketOut.ReadBlock(&id, sizeof id);
    EXPECT_EQ(id, job);
    EXPECT_EQ(loop.worker->scene, scene);

    // A done step: STDN, then the result on GSRT.
    NetWorkerSendStep(host, {1, 2, 3});
    ASSERT_TRUE(loop.worker->WaitStarted());
    host.SendCommand(kNetCmdHasClient);
    uint32_t working = 0;
    host.m_socketOut.ReadInt32(working);
    EXPECT_EQ(working, 1u);
    loop.worker->FinishStep();
    EXPECT_EQ(NetWorkerNote(host), kNetNoteStepDone);
    host.SendCommand(kNetCmdGetResult);
    EXPECT_EQ(NetWorkerBlock(host.m_socketOut), (std::vector<uint8_t>{1, 2, 3, 0xEE}));

    // A step that throws is closed, not done.
    loop.worker->failStep = true;
    NetWorkerSendStep(host, {9});
    ASSERT_TRUE(loop.worker->WaitStarted());
    loop.worker->FinishStep();
    EXPECT_EQ(NetWorkerNote(host), kNetNoteStepClosed);

    // The host goes; the next host finds no scene.
    host.SendCommand(kNetCmdCloseClient);
    host.Disconnect();
    ASSERT_TRUE(NetRunWaitFor([&] { return loop.worker->closes == 1; }));
    CClient next = loop.Connect();
    next.SendCommand(kNetCmdGetDataId);
    next.m_socketOut.ReadBlock(&id, sizeof id);
    EXPECT_TRUE(id.IsNull());
    next.SendCommand(kNetCmdCloseClient);
    next.Disconnect();
}

TEST_F(NetWorker, SplitRequestsAreAnsweredByWhatTheStepAllows)
{
    NetWorkerLoop loop("127.0.0.51");
    CClient host = loop.Connect();
    host.SendCommand(kNetCmdSplitStep);
    EXPECT_EQ(NetWorkerNote(host), kNetNoteSplitNoStep) << "no step to split";

    NetWorkerSendStep(host, {1, 2, 3, 4});
    ASSERT_TRUE(loop.worker->WaitStarted());
    const int resumes = loop.worker->Resumes();
    host.SendCommand(kNetCmdSplitStep);
    EXPECT_EQ(NetWorkerNote(host), kNetNoteSplitRefused);
    EXPECT_TRUE(NetRunWaitFor([&] { return loop.worker->Resumes() == resumes + 1; })) << "refused, then resumed";

    loop.worker->canSplit = true;
    loop.worker->splitKept = {5, 6};
    loop.worker->splitAdded = {7, 8, 9};
    host.SendCommand(kNetCmdSplitStep);
    EXPECT_EQ(NetWorkerNote(host), kNetNoteSplit);
    EXPECT_EQ(NetWorkerBlock(host.m_socketIn), (std::vector<uint8_t>{5, 6}));
    EXPECT_EQ(NetWorkerBlock(host.m_socketIn), (std::vector<uint8_t>{7, 8, 9}));
    {
        std::lock_guard<std::mutex> hold(loop.worker->lock);
        EXPECT_EQ(loop.worker->updated, (std::vector<uint8_t>{5, 6, 0, 0})) << "kept part in a block of the step's size";
    }

    // A kept part larger than the step cannot be kept: no split, and the host is dropped.
    loop.worker->splitKept.assign(5, 1);
    host.SendCommand(kNetCmdSplitStep);
    EXPECT_EQ(NetWorkerNote(host), kNetNoteSplitNoStep);
    EXPECT_TRUE(NetRunWaitFor([&] { return loop.worker->closes == 1; }));
    host.Disconnect();
}

TEST_F(NetWorker, ProgressIsReportedOnlyWhileWorkingAndAtMostEveryFiveSeconds)
{
    NetWorkerLoop loop("127.0.0.52");
    CClient host = loop.Connect();
    // Idle for 10 seconds of the test clock: nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(host.m_socketIn.Poll());
    NetWorkerSendStep(host, {1});
    ASSERT_TRUE(loop.worker->WaitStarted());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NetWorkerNote(host), kNetNoteProgress);
    int32_t progress = 0;
    host.m_socketIn.ReadInt32(progress);
    EXPECT_EQ(progress, 42);
    EXPECT_EQ(NetWorkerBlock(host.m_socketIn), std::vector<uint8_t>(56, 7));
    EXPECT_EQ(NetWorkerNote(host), kNetNoteProgress);
    // Five seconds of the test clock are 100 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
    EXPECT_GE(loop.worker->uiCalls, 1);
    host.SendCommand(kNetCmdCloseClient);
    host.Disconnect();
}

TEST_F(NetWorker, BadCommandsAndSizesEndTheHostAndTheNextHostIsAccepted)
{
    NetWorkerLoop loop("127.0.0.53");
    using Send = std::function<void(CClient&)>;
    const std::vector<std::pair<const char*, Send>> cases = {
        {"unknown command", [](CClient& host) { host.SendCommand(NetCode("WHAT")); }},
        {"step too large",
         [](CClient& host) {
             host.SendCommand(kNetCmdSetStep);
             host.m_socketOut.WriteInt32(kNetMaxStepBlock + 1);
         }},
        {"scene too large",
         [](CClient& host) {
             CXPUUID id;
             id.Create();
             host.SendCommand(kNetCmdSendData);
             host.m_socketOut.WriteBlock(&id, sizeof id);
             host.m_socketOut.WriteInt32(0xFFFFFFF0u);
         }},
    };
    int closes = 0;
    for (const auto& [label, send] : cases) {
        SCOPED_TRACE(label);
        CClient host = loop.Connect();
        send(host);
        EXPECT_TRUE(NetRunWaitFor([&] { return loop.worker->closes == closes + 1; }));
        ++closes;
        EXPECT_TRUE(NetRunWaitFor([&] { return host.m_socketIn.Poll(); }));
        uint32_t word = 0;
        EXPECT_THROW(host.m_socketIn.ReadInt32(word), netsocket_runtime_error) << "the node closed the connection";
        host.m_socketIn.Close();
        host.m_socketOut.Close();
    }
    // The scene of a refused SODA is not held.
    CClient host = loop.Connect();
    CXPUUID id;
    host.SendCommand(kNetCmdGetDataId);
    host.m_socketOut.ReadBlock(&id, sizeof id);
    EXPECT_TRUE(id.IsNull());
    host.SendCommand(kNetCmdCloseClient);
    host.Disconnect();
}

TEST_F(NetWorker, ASecondCommandLoopInOneProcessReturnsAtOnce)
{
    NetWorkerLoop loop("127.0.0.54");
    CNetWorkerTestWorker* second = new CNetWorkerTestWorker(NetTestAddress("127.0.0.55"));
    second->Run();
    EXPECT_FALSE(NetRunListening(NetTestAddress("127.0.0.55"), NetConfig().nodeCommandPort));
    second->ReleaseRefCounted();
}

TEST_F(NetWorker, TheNodeAnnouncesItselfAndAnswersWithItsWorkersStatus)
{
    const uint32_t hostAddress = NetTestAddress("127.0.0.1");
    const uint32_t nodeAddress = NetTestAddress("127.0.0.56");
    SNetConfig config = NetConfig();
    config.broadcastAddress = hostAddress;
    config.nodeAnswerPauseMs = 5;
    SetNetConfig(config);
    CNetSocket hostSocket;
    hostSocket.Init(config.hostDatagramPort, config.nodeDatagramPort, true, hostAddress);
    NetTestCloser closer{{&hostSocket}};
    auto receive = [&](uint32_t kind, int milliseconds = 20000) {
        uint8_t bytes[kNetDatagramSize];
        SNetDatagram answer;
        NetRunWaitFor([&] {
            while (hostSocket.ReceiveDatagram(bytes) != 0) {
                answer = ReadNetDatagram(bytes);
                if (answer.kind == kind)
                    return true;
            }
            return false;
        }, milliseconds);
        return answer;
    };
    auto ask = [&](uint32_t kind) {
        SNetDatagram request;
        request.kind = kind;
        uint8_t bytes[kNetDatagramSize];
        WriteNetDatagram(request, bytes);
        hostSocket.SendDatagram(bytes, nodeAddress);
    };

    CNetFragProcClient node(nodeAddress);
    EXPECT_EQ(node.WorkerStatus(), kNodeNoWorker);
    auto* worker = new CNetWorkerTestWorker(nodeAddress);
    std::thread run([&] { node.Run(worker); });
    const SNetDatagram hello = receive(kNetDgIAmStarting);
    EXPECT_EQ(hello.kind, kNetDgIAmStarting);
    EXPECT_EQ(hello.status, kNodeIdle);
    ASSERT_TRUE(NetRunWaitFor([&] { return node.IsRunning(); }));
    // The answering thread binds its socket a moment after the node starts.
    ASSERT_TRUE(NetRunWaitFor([&] {
        ask(kNetDgUpdate);
        return receive(kNetDgUpdateAnswer, 50).kind == kNetDgUpdateAnswer;
    }));

    struct Case {
        uint32_t request, answer;
    };
    for (const Case c : {Case{kNetDgDetect, kNetDgDetectAnswer}, Case{kNetDgGetStatus, kNetDgIAmHere},
                         Case{kNetDgWhoIs, kNetDgIAmHere}, Case{kNetDgAreYouThere, kNetDgIAmHere},
                         Case{kNetDgUpdate, kNetDgUpdateAnswer}}) {
        ask(c.request);
        const SNetDatagram answer = receive(c.answer);
        EXPECT_EQ(answer.kind, c.answer);
        EXPECT_EQ(answer.status, kNodeIdle);
    }
    ASSERT_TRUE(NetRunWaitFor([&] { return NetRunListening(nodeAddress, config.nodeCommandPort); }));
    CClient host;
    host.m_unAddress = nodeAddress;
    ASSERT_TRUE(host.Connect());
    ASSERT_TRUE(NetRunWaitFor([&] { return node.WorkerStatus() == kNodeBusy; }));
    ask(kNetDgUpdate);
    EXPECT_EQ(receive(kNetDgUpdateAnswer).status, kNodeBusy);
    host.SendCommand(kNetCmdCloseClient);
    host.Disconnect();

    node.Stop();
    run.join();
    EXPECT_FALSE(node.IsRunning());
    EXPECT_EQ(node.WorkerStatus(), kNodeNoWorker);
    worker->ReleaseRefCounted();
}
