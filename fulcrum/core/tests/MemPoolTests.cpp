/*
 * Drives a memory pool through its refusals: how often the heap is asked again, when the recovery
 * procedure runs, and what Used() shows afterwards; further tests cover limits, threads, byte
 * functions, buffer procedures and the global pool. A pool subclass counts heap attempts, and the
 * recovery callback both records its calls in gLog and takes its behaviour from it. gLog is
 * global, so a test that uses the callback resets it first. Buffer procedures and the global pool
 * are static too, and the tests that set them undo that at the end.
 */
#include "fulcrum/core/MemPool.h"

#include "fulcrum/appl/HeadlessAppl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// A pool whose heap refuses every request (or only until recovery ran, when asked).
class CMemPoolRefusingPool : public CMemPool {
public:
    using CMemPool::CMemPool;
    int attempts = 0;
    // True refuses for good; false refuses until recovered is set, which LoggingRecovery does
    // through gLog.pool.
    bool refuseAfterRecovery = true;
    bool recovered = false;

protected:
    void* HeapAllocate_(size_t bytes) override
    {
        ++attempts;
        if (refuseAfterRecovery || !recovered)
            return nullptr;
        return CMemPool::HeapAllocate_(bytes);
    }
};

struct SRecoveryLog {
    int calls = 0;
    uint32_t firstNeeded = 0;
    uint32_t freed = 0; // how much each call claims to have freed
    CMemPoolRefusingPool* pool = nullptr;
    bool allocateInside = false;
};
SRecoveryLog gLog;

// needed comes in as the bytes still missing and goes out lowered by what the callback claims to
// have freed. 77 must match the third constructor argument of the pool under test.
void LoggingRecovery(uint32_t& needed, char* unused, int32_t userData)
{
    EXPECT_EQ(unused, nullptr);
    EXPECT_EQ(userData, 77);
    if (gLog.calls++ == 0)
        gLog.firstNeeded = needed;
    // Clamped at zero, since an unsigned subtraction would wrap: needed 64 with freed 0xFFFFFFFF
    // gives 0, needed 11 with freed 10 gives 1.
    needed -= needed < gLog.freed ? needed : gLog.freed;
    if (gLog.pool)
        gLog.pool->recovered = true;
    if (gLog.allocateInside && gLog.pool) {
        EXPECT_EQ(gLog.pool->Allocate(8), nullptr);
    }
}

constexpr uint64_t kBigLimit = 1u << 30;

} // namespace

TEST(MemPool, ZeroSizeRequestGivesTheAllBitsAddressAndCountsNothing)
{
    CMemPool pool(kBigLimit, nullptr, 0);
    char* p = pool.Allocate(0);
    // An empty request succeeds with an address that is not null, so it differs from a failure;
    // Dispose must accept it, and null as well, without touching the count.
    EXPECT_EQ(p, reinterpret_cast<char*>(~uintptr_t(0)));
    EXPECT_EQ(pool.Used(), 0u);
    pool.Dispose(p);
    pool.Dispose(nullptr);
    EXPECT_EQ(pool.Used(), 0u);
}

TEST(MemPool, BlockCarriesItsAccountedSizeAndIsZeroedAndAligned)
{
    CMemPool pool(kBigLimit, nullptr, 0);
    char* p = pool.Allocate(10);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(pool.Used(), 14u);
    EXPECT_EQ(CMemPool::BlockSizeWord(p), 14u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(p[i], 0);
    char* q = pool.Allocate(100);
    EXPECT_EQ(pool.Used(), 14u + 104u);
    pool.Dispose(p);
    EXPECT_EQ(pool.Used(), 104u);
    pool.Dispose(q);
    EXPECT_EQ(pool.Used(), 0u);
}

TEST(MemPool, RefusedRequestsMakeTheSpecifiedAttemptsAndRecoveries)
{
    // A limit of 50 is below the 100 requested. The heap is still asked, twice instead of three
    // times, but recovery is skipped; without a procedure the three attempts remain.
    struct SCase {
        const char* name;
        uint64_t limit;
        bool withProc;
        int attempts;
        int recoveries;
    } cases[] = {
        {"within the limit, recovery frees nothing", kBigLimit, true, 3, 1},
        {"over the limit never recovers", 50, true, 2, 0},
        {"within the limit without a procedure", kBigLimit, false, 3, 0},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.name);
        gLog = {};
        CMemPoolRefusingPool pool(c.limit, c.withProc ? LoggingRecovery : nullptr, 77);
        EXPECT_EQ(pool.Allocate(100), nullptr);
        EXPECT_EQ(pool.attempts, c.attempts);
        EXPECT_EQ(gLog.calls, c.recoveries);
        if (c.recoveries) {
            EXPECT_EQ(gLog.firstNeeded, 100u);
        }
        EXPECT_EQ(pool.Used(), 0u);
        EXPECT_FALSE(pool.Recovering());
    }
}

