#include "quarn/netrender/NetDiscovery.h"

#include "fulcrum/core/FcSemaphore.h"
#include "fulcrum/core/FcThread.h"
#include "platform/NetSockets.h"
#include "quarn/netrender/Client.h"
#include "quarn/netrender/NetJobDispatcher.h"

#include <chrono>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <thread>

namespace {

constexpr size_t kNetDiscoveryNameBytes = kNetDatagramSize - 12;

struct SNetDiscoveryQueue {
    std::deque<SNetDatagram> records;
    CFcSemaphore lock{5};

    void Append(const SNetDatagram& record)
    {
        CFcSemaphoreHolder hold(lock);
        records.push_back(record);
    }
    // A copy of the front record, if any.
    bool Front(SNetDatagram& record)
    {
        CFcSemaphoreSoftHolder hold(lock);
        if (records.empty())
            return false;
        record = records.front();
        return true;
    }
    void PopFront()
    {
        CFcSemaphoreHolder hold(lock);
        if (!records.empty())
            records.pop_front();
    }
};

struct SNetDiscoveryHost {
    CNetSocket socket;
    SNetDiscoveryQueue detections;
    SNetDiscoveryQueue statuses;
};

// The queues live for the whole process.
SNetDiscoveryHost& NetDiscoveryHost()
{
    static SNetDiscoveryHost* host = new SNetDiscoveryHost();
    return *host;
}

void NetDiscoveryPut32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value >> 24);
    at[1] = uint8_t(value >> 16);
    at[2] = uint8_t(value >> 8);
    at[3] = uint8_t(value);
}

