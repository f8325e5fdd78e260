// Discovery between the host's process-wide socket with its listener thread and nodes
// answering on their own loopback addresses.

#include "quarn/netrender/tests/NetTestJob.h"
#include "quarn/netrender/tests/NetTestSupport.h"

#include "quarn/netrender/NetDiscovery.h"

#include <cstring>
#include <memory>

namespace {

// 100 milliseconds of real time make one second: a quiet window of 5 s lasts half a second,
// long enough for the listener's 50-ms polls.
int64_t NetDiscoverySeconds()
{
    using namespace std::chrono;
    // Integer division drops the remainder, so a measured span can be one unit off: two readings
    // 499 ms apart differ by 4 or 5. The steady clock does not go backwards, so a difference taken
    // across a wall-clock change stays valid.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

// A bare job list for the listener thread. It visits the jobs in vector order and takes no lock,
// so the vector has to be filled before the listener starts and left alone until it is joined;
// only the running flag is atomic.
class NetDiscoveryServer : public INetJobList {
public:
    bool IsRunning() const override { return running; }
    void ForEachJob(const std::function<void(CNetJobDispatcher&)>& visit) override
    {
        for (CNetJobDispatcher* job : jobs)
            visit(*job);
    }
    std::atomic<bool> running{true};
    std::vector<CNetJobDispatcher*> jobs;
};

// Answers discovery datagrams on a thread of its own with one fixed status. The object is both the
// thread's status source and its stop flag, so it must stay in place until the destructor has
// joined the thread.
class NetDiscoveryNode : public INetNodeStatus {
public:
    NetDiscoveryNode(const char* address, int32_t status) : status_(status)
    {
        // The thread starts in the constructor's body, when the status and both flags are already
        // initialised, because it may call back through this at once. The address is converted
        // during capture, so the thread does not depend on the caller's string.
        thread_ = std::thread([this, where = NetTestAddress(address)] { AnswerToBroadcastMessages(this, where); });
        // The loop asks for the running flag only once its socket is bound.
        for (int i = 0; i < 2000 && !bound_; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~NetDiscoveryNode()
    {
        // The flag has to be cleared before the join, since the answering loop ends by reading it;
        // joining first would wait for a loop that has no reason to stop.
        running_ = false;
        thread_.join();
    }
    bool IsRunning() const override
    {
        // The query doubles as a signal: the first call tells the waiting constructor that the
        // loop has been reached. That is why the flag is mutable in a const method and atomic
        // between the two threads.
        bound_ = true;
        return running_;
    }
    int32_t WorkerStatus() const override { return status_; }

private:
    int32_t status_;
    mutable std::atomic<bool> bound_{false};
    std::atomic<bool> running_{true};
    std::thread thread_;
};

class NetDiscovery : public NetTest {
protected:
    void Configure(SNetConfig& config) override
    {
        config.secondsClock = &NetDiscoverySeconds;
        config.nodeAnswerPauseMs = 10;
        config.broadcastAddress = NetTestAddress("127.0.0.30"); // loopback drops broadcasts
    }
    void SetUp() override
    {
        NetTest::SetUp();
        OpenDiscoverySocket(NetTestAddress("127.0.0.1"));
        // The list is filled before the thread that reads it exists, and the socket is open before
        // the listener polls it. The pointers are borrowed; the fixture's jobA and jobB keep the
        // references.
        server.jobs = {jobA.get(), jobB.get()};
        listener = std::thread([this] { ListenForAnswers(server); });
    }
    void TearDown() override
    {
        // Teardown runs in the reverse order of setup: the flag ends the listener's loop, the join
        // makes sure it no longer uses the socket or the jobs, and then the socket is closed.
        server.running = false;
        listener.join();
        CloseDiscoverySocket();
        NetTest::TearDown();
    }

    NetTestJobPtr jobA{new CNetTestJob()}, jobB{new CNetTestJob()};
    NetDiscoveryServer server;
    std::thread listener;
};

} // namespace

TEST(NetDatagram, NamesAreCutTo243BytesAndAlwaysEnd)
{
    SNetDatagram datagram;
    datagram.kind = kNetDgDetectAnswer;
    datagram.status = kNodeBusy;
    std::memset(datagram.name, 'n', sizeof datagram.name - 1);
    uint8_t bytes[kNetDatagramSize];
    WriteNetDatagram(datagram, bytes);
    // The kind occupies bytes 4 to 7 and reads as text in file order; the status value is found at
    // byte 11. The protocol was not set by this test, yet it must come back as kNetProtocolId.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes + 4), 4), "DTAS");
    EXPECT_EQ(bytes[11], kNodeBusy);
    const SNetDatagram back = ReadNetDatagram(bytes);
    EXPECT_EQ(back.protocol, kNetProtocolId);
    EXPECT_EQ(back.kind, kNetDgDetectAnswer);
    EXPECT_EQ(back.status, kNodeBusy);
    EXPECT_EQ(std::strlen(back.name), 243u);
}

TEST_F(NetDiscovery, DetectionAddsEveryAnsweringNodeAndEndsAfterTheQuietWindow)
{
    {
        // The inner scope ends this node before the second detection, which relies on the address
        // being silent.
        NetDiscoveryNode busy("127.0.0.30", kNodeBusy);
        // The call blocks until the quiet window has passed and returns the elapsed seconds of the
        // test clock, so 5 here means about 500 ms of real time.
        const int64_t elapsed = AutoDetectClients(jobA.get(), "host");
        EXPECT_GE(elapsed, 5);
    }
    ASSERT_EQ(jobA->GetClientCount(), 1);
    const CClient& found = jobA->Client(NetTestAddress("127.0.0.30"));
    EXPECT_EQ(found.m_nAvailability, kNodeBusy) << "a busy node is added as well";
    // The name comes from the node's answer, not from the "host" text handed to the call. Both
    // ends run on one machine, so it equals the local host name.
    EXPECT_STREQ(found.m_szName, GetLocalHostName().c_str());
    EXPECT_EQ(jobB->GetClientCount(), 0) << "a detection fills only its own job";

    // No node answers: the window closes 5 seconds after the request.
    const int64_t start = NetSeconds();
    // The upper bound leaves two test seconds, 200 ms, for the listener's polls and scheduling on
    // top of the window of 5.
    EXPECT_LT(AutoDetectClients(jobB.get(), nullptr), 7);
    EXPECT_GE(NetSeconds() - start, 5);
    EXPECT_EQ(jobB->GetClientCount(), 0);
    EXPECT_THROW(AutoDetectClients(nullptr, nullptr), std::invalid_argument);
}

TEST_F(NetDiscovery, StatusQueriesGetTheAskedNodesAnswerOrThree)
{
    NetDiscoveryNode idle("127.0.0.32", kNodeIdle), busy("127.0.0.33", kNodeBusy);
    EXPECT_EQ(QueryNodeStatus(NetTestAddress("127.0.0.32")), kNodeIdle);
    EXPECT_EQ(QueryNodeStatus(NetTestAddress("127.0.0.33")), kNodeBusy);
    // A silent address ends in a status value, not in an exception, so callers can store the
    // result like any other availability.
    EXPECT_EQ(QueryNodeStatus(NetTestAddress("127.0.0.34")), kNodeUnknown) << "nobody there";

    // A refresh of a client that is not connected asks its node; an idle answer makes it
    // to be connected again.
    jobA->AddClient(NetTestAddress("127.0.0.32"), kNodeUnknown, nullptr);
    // Disabling first makes the effect of the refresh visible: the state has to move from disabled
    // to waiting for a connection. The returned client is a copy, so the job's own entry is
    // checked separately.
    jobA->DisableClient(NetTestAddress("127.0.0.32"), false);
    const CClient shown = jobA->GetClientInfo(0, true);
    EXPECT_EQ(shown.m_nAvailability, kNodeIdle);
    EXPECT_EQ(jobA->Client(NetTestAddress("127.0.0.32")).m_nState, kClientToConnect);
}

TEST_F(NetDiscovery, ForeignDatagramsGetNoAnswerAndAnnouncementsOnlyTakeBackLostNodes)
{
    CNetSocket node;
    NetTestCloser closer{{&node}};
    // The two sockets use the same pair of ports in opposite order, so what one sends arrives
    // where the other listens. The closers release them even when an assertion leaves the test
    // early.
    node.Init(NetConfig().nodeDatagramPort, NetConfig().hostDatagramPort, true, NetTestAddress("127.0.0.35"));
    CNetSocket asker;
    NetTestCloser askerCloser{{&asker}};
    asker.Init(NetConfig().hostDatagramPort, NetConfig().nodeDatagramPort, true, NetTestAddress("127.0.0.36"));
    SNetDatagram request;
    request.kind = kNetDgDetect;
    // Three requests follow in order: a known kind with a foreign protocol, our protocol with an
    // unknown kind, and a valid one. The valid one is last, so both others are already queued
    // ahead of it.
    request.protocol = kNetProtocolId + 1;
    uint8_t bytes[kNetDatagramSize];
    WriteNetDatagram(request, bytes);
    ASSERT_EQ(asker.SendDatagram(bytes, NetTestAddress("127.0.0.35")), kNetDatagramSize);
    request.protocol = kNetProtocolId;
    request.kind = NetCode("ZZZZ");
    WriteNetDatagram(request, bytes);
    ASSERT_EQ(asker.SendDatagram(bytes, NetTestAddress("127.0.0.35")), kNetDatagramSize);
    request.kind = kNetDgWhoIs;
    WriteNetDatagram(request, bytes);
    ASSERT_EQ(asker.SendDatagram(bytes, NetTestAddress("127.0.0.35")), kNetDatagramSize);
    int answered = 0;
    for (int i = 0; i < 300 && answered < 1; ++i)
        answered += AnswerDiscoveryRequest(node, kNodeIdle) ? 1 : 0;
    EXPECT_EQ(answered, 1) << "only the request of our protocol and a known kind";
    uint32_t sender = 0;
    for (int i = 0; i < 1000 && !sender; ++i)
        sender = asker.ReceiveDatagram(bytes);
    // The kind shows which request was answered: this is the reply to the who-is request, while a
    // reply to the first datagram would be a detect answer. The next receive returns 0, so no
    // second reply was sent.
    EXPECT_EQ(ReadNetDatagram(bytes).kind, kNetDgIAmHere);
    EXPECT_EQ(asker.ReceiveDatagram(bytes), 0u);
    node.Close();

    // In job A: .37 disabled by the user, .39 lost (failed), .33 working on a step. Job B knows
    // none of them. Every one of them and a stranger (.38) announces itself.
    const uint32_t disabled = NetTestAddress("127.0.0.37"), stranger = NetTestAddress("127.0.0.38"),
                   lost = NetTestAddress("127.0.0.39"), working = NetTestAddress("127.0.0.33");
    for (uint32_t address : {disabled, lost, working})
        jobA->AddClient(address, kNodeIdle, nullptr);
    jobA->DisableClient(disabled, false);
    jobA->Client(lost).m_nState = kClientFailed;
    jobA->Client(working).m_nState = kClientWorking;
    jobA->Client(working).m_nAvailability = kNodeBusy;
    SNetConfig config = NetConfig();
    config.broadcastAddress = NetTestAddress("127.0.0.1");
    SetNetConfig(config);
    for (uint32_t address : {disabled, stranger, lost, working})
        AnnounceNode(address);
    // The listener works on another thread, so the test polls for up to about two seconds. The
    // lost client's state is part of the condition because its return changes no count: job A
    // reaches four clients through the stranger alone.
    for (int i = 0; i < 400 && (jobB->GetClientCount() < 4 || jobA->GetClientCount() < 4 ||
                                jobA->Client(lost).m_nState != kClientToConnect);
         ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(jobA->GetClientCount(), 4);
    ASSERT_EQ(jobB->GetClientCount(), 4);
    EXPECT_EQ(jobA->Client(disabled).m_nState, kClientDisabled) << "the user's choice stands";
    EXPECT_EQ(jobA->Client(lost).m_nState, kClientToConnect) << "a lost node that started again is taken back";
    EXPECT_EQ(jobA->Client(working).m_nState, kClientWorking) << "a working node keeps its step";
    EXPECT_EQ(jobA->Client(working).m_nAvailability, kNodeBusy);
    // A machine the user did not choose is listed, and gets nothing until the user enables it.
    for (CNetTestJob* job : {jobA.get(), jobB.get()}) {
        EXPECT_EQ(job->Client(stranger).m_nState, kClientDisabled);
        EXPECT_STREQ(job->Client(stranger).m_szName, GetLocalHostName().c_str());
    }
    // Job B knew none of the four, so even the nodes that job A uses are strangers to it and start
    // disabled.
    for (uint32_t address : {disabled, lost, working})
        EXPECT_EQ(jobB->Client(address).m_nState, kClientDisabled);
    jobB->EnableClient(stranger, false);
    EXPECT_EQ(jobB->Client(stranger).m_nState, kClientToConnect);
}

TEST(NetDiscoverySubnet, OnlyAttachedNetworksCount)
{
    // The address need not belong to an interface of this machine; it is enough that it lies in
    // the loopback network.
    EXPECT_TRUE(platform::IsOnAttachedSubnet(NetTestAddress("127.0.0.200")));
    EXPECT_FALSE(platform::IsOnAttachedSubnet(NetTestAddress("198.51.100.77"))) << "a documentation address";
}
