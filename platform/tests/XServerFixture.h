#pragma once
// A real X server for the tests that must see what a desktop does (not the offscreen driver):
// a private Xvfb on a display number it chooses, started once per test process and stopped at its
// end. Tests skip cleanly where Xvfb is missing or the display was chosen earlier in the process.

#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/WinShim.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <poll.h>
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
    // Xvfb chooses a free display itself and writes its number to a pipe (-displayfd): two test
    // processes starting at once never take the same number.
    CXServer()
    {
        const char* xvfb = "/usr/bin/Xvfb";
        if (access(xvfb, X_OK) != 0)
            return;
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const pid_t pid = fork();
        if (pid < 0) {
            close(fds[0]);
            close(fds[1]);
            return;
        }
        if (pid == 0) {
            close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            execl(xvfb, xvfb, "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        for (char c = 0; poll(&wait, 1, 5000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n';)
            number += c;
        close(fds[0]);
        if (number.empty()) {
            (void)kill(pid, SIGTERM);
            (void)waitpid(pid, nullptr, 0);
            return;
        }
        pid_ = pid;
        display_ = ":" + number;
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

// A window test's fixture on the private server: Base sets up only when the process can have
// the server (OnServer; else WhyNot says why), and the windowing layer starts and ends fresh.
// A test begins with XTEST_NEEDS_SERVER.
template <class Base>
class CDesktop : public Base {
protected:
    void SetUp() override
    {
        onServer_ = UseXServer(why_);
        if (!onServer_)
            return;
        platform::ResetWindowing();
        Base::SetUp();
    }
    void TearDown() override
    {
        if (onServer_)
            Base::TearDown();
        platform::ResetWindowing();
    }

    bool onServer_ = false;
    std::string why_;
};

} // namespace xtest

// Skips a test of a CDesktop fixture without the server or its test extension (input is the
// test's CXInput).
#define XTEST_NEEDS_SERVER(input)                                                                      \
    do {                                                                                               \
        if (!onServer_)                                                                                \
            GTEST_SKIP() << why_;                                                                      \
        if (!(input).Ok())                                                                             \
            GTEST_SKIP() << "the X server has no test extension";                                      \
    } while (0)
