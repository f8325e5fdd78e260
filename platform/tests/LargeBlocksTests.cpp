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

// Whether the system makes pages resident on request (Linux 5.14 and later).
static bool LargeBlocksCanPopulate()
{
    void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED)
        return false;
    const bool can = madvise(page, 4096, 23 /* MADV_POPULATE_WRITE */) == 0;
    munmap(page, 4096);
    return can;
}

// Waits up to two seconds for at least pages resident pages in [start, start + bytes).
static std::size_t LargeBlocksAwaitResident(unsigned char* start, std::size_t bytes, std::size_t pages)
{
    std::size_t n = 0;
    for (int i = 0; i < 200 && (n = LargeBlocksResidentPages(start, bytes)) < pages; ++i)
        usleep(10000);
    return n;
}

TEST(LargeBlocks, WarmedPagesBecomeResidentUntouchedAndKeepTheirBytes)
{
    if (!LargeBlocksCanPopulate())
        GTEST_SKIP() << "the system makes no pages resident on request";
    const std::size_t page = 4096, bytes = 64 * page;
    auto* block = static_cast<unsigned char*>(
        mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    madvise(block, bytes, MADV_NOHUGEPAGE);  // counted page by page
    block[3 * page + 7] = 0x42;              // written before: kept
    platform::WarmPagesAhead(nullptr, page);
    platform::WarmPagesAhead(block + 8 * page, 0);
    // From inside the fourth page to inside the eleventh: those eight pages, no others.
    platform::WarmPagesAhead(block + 3 * page + 100, 7 * page);
    EXPECT_EQ(LargeBlocksAwaitResident(block, bytes, 8), 8u);
    EXPECT_EQ(LargeBlocksResidentPages(block + 3 * page, 8 * page), 8u);
    EXPECT_EQ(block[3 * page + 7], 0x42);
    EXPECT_EQ(block[10 * page + 5], 0);
    platform::ForgetWarmPages(block, bytes);
    munmap(block, bytes);
}

TEST(LargeBlocks, ForgottenWarmingIsNotDoneAndAWarmingUnderWayEndsBeforeForgetReturns)
{
    if (!LargeBlocksCanPopulate())
        GTEST_SKIP() << "the system makes no pages resident on request";
    const std::size_t page = 4096, first = std::size_t(64) << 20, second = 16 * page;
    auto* block = static_cast<unsigned char*>(mmap(nullptr, first + second, PROT_READ | PROT_WRITE,
                                                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0));
    ASSERT_NE(block, MAP_FAILED);
    madvise(block, first + second, MADV_NOHUGEPAGE);
    // A long warming, then a short one behind it in the queue, forgotten at once.
    platform::WarmPagesAhead(block, first);
    platform::WarmPagesAhead(block + first, second);
    platform::ForgetWarmPages(block + first, second);
    ASSERT_GT(LargeBlocksAwaitResident(block, first, 1), 0u);
    // The long one forgotten while under way: nothing more is made resident once Forget returns,
    // so the memory can be given back.
    platform::ForgetWarmPages(block, first);
    const std::size_t resident = LargeBlocksResidentPages(block, first);
    usleep(50000);
    EXPECT_EQ(LargeBlocksResidentPages(block, first), resident);
    EXPECT_EQ(LargeBlocksResidentPages(block + first, second), 0u);
    munmap(block, first + second);
}

TEST(LargeBlocks, ATableGivesBackItsBlockWithItsWarmingForgotten)
{
    // A table's spare room warmed, then the table grown and freed at once: the old block goes
    // while its warming may be queued or under way.
    for (int round = 0; round < 8; ++round) {
        platform::CHugePageVector<double> table(std::size_t(1) << 18, 1.0);
        table.reserve(std::size_t(1) << 20);
        platform::WarmPagesAhead(table.data() + table.size(), (std::size_t(3) << 18) * sizeof(double));
        table.reserve(std::size_t(2) << 20);
        EXPECT_EQ(table[12345], 1.0);
    }
}
