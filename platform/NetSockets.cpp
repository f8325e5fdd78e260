/*
 * Wraps POSIX calls on IPv4 descriptors so that callers get a bool, a byte count, a text or a
 * negative code. Addresses stay in network order throughout, while ports are converted from host
 * order in one helper. The stream transfers share one reading of errno, and the single-socket
 * waits share one ppoll call. No state is kept here: the caller owns each descriptor it is given
 * and releases it with CloseSocket.
 */
#include "platform/NetSockets.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace platform {

namespace {

sockaddr_in NetSocketsAddress(uint32_t address, uint16_t port)
{
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(port);
    where.sin_addr.s_addr = address;
    return where;
}

bool NetSocketsSetOption(int handle, int option)
{
    const int on = 1;
    return setsockopt(handle, SOL_SOCKET, option, &on, sizeof on) == 0;
}

// Has to be called directly on the result of the transfer, because it reads errno. An interrupted
// call counts as would-block, so the caller just tries again. A 0 passes through unchanged; from
// recv on a stream it means that the peer has ended its sending.
long NetSocketsResult(ssize_t moved)
{
    if (moved >= 0)
        return long(moved);
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? kSocketWouldBlock : kSocketFailed;
}

// The time is split because tv_nsec must stay below one second: 1500000 microseconds become 1 s
// and 500000000 ns.
bool NetSocketsWait(int handle, short events, long microseconds)
{
    if (handle < 0)
        return false;
    pollfd entry{handle, events, 0};
    // poll counts milliseconds; a shorter wait is a ppoll.
    const timespec wait{microseconds / 1000000, (microseconds % 1000000) * 1000};
    int ready;
    // An interrupted wait starts again with the full time, so signals can make it last longer than
    // asked.
    do {
        ready = ppoll(&entry, 1, &wait, nullptr);
    } while (ready < 0 && errno == EINTR);
    // The system also sets error and hang-up bits that were not requested, so true means that
    // there is something to report, not that the next transfer will succeed.
    return ready > 0 && entry.revents != 0;
}

} // namespace

int OpenSocket(SocketKind kind)
{
    const int fd = kind == SocketKind::kStream ? socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP)
                                               : socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd < 0 ? kNoSocket : fd;
}