uint32_t NetDiscoveryGet32(const uint8_t* at)
{
    return (uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | at[3];
}

void NetDiscoverySleep(uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void NetDiscoverySetName(SNetDatagram& datagram, const std::string& name)
{
    std::strncpy(datagram.name, name.c_str(), kNetHostNameSize - 1);
    datagram.name[kNetHostNameSize - 1] = '\0';
}

} // namespace

void WriteNetDatagram(const SNetDatagram& datagram, uint8_t bytes[kNetDatagramSize])
{
    NetDiscoveryPut32(bytes, datagram.protocol);
    NetDiscoveryPut32(bytes + 4, datagram.kind);
    NetDiscoveryPut32(bytes + 8, uint32_t(datagram.status));
    std::memcpy(bytes + 12, datagram.name, kNetDiscoveryNameBytes);
}

SNetDatagram ReadNetDatagram(const uint8_t bytes[kNetDatagramSize])
{
    SNetDatagram datagram;
    datagram.protocol = NetDiscoveryGet32(bytes);
    datagram.kind = NetDiscoveryGet32(bytes + 4);
    datagram.status = int32_t(NetDiscoveryGet32(bytes + 8));
    // The bytes past the 243 received ones stay zero, so a cut name still ends.
    std::memcpy(datagram.name, bytes + 12, kNetDiscoveryNameBytes);
    return datagram;
}

// ---- Host -------------------------------------------------------------------------------------

void OpenDiscoverySocket(uint32_t bindAddress)
{
    const SNetConfig& config = NetConfig();
    CNetSocket& socket = NetDiscoveryHost().socket;
    socket.Close();
    socket.Init(config.hostDatagramPort, config.nodeDatagramPort, true, bindAddress);
}

void CloseDiscoverySocket()
{
    NetDiscoveryHost().socket.Close();
}

void ListenForAnswers(INetJobList& server)
{
    SNetDiscoveryHost& host = NetDiscoveryHost();
    while (server.IsRunning()) {
        uint8_t bytes[kNetDatagramSize];
        const uint32_t sender = host.socket.ReceiveDatagram(bytes);
        SNetDatagram datagram = sender ? ReadNetDatagram(bytes) : SNetDatagram();
        // Answers and announcements add their senders to jobs, which then receive the scene:
        // only machines on a network this host is attached to are taken.
        if (sender != 0 && datagram.protocol == kNetProtocolId) {
            datagram.protocol = sender;
            if (datagram.kind == kNetDgDetectAnswer && platform::IsOnAttachedSubnet(sender)) {
                host.detections.Append(datagram);
            } else if (datagram.kind == kNetDgUpdateAnswer) {
                host.statuses.Append(datagram);
            } else if (datagram.kind == kNetDgIAmStarting && platform::IsOnAttachedSubnet(sender)) {
                server.ForEachJob(
                    [&](CNetJobDispatcher& job) { job.OnClientAnnounced(sender, datagram.status, datagram.name); });
            }
        }
        CFcThread::doEvents();
        NetDiscoverySleep(50);
    }
}

int64_t AutoDetectClients(CNetJobDispatcher* job, const char* name)
{
    if (!job)
        throw std::invalid_argument("CNetFragProcServer::AutoDetectClients : pJob == NULL");
    SNetDiscoveryHost& host = NetDiscoveryHost();
    SNetDatagram request;
    request.kind = kNetDgDetect;
    if (name)
        NetDiscoverySetName(request, name);
    uint8_t bytes[kNetDatagramSize];
    WriteNetDatagram(request, bytes);
    host.socket.SendDatagram(bytes, NetConfig().broadcastAddress);
    const int64_t start = NetSeconds();
    int64_t lastAnswer = start;
    while (NetSeconds() - lastAnswer < NetConfig().discoveryWindow) {
        SNetDatagram answer;
        while (host.detections.Front(answer)) {
            job->AddClient(answer.protocol, answer.status, answer.name);
            host.detections.PopFront();
            lastAnswer = NetSeconds();
        }
        NetDiscoverySleep(100);
    }
    return NetSeconds() - start;
}

int32_t QueryNodeStatus(uint32_t address)
{
    SNetDiscoveryHost& host = NetDiscoveryHost();
    SNetDatagram request;
    request.kind = kNetDgUpdate;
    uint8_t bytes[kNetDatagramSize];
    WriteNetDatagram(request, bytes);
    host.socket.SendDatagram(bytes, address);
    int32_t status = kNodeUnknown;
    bool answered = false;
    const int64_t start = NetSeconds();
    while (NetSeconds() - start < NetConfig().discoveryWindow) {
        SNetDatagram answer;
        bool any = false;
        while (host.statuses.Front(answer)) {
            any = true;
            if (answer.protocol == address) {
                status = answer.status;
                answered = true;
            }
            // Answers of other nodes queued meanwhile are consumed as well.
            host.statuses.PopFront();
        }
        if (!any && answered)
            break;
        NetDiscoverySleep(100);
    }
    return status;
}

// ---- Node -------------------------------------------------------------------------------------

bool AnswerDiscoveryRequest(CNetSocket& socket, int32_t status)
{
    uint8_t bytes[kNetDatagramSize];
    const uint32_t sender = socket.ReceiveDatagram(bytes);
    if (sender == 0)
        return false;
    SNetDatagram datagram = ReadNetDatagram(bytes);
    if (datagram.protocol != kNetProtocolId)
        return false;
    switch (datagram.kind) {
    case kNetDgDetect:
        datagram.kind = kNetDgDetectAnswer;
        NetDiscoverySetName(datagram, GetLocalHostName());
        break;
    case kNetDgGetStatus:
    case kNetDgWhoIs:
    case kNetDgAreYouThere:
        datagram.kind = kNetDgIAmHere;
        NetDiscoverySetName(datagram, GetLocalHostName());
        break;
    case kNetDgUpdate:
        datagram.kind = kNetDgUpdateAnswer; // the request's name bytes go back unchanged
        break;
    default:
        return false;
    }
    datagram.status = status;
    WriteNetDatagram(datagram, bytes);
    return socket.SendDatagram(bytes, sender) == kNetDatagramSize;
}

void AnswerToBroadcastMessages(INetNodeStatus* node, uint32_t bindAddress)
{
    if (!node)
        throw std::invalid_argument("CNetFragProcClient::AnswerToBroadcastMessages : pVoid == NULL");
    const SNetConfig& config = NetConfig();
    CNetSocket socket;
    socket.Init(config.nodeDatagramPort, config.hostDatagramPort, true, bindAddress);
    try {
        while (node->IsRunning()) {
            AnswerDiscoveryRequest(socket, node->WorkerStatus());
            CFcThread::doEvents();
            NetDiscoverySleep(config.nodeAnswerPauseMs);
        }
    } catch (...) {
        socket.Close();
        throw;
    }
    socket.Close();
}

void AnnounceNode(uint32_t bindAddress)
{
    try {
        const SNetConfig& config = NetConfig();
        CNetSocket socket;
        socket.Init(config.nodeDatagramPort, config.hostDatagramPort, true, bindAddress);
        SNetDatagram datagram;
        datagram.kind = kNetDgIAmStarting;
        datagram.status = kNodeIdle;
        NetDiscoverySetName(datagram, GetLocalHostName());
        uint8_t bytes[kNetDatagramSize];
        WriteNetDatagram(datagram, bytes);
        socket.SendDatagram(bytes, config.broadcastAddress);
        socket.Close();
    } catch (const netsocket_runtime_error&) {
        // A node starts without its announcement.
    }
}
