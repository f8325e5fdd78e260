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

TEST(LargeBlocks, ReleasedPagesReadZeroAndThePartPagesAtTheEndsKeepTheirBytes)
{
    const std::size_t bytes = std::size_t(6) << 20, page = 4096;
    auto* block = static_cast<unsigned char*>(platform::AllocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    std::memset(block, 0xCD, bytes);
    platform::ReleaseLargeBlockPages(nullptr, page);
    platform::ReleaseLargeBlockPages(block + 10, 0);
    platform::ReleaseLargeBlockPages(block + 10, page);  // no whole page inside
    EXPECT_EQ(block[10], 0xCD);
    EXPECT_EQ(block[page + 5], 0xCD);
    // From inside the first page to inside the fourth: the second and third pages only, in the
    // middle of a huge page.
    const std::size_t from = 100, to = 3 * page + 100;
    platform::ReleaseLargeBlockPages(block + from, to - from);
    for (std::size_t i = 0; i < 5 * page; i += 7) {
        SCOPED_TRACE(i);
        EXPECT_EQ(block[i], (i >= page && i < 3 * page) ? 0 : 0xCD);
    }
    // The released pages can be written again.
    block[page + 1] = 0x11;
    EXPECT_EQ(block[page + 1], 0x11);
    EXPECT_EQ(block[bytes - 1], 0xCD);
    platform::FreeLargeBlock(block, bytes);
}
