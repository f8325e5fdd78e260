#include "quarn/netrender/NetSocket.h"

#include "platform/NetSockets.h"
#include "quarn/images/PNGCompression.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <ctime>
#include <mutex>
#include <thread>

namespace {

std::mutex gNetSocketLibraryLock;
int gNetSocketUses = 0;
ICompression* gNetSocketCompressor = nullptr;
SNetConfig gNetSocketConfig;

// How long one wait for a stalled transfer lasts before the clock is sampled again.
constexpr long kNetSocketRetryMicros = 5000;
constexpr long kNetSocketPollMicros = 100;

void NetSocketFail(const char* text)
{
    throw netsocket_runtime_error(text);
}

} // namespace

// ---- Configuration and the socket library -----------------------------------------------------

const SNetConfig& NetConfig()
{
    return gNetSocketConfig;
}

void SetNetConfig(const SNetConfig& config)
{
    gNetSocketConfig = config;
}

int64_t NetSeconds()
{
    return gNetSocketConfig.secondsClock ? gNetSocketConfig.secondsClock() : int64_t(std::time(nullptr));
}

void NetSocketStartup()
{
    std::lock_guard<std::mutex> hold(gNetSocketLibraryLock);
    if (gNetSocketUses == 0)
        gNetSocketCompressor = CreatePNGCompression(gNetSocketConfig.compressionLibrary);
    ++gNetSocketUses;
}

void NetSocketCleanup()
{
    std::lock_guard<std::mutex> hold(gNetSocketLibraryLock);
    if (gNetSocketUses == 0)
        NetSocketFail("Terminate failed");
    if (--gNetSocketUses == 0 && gNetSocketCompressor) {
        gNetSocketCompressor->Release();
        gNetSocketCompressor = nullptr;
    }
}

int NetSocketUseCount()
{
    std::lock_guard<std::mutex> hold(gNetSocketLibraryLock);
    return gNetSocketUses;
}

ICompression* NetSocketCompressor()
{
    std::lock_guard<std::mutex> hold(gNetSocketLibraryLock);
    return gNetSocketCompressor;
}

// ---- Set-up -----------------------------------------------------------------------------------

CNetSocket::CNetSocket() : m_unFlags(NetSocketCompressor() ? kNetFlagCompression : 0u) {}

void CNetSocket::Init(uint16_t bindPort, uint16_t sendPort, bool udp, uint32_t bindAddress)
{
    // The address is bound directly: a host name that does not resolve (as in many containers)
    // must not keep the sockets from starting.
    m_hSocket = platform::OpenSocket(udp ? platform::SocketKind::kDatagram : platform::SocketKind::kStream);
    if (m_hSocket < 0)
        NetSocketFail("Initialize failed");
    // Listeners reuse their port at once after a restart, as Windows sockets allow.
    const bool optionsSet =
        (!udp || platform::SetSocketBroadcast(m_hSocket)) && platform::SetSocketReuseAddress(m_hSocket);
    if (!optionsSet || !platform::SetSocketNonBlocking(m_hSocket) ||
        !platform::BindSocket(m_hSocket, bindAddress, bindPort)) {
        Close();
        NetSocketFail("Initialize failed");
    }
    if (!udp)
        platform::ListenSocket(m_hSocket, 3);
    m_usSendPort = sendPort;
}

bool CNetSocket::Accept(CNetSocket& connection)
{
    if (connection.HoldsSocket())
        NetSocketFail("Initialize failed");
    if (!Poll())
        return false;
    connection.m_hSocket = platform::AcceptSocket(m_hSocket);
    if (!connection.HoldsSocket())
        return false;
    platform::SetSocketNoDelay(connection.m_hSocket);
    return connection.Handshake();
}

bool CNetSocket::Connect(uint32_t address, uint16_t port)
{
    if (HoldsSocket())
        NetSocketFail("Initialize failed");
    m_hSocket = platform::OpenSocket(platform::SocketKind::kStream);
    if (m_hSocket < 0)
        NetSocketFail("Initialize failed");
    if (!platform::ConnectSocket(m_hSocket, address, port)) {
        Close();
        return false;
    }
    if (!platform::SetSocketNonBlocking(m_hSocket))
        return false;
    platform::SetSocketNoDelay(m_hSocket);
    return Handshake();
}

bool CNetSocket::Handshake()
{
    WriteInt32(kNetProtocolId);
    ReadInt32(m_unPeerProtocol);
    if (m_unPeerProtocol != kNetProtocolId) {
        Close();
        return false;
    }
    WriteInt32(m_unFlags);
    uint32_t peerFlags = 0;
    ReadInt32(peerFlags);
    m_unFlags &= peerFlags;
    char local[kNetHostNameSize] = {};
    const std::string name = GetLocalHostName();
    std::memcpy(local, name.data(), std::min(name.size(), kNetHostNameSize - 1));
    write_data(local, kNetHostNameSize);
    read_data(m_szPeerName, kNetHostNameSize);
    // The peer's field need not end in a NUL.
    m_szPeerName[kNetHostNameSize - 1] = '\0';
    return true;
}

