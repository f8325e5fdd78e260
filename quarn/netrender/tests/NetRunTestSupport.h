#pragma once
// Render nodes for the run tests: our own node program started as a process on its own
// loopback address, and the waits the tests need.

#include "platform/ChildProcess.h"
#include "quarn/netrender/tests/NetTestSupport.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#ifndef QUARN_TEST_RENDER_NODE
#define QUARN_TEST_RENDER_NODE "quarn_test_render_node"
#endif

// True when the address (network order) has a TCP listener on the port.
inline bool NetRunListening(uint32_t address, uint16_t port)
{
    std::ifstream table("/proc/net/tcp");
    char wanted[32];
    std::snprintf(wanted, sizeof wanted, "%08X:%04X", address, port);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (local == wanted && state == "0A")
            return true;
    }
    return false;
}

inline bool NetRunWaitFor(const std::function<bool()>& condition, int milliseconds = 20000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return condition();
}

// Our node program on an address of its own, listening before the constructor returns.
class NetRunNodeProcess {
public:
    NetRunNodeProcess(const char* address, std::vector<std::string> options = {}) : address_(NetTestAddress(address))
    {
        const SNetConfig& config = NetConfig();
        std::vector<std::string> argv = {QUARN_TEST_RENDER_NODE,
                                         address,
                                         std::to_string(config.nodeNotifyPort),
                                         std::to_string(config.nodeCommandPort),
                                         std::to_string(config.hostDatagramPort),
                                         std::to_string(config.nodeDatagramPort)};
        argv.insert(argv.end(), options.begin(), options.end());
        int32_t error = 0;
        pid_ = platform::StartProgram(argv, error);
        EXPECT_GT(pid_, 0) << "cannot start " << QUARN_TEST_RENDER_NODE << ": " << error;
        EXPECT_TRUE(NetRunWaitFor([&] {
            return NetRunListening(address_, config.nodeNotifyPort) && NetRunListening(address_, config.nodeCommandPort);
        })) << "the node does not listen";
    }
    ~NetRunNodeProcess()
    {
        platform::EndProgram(pid_);
        NetRunWaitFor([&] { return !platform::ProgramRunning(pid_); }, 5000);
    }
    uint32_t Address() const { return address_; }
    bool Running() const { return platform::ProgramRunning(pid_); }

private:
    uint32_t address_;
    int32_t pid_ = 0;
};
