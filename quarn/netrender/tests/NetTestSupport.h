#pragma once
// What the network tests share: a configuration of their own (ports chosen from the process id,
// so that parallel runs on one machine do not meet; a clock that runs 50 times faster), the socket
// library started for the test, and connected pairs of our own sockets on loopback, the node side
// bound to its own 127.0.0.x address.

#include "platform/NetSockets.h"
#include "quarn/netrender/NetSocket.h"
#include "quarn/netrender/tests/NetTestPorts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>
#include <unistd.h>

inline uint32_t NetTestAddress(const char* text)
{
    uint32_t address = 0;
    EXPECT_TRUE(platform::TextToIPv4(text, address)) << text;
    return address;
}

// 20 milliseconds of real time make one second of this clock.
inline int64_t NetTestFastSeconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() / 20;
}

class NetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = NetConfig();
        SNetConfig config = NetTestPortConfig();
        config.secondsClock = &NetTestFastSeconds;
        Configure(config);
        SetNetConfig(config);
        NetSocketStartup();
    }
    void TearDown() override
    {
        NetSocketCleanup();
        SetNetConfig(saved_);
    }
    // A test changes its configuration here before the socket library starts.
    virtual void Configure(SNetConfig&) {}

    // Our own two ends of one TCP connection: the node's end accepted on nodeAddress, the host's
    // end connected to it; both ran the handshake.
    void ConnectPair(CNetSocket& host, CNetSocket& node, const char* nodeAddress = "127.0.0.2")
    {
        CNetSocket listener;
        listener.Init(NetConfig().nodeNotifyPort, 0, false, NetTestAddress(nodeAddress));
        std::atomic<bool> accepted{false};
        std::thread acceptor([&] {
            for (int i = 0; i < 20000 && !accepted; ++i)
                accepted = listener.Accept(node);
        });
        const bool connected = host.Connect(NetTestAddress(nodeAddress), NetConfig().nodeNotifyPort);
        acceptor.join();
        listener.Close();
        ASSERT_TRUE(connected);
        ASSERT_TRUE(accepted);
    }

private:
    SNetConfig saved_;
};

// A node of our own sockets: listeners on the notification and command ports of its address
// (either may stay shut), and a thread that accepts one connection on each while it runs.
class NetTestNode {
public:
    NetTestNode(const char* address, bool notifyPort, bool commandPort) : address_(NetTestAddress(address))
    {
        if (notifyPort)
            notifyListener_.Init(NetConfig().nodeNotifyPort, 0, false, address_);
        if (commandPort)
            commandListener_.Init(NetConfig().nodeCommandPort, 0, false, address_);
        acceptor_ = std::thread([this] {
            while (!stop_) {
                if (notifyListener_.HoldsSocket() && !notify.HoldsSocket())
                    (void)notifyListener_.Accept(notify);
                if (commandListener_.HoldsSocket() && !command.HoldsSocket())
                    (void)commandListener_.Accept(command);
                if (notify.HoldsSocket() && (command.HoldsSocket() || !commandListener_.HoldsSocket()))
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    }
    ~NetTestNode()
    {
        StopAccepting();
        for (CNetSocket* socket : {&notify, &command, &notifyListener_, &commandListener_})
            socket->Close();
    }
    // Waits until both connections (or the one open port's) are accepted, then stops accepting.
    bool WaitConnected()
    {
        for (int i = 0; i < 4000; ++i) {
            if (notify.HoldsSocket() && (command.HoldsSocket() || !commandListener_.HoldsSocket())) {
                StopAccepting();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    void StopAccepting()
    {
        stop_ = true;
        if (acceptor_.joinable())
            acceptor_.join();
    }
    uint32_t Address() const { return address_; }

    CNetSocket notify;  // the node's end of the notification connection
    CNetSocket command; // the node's end of the command connection

private:
    uint32_t address_;
    CNetSocket notifyListener_, commandListener_;
    std::atomic<bool> stop_{false};
    std::thread acceptor_;
};

// Closes the sockets a test holds when it ends, however it ends.
struct NetTestCloser {
    std::vector<CNetSocket*> sockets;
    ~NetTestCloser()
    {
        for (CNetSocket* socket : sockets)
            socket->Close();
    }
};
