#include "platform/NetSockets.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include <gtest/gtest.h>

namespace {

double WaitSeconds(const std::vector<int>& handles, long microseconds, bool& readable)
{
    const auto start = std::chrono::steady_clock::now();
    readable = platform::WaitAnySocketReadable(handles, microseconds);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// The wait over several connections ends as soon as one of them has something to read or was
// closed by its peer, waits its whole time when none has, and leaves out handles below 0.
TEST(NetSockets, AWaitOnSeveralSocketsEndsWhenAnyCanBeRead)
{
    int quiet[2], talking[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, quiet), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, talking), 0);
    bool readable = true;

    EXPECT_GE(WaitSeconds({quiet[0], talking[0], -1}, 50000, readable), 0.045);
    EXPECT_FALSE(readable);
    EXPECT_GE(WaitSeconds({}, 20000, readable), 0.018) << "with no socket it only waits";
    EXPECT_FALSE(readable);

    ASSERT_EQ(write(talking[1], "n", 1), 1);
    EXPECT_LT(WaitSeconds({quiet[0], -1, talking[0]}, 5000000, readable), 1.0);
    EXPECT_TRUE(readable);
    EXPECT_LT(WaitSeconds({-1, talking[0]}, 5000000, readable), 1.0);
    EXPECT_TRUE(readable) << "a handle below 0 is left out, not an error";

    close(quiet[1]);
    EXPECT_LT(WaitSeconds({quiet[0]}, 5000000, readable), 1.0);
    EXPECT_TRUE(readable) << "the peer's end of the connection is something to read";

    for (int handle : {quiet[0], talking[0], talking[1]})
        close(handle);
}
