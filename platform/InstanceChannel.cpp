#include "platform/InstanceChannel.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct SChannel {
    int fd = -1;
    HWND target = 0;
    std::string path;
};

SChannel& Channel()
{
    static SChannel channel;
    return channel;
}

// A folder that belongs to this user and that nobody else may enter.
bool PrivateFolder(const std::string& folder)
{
    struct stat st;
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

std::string PrivateRuntimeFolder()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        if (PrivateFolder(runtime))
            return runtime;
    }
    const std::string folder = "/tmp/quarn-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    return PrivateFolder(folder) ? folder : std::string();
}

namespace {

bool Address(const std::string& path, sockaddr_un& addr)
{
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

void SetTimeout(int fd)
{
    // A peer that stalls cannot hold the user-interface thread for long.
    timeval tv{0, 500 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

bool ReadAll(int fd, void* out, size_t size)
{
    auto* p = static_cast<char*>(out);
    while (size > 0) {
        const ssize_t n = recv(fd, p, size, 0);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool WriteAll(int fd, const void* in, size_t size)
{
    const auto* p = static_cast<const char*>(in);
    while (size > 0) {
        const ssize_t n = send(fd, p, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Connects to the socket without ever blocking on a listener that is not taking peers (its
// queue of waiting peers is full while it does not pump): such a connection is tried again for
// at most waitMs milliseconds. -1 when nobody listens there, -3 when the listener stays busy;
// otherwise a blocking socket.
int Connect(const std::string& path, int waitMs = 0)
{
    sockaddr_un addr;
    if (!Address(path, addr))
        return -1;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    for (int waited = 0;; waited += 10) {
        if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            break;
        const bool busy = errno == EAGAIN;
        if (!busy || waited >= waitMs) {
            close(fd);
            return busy ? -3 : -1;
        }
        usleep(10 * 1000);
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// Reads one message of a peer of this user and hands it to the target.
void Serve(int fd, HWND target)
{
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred || cred.uid != getuid())
        return;
    SetTimeout(fd);
    unsigned char header[4];
    if (!ReadAll(fd, header, sizeof header))
        return;
    const uint32_t size = (uint32_t(header[0]) << 24) | (uint32_t(header[1]) << 16) | (uint32_t(header[2]) << 8) |
                          uint32_t(header[3]);
    if (size > kInstanceMessageMax)
        return;
    std::vector<char> data(size);
    if (size > 0 && !ReadAll(fd, data.data(), size))
        return;
    COPYDATASTRUCT copy;
    copy.cbData = size;
    copy.lpData = size > 0 ? data.data() : nullptr;
    const unsigned char ack = 1;
    WriteAll(fd, &ack, 1);
    SendMessage(target, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    // The program's window comes forward, as the one the user just started would.
    if (IsWindow(target))
        SetForegroundWindow(target);
}

} // namespace

namespace {

// The name's letters, digits, '.', '-' and '_'; any other character becomes '_'.
std::string SafeChannelPart(const char* text)
{
    std::string out;
    for (const char* p = text ? text : ""; *p; ++p) {
        const char c = *p;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        out += plain ? c : '_';
    }
    return out;
}

// The display the program shows its windows on: an instance on another display is not the one a
// user started here.
std::string ChannelDisplay()
{
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* display = std::getenv(variable); display && display[0])
            return display;
    return {};
}

} // namespace

std::string InstanceChannelPath(const char* name)
{
    const std::string folder = PrivateRuntimeFolder();
    if (folder.empty())
        return {};
    std::string file = "quarn-" + SafeChannelPart(name);
    if (const std::string display = ChannelDisplay(); !display.empty())
        file += "-" + SafeChannelPart(display.c_str());
    return folder + "/" + file + ".sock";
}

bool OpenInstanceChannel(const char* name, HWND target)
{
    CloseInstanceChannel();
    const std::string path = InstanceChannelPath(name);
    sockaddr_un addr;
    if (!Address(path, addr))
        return false;
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int other = errno == EADDRINUSE ? Connect(path) : -2;
        if (other != -1) { // a live instance (maybe busy), or another failure
            if (other >= 0)
                close(other);
            close(fd);
            return false;
        }
        // Left by an instance that ended: replace it.
        unlink(path.c_str());
        if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            close(fd);
            return false;
        }
    }
    chmod(path.c_str(), 0600);
    if (listen(fd, 8) != 0) {
        close(fd);
        unlink(path.c_str());
        return false;
    }
    SChannel& c = Channel();
    c.fd = fd;
    c.target = target;
    c.path = path;
    return true;
}

void CloseInstanceChannel()
{
    SChannel& c = Channel();
    if (c.fd >= 0) {
        close(c.fd);
        unlink(c.path.c_str());
    }
    c = SChannel{};
}

void CloseInstanceChannel(HWND target)
{
    if (Channel().fd >= 0 && Channel().target == target)
        CloseInstanceChannel();
}

void PollInstanceChannel()
{
    SChannel& c = Channel();
    if (c.fd < 0)
        return;
    for (int i = 0; i < 8; ++i) { // a few peers a pump, so that a flood cannot starve the queue
        const int peer = accept4(c.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (peer < 0)
            return;
        Serve(peer, c.target);
        close(peer);
    }
}

bool SendToRunningInstance(const char* name, const void* data, uint32_t size)
{
    if (size > kInstanceMessageMax || (size > 0 && !data))
        return false;
    const int fd = Connect(InstanceChannelPath(name), 1000);
    if (fd < 0)
        return false;
    SetTimeout(fd);
    const unsigned char header[4] = {uint8_t(size >> 24), uint8_t(size >> 16), uint8_t(size >> 8), uint8_t(size)};
    unsigned char ack = 0;
    const bool ok = WriteAll(fd, header, sizeof header) && (size == 0 || WriteAll(fd, data, size)) &&
                    ReadAll(fd, &ack, 1) && ack == 1;
    close(fd);
    return ok;
}

} // namespace platform