TEST(MemPool, RecoveryThatKeepsClaimingSuccessIsBounded)
{
    gLog = {};
    // Each call brings needed down to 0 while the heap keeps refusing, so a pool that believes the
    // claim must still stop after a bounded number of rounds.
    gLog.freed = 0xFFFFFFFF;
    CMemPoolRefusingPool pool(kBigLimit, LoggingRecovery, 77);
    EXPECT_EQ(pool.Allocate(64), nullptr);
    EXPECT_GT(gLog.calls, 1);
    EXPECT_LE(gLog.calls, 64);
}

TEST(MemPool, RecoveryThatFreesMemoryLetsTheRequestSucceed)
{
    gLog = {};
    CMemPoolRefusingPool pool(kBigLimit, LoggingRecovery, 77);
    pool.refuseAfterRecovery = false;
    gLog.pool = &pool;
    char* p = pool.Allocate(32);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gLog.calls, 1);
    // The first attempt is refused, the callback sets recovered, and the second gets 32 + 4 bytes.
    // freed is 0 here: the retry happens even though the callback claims nothing.
    EXPECT_EQ(pool.attempts, 2);
    EXPECT_EQ(pool.Used(), 36u);
    pool.Dispose(p);
}

TEST(MemPool, RecoveryIsNotReenteredFromItsOwnAllocations)
{
    gLog = {};
    CMemPoolRefusingPool pool(kBigLimit, LoggingRecovery, 77);
    gLog.pool = &pool;
    gLog.allocateInside = true;
    EXPECT_EQ(pool.Allocate(16), nullptr);
    EXPECT_EQ(gLog.calls, 1);
}

TEST(MemPool, OutOfMemoryIsToldOncePerRunOfFailures)
{
    CHeadlessAppl appl;
    CMemPoolRefusingPool refusing(kBigLimit, nullptr, 0);
    CMemPool working(kBigLimit, nullptr, 0);

    // The notice state is shared by the pools: two failures of one give a single message, and a
    // success of the other lets the next failure speak again.
    EXPECT_EQ(refusing.Allocate(8), nullptr);
    EXPECT_EQ(refusing.Allocate(8), nullptr);
    ASSERT_EQ(appl.Errors().size(), 1u);
    EXPECT_EQ(appl.Errors()[0], "Out of memory!");

    working.Dispose(working.Allocate(8)); // a success re-arms the notice
    EXPECT_EQ(refusing.Allocate(8), nullptr);
    EXPECT_EQ(appl.Errors().size(), 2u);
}

TEST(MemPool, FreeAmountAndRecoveryRequests)
{
    gLog = {};
    CMemPool pool(100, LoggingRecovery, 77);
    EXPECT_EQ(pool.FreeTotal(), 100u);
    pool.OutsideAlloc_(150);
    EXPECT_EQ(pool.FreeTotal(), 0u);
    EXPECT_FALSE(pool.MakeMinimumFree(1));
    EXPECT_EQ(gLog.calls, 1);
    EXPECT_EQ(gLog.firstNeeded, 1u);
    pool.OutsideDispose_(150);
    EXPECT_TRUE(pool.MakeMinimumFree(100));
    EXPECT_EQ(gLog.calls, 1);

    gLog = {};
    gLog.freed = 10;
    EXPECT_TRUE(pool.Recover(10));
    EXPECT_FALSE(pool.Recover(11));
    CMemPool bare(100, nullptr, 0);
    EXPECT_TRUE(bare.Recover(0));
    EXPECT_FALSE(bare.Recover(1));
}

TEST(MemPool, LimitsBeyondThirtyTwoBitsSaturate)
{
    // 6 GiB does not fit 32 bits, so both figures stop at 0xFFFFFFFF. The cast comes before the
    // shift because 6 << 30 overflows an int.
    CMemPool pool(uint64_t(6) << 30, nullptr, 0);
    EXPECT_EQ(pool.Size(), 0xFFFFFFFFu);
    EXPECT_EQ(pool.FreeTotal(), 0xFFFFFFFFu);
}

TEST(MemPool, CountersStayExactUnderConcurrentUse)
{
    CMemPool pool(kBigLimit, nullptr, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&pool] {
            for (int i = 0; i < 2000; ++i)
                pool.Dispose(pool.Allocate(uint32_t(1 + i % 50)));
        });
    for (auto& t : threads)
        t.join();
    // 8000 allocations of 1 to 50 bytes, each with its disposal, end at zero only if no thread's
    // update of the counter is lost.
    EXPECT_EQ(pool.Used(), 0u);
}

