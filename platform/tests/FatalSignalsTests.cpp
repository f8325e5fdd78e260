// The line a fatal signal writes to the error output before the process ends as it would have.

#include "platform/FatalSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs crash in a child whose error output is kept; answers that output and the wait status.
std::string FatalSignalsChild(void (*crash)(), int& status)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        dup2(fds[1], STDERR_FILENO);
        platform::ReportFatalSignals("child");
        crash();
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, size_t(n));
    close(fds[0]);
    (void)waitpid(pid, &status, 0);
    return out;
}

void FatalSignalsAbort()
{
    std::abort();
}

// A read of a page that may not be read: a fault the sanitizers do not see coming.
void FatalSignalsFault()
{
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        _exit(3);
    (void)*static_cast<volatile char*>(page);
}

} // namespace

TEST(FatalSignals, AnAbortAndAFaultAreToldOnTheErrorOutputAndStillEndTheProcess)
{
    int status = 0;
    std::string out = FatalSignalsChild(&FatalSignalsAbort, status);
    EXPECT_NE(out.find("child: ended by signal 6 (SIGABRT).\n"), std::string::npos) << out;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;

    out = FatalSignalsChild(&FatalSignalsFault, status);
    EXPECT_NE(out.find("child: ended by signal 11 (SIGSEGV).\n"), std::string::npos) << out;
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the process did not go on";
}
