#pragma once
// CNetSocket, the one endpoint type of network rendering: a TCP stream or UDP datagram socket
// with what its connection agreed on (capability flags, the peer's protocol word and host name).
// On a non-blocking socket it offers transfers of exact byte counts that give up after the
// configured seconds without progress, 32-bit integers in network byte order, the handshake both
// ends of every TCP connection run, blocks with optional compression, and 255-byte datagrams.
//
// The handshake, per direction, each side writing before it reads (264 bytes):
//   int32 kNetProtocolId   network order; another word closes the connection, nothing more is sent
//   int32 flags            network order; bit 0 = can expand compressed blocks; both sides keep the AND
//   char[256] host name    NUL-terminated, zero-filled
//
// A block: int32 0 then the bytes (raw), or int32 1, int32 total, then chunks {int32 L, L bytes
// of one compressed block (quarn/images/PNGCompression.h) of at most 16000 input bytes}.
//
// A CNetSocket is a plain value: copying it copies the handle, destroying it closes nothing;
// whoever holds the record closes it with Close.

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

class ICompression;

// The protocol word of every handshake, command frame and datagram ('QNR1').
constexpr uint32_t kNetProtocolId = 0x514E5231u;

constexpr uint32_t kNetFlagCompression = 1u;
constexpr size_t kNetHostNameSize = 256;
constexpr size_t kNetDatagramSize = 255;
constexpr size_t kNetTransferPiece = 64000;     // most bytes per system call
constexpr uint32_t kNetChunkInput = 16000;      // most input bytes per compressed chunk
constexpr uint32_t kNetChunkBuffer = 16100;     // the receiver's chunk buffer
constexpr uint32_t kNetCompressThreshold = 256; // smaller blocks always travel raw
constexpr uint32_t kNetBroadcastAddress = 0xFFFFFFFFu;

class netsocket_runtime_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class netsocket_timeout_error : public netsocket_runtime_error {
public:
    using netsocket_runtime_error::netsocket_runtime_error;
};

// Ports, addresses and timers of network rendering, one set per process. Tests install their
// own (SetNetConfig) before they start sockets: nodes bound to their own loopback addresses, a
// fast clock, a missing compression library.
struct SNetConfig {
    uint16_t nodeNotifyPort = 28257;  // TCP: the node's notifications
    uint16_t nodeCommandPort = 28258; // TCP: the host's commands and the node's replies
    uint16_t hostDatagramPort = 28260;
    uint16_t nodeDatagramPort = 28261;
    uint32_t broadcastAddress = kNetBroadcastAddress; // network order
    int64_t transferTimeout = 20;                     // seconds without progress
    int64_t (*secondsClock)() = nullptr;              // null: the system's seconds clock
    std::string compressionLibrary;                   // empty: the program's own library
    int64_t discoveryWindow = 5;                      // seconds of quiet that end a detection or query
    uint32_t nodeAnswerPauseMs = 1000;                // a node's pause after each datagram poll
};
const SNetConfig& NetConfig();
void SetNetConfig(const SNetConfig& config);
// Seconds of the configured clock.
int64_t NetSeconds();

// The socket library's use count: the first start-up creates the shared compressor, the last
// clean-up releases it.
void NetSocketStartup();
void NetSocketCleanup();
int NetSocketUseCount();
// The shared compressor, or null when the library is missing or the sockets are not started.
ICompression* NetSocketCompressor();

class CNetSocket {
public:
    CNetSocket();

    // A bound non-blocking socket on bindAddress (network order, 0 for any); TCP listens.
    void Init(uint16_t bindPort, uint16_t sendPort, bool udp, uint32_t bindAddress = 0);
    // Takes a pending connection (waiting at most 100 microseconds) into connection and runs
    // the handshake on it; false when none was pending or the peer was refused.
    bool Accept(CNetSocket& connection);
    // Connects to an IPv4 address (network order) and runs the handshake.
    bool Connect(uint32_t address, uint16_t port);
    void Close();
    // True when the socket is readable within 100 microseconds, or within the given ones.
    bool Poll() const;
    bool Poll(long microseconds) const;
    // A zero-length send succeeds.
    bool IsAlive() const;

    uint32_t read_data(void* buffer, uint32_t n);
    uint32_t write_data(const void* buffer, uint32_t n);
    void ReadInt32(uint32_t& value);
    void ReadInt32(int32_t& value);
    void WriteInt32(uint32_t value);
    void WriteBlock(const void* data, uint32_t length);
    // Never writes more than length bytes into destination.
    void ReadBlock(void* destination, uint32_t length);

    void GetPeerName(char name[kNetHostNameSize]) const;
    std::string GetPeerAddressText() const;

    // 255 bytes to the address (network order; kNetBroadcastAddress broadcasts) on the send
    // port: 255, or 0.
    uint32_t SendDatagram(const uint8_t data[kNetDatagramSize], uint32_t address);
    // One datagram cut to 255 bytes when one is readable within 100 microseconds: its sender's
    // address (network order), or 0.
    uint32_t ReceiveDatagram(uint8_t data[kNetDatagramSize]);

    bool HoldsSocket() const { return m_hSocket >= 0; }
    int Handle() const { return m_hSocket; }

    uint16_t m_usSendPort = 0;
    uint32_t m_unFlags = 0;
    uint32_t m_unPeerProtocol = 0;
    char m_szPeerName[kNetHostNameSize] = {};
    int m_hSocket = -1;

private:
    bool Handshake();
};

// Dotted text of an IPv4 address in network order.
std::string AddressToText(uint32_t address);
// Dotted text of the local host name's first address; empty when the name does not resolve.
std::string GetLocalAddressText();
// The local host name; the local address text when the name is empty or cannot be read.
std::string GetLocalHostName();
