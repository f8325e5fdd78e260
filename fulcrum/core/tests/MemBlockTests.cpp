/*
 * Checks how memory blocks resize, copy and hand over their memory, how an allocator cuts equal
 * elements from pooled blocks, and how the processor count is overridden. The block tests build a
 * pool on the stack and read Used() to see whether memory was released; an allocation counts as
 * its size plus 4 bytes. The allocator tests that need memory bring up the global pool first and
 * terminate it once the allocators have gone out of scope.
 */
#include "fulcrum/core/MemBlock.h"
#include "fulcrum/core/MemPool.h"
#include "fulcrum/core/TempAlloc.h"
#include "fulcrum/core/MultiProcessor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>

namespace {

// A pool whose heap can be made to refuse in the middle of a test by setting refuse. The 1 GiB
// limit is far above what the tests request, so a failure comes from the flag.
class CLimitedHeapPool : public CMemPool {
public:
    CLimitedHeapPool() : CMemPool(1u << 30, nullptr, 0) {}
    bool refuse = false;

protected:
    void* HeapAllocate_(size_t bytes) override { return refuse ? nullptr : CMemPool::HeapAllocate_(bytes); }
};

void MemBlockFill(CMemBlock& block, const char* text)
{
    std::memcpy(block.Get(), text, block.Size());
}

} // namespace

TEST(MemBlock, ResizeKeepsZeroesOrFailsWithoutChange)
{
    CLimitedHeapPool pool;
    CMemBlock block(4, &pool, false);
    ASSERT_TRUE(block.IsValid());
    MemBlockFill(block, "abcd");

    EXPECT_TRUE(block.Resize(4, true));
    EXPECT_EQ(std::memcmp(block.Get(), "abcd", 4), 0);

    EXPECT_TRUE(block.Resize(6, true));
    EXPECT_EQ(std::memcmp(block.Get(), "abcd\0\0", 6), 0);
    // 6 bytes plus 4 of accounting. The first allocation, 4 + 4, is no longer counted, so the
    // growth released it.
    EXPECT_EQ(pool.Used(), 10u);

    EXPECT_TRUE(block.Resize(2, true));
    EXPECT_EQ(std::memcmp(block.Get(), "ab", 2), 0);

    pool.refuse = true;
    EXPECT_FALSE(block.Resize(100, true));
    EXPECT_EQ(block.Size(), 2u);
    EXPECT_EQ(std::memcmp(block.Get(), "ab", 2), 0);

    // The heap still refuses here, so success means the same 2 bytes were reused; without keeping,
    // they come back as zeroes.
    EXPECT_TRUE(block.Resize(2, false));
    EXPECT_EQ(std::memcmp(block.Get(), "\0\0", 2), 0);
}

// Memory reserved ahead lets the block grow in place; the new bytes are zero as from a fresh
// allocation, a refused reservation changes nothing, and an exchange takes the memory's size along.
TEST(MemBlock, GrowthInsideReservedMemoryStaysInPlace)
{
    CLimitedHeapPool pool;
    CMemBlock block(4, &pool, false);
    MemBlockFill(block, "abcd");
    EXPECT_EQ(block.Capacity(), 4u);

    ASSERT_TRUE(block.Reserve(64));
    EXPECT_EQ(block.Size(), 4u);
    EXPECT_EQ(block.Capacity(), 64u);
    EXPECT_EQ(std::memcmp(block.Get(), "abcd", 4), 0);
    EXPECT_EQ(pool.Used(), 68u) << "the old memory is given back";
    EXPECT_TRUE(block.Reserve(10)) << "never shrinks";
    EXPECT_EQ(block.Capacity(), 64u);

    const char* at = block.Get();
    // With the heap refusing, the growth from 4 to 64 can only succeed inside the reserved memory,
    // and 65 is the first size that needs more.
    pool.refuse = true;
    ASSERT_TRUE(block.Resize(64, true));
    EXPECT_EQ(block.Get(), at);
    EXPECT_EQ(std::memcmp(block.Get(), "abcd", 4), 0);
    for (uint32_t i = 4; i < 64; ++i)
        ASSERT_EQ(block.Get()[i], 0) << i;
    EXPECT_FALSE(block.Reserve(65));
    EXPECT_EQ(block.Get(), at);
    EXPECT_EQ(block.Capacity(), 64u);

    pool.refuse = false;
    CMemBlock other(8, &pool, false);
    ASSERT_TRUE(block.Swap(other));
    EXPECT_EQ(other.Capacity(), 64u);
    EXPECT_EQ(block.Capacity(), 8u);

    // Shrinking gives the memory back; the next growth allocates again, with zeroes.
    other.Get()[10] = 'x';
    ASSERT_TRUE(other.Resize(8, true));
    EXPECT_EQ(other.Capacity(), 8u);
    // 'x' was written at index 10, past the 8 bytes kept by the shrink. A zero there now means the
    // growth did not bring the old byte back.
    ASSERT_TRUE(other.Resize(16, true));
    EXPECT_EQ(std::memcmp(other.Get(), "abcd\0\0\0\0\0\0\0\0\0\0\0\0", 16), 0);
}

TEST(MemBlock, FailedOrEmptyConstructionLeavesAnInvalidBlock)
{
    CLimitedHeapPool pool;
    pool.refuse = true;
    CMemBlock failed(16, &pool, false);
    EXPECT_FALSE(failed.IsValid());
    EXPECT_EQ(failed.Get(), nullptr);
    CMemBlock empty(16, &pool, true);
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(empty.Pool(), nullptr);
    CMemBlock noPool(16, nullptr, false);
    EXPECT_FALSE(noPool.IsValid());
}

