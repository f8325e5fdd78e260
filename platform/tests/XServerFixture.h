#pragma once
// A real X server for the tests that must see what a desktop does (not the offscreen driver):
// a private Xvfb on a free display number, started once per test process and stopped at its
// end. Tests skip cleanly where Xvfb is missing or the display was chosen earlier in the process.

#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace xtest {

class CXServer {
public:
    // The server's display, started on first use; empty when there is none to be had.
    static const std::string& Display()
    {
        static CXServer server;
        return server.display_;
    }

private:
    CXServer()
    {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0)
            return;
        for (int n = 57; n < 90 && display_.empty(); ++n) {
            const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
            const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
            if (std::filesystem::exists(socket) || std::filesystem::exists(lock))
                continue;
            const std::string name = ":" + std::to_string(n);
            const pid_t pid = fork();
            if (pid < 0)
                return;
            if (pid == 0) {
                execl(xvfb, xvfb, name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                      static_cast<char*>(nullptr));
                _exit(127);
            }
            for (int i = 0; i < 100 && !std::filesystem::exists(socket); ++i) {
                int status = 0;
                if (waitpid(pid, &status, WNOHANG) == pid)
                    break; // the server gave up (another took the number)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (std::filesystem::exists(socket)) {
                pid_ = pid;
                display_ = name;
            } else {
                (void)kill(pid, SIGTERM);
                (void)waitpid(pid, nullptr, 0);
            }
        }
    }
    ~CXServer()
    {
        if (pid_ > 0) {
            (void)kill(pid_, SIGTERM);
            (void)waitpid(pid_, nullptr, 0);
        }
    }

    std::string display_;
    pid_t pid_ = -1;
};

// Points the display layer at the private server before it starts; false (with the reason)
// when the process already chose its display or no server can be had.
inline bool UseXServer(std::string& why)
{
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        why = "the display was chosen earlier in this process";
        return false;
    }
    const std::string& display = CXServer::Display();
    if (display.empty()) {
        why = "no X server can be started here";
        return false;
    }
    setenv("DISPLAY", display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    return true;
}

} // namespace xtest
