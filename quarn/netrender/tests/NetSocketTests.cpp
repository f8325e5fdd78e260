// The socket layer on loopback: start-up counts, the handshake, exact transfers and their
// timeouts, liveness, datagrams and names.

#include "quarn/netrender/tests/NetTestSupport.h"

#include "quarn/images/PNGCompression.h"

#include <cstring>
#include <future>
#include <numeric>
#include <vector>

namespace {

using NetSocket = NetTest;

// A raw socket connected to our listener (or accepted from it), for peers that are not ours.
struct NetSocketRawPeer {
    int fd = platform::kNoSocket;
    ~NetSocketRawPeer() { platform::CloseSocket(fd); }
    void Send(const void* bytes, size_t n) const
    {
        ASSERT_EQ(platform::SendSome(fd, bytes, n), long(n));
    }
    void SendWord(uint32_t word) const
    {
        const uint8_t bytes[4] = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
        Send(bytes, 4);
    }
    // Everything the other end sends until it closes or a second passes.
    std::vector<uint8_t> ReceiveAll() const
    {
        std::vector<uint8_t> got;
        uint8_t piece[4096];
        for (int waits = 0; waits < 200;) {
            const long n = platform::ReceiveSome(fd, piece, sizeof piece);
            if (n == 0)
                break;
            if (n > 0)
                got.insert(got.end(), piece, piece + n);
            else
                ++waits, (void)platform::WaitSocketReadable(fd, 5000);
        }
        return got;
    }
};

uint32_t NetSocketWordAt(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           bytes[at + 3];
}

} // namespace

TEST_F(NetSocket, NestedStartUpsNeedAsManyCleanUpsBeforeTheCompressorGoes)
{
    ICompression* shared = NetSocketCompressor();
    ASSERT_NE(shared, nullptr) << "the fixture started the sockets with the library beside the tests";
    EXPECT_EQ(CNetSocket().m_unFlags, kNetFlagCompression);
    NetSocketStartup();
    EXPECT_EQ(NetSocketUseCount(), 2);
    NetSocketCleanup();
    EXPECT_EQ(NetSocketUseCount(), 1);
    EXPECT_EQ(NetSocketCompressor(), shared);
    NetSocketCleanup();
    EXPECT_EQ(NetSocketCompressor(), nullptr);
    EXPECT_EQ(CNetSocket().m_unFlags, 0u) << "no compressor, no compression flag";
    EXPECT_THROW(NetSocketCleanup(), netsocket_runtime_error) << "one clean-up too many";
    NetSocketStartup();
    EXPECT_NE(NetSocketCompressor(), nullptr) << "a new start-up creates a new compressor";
}

TEST_F(NetSocket, HandshakeExchangesProtocolFlagsAndHostNames)
{
    CNetSocket host, node;
    NetTestCloser closer{{&host, &node}};
    ConnectPair(host, node);
    for (CNetSocket* end : {&host, &node}) {
        EXPECT_EQ(end->m_unPeerProtocol, kNetProtocolId);
        EXPECT_EQ(end->m_unFlags, kNetFlagCompression);
        char name[kNetHostNameSize];
        end->GetPeerName(name);
        EXPECT_EQ(std::string(name), GetLocalHostName());
        EXPECT_TRUE(end->IsAlive());
    }
    EXPECT_EQ(host.GetPeerAddressText(), "127.0.0.2");
    EXPECT_EQ(node.GetPeerAddressText(), "127.0.0.1");
    EXPECT_FALSE(GetLocalHostName().empty());
}

TEST_F(NetSocket, HandshakeOfAForeignPeerEndsAfterTheProtocolWord)
{
    // Our listener against a raw peer: the peer sees exactly one word, then the end of the stream.
    CNetSocket listener, connection;
    NetTestCloser closer{{&listener, &connection}};
    listener.Init(NetConfig().nodeNotifyPort, 0, false, NetTestAddress("127.0.0.3"));
    NetSocketRawPeer peer;
    peer.fd = platform::OpenSocket(platform::SocketKind::kStream);
    ASSERT_TRUE(platform::ConnectSocket(peer.fd, NetTestAddress("127.0.0.3"), NetConfig().nodeNotifyPort));
    peer.SendWord(kNetProtocolId ^ 1);
    peer.SendWord(1);
    bool accepted = true;
    for (int i = 0; i < 1000 && !connection.HoldsSocket(); ++i)
        accepted = listener.Accept(connection);
    EXPECT_FALSE(accepted);
    EXPECT_FALSE(connection.HoldsSocket());
    EXPECT_EQ(connection.m_unPeerProtocol, kNetProtocolId ^ 1);
    const std::vector<uint8_t> got = peer.ReceiveAll();
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(NetSocketWordAt(got, 0), kNetProtocolId);

    // Our connecting side against a raw listener that answers another word.
    const int rawListener = platform::OpenSocket(platform::SocketKind::kStream);
    ASSERT_TRUE(platform::SetSocketReuseAddress(rawListener));
    ASSERT_TRUE(platform::BindSocket(rawListener, NetTestAddress("127.0.0.4"), NetConfig().nodeCommandPort));
    ASSERT_TRUE(platform::ListenSocket(rawListener, 1));
    std::future<std::vector<uint8_t>> seen = std::async(std::launch::async, [&] {
        NetSocketRawPeer accepted;
        (void)platform::WaitSocketReadable(rawListener, 2000000);
        accepted.fd = platform::AcceptSocket(rawListener);
        accepted.SendWord(0x12345678);
        return accepted.ReceiveAll();
    });
    CNetSocket host;
    EXPECT_FALSE(host.Connect(NetTestAddress("127.0.0.4"), NetConfig().nodeCommandPort));
    EXPECT_FALSE(host.HoldsSocket());
    const std::vector<uint8_t> sent = seen.get();
    platform::CloseSocket(rawListener);
    ASSERT_EQ(sent.size(), 4u) << "neither flags nor a name follow a refused word";
}