TEST(MemBlock, CopiesCompareAndOwnTheirData)
{
    CMemPool pool(1u << 30, nullptr, 0);
    CMemBlock a(3, &pool, false);
    MemBlockFill(a, "abc");
    CMemBlock b(a);
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(a.Compare(b), 0);

    CMemBlock longer(5, &pool, false);
    MemBlockFill(longer, "abcXY");
    EXPECT_EQ(a.Compare(longer), 0); // equal over the common length

    b = longer;
    EXPECT_EQ(b.Size(), 5u);
    // Self-assignment must keep the bytes; releasing the old memory before copying would lose
    // them.
    b = b;
    EXPECT_EQ(std::memcmp(b.Get(), "abcXY", 5), 0);
    // a, longer and b: 7 + 9 + 9 = 25. The 3-byte memory b had before the assignment is no longer
    // counted.
    EXPECT_EQ(pool.Used(), 3u + 4 + 5 + 4 + 5 + 4);

    CMemBlock target(2, &pool, false);
    EXPECT_EQ(target.Copy(longer), 2u);
    EXPECT_EQ(std::memcmp(target.Get(), "ab", 2), 0);
}

TEST(MemBlock, DetachAndAttachMoveOwnershipWithoutLeaking)
{
    CMemPool pool(1u << 30, nullptr, 0);
    CMemBlock a(8, &pool, false);
    CMemBlock b(20, &pool, false);
    char* data;
    uint32_t size;
    CMemPool* owner;
    a.Detach(data, size, owner);
    EXPECT_FALSE(a.IsValid());
    EXPECT_EQ(size, 8u);
    EXPECT_EQ(owner, &pool);

    b.Attach(data, size, owner); // b's own 20 bytes go back to the pool
    EXPECT_TRUE(b.IsValid());
    // 8 + 4 and 20 + 4 made 36 before; giving back the 24 of b leaves 12.
    EXPECT_EQ(pool.Used(), 12u);
    EXPECT_EQ(b.Get(), data);
}

TEST(MemBlock, FillsAndTypedView)
{
    CMemPool pool(1u << 30, nullptr, 0);
    CMemBlockT<uint32_t> words(&pool, 3, false);
    EXPECT_EQ(words.Size(), 12u);
    words.Set32(0xDEADBEEF);
    EXPECT_EQ(words.Get()[2], 0xDEADBEEFu);
    words.Set(0x11);
    EXPECT_EQ(words.Get()[0], 0x11111111u);
    words.Zero();
    EXPECT_EQ(words.Get()[1], 0u);
}

TEST(TempAlloc, CutsElementsFromBlocksAndReusesDeletedOnesFirst)
{
    ASSERT_TRUE(CMemPool::Initialize(0, 0, 1u << 30));
    {
        CTempAlloc alloc(16);
        std::set<char*> seen;
        char* first = nullptr;
        // One block holds 255 elements of 16 bytes, at consecutive addresses; the 256th makes the
        // allocator take a second block.
        for (int i = 0; i < 255; ++i) {
            auto* p = static_cast<char*>(alloc.New());
            ASSERT_NE(p, nullptr);
            if (!first)
                first = p;
            EXPECT_EQ(p - first, i * 16);
            seen.insert(p);
        }
        EXPECT_EQ(alloc.BlockCount(), 1);
        void* second = alloc.New();
        EXPECT_EQ(alloc.BlockCount(), 2);
        EXPECT_FALSE(seen.count(static_cast<char*>(second)));
        EXPECT_EQ(alloc.LiveCount(), 256);

        alloc.Delete(first + 32);
        alloc.Delete(first + 64);
        // Deleted elements come back last in, first out: +64 was deleted last, so it is returned
        // first.
        EXPECT_EQ(alloc.New(), first + 64);
        EXPECT_EQ(alloc.New(), first + 32);
        EXPECT_EQ(alloc.LiveCount(), 256);
    }
    // 256 elements were still live at the end of the scope; the destructor gave their blocks back
    // without a Delete for each.
    EXPECT_EQ(CMemPool::Objects()->Used(), 0u);
    CMemPool::Terminate();
}

TEST(TempAlloc, ElementsSmallerThanALinkAndLargerThanABlock)
{
    ASSERT_TRUE(CMemPool::Initialize(0, 0, 1u << 30));
    {
        CTempAlloc tiny(2); // a free element must still hold its link
        void* a = tiny.New();
        void* b = tiny.New();
        tiny.Delete(a);
        tiny.Delete(b);
        EXPECT_EQ(tiny.New(), b);
        // An element of 5000 bytes does not fit a block and is refused though the pool has memory,
        // while an element of 4096 bytes fills a block by itself.
        CTempAlloc huge(5000);
        EXPECT_EQ(huge.New(), nullptr);
        CTempAlloc exact(4096);
        EXPECT_NE(exact.New(), nullptr);
        EXPECT_NE(exact.New(), nullptr);
        EXPECT_EQ(exact.BlockCount(), 2);
    }
    CMemPool::Terminate();
}

TEST(TempAlloc, WithoutAPoolNoElementCanBeHad)
{
    CTempAlloc alloc(16);
    EXPECT_EQ(alloc.New(), nullptr);
}

TEST(MultiProcessor, CountIsAtLeastOneAndCanBeOverridden)
{
    EXPECT_GE(CMultiProcessor::GetNumberOfProcessors(), 1u);
    CMultiProcessor::SetNumberOfProcessors(3);
    CMultiProcessor again;
    EXPECT_EQ(CMultiProcessor::GetNumberOfProcessors(), 3u);
}
