#pragma once
// CClient, the render host's record of one render node inside one job: the two connections
// the host opens (the node's notification port and its command port), the connection state and
// availability, the node's address and name, its step and whether a split request is pending.
//
// The stored record, 824 bytes, little-endian, in the job journal and the client list file:
//   offset size  field
//      0   272   m_socketIn  (socket record below)
//    272   272   m_socketOut (socket record below)
//    544     4   m_nState, signed
//    548     4   m_nAvailability, signed
//    552     4   m_unAddress: the IPv4 address's bytes in network order
//    556   256   m_szName, NUL-terminated
//    812     8   m_itStep: 0 (a position in memory only)
//    820     1   m_bSplitPending
//    821     3   -
// Socket record: 0 send port (16-bit), 2 padding, 4 m_unFlags, 8 m_unPeerProtocol,
// 12 m_szPeerName (256), 268 handle: 0 (a handle is meaningful only in the process that made it).

#include "quarn/netrender/NetSocket.h"

#include <cstddef>
#include <cstdint>
#include <ostream>

// m_nState.
enum : int32_t {
    kClientWorking = 0,      // a step was sent
    kClientIdle = 2,         // connected, in the job's idle list
    kClientToConnect = 3,    // new, enabled, disconnected, or reported idle
    kClientFailed = 4,       // connection failed or lost; retried later
    kClientDisabled = 5,     // disabled by the user
};
// m_nAvailability, as the node reports it over UDP.
enum : int32_t {
    kNodeBusy = 1,
    kNodeIdle = 2,
    kNodeUnknown = 3,
    kNodeNoWorker = 4,
    kNodeDisabled = 5,
};

constexpr size_t kClientRecordSize = 824;
constexpr size_t kClientNoStep = size_t(-1);

class CClient {
public:
    // Connects the notification port, then the command port; both run the handshake. On
    // failure both sockets are closed and the state is kClientFailed.
    bool Connect();
    bool IsAlive() const;
    // The command frame on the command connection.
    void SendCommand(uint32_t code);
    // A notification frame from the notification connection.
    void RecvCommand(uint32_t& code);
    // Closes both connections; state and availability become 3.
    void Disconnect();

    CNetSocket m_socketIn;
    CNetSocket m_socketOut;
    int32_t m_nState = kClientToConnect;
    int32_t m_nAvailability = kNodeUnknown;
    uint32_t m_unAddress = 0;
    char m_szName[kNetHostNameSize] = {};
    size_t m_itStep = kClientNoStep; // position of the client's step in the job's step table
    bool m_bSplitPending = false;
};

void WriteClientRecord(const CClient& client, uint8_t record[kClientRecordSize]);
// A client built from a stored record: both socket records without handles, the states, the
// address, the name (NUL forced at its end) and the split flag; no step.
CClient ReadClientRecord(const uint8_t record[kClientRecordSize]);

std::ostream& operator<<(std::ostream& out, const CClient& client);
