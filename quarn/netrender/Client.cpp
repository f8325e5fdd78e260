/*
 * Sets up and closes a node's two connections, moves command frames over them and converts the
 * client to and from its stored record. Commands leave through m_socketOut and notifications
 * arrive through m_socketIn, so Connect must have succeeded before either direction works. A
 * failed Connect or a Disconnect leaves both sockets closed and m_nState telling which of the two
 * happened. The record functions build every number byte by byte, so the stored form does not
 * depend on the host's byte order or struct layout.
 */
#include "quarn/netrender/Client.h"

#include "quarn/netrender/NetCommands.h"

#include <cstring>

namespace {

// 12 bytes of numbers and padding, 256 of name and 4 for the handle: 12 + 256 + 4 = 272.
constexpr size_t kClientSocketRecordSize = 272;

void ClientPut32(uint8_t* at, uint32_t value)
{
    at[0] = uint8_t(value);
    at[1] = uint8_t(value >> 8);
    at[2] = uint8_t(value >> 16);
    at[3] = uint8_t(value >> 24);
}

uint32_t ClientGet32(const uint8_t* at)
{
    return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) | (uint32_t(at[3]) << 24);
}

// The memset comes first because the two padding bytes and the handle's last four bytes are not
// written afterwards and must be stored as zero.
void ClientWriteSocket(const CNetSocket& socket, uint8_t* at)
{
    std::memset(at, 0, kClientSocketRecordSize);
    at[0] = uint8_t(socket.m_usSendPort);
    at[1] = uint8_t(socket.m_usSendPort >> 8);
    ClientPut32(at + 4, socket.m_unFlags);
    ClientPut32(at + 8, socket.m_unPeerProtocol);
    std::memcpy(at + 12, socket.m_szPeerName, kNetHostNameSize);
}

CNetSocket ClientReadSocket(const uint8_t* at)
{
    CNetSocket socket;
    socket.m_usSendPort = uint16_t(at[0] | (at[1] << 8));
    socket.m_unFlags = ClientGet32(at + 4);
    socket.m_unPeerProtocol = ClientGet32(at + 8);
    std::memcpy(socket.m_szPeerName, at + 12, kNetHostNameSize);
    // The stored name may fill its whole field, so the last byte is forced to NUL before anything
    // prints or measures it.
    socket.m_szPeerName[kNetHostNameSize - 1] = '\0';
    return socket;
}

} // namespace

// ---- Connections ------------------------------------------------------------------------------

bool CClient::Connect()
{
    const SNetConfig& config = NetConfig();
    try {
        // The order matters: the command port is tried only once the notification connection is
        // up. Success leaves m_nState as it was; only failure changes it here.
        if (m_socketIn.Connect(m_unAddress, config.nodeNotifyPort) && m_socketIn.IsAlive() &&
            m_socketOut.Connect(m_unAddress, config.nodeCommandPort) && m_socketOut.IsAlive())
            return true;
    } catch (const netsocket_runtime_error&) {
        // The first connection may already be open when the second one throws, so both are closed
        // before the exception goes on to the caller.
        m_socketIn.Close();
        m_socketOut.Close();
        m_nState = kClientFailed;
        throw;
    }
    m_socketIn.Close();
    m_socketOut.Close();
    m_nState = kClientFailed;
    return false;
}

// One lost connection makes the whole client dead, so SendCommand also refuses when only the
// notification side is gone.
bool CClient::IsAlive() const
{
    return m_socketOut.IsAlive() && m_socketIn.IsAlive();
}

void CClient::SendCommand(uint32_t code)
{
    if (!IsAlive())
        throw netsocket_runtime_error("CClient::SendCommand failed");
    WriteCommandFrame(m_socketOut, code);
}

void CClient::RecvCommand(uint32_t& code)
{
    if (!IsAlive())
        throw netsocket_runtime_error("CClient::RecvCommand failed");
    ReadCommandFrame(m_socketIn, code, "CNetJobDispatcher::RecvCommand failed");
}

void CClient::Disconnect()
{
    // The test comes before any change: when it throws, the sockets, state and availability are as
    // they were.
    if (!m_socketOut.IsAlive())
        throw netsocket_runtime_error("CClient::Disconnect failed");
    m_socketOut.Close();
    m_socketIn.Close();
    m_nState = kClientToConnect;
    m_nAvailability = kNodeUnknown;
}

// ---- The stored record ------------------------------------------------------------------------

void WriteClientRecord(const CClient& client, uint8_t record[kClientRecordSize])
{
    // Clearing the record first gives zeros for the step position at 812 and the padding at 821,
    // which nothing below writes.
    std::memset(record, 0, kClientRecordSize);
    ClientWriteSocket(client.m_socketIn, record);
    ClientWriteSocket(client.m_socketOut, record + 272);
    ClientPut32(record + 544, uint32_t(client.m_nState));
    ClientPut32(record + 548, uint32_t(client.m_nAvailability));
    ClientPut32(record + 552, client.m_unAddress);
    std::memcpy(record + 556, client.m_szName, kNetHostNameSize);
    record[820] = client.m_bSplitPending ? 1 : 0;
}

CClient ReadClientRecord(const uint8_t record[kClientRecordSize])
{
    // m_itStep keeps its default kClientNoStep, since a position in the step table has no meaning
    // after a restart.
    CClient client;
    client.m_socketIn = ClientReadSocket(record);
    client.m_socketOut = ClientReadSocket(record + 272);
    client.m_nState = int32_t(ClientGet32(record + 544));
    client.m_nAvailability = int32_t(ClientGet32(record + 548));
    client.m_unAddress = ClientGet32(record + 552);
    std::memcpy(client.m_szName, record + 556, kNetHostNameSize);
    client.m_szName[kNetHostNameSize - 1] = '\0';
    client.m_bSplitPending = record[820] != 0;
    return client;
}

std::ostream& operator<<(std::ostream& out, const CClient& client)
{
    return out << "CClient{" << AddressToText(client.m_unAddress) << " \"" << client.m_szName
               << "\" state " << client.m_nState << " availability " << client.m_nAvailability
               << (client.m_bSplitPending ? " split pending" : "") << "}";
}
