#include "fulcrum/core/CrtRandom.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

std::vector<int32_t> Draw(int n)
{
    std::vector<int32_t> v;
    for (int i = 0; i < n; ++i)
        v.push_back(CrtRand());
    return v;
}

TEST(CrtRandom, ReproducesTheFifteenBitSequencePerThread)
{
    const std::vector<int32_t> seedOne = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    // A new thread starts from seed 1 whatever other threads did.
    CrtSRand(777);
    Draw(3);
    std::vector<int32_t> fresh;
    std::thread t([&] { fresh = Draw(8); });
    t.join();
    EXPECT_EQ(fresh, seedOne);

    CrtSRand(1);
    EXPECT_EQ(Draw(8), seedOne);
    CrtSRand(0);
    EXPECT_EQ(CrtRand(), 38);
    for (int32_t v : Draw(1000))
        ASSERT_TRUE(v >= 0 && v <= kCrtRandMax);
}

} // namespace