TEST(MemPool, MemoryFunctions)
{
    unsigned char bytes[8];
    std::memset(bytes, 0xAA, sizeof bytes);
    // The length is in bytes but only whole words are written: 7 gives one word and leaves bytes 4
    // to 7 alone.
    CMemPool::MemSet(reinterpret_cast<uint32_t*>(bytes), 0x01020304u, 7);
    uint32_t word;
    std::memcpy(&word, bytes, 4);
    EXPECT_EQ(word, 0x01020304u);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(bytes[i], 0xAA) << i;
    // Every length and start byte: the whole words written, their bytes in memory order, the
    // bytes before and after untouched.
    for (size_t start = 0; start < 4; ++start)
        for (size_t len = 0; len <= 70; ++len) {
            unsigned char area[80];
            std::memset(area, 0xAA, sizeof area);
            CMemPool::MemSet(reinterpret_cast<uint32_t*>(area + start), 0x01020304u, len);
            const uint32_t one = 0x01020304u;
            for (size_t at = 0; at < sizeof area; ++at) {
                const bool written = at >= start && at < start + len / 4 * 4;
                const unsigned char want =
                    written ? reinterpret_cast<const unsigned char*>(&one)[(at - start) % 4] : 0xAA;
                ASSERT_EQ(area[at], want) << "start " << start << " len " << len << " at " << at;
            }
        }

    // 0x80 against 0x01 must be 1, so bytes compare as unsigned; the nine-byte pair differs only
    // in its last byte.
    struct SCompare {
        const char* a;
        const char* b;
        size_t len;
        int32_t expected;
    } compares[] = {
        {"abc", "abd", 3, -1}, {"abd", "abc", 3, 1}, {"abc", "abc", 3, 0},
        {"\x80", "\x01", 1, 1}, {"abcdefgh1", "abcdefgh2", 9, -1}, {"x", "y", 0, 0},
    };
    for (const SCompare& c : compares)
        EXPECT_EQ(CMemPool::MemCompare(c.a, c.b, c.len), c.expected) << c.a << " vs " << c.b;

    char text[] = "abcdef";
    // Source and target overlap; copying forward byte by byte would give "aaaaaf".
    CMemPool::MemCopy(text + 1, text, 4);
    EXPECT_STREQ(text, "aabcdf");
    CMemPool::MemSet(text, 'z', 3);
    EXPECT_STREQ(text, "zzzcdf");
}

TEST(MemPool, BufferAllocationRecoversOnceThenGivesUp)
{
    struct SFailingAlloc {
        static int16_t Alloc(int32_t, int32_t* handle)
        {
            *handle = 5;
            return 1;
        }
    };
    gLog = {};
    CMemPool pool(kBigLimit, LoggingRecovery, 77);
    int32_t handle = -1;
    EXPECT_EQ(pool.BufferAllocate(1000, handle), 0);
    EXPECT_EQ(handle, 0);
    EXPECT_EQ(pool.Used(), 1000u);
    EXPECT_EQ(pool.BufferAllocLock(10, handle), nullptr); // the default lock gives nothing
    EXPECT_EQ(pool.Used(), 1000u);
    pool.BufferDispose(1000, 0);

    CMemPool::SetBufferProcs(SFailingAlloc::Alloc, nullptr, nullptr, nullptr, nullptr);
    // A nonzero result of the procedure is a failure: one recovery, then 9, and the 1000 bytes are
    // not left on the count.
    EXPECT_EQ(pool.BufferAllocate(1000, handle), 9);
    EXPECT_EQ(gLog.calls, 1);
    EXPECT_EQ(pool.Used(), 0u);
    CMemPool::SetBufferProcs(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST(MemPool, GlobalPoolServesFrameworkObjects)
{
    struct SRecord : CBaseObject {
        int32_t values[6];
    };
    // Its delete comes while a pool exists, yet must not lower that pool's count, since the memory
    // was not taken from it.
    auto* early = new SRecord; // made before the pool exists
    ASSERT_TRUE(CMemPool::Initialize(0, 0, kBigLimit));
    CMemPool* pool = CMemPool::Objects();
    EXPECT_EQ(CMemPool::Data(), pool);
    uint64_t before = pool->Used();
    auto* record = new SRecord;
    EXPECT_EQ(pool->Used(), before + sizeof(SRecord) + 4);
    EXPECT_EQ(record->values[3], 0);
    delete record;
    delete early;
    EXPECT_EQ(pool->Used(), before);
    auto* late = new SRecord;
    EXPECT_TRUE(CMemPool::Terminate());
    EXPECT_EQ(CMemPool::Objects(), nullptr);
    delete late; // outlived the pool
}