void CNetSocket::Close()
{
    platform::CloseSocket(m_hSocket);
    m_hSocket = -1;
}

bool CNetSocket::Poll() const
{
    return Poll(kNetSocketPollMicros);
}

bool CNetSocket::Poll(long microseconds) const
{
    return platform::WaitSocketReadable(m_hSocket, microseconds);
}

bool CNetSocket::IsAlive() const
{
    if (m_hSocket < 0)
        return false;
    return platform::SendSome(m_hSocket, nullptr, 0) != platform::kSocketFailed;
}

// ---- Transfers --------------------------------------------------------------------------------

uint32_t CNetSocket::read_data(void* buffer, uint32_t n)
{
    auto* at = static_cast<uint8_t*>(buffer);
    uint32_t left = n;
    int64_t lastProgress = NetSeconds();
    while (left > 0) {
        const long got = platform::ReceiveSome(m_hSocket, at, std::min<size_t>(left, kNetTransferPiece));
        if (got > 0) {
            at += got;
            left -= uint32_t(got);
            lastProgress = NetSeconds();
            continue;
        }
        if (got == platform::kSocketFailed)
            NetSocketFail("CNetSocket::read_data : recv returned < 0");
        // 0 is the peer's end of the connection: no data will ever come. The time limit is for
        // a peer that is there but silent.
        if (got == 0)
            NetSocketFail("CNetSocket::read_data : connection closed by the peer");
        if (NetSeconds() - lastProgress > gNetSocketConfig.transferTimeout)
            throw netsocket_timeout_error("CNetSocket::read_data timed out");
        platform::WaitSocketReadable(m_hSocket, kNetSocketRetryMicros);
    }
    return n;
}

uint32_t CNetSocket::write_data(const void* buffer, uint32_t n)
{
    const auto* at = static_cast<const uint8_t*>(buffer);
    uint32_t left = n;
    int64_t lastProgress = NetSeconds();
    while (left > 0) {
        const long sent = platform::SendSome(m_hSocket, at, std::min<size_t>(left, kNetTransferPiece));
        if (sent > 0) {
            at += sent;
            left -= uint32_t(sent);
            lastProgress = NetSeconds();
            continue;
        }
        if (sent == platform::kSocketFailed)
            NetSocketFail("CNetSocket::write_data : send returned < 0");
        if (NetSeconds() - lastProgress > gNetSocketConfig.transferTimeout)
            throw netsocket_timeout_error("CNetSocket::write_data timed out");
        platform::WaitSocketWritable(m_hSocket, kNetSocketRetryMicros);
    }
    return n;
}

void CNetSocket::ReadInt32(uint32_t& value)
{
    uint8_t bytes[4];
    read_data(bytes, 4);
    value = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
}

void CNetSocket::ReadInt32(int32_t& value)
{
    uint32_t word = 0;
    ReadInt32(word);
    value = int32_t(word);
}

void CNetSocket::WriteInt32(uint32_t value)
{
    const uint8_t bytes[4] = {uint8_t(value >> 24), uint8_t(value >> 16), uint8_t(value >> 8), uint8_t(value)};
    write_data(bytes, 4);
}

// ---- Names and datagrams ----------------------------------------------------------------------

void CNetSocket::GetPeerName(char name[kNetHostNameSize]) const
{
    std::memcpy(name, m_szPeerName, kNetHostNameSize);
}

std::string CNetSocket::GetPeerAddressText() const
{
    uint32_t address = 0;
    return platform::PeerAddress(m_hSocket, address) ? AddressToText(address) : std::string();
}

uint32_t CNetSocket::SendDatagram(const uint8_t data[kNetDatagramSize], uint32_t address)
{
    const long sent = platform::SendDatagramTo(m_hSocket, data, kNetDatagramSize, address, m_usSendPort);
    return sent == long(kNetDatagramSize) ? uint32_t(kNetDatagramSize) : 0u;
}

uint32_t CNetSocket::ReceiveDatagram(uint8_t data[kNetDatagramSize])
{
    if (!Poll())
        return 0;
    uint32_t sender = 0;
    std::memset(data, 0, kNetDatagramSize);
    if (platform::ReceiveDatagramFrom(m_hSocket, data, kNetDatagramSize, sender) < 0)
        return 0;
    return sender;
}

std::string AddressToText(uint32_t address)
{
    return platform::IPv4ToText(address);
}

std::string GetLocalAddressText()
{
    uint32_t address = 0;
    const std::string name = platform::LocalHostName();
    return platform::ResolveIPv4(name.c_str(), address) ? AddressToText(address) : std::string();
}

std::string GetLocalHostName()
{
    std::string name = platform::LocalHostName();
    if (name.empty())
        name = GetLocalAddressText();
    return name.substr(0, kNetHostNameSize - 1);
}