TEST_F(NetSocket, HandshakeIsTwoHundredSixtyFourBytesAndFlagsAreAnded)
{
    // A peer without the compressor (flags 0): our side keeps 0 and sends even large blocks raw.
    CNetSocket listener, connection;
    NetTestCloser closer{{&listener, &connection}};
    listener.Init(NetConfig().nodeNotifyPort, 0, false, NetTestAddress("127.0.0.5"));
    NetSocketRawPeer peer;
    peer.fd = platform::OpenSocket(platform::SocketKind::kStream);
    ASSERT_TRUE(platform::ConnectSocket(peer.fd, NetTestAddress("127.0.0.5"), NetConfig().nodeNotifyPort));
    peer.SendWord(kNetProtocolId);
    peer.SendWord(0);
    std::vector<uint8_t> name(kNetHostNameSize, 'x'); // no NUL anywhere
    peer.Send(name.data(), name.size());
    bool accepted = false;
    for (int i = 0; i < 1000 && !accepted; ++i)
        accepted = listener.Accept(connection);
    ASSERT_TRUE(accepted);
    EXPECT_EQ(connection.m_unFlags, 0u);
    EXPECT_EQ(std::strlen(connection.m_szPeerName), kNetHostNameSize - 1) << "the name ends inside its field";
    const std::vector<uint8_t> block(300, 7);
    connection.WriteBlock(block.data(), uint32_t(block.size()));
    connection.Close();
    const std::vector<uint8_t> got = peer.ReceiveAll();
    ASSERT_EQ(got.size(), 264u + 4u + 300u);
    EXPECT_EQ(NetSocketWordAt(got, 0), kNetProtocolId);
    EXPECT_EQ(NetSocketWordAt(got, 4), kNetFlagCompression) << "our own flags, before the AND";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&got[8])), GetLocalHostName());
    EXPECT_EQ(NetSocketWordAt(got, 264), 0u) << "the block travels raw";
}

TEST_F(NetSocket, AcceptWaitsAtMostItsPollAndRefusesAnOccupiedObject)
{
    CNetSocket listener, connection;
    NetTestCloser closer{{&listener}};
    listener.Init(NetConfig().nodeNotifyPort, 0, false, NetTestAddress("127.0.0.6"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(listener.Accept(connection));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250));
    CNetSocket occupied;
    occupied.m_hSocket = listener.m_hSocket;
    EXPECT_THROW(listener.Accept(occupied), netsocket_runtime_error);
    EXPECT_THROW(occupied.Connect(NetTestAddress("127.0.0.6"), NetConfig().nodeNotifyPort), netsocket_runtime_error);
    try {
        CNetSocket second;
        second.Init(NetConfig().nodeNotifyPort, 0, false, NetTestAddress("127.0.0.6"));
        ADD_FAILURE() << "a port in use cannot be bound twice";
    } catch (const netsocket_runtime_error& error) {
        EXPECT_STREQ(error.what(), "Initialize failed");
    }
    EXPECT_FALSE(CNetSocket().Connect(NetTestAddress("127.0.0.7"), NetConfig().nodeNotifyPort))
        << "nothing listens there";
}

TEST_F(NetSocket, TransfersMoveExactCountsAndZeroBytesNeedNoSocket)
{
    CNetSocket idle;
    uint8_t byte = 0;
    EXPECT_EQ(idle.read_data(&byte, 0), 0u) << "a system call on no socket would have failed";
    EXPECT_EQ(idle.write_data(&byte, 0), 0u);
    EXPECT_FALSE(idle.IsAlive());
    EXPECT_FALSE(idle.Poll());

    CNetSocket host, node;
    NetTestCloser closer{{&host, &node}};
    ConnectPair(host, node);
    std::vector<uint8_t> sent(3 * 1000 * 1000 + 17);
    std::iota(sent.begin(), sent.end(), uint8_t(3));
    std::thread writer([&] {
        EXPECT_EQ(host.write_data(sent.data(), uint32_t(sent.size())), sent.size());
        host.WriteInt32(0xCAFEF00Du);
    });
    std::vector<uint8_t> got(sent.size());
    EXPECT_EQ(node.read_data(got.data(), uint32_t(got.size())), got.size());
    uint32_t word = 0;
    node.ReadInt32(word);
    writer.join();
    EXPECT_TRUE(got == sent);
    EXPECT_EQ(word, 0xCAFEF00Du);
}

