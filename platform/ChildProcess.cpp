/*
 * Starts programs with posix_spawn, captures the output of short-lived ones through a pipe, and
 * looks up text values in a registry file. RunAndCapture does everything in one call, while
 * StartProgram hands back a process id that ProgramRunning and EndProgram then take. No state is
 * kept here between calls, so the caller holds that id.
 */
#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace platform {

namespace {
// The pointers lead into argv's own strings, so argv must outlive the result unchanged; the
// closing null is what ends the list for posix_spawn.
std::vector<char*> ChildArgv(const std::vector<std::string>& argv)
{
    std::vector<char*> out;
    for (const std::string& a : argv)
        out.push_back(const_cast<char*>(a.c_str()));
    out.push_back(nullptr);
    return out;
}
} // namespace

bool RunAndCapture(const std::vector<std::string>& argv, uint32_t milliseconds, uint32_t maxBytes, std::string& out)
{
    out.clear();
    if (argv.empty())
        return false;
    int pipeFds[2];
    // Close-on-exec keeps the pipe's own descriptors out of started programs; the copies made on 1
    // and 2 lose the flag and stay open in the child.
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char*> args = ChildArgv(argv);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    bool ended = false, timedOut = false;
    char buffer[256];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int r = poll(&p, 1, int(std::min<int64_t>(left.count(), 100)));
        if (r > 0) {
            const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            // Output past the limit is still read and dropped, so the child does not block on a
            // full pipe: with maxBytes 300, a second read of 256 adds 44.
            if (out.size() < maxBytes)
                out.append(buffer, std::min<size_t>(size_t(n), maxBytes - out.size()));
        } else if (r < 0 && errno != EINTR) {
            break;
        }
    }
    ::close(pipeFds[0]);
    int status = 0;
    if (timedOut) {
        kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
        return false;
    }
    // End of output is not yet the end of the process, so the exit is awaited within the same
    // deadline.
    while (std::chrono::steady_clock::now() < until) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!ended) {
        kill(pid, SIGKILL);
        (void)waitpid(pid, &status, 0);
        return false;
    }
    return !out.empty();
}

int32_t StartProgram(const std::vector<std::string>& argv, int32_t& error)
{
    error = 0;
    if (argv.empty())
        return 0;
    std::vector<char*> args = ChildArgv(argv);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (spawned != 0) {
        error = spawned;
        return 0;
    }
    return int32_t(pid);
}

bool ProgramRunning(int32_t pid)
{
    // Zero and negative ids would mean process groups or any child to waitpid.
    if (pid <= 0)
        return false;
    int status = 0;
    // 0 means the child has not ended; its own id, or -1 when it is not a child left to collect,
    // both give false.
    return waitpid(pid_t(pid), &status, WNOHANG) == 0;
}

void EndProgram(int32_t pid)
{
    if (pid <= 0)
        return;
    // Does not wait for the exit: a child still shutting down is collected by a later
    // ProgramRunning.
    kill(pid_t(pid), SIGTERM);
    int status = 0;
    (void)waitpid(pid_t(pid), &status, WNOHANG);
}

bool ReadRegistryString(const char* root, const char* key, const char* value, std::string& out)
{
    std::string path;
    if (const char* file = std::getenv("QUARN_REGISTRY_FILE"); file && *file) {
        path = file;
    } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
        path = std::string(config) + "/quarn/registry";
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        path = std::string(home) + "/.config/quarn/registry";
    } else {
        return false;
    }
    std::ifstream in(path);
    if (!in)
        return false;
    // The line must start with this exact text, case included; the first match wins, and later '='
    // signs belong to the value.
    const std::string wanted = std::string(root) + "\\" + key + "\\" + value + "=";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, wanted.size(), wanted) == 0) {
            out = line.substr(wanted.size());
            return true;
        }
    return false;
}

} // namespace platform