void CloseSocket(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

bool SetSocketNonBlocking(int handle)
{
    // The present flags are read first so that setting O_NONBLOCK keeps the others.
    const int flags = fcntl(handle, F_GETFL, 0);
    return flags >= 0 && fcntl(handle, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool SetSocketReuseAddress(int handle)
{
    return NetSocketsSetOption(handle, SO_REUSEADDR);
}

bool SetSocketBroadcast(int handle)
{
    return NetSocketsSetOption(handle, SO_BROADCAST);
}

bool SetSocketNoDelay(int handle)
{
    const int on = 1;
    return setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) == 0;
}

bool BindSocket(int handle, uint32_t address, uint16_t port)
{
    const sockaddr_in where = NetSocketsAddress(address, port);
    return bind(handle, reinterpret_cast<const sockaddr*>(&where), sizeof where) == 0;
}

bool ListenSocket(int handle, int backlog)
{
    return listen(handle, backlog) == 0;
}

int AcceptSocket(int handle)
{
    int fd;
    do {
        // Both flags are applied as the descriptor is made, leaving no moment in which it blocks
        // or could be inherited by a started program.
        fd = accept4(handle, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? kNoSocket : fd;
}

bool ConnectSocket(int handle, uint32_t address, uint16_t port)
{
    const sockaddr_in where = NetSocketsAddress(address, port);
    int result;
    do {
        result = connect(handle, reinterpret_cast<const sockaddr*>(&where), sizeof where);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool WaitSocketReadable(int handle, long microseconds)
{
    return NetSocketsWait(handle, POLLIN, microseconds);
}

bool WaitSocketWritable(int handle, long microseconds)
{
    return NetSocketsWait(handle, POLLOUT, microseconds);
}

bool WaitAnySocketReadable(std::span<const int> handles, long microseconds)
{
    std::vector<pollfd> entries;
    entries.reserve(handles.size());
    // Negative handles are dropped here. If none remain, ppoll gets a count of 0, sleeps for the
    // given time and returns 0, so the answer is false.
    for (const int handle : handles)
        if (handle >= 0)
            entries.push_back(pollfd{handle, POLLIN, 0});
    const timespec wait{microseconds / 1000000, (microseconds % 1000000) * 1000};
    int ready;
    do {
        ready = ppoll(entries.data(), entries.size(), &wait, nullptr);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

long SendSome(int handle, const void* data, size_t n)
{
    // With MSG_NOSIGNAL, a send on a broken connection returns EPIPE, which becomes kSocketFailed,
    // instead of raising a signal that would by default end the process.
    return NetSocketsResult(send(handle, data, n, MSG_NOSIGNAL));
}

long ReceiveSome(int handle, void* data, size_t n)
{
    return NetSocketsResult(recv(handle, data, n, 0));
}

long SendDatagramTo(int handle, const void* data, size_t n, uint32_t address, uint16_t port)
{
    const sockaddr_in where = NetSocketsAddress(address, port);
    const ssize_t sent =
        sendto(handle, data, n, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&where), sizeof where);
    return sent < 0 ? kSocketFailed : long(sent);
}

long ReceiveDatagramFrom(int handle, void* data, size_t n, uint32_t& sender)
{
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // A longer datagram is cut to n bytes; the rest of it is dropped by the system.
    const ssize_t got = recvfrom(handle, data, n, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    // The sender is written only after this check, so on failure the caller's variable keeps its
    // old value.
    if (got < 0 || from.sin_family != AF_INET)
        return kSocketFailed;
    sender = from.sin_addr.s_addr;
    return long(got);
}

bool PeerAddress(int handle, uint32_t& address)
{
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &length) != 0 || peer.sin_family != AF_INET)
        return false;
    address = peer.sin_addr.s_addr;
    return true;
}

std::string IPv4ToText(uint32_t address)
{
    in_addr value{};
    value.s_addr = address;
    char text[INET_ADDRSTRLEN] = {};
    return inet_ntop(AF_INET, &value, text, sizeof text) ? std::string(text) : std::string();
}

bool TextToIPv4(const char* text, uint32_t& address)
{
    in_addr value{};
    // inet_pton answers 1 only for a complete dotted address and 0 for malformed text; the output
    // is left untouched in both failing cases.
    if (!text || inet_pton(AF_INET, text, &value) != 1)
        return false;
    address = value.s_addr;
    return true;
}

std::string LocalHostName()
{
    char name[256] = {};
    // One byte less than the array is offered, so the last zero stays in place and the name is
    // terminated even if the system cuts it.
    if (gethostname(name, sizeof name - 1) != 0)
        return std::string();
    return std::string(name);
}

bool ResolveIPv4(const char* name, uint32_t& address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (!name || !*name || getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return false;
    bool ok = false;
    // Stops at the first IPv4 entry. The address is copied out of the list, which has to happen
    // before freeaddrinfo releases it.
    for (const addrinfo* entry = found; entry && !ok; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET && entry->ai_addr) {
            address = reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr.s_addr;
            ok = true;
        }
    }
    freeaddrinfo(found);
    return ok;
}

bool IsOnAttachedSubnet(uint32_t address)
{
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0)
        return false;
    bool attached = false;
    for (const ifaddrs* entry = interfaces; entry && !attached; entry = entry->ifa_next) {
        // An interface may be listed without an address, so the pointers are tested before the
        // family is read.
        if (!entry->ifa_addr || !entry->ifa_netmask || entry->ifa_addr->sa_family != AF_INET)
            continue;
        const uint32_t own = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr.s_addr;
        const uint32_t mask = reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr;
        attached = (own & mask) == (address & mask);
    }
    freeifaddrs(interfaces);
    return attached;
}

} // namespace platform