TEST_F(NetSocket, AStalledPeerTimesOutAndEveryByteRestartsTheWait)
{
    CNetSocket host, node;
    NetTestCloser closer{{&host, &node}};
    ConnectPair(host, node);
    uint8_t buffer[10];
    // Nothing arrives: the read gives up a little after 20 seconds of the test's clock.
    const int64_t start = NetSeconds();
    try {
        node.read_data(buffer, sizeof buffer);
        ADD_FAILURE() << "the read returned";
    } catch (const netsocket_timeout_error& error) {
        EXPECT_STREQ(error.what(), "CNetSocket::read_data timed out");
    }
    EXPECT_GE(NetSeconds() - start, 21);
    EXPECT_LT(NetSeconds() - start, 60) << "and it does give up";

    // One byte after 10 seconds, then silence: the wait starts again from that byte.
    std::thread trickle([&] {
        const uint8_t byte = 1;
        host.write_data(&byte, 1);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // 10 s of the test's clock
        host.write_data(&byte, 1);
    });
    const int64_t restart = NetSeconds();
    EXPECT_THROW(node.read_data(buffer, sizeof buffer), netsocket_timeout_error);
    trickle.join();
    EXPECT_GE(NetSeconds() - restart, 10 + 20) << "the second byte restarted the 20 seconds";

    // A peer that closed its end is lost at once, once what it sent before is read: no wait for
    // the time limit, and no timeout but the lost connection.
    const uint8_t last[2] = {7, 8};
    host.write_data(last, sizeof last);
    host.Close();
    const int64_t closed = NetSeconds();
    try {
        node.read_data(buffer, sizeof buffer);
        ADD_FAILURE() << "the read returned";
    } catch (const netsocket_timeout_error&) {
        ADD_FAILURE() << "a closed connection waited for the time limit";
    } catch (const netsocket_runtime_error& error) {
        EXPECT_STREQ(error.what(), "CNetSocket::read_data : connection closed by the peer");
    }
    EXPECT_LT(NetSeconds() - closed, 20);
    EXPECT_EQ(buffer[0], 7);
    EXPECT_EQ(buffer[1], 8);
}

TEST_F(NetSocket, IsAliveHoldsWithAFullSendBufferAndFailsAfterAReset)
{
    CNetSocket host, node;
    NetTestCloser closer{{&host, &node}};
    ConnectPair(host, node);
    std::vector<uint8_t> filler(1 << 16, 0);
    while (platform::SendSome(host.Handle(), filler.data(), filler.size()) > 0) {
    }
    EXPECT_TRUE(host.IsAlive()) << "a full send buffer is no failure";
    node.Close(); // unread data: the close resets the connection
    bool alive = true;
    for (int i = 0; i < 200 && alive; ++i) {
        alive = host.IsAlive();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_FALSE(alive);
    EXPECT_THROW(host.write_data(filler.data(), uint32_t(filler.size())), netsocket_runtime_error);
}

TEST_F(NetSocket, DatagramsAre255BytesAndLongerOnesAreCut)
{
    CNetSocket host, node;
    NetTestCloser closer{{&host, &node}};
    const SNetConfig& config = NetConfig();
    host.Init(config.hostDatagramPort, config.nodeDatagramPort, true, NetTestAddress("127.0.0.1"));
    node.Init(config.nodeDatagramPort, config.hostDatagramPort, true, NetTestAddress("127.0.0.8"));
    uint8_t sent[kNetDatagramSize];
    for (size_t i = 0; i < kNetDatagramSize; ++i)
        sent[i] = uint8_t(i);
    uint8_t got[kNetDatagramSize];
    EXPECT_EQ(node.ReceiveDatagram(got), 0u) << "nothing waiting";
    EXPECT_EQ(host.SendDatagram(sent, NetTestAddress("127.0.0.8")), kNetDatagramSize);
    uint32_t sender = 0;
    for (int i = 0; i < 1000 && !sender; ++i)
        sender = node.ReceiveDatagram(got);
    EXPECT_EQ(AddressToText(sender), "127.0.0.1");
    EXPECT_EQ(std::memcmp(got, sent, kNetDatagramSize), 0);

    std::vector<uint8_t> longer(400, 0xAB);
    ASSERT_EQ(platform::SendDatagramTo(node.Handle(), longer.data(), longer.size(), NetTestAddress("127.0.0.1"),
                                       config.hostDatagramPort),
              400);
    sender = 0;
    for (int i = 0; i < 1000 && !sender; ++i)
        sender = host.ReceiveDatagram(got);
    EXPECT_EQ(AddressToText(sender), "127.0.0.8");
    EXPECT_EQ(got[254], 0xAB);
    EXPECT_EQ(host.ReceiveDatagram(got), 0u) << "the cut-off rest is no second datagram";
}
