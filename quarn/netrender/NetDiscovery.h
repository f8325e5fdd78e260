#pragma once
// Render-node discovery over UDP. The host's socket (bound to the host datagram port, sending
// to the node port) and its two answer queues are process-wide; a listener thread sorts the
// answers into them. A node answers requests on its own socket and announces itself at start.
//
// A datagram, exactly 255 bytes, integers 32-bit network order:
//   offset size  field
//      0     4   kNetProtocolId; datagrams with another word are ignored
//      4     4   kind, a four-character code
//      8     4   status (answers): 1 busy, 2 idle, 4 no worker
//     12   243   name: the first 243 bytes of a 256-byte NUL-terminated field
// In the host's queues the protocol word of a record is replaced by its sender's address.

#include "quarn/netrender/NetCommands.h"
#include "quarn/netrender/NetSocket.h"

#include <cstdint>
#include <functional>

class CNetJobDispatcher;

constexpr uint32_t kNetDgDetect = NetCode("DTCT");       // host, broadcast
constexpr uint32_t kNetDgDetectAnswer = NetCode("DTAS"); // node, to the DTCT's sender
constexpr uint32_t kNetDgGetStatus = NetCode("GETS");
constexpr uint32_t kNetDgWhoIs = NetCode("WHOS");
constexpr uint32_t kNetDgAreYouThere = NetCode("RUTH");
constexpr uint32_t kNetDgIAmHere = NetCode("IMHR");      // node, to the request's sender
constexpr uint32_t kNetDgUpdate = NetCode("UPDT");       // host, to one node
constexpr uint32_t kNetDgUpdateAnswer = NetCode("UPAS"); // node, status only
constexpr uint32_t kNetDgIAmStarting = NetCode("IJST");  // node, broadcast at its start

struct SNetDatagram {
    uint32_t protocol = kNetProtocolId; // in the host's queues: the sender's address
    uint32_t kind = 0;
    int32_t status = 0;
    char name[kNetHostNameSize] = {};
};
void WriteNetDatagram(const SNetDatagram& datagram, uint8_t bytes[kNetDatagramSize]);
// The name always ends inside its field.
SNetDatagram ReadNetDatagram(const uint8_t bytes[kNetDatagramSize]);

// ---- Host -------------------------------------------------------------------------------------

// The process-wide host socket; the server opens it when it starts and closes it when it stops.
void OpenDiscoverySocket(uint32_t bindAddress = 0);
void CloseDiscoverySocket();

// What the listener needs of the server: its running flag and a walk of its jobs in list order
// under the server's shared hold.
class INetJobList {
public:
    virtual ~INetJobList() = default;
    virtual bool IsRunning() const = 0;
    virtual void ForEachJob(const std::function<void(CNetJobDispatcher&)>& visit) = 0;
};

// The listener thread's loop, while the server runs: DTAS and UPAS into their queues; IJST goes to
// every job's OnClientAnnounced when the sender lies on a network this host is attached to.
void ListenForAnswers(INetJobList& server);
// Broadcasts DTCT and adds every answer to the job until the quiet window has passed since the
// last one; the seconds it took.
int64_t AutoDetectClients(CNetJobDispatcher* job, const char* name);
// The status a node gives to UPDT within the quiet window, or 3 (kNodeUnknown) without one.
int32_t QueryNodeStatus(uint32_t address);

// ---- Node -------------------------------------------------------------------------------------

// What the answering loop needs of the node: its running flag and its worker's status.
class INetNodeStatus {
public:
    virtual ~INetNodeStatus() = default;
    virtual bool IsRunning() const = 0;
    // 1 busy, 2 idle, 4 no worker.
    virtual int32_t WorkerStatus() const = 0;
};

// The node's datagram loop on its own socket bound to the node port of bindAddress.
void AnswerToBroadcastMessages(INetNodeStatus* node, uint32_t bindAddress = 0);
// Answers one datagram read from the node's socket, if it is a request; true when one was sent.
bool AnswerDiscoveryRequest(CNetSocket& socket, int32_t status);
// IJST with status 2 and the host name, from a socket of its own; errors are ignored.
void AnnounceNode(uint32_t bindAddress = 0);
