#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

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

// Pages that mincore reports resident in [start, start + bytes), whole pages.
static std::size_t LargeBlocksResidentPages(unsigned char* start, std::size_t bytes)
{
    std::vector<unsigned char> in(bytes / 4096);
    if (mincore(start, bytes, in.data()) != 0)
        return SIZE_MAX;
    std::size_t n = 0;
    for (unsigned char c : in)
        n += c & 1u;
    return n;
}

TEST(LargeBlocks, AskedForSmallPagesATouchMakesOnlyItsPageResidentAndTheBytesStay)
{
    const std::size_t bytes = std::size_t(8) << 20, huge = std::size_t(2) << 20, page = 4096;
    auto* block = static_cast<unsigned char*>(platform::AllocateLargeBlock(bytes));
    ASSERT_NE(block, nullptr);
    block[10] = 0x5A;  // written before the hint: kept
    platform::UseSmallPagesInLargeBlock(nullptr, page);
    platform::UseSmallPagesInLargeBlock(block, bytes);
    EXPECT_EQ(block[10], 0x5A);
    // One byte in each of the second and third huge pages' ranges: one page each, not 512.
    block[huge + 3 * page + 1] = 1;
    block[2 * huge + 5] = 2;
    ASSERT_EQ(LargeBlocksResidentPages(block + huge, 2 * huge), 2u);
    EXPECT_EQ(block[huge + 3 * page + 1], 1);
    EXPECT_EQ(block[2 * huge + 5], 2);
    platform::FreeLargeBlock(block, bytes);
}

// Whether the mapping that holds address carries the kernel's huge-page advice ("hg" among its
// VmFlags in /proc/self/smaps).
static bool LargeBlocksAdvisedHuge(const void* address)
{
    std::FILE* f = std::fopen("/proc/self/smaps", "r");
    if (!f)
        return false;
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    char line[512];
    bool inside = false, advised = false;
    while (std::fgets(line, sizeof line, f)) {
        unsigned long lo = 0, hi = 0;
        if (std::sscanf(line, "%lx-%lx ", &lo, &hi) == 2) {  // a mapping's first line
            if (inside)
                break;
            inside = at >= lo && at < hi;
            continue;
        }
        if (inside && std::strncmp(line, "VmFlags:", 8) == 0)
            advised = std::strstr(line, " hg") != nullptr;
    }
    std::fclose(f);
    return advised;
}

TEST(LargeBlocks, HugePageAdviceCoversTheWholeHugePagesInsideABlockOfFourMegabytesOrMore)
{
    if (access("/sys/kernel/mm/transparent_hugepage/enabled", F_OK) != 0)
        GTEST_SKIP() << "no transparent huge pages";
    const std::size_t huge = std::size_t(2) << 20;
    // Ordinary pages on a huge-page boundary, from which blocks start at chosen offsets.
    auto* area = static_cast<unsigned char*>(mmap(nullptr, 16 * huge, PROT_READ | PROT_WRITE,
                                                  MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(area, MAP_FAILED);
    unsigned char* base = area + (huge - reinterpret_cast<std::uintptr_t>(area) % huge) % huge;
    base[100] = 0x77;  // written before the advice: kept
    // From 100 bytes into the first huge page to 100 bytes into the sixth: the second to fifth.
    platform::AdviseHugePages(base + 100, 5 * huge);
    EXPECT_FALSE(LargeBlocksAdvisedHuge(base + huge - 1));
    EXPECT_TRUE(LargeBlocksAdvisedHuge(base + huge));
    EXPECT_TRUE(LargeBlocksAdvisedHuge(base + 5 * huge - 1));
    EXPECT_FALSE(LargeBlocksAdvisedHuge(base + 5 * huge));
    EXPECT_EQ(base[100], 0x77);
    // Under four megabytes nothing is advised, though it spans a whole huge page.
    platform::AdviseHugePages(base + 8 * huge - 100, platform::kHugePageAdviceBytes - 1);
    EXPECT_FALSE(LargeBlocksAdvisedHuge(base + 8 * huge + 1));
    platform::AdviseHugePages(nullptr, 8 * huge);
    munmap(area, 16 * huge);

    // A table of the allocator: advised before its elements are made, each made as std::vector makes it.
    platform::CHugePageVector<double> table(3 * huge / sizeof(double), 2.5);
    EXPECT_TRUE(LargeBlocksAdvisedHuge(table.data() + table.size() / 2));
    EXPECT_EQ(table.front(), 2.5);
    EXPECT_EQ(table.back(), 2.5);
    platform::CHugePageVector<double> small(1000);
    EXPECT_EQ(small[999], 0.0);
}
