#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(LargeBlocks, GiveZeroedWritableBlocksOnHugePageBoundaries)
{
    EXPECT_EQ(platform::AllocateLargeBlock(0), nullptr);
    EXPECT_EQ(platform::AllocateLargeBlock(SIZE_MAX - 16), nullptr);
    platform::FreeLargeBlock(nullptr, 100);
    // A size that is no multiple of the page: the last byte must still be usable.
    for (const std::size_t bytes : {std::size_t(5) << 20, (std::size_t(9) << 20) + 123}) {
        auto* block = static_cast<unsigned char*>(platform::AllocateLargeBlock(bytes));
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % (std::uintptr_t(2) << 20), 0u);
        EXPECT_EQ(block[0], 0);
        EXPECT_EQ(block[bytes - 1], 0);
        std::memset(block, 0xAB, bytes);
        EXPECT_EQ(block[bytes / 2], 0xAB);
        platform::FreeLargeBlock(block, bytes);
    }
}
