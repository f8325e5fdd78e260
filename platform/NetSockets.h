#pragma once
// IPv4 sockets for network rendering: TCP streams and UDP datagrams over POSIX sockets, with
// the few operations the socket layer above needs. Handles are plain descriptors (-1 for none);
// every transfer is non-blocking and reports a would-block apart from a failure.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace platform {

constexpr int kNoSocket = -1;

enum class SocketKind { kStream, kDatagram };

// Result of one send or receive: bytes moved (> 0), 0, kWouldBlock or kFailed.
constexpr long kSocketWouldBlock = -1;
constexpr long kSocketFailed = -2;

// A new socket, or kNoSocket.
int OpenSocket(SocketKind kind);
void CloseSocket(int handle);

// Socket options; false on failure.
bool SetSocketNonBlocking(int handle);
bool SetSocketReuseAddress(int handle);
bool SetSocketBroadcast(int handle);
// Sends small writes at once instead of gathering them (commands and block heads are small).
bool SetSocketNoDelay(int handle);

// Binds to an IPv4 address (network order, 0 for any) and port (host order).
bool BindSocket(int handle, uint32_t address, uint16_t port);
bool ListenSocket(int handle, int backlog);
// A pending connection switched to non-blocking (POSIX accepted sockets do not inherit the
// listener's mode), or kNoSocket.
int AcceptSocket(int handle);
// Blocking connect to an IPv4 address (network order) and port (host order).
bool ConnectSocket(int handle, uint32_t address, uint16_t port);

// True when the socket is readable (or has an error or end of stream to report) within the
// given microseconds.
bool WaitSocketReadable(int handle, long microseconds);
bool WaitSocketWritable(int handle, long microseconds);
// True when any of the sockets is readable (or has an error or end of stream to report) within
// the given microseconds; handles below 0 are left out, and with none it only waits.
bool WaitAnySocketReadable(std::span<const int> handles, long microseconds);

// One send or receive of at most n bytes; never raises SIGPIPE.
long SendSome(int handle, const void* data, size_t n);
long ReceiveSome(int handle, void* data, size_t n);

// One datagram of n bytes to an IPv4 address (network order) and port (host order); the bytes
// sent, or kSocketFailed.
long SendDatagramTo(int handle, const void* data, size_t n, uint32_t address, uint16_t port);
// One datagram cut to n bytes; its sender's IPv4 address (network order) goes to sender.
long ReceiveDatagramFrom(int handle, void* data, size_t n, uint32_t& sender);

// The connected peer's IPv4 address (network order), or false.
bool PeerAddress(int handle, uint32_t& address);

// Dotted text of an IPv4 address in network order.
std::string IPv4ToText(uint32_t address);
// The address of dotted text, network order; false when the text is no IPv4 address.
bool TextToIPv4(const char* text, uint32_t& address);
// The local host name; empty when it cannot be read.
std::string LocalHostName();
// The first IPv4 address that a host name resolves to (network order), or false.
bool ResolveIPv4(const char* name, uint32_t& address);

// True when an IPv4 address (network order) lies in the subnet of one of this machine's own
// interfaces (loopback included), that is, on a network it reaches directly.
bool IsOnAttachedSubnet(uint32_t address);

} // namespace platform
