/*
 * Checks the state kept for each registered thread, the counting allocator, the memory hooks, the
 * 16-bit pixel layouts and the file paths with their registry. A thread registers first, then
 * finds its globals through CPB_GetGlobals, and every registration needs its own unregistration
 * before those globals go away. Tests built on RenderGlobalsTest get one registration from the
 * fixture; those named RenderThreads manage their own, because the counting itself is what they
 * check. The system record is counted separately from the threads.
 */
#include "plugins/terrainsaver/render/FileSpec.h"
#include "plugins/terrainsaver/render/PixelLayout16.h"
#include "plugins/terrainsaver/render/RenderGlobals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Registers the calling thread for one test and leaves it unregistered afterwards.
class RenderGlobalsTest : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(CPB_Initialize(nullptr, 0)); }
    // Also proves that the test body left its registrations balanced: one left over would keep the
    // globals alive and fail the second check.
    void TearDown() override
    {
        EXPECT_TRUE(CPB_Terminate());
        EXPECT_EQ(CPB_GetGlobals(), nullptr);
    }
};

TEST(RenderThreads, NestedRegistrationsKeepTheGlobalsUntilTheLastUnregistration)
{
    ASSERT_TRUE(CPB_RegisterThread());
    ASSERT_TRUE(CPB_RegisterThread());
    CPB_GlobalsData* globals = CPB_GetGlobals();
    ASSERT_NE(globals, nullptr);
    EXPECT_EQ(globals->registrations, 2);
    EXPECT_TRUE(CPB_UnregisterThread());
    EXPECT_EQ(CPB_GetGlobals(), globals);
    EXPECT_TRUE(CPB_UnregisterThread());
    EXPECT_EQ(CPB_GetGlobals(), nullptr);
    // With nothing registered the call fails instead of taking the count below zero.
    EXPECT_FALSE(CPB_UnregisterThread());
    EXPECT_FALSE(CPB_ReleaseThread());
}

TEST(RenderThreads, ASeventeenthThreadIsRefusedWhileSixteenAreRegistered)
{
    std::mutex mutex;
    std::condition_variable changed;
    // Counts the threads that have arrived, refused or not. If only successes counted, one failure
    // would leave the main thread waiting for ever.
    int registered = 0;
    bool release = false;
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int i = 0; i < kCPB_ThreadEntries; ++i) {
        threads.emplace_back([&] {
            // Registration runs before the lock is taken, so the threads really do compete for the
            // entries.
            if (!CPB_RegisterThread())
                ++failures;
            std::unique_lock<std::mutex> lock(mutex);
            ++registered;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            // The mutex is released first so that the threads can also unregister side by side.
            lock.unlock();
            CPB_UnregisterThread();
        });
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return registered == kCPB_ThreadEntries; });
    }
    EXPECT_EQ(failures.load(), 0);
    // The main thread makes the seventeenth attempt while the sixteen others are parked on the
    // condition and hold their entries.
    EXPECT_FALSE(CPB_RegisterThread());
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Set under the mutex, so no thread can test the flag and then miss the wake-up that
        // follows.
        release = true;
    }
    changed.notify_all();
    for (std::thread& t : threads)
        t.join();
    EXPECT_TRUE(CPB_RegisterThread());  // the entries came free
    EXPECT_TRUE(CPB_UnregisterThread());
}

TEST(RenderThreads, ThreadsRegisteringAtOnceEachGetTheirOwnGlobals)
{
    std::vector<std::thread> threads;
    // The threads report through an atomic counter, and the main thread judges it once all of them
    // are joined.
    std::atomic<int> wrong{0};
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 300; ++round) {
                if (!CPB_RegisterThread()) {
                    ++wrong;
                    // A refused thread holds no registration, so it must skip the unregistration
                    // at the end of the round.
                    continue;
                }
                // Each thread counts a different amount, 1 to 8 bytes. If two shared one record,
                // at least one of them would read a sum that is not its own.
                CPB_CountBytes(i + 1);
                if (CPB_GetGlobals()->bytesInUse != i + 1)
                    ++wrong;
                CPB_CountBytes(-(i + 1));
                CPB_UnregisterThread();
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(RenderGlobalsTest, TheAllocatorCountsWhatTheHeapReports)
{
    CPB_GlobalsData* globals = CPB_GetGlobals();
    // Unlike the C function, reallocating a null block allocates nothing.
    EXPECT_EQ(CPB_Realloc(nullptr, 64, false), nullptr);
    EXPECT_EQ(globals->bytesInUse, 0);

    void* block = CPB_Alloc(100, false);
    ASSERT_NE(block, nullptr);
    // The heap may hand out more than was asked for, and the counter follows the real size of the
    // block, not the 100 requested.
    const int32_t size = int32_t(malloc_usable_size(block));
    EXPECT_GE(size, 100);
    EXPECT_EQ(globals->bytesInUse, size);

    uint8_t* grown = static_cast<uint8_t*>(CPB_Realloc(block, 5000, true));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(globals->bytesInUse, int32_t(malloc_usable_size(grown)));
    // Starts at the old usable size, because everything below it belonged to the first block and
    // was not asked to be cleared.
    for (int i = size; i < 5000; ++i)
        ASSERT_EQ(grown[i], 0) << i;
    void* zero = CPB_Realloc(grown, 0, false);  // keeps a block, never frees behind the count
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(CPB_Free(zero), 0);
    EXPECT_EQ(globals->bytesInUse, 0);
    EXPECT_GE(globals->peakBytes, 5000u);

    const uint32_t peak = globals->peakBytes;
    EXPECT_EQ(CPB_CountBytes(10), 10);
    // 10 - 50 would be -40; the count stops at zero. The peak stays too, since 10 bytes are far
    // below the 5000 reached before.
    EXPECT_EQ(CPB_CountBytes(-50), 0);
    EXPECT_EQ(globals->peakBytes, peak);
    EXPECT_EQ(CPB_Free(nullptr), 0);
}

int gRenderHookAllocs = 0;
void* RenderHookAllocate(int32_t bytes, int zeroFill)
{
    ++gRenderHookAllocs;
    return zeroFill ? calloc(1, size_t(bytes)) : malloc(size_t(bytes));
}
void RenderHookFree(void* block)
{
    free(block);
}
void* RenderHookReallocate(void* block, int32_t bytes, int)
{
    return realloc(block, size_t(bytes));
}
// Reports a size that a block of 10 bytes would not have, so a count of 1000 proves that this hook
// was asked and not the heap.
int32_t RenderHookSize(void*)
{
    return 1000;
}

TEST(RenderThreads, HooksAreTakenOnTheFirstRegistrationOnly)
{
    CPB_MemoryHooks hooks;
    hooks.allocate = RenderHookAllocate;
    hooks.free = RenderHookFree;
    hooks.reallocate = RenderHookReallocate;
    hooks.size = RenderHookSize;
    hooks.enabled = 1;
    ASSERT_TRUE(CPB_RegisterThreadMemory(&hooks));
    CPB_MemoryHooks other;
    // The second registration brings default hooks. They must be ignored: a block from one
    // allocator could otherwise end up in the free function of another.
    ASSERT_TRUE(CPB_RegisterThreadMemory(&other));
    void* block = CPB_Alloc(10, true);
    EXPECT_EQ(gRenderHookAllocs, 1);
    EXPECT_EQ(CPB_GetGlobals()->bytesInUse, 1000);
    CPB_Free(block);
    EXPECT_EQ(CPB_GetGlobals()->bytesInUse, 0);
    CPB_UnregisterThread();
    CPB_UnregisterThread();
}

TEST(RenderPixelLayout, LayoutsGiveTheirShiftsAndMasks)
{
    // The shifts place five bits of each channel, while redBlue covers the full width of red and
    // blue. The halving mask clears the bit at each shift, so that a pixel shifted right by one
    // does not spill into the next channel: for 5-5-5 that is 0xFFFF - 0x0421 = 0xFBDE.
    const struct {
        int r, g, b;
        int32_t redShift, greenShift, blueShift;
        uint32_t redBlue, halving;
    } cases[] = {
        {5, 5, 5, 10, 5, 0, 0x7C1F, 0xFBDE},
        {6, 5, 5, 11, 5, 0, 0xFC1F, 0xF7DE},
        {5, 5, 6, 11, 6, 1, 0xF83F, 0xF7BD},
        {5, 6, 5, 11, 6, 0, 0xF81F, 0xF7BE},
        {0, 0, 0, 10, 5, 0, 0x7C1F, 0xFBDE},
        {8, 8, 8, 10, 5, 0, 0x7C1F, 0xFBDE},  // no 16-bit pixel: 5-5-5
    };
    for (const auto& c : cases) {
        CPB_Set16BitLayout(c.r, c.g, c.b);
        const CPB_Layout16& l = CPB_Get16BitLayout();
        EXPECT_EQ(l.redShift, c.redShift) << c.r << c.g << c.b;
        EXPECT_EQ(l.greenShift, c.greenShift) << c.r << c.g << c.b;
        EXPECT_EQ(l.blueShift, c.blueShift) << c.r << c.g << c.b;
        EXPECT_EQ(l.redBlueMask, c.redBlue) << c.r << c.g << c.b;
        EXPECT_EQ(l.halvingMask & 0xFFFF, c.halving) << c.r << c.g << c.b;
    }
    // The layout is shared by the process, so the default is restored for the tests that follow.
    CPB_Set16BitLayout(0, 0, 0);
    uint8_t bytes[6] = {1, 2, 3, 4, 5, 6};
    // Only the low byte of 0x1AB is used. The last of the six bytes lies outside both fills and
    // must keep its 6.
    CPB_ByteFill(bytes, 3, 0x1AB);
    CPB_ZeroFill(bytes + 3, 2);
    const uint8_t expected[6] = {0xAB, 0xAB, 0xAB, 0, 0, 6};
    EXPECT_EQ(memcmp(bytes, expected, 6), 0);
}

TEST_F(RenderGlobalsTest, ACursorHiddenTwiceIsShownByOneShow)
{
    CPB_HideCursor();
    CPB_HideCursor();
    // Hiding is a state and not a count: the second call leaves -1 as it is, so one show is
    // enough.
    EXPECT_EQ(CPB_GetOSData()->cursorHidden, -1);
    CPB_ShowCursor();
    EXPECT_EQ(CPB_GetOSData()->cursorHidden, 0);
}

TEST(RenderFileSpec, PathsSplitAndBuildFromTheirParts)
{
    CPB_FileSpec spec;
    // Make adds the separator and the dot where the parts lack them, and the colon after a drive.
    // Parts that already have them, as in the second path below, are not given a second one.
    ASSERT_TRUE(spec.Make(nullptr, "/usr/share/quarn", "terrain", "dat"));
    EXPECT_STREQ(spec.Path(), "/usr/share/quarn/terrain.dat");
    // One buffer takes all four parts at fixed offsets: the drive, then directory, name and
    // extension in slots of kCPB_PartBytes each. The directory keeps its last separator and the
    // extension its dot.
    char parts[kCPB_SplitBytes];
    ASSERT_TRUE(spec.Split(parts));
    EXPECT_STREQ(parts, "");
    EXPECT_STREQ(parts + kCPB_DriveBytes, "/usr/share/quarn/");
    EXPECT_STREQ(parts + kCPB_DriveBytes + kCPB_PartBytes, "terrain");
    EXPECT_STREQ(parts + kCPB_DriveBytes + 2 * kCPB_PartBytes, ".dat");
    EXPECT_FALSE(spec.Split(nullptr));

    CPB_FileSpec windows;
    ASSERT_TRUE(windows.Make("C", "\\data\\", "a.b", ".c"));
    EXPECT_STREQ(windows.Path(), "C:\\data\\a.b.c");
    CPB_FileSpec copy(windows);
    EXPECT_EQ(copy.valid, 1);
    EXPECT_STREQ(copy.Path(), windows.Path());

    const std::string long130(130, 'n');
    EXPECT_FALSE(spec.Make(nullptr, long130.c_str(), long130.c_str(), nullptr));  // 260
    // A failed Make leaves an empty path, not a shortened one or the one from before.
    EXPECT_STREQ(spec.Path(), "");
    // 259 characters of parts, but the separator and dot added would overflow the path.
    EXPECT_FALSE(spec.Make(nullptr, std::string(129, 'd').c_str(), long130.c_str(), nullptr));
}

TEST(RenderFileSpec, ModuleRelativePathsSitBesideTheExecutable)
{
    char exe[kCPB_MaxPath] = {};
    // readlink does not end its result with a zero, so the buffer is cleared beforehand and its
    // last byte is kept out of reach.
    ASSERT_GT(readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    CPB_FileSpec spec;
    ASSERT_TRUE(spec.SetModuleRelative(nullptr));
    EXPECT_STREQ(spec.Path(), exe);
    ASSERT_TRUE(spec.SetModuleRelative("presets.dat"));
    std::string expected = exe;
    // The + 1 keeps the slash, so the file name can be appended directly.
    expected = expected.substr(0, expected.rfind('/') + 1) + "presets.dat";
    EXPECT_EQ(std::string(spec.Path()), expected);
    EXPECT_FALSE(spec.SetModuleRelative(std::string(300, 'x').c_str()));
    // Here a failure keeps the earlier path, whereas a failed Make clears it.
    EXPECT_EQ(std::string(spec.Path()), expected);
}

TEST_F(RenderGlobalsTest, TheRegistryRefusesDuplicatesAndClosesRemovedGaps)
{
    CPB_FileSpec spec;
    ASSERT_TRUE(spec.Make(nullptr, "/tmp", "a", "b"));
    EXPECT_TRUE(CPB_FileSpecsEmpty());
    EXPECT_TRUE(CPB_AddFileSpec(7, 1, &spec));
    // The same id and kind are refused a second time, as are id 0 and a missing path.
    EXPECT_FALSE(CPB_AddFileSpec(7, 1, &spec));
    EXPECT_FALSE(CPB_AddFileSpec(0, 1, &spec));
    EXPECT_FALSE(CPB_AddFileSpec(8, 1, nullptr));
    EXPECT_TRUE(CPB_AddFileSpec(8, 2, &spec));
    EXPECT_TRUE(CPB_AddFileSpec(9, 2, &spec));
    // Ids 8 and 9 share kind 2, and the search returns the one added first.
    EXPECT_EQ(CPB_FindFileSpecId(2), 8);
    EXPECT_TRUE(CPB_RemoveFileSpecKind(1));
    // The entry in front is gone and the others move down in their old order, so the list has no
    // holes to skip.
    EXPECT_EQ(CPB_GetOSData()->registry[0].id, 8);
    EXPECT_EQ(CPB_GetOSData()->registry[1].id, 9);
    EXPECT_STREQ(CPB_GetOSData()->registry[1].spec->Path(), "/tmp/a.b");
    EXPECT_FALSE(CPB_RemoveFileSpecKind(1));
    EXPECT_FALSE(CPB_FileSpecsEmpty());
    // The two left are freed with the record at CPB_Terminate (LeakSanitizer would see them).
}

TEST(RenderThreads, TheExecutablePathEntryLivesAsLongAsTheSystemRecord)
{
    ASSERT_TRUE(CPB_RegisterThread());
    // The first reference enters the path of the executable under the id passed in, here 42.
    ASSERT_TRUE(CPB_StartOSData(42, 0, nullptr));
    EXPECT_EQ(CPB_FindFileSpecId(kCPB_ModuleSpecKind), 42);
    ASSERT_TRUE(CPB_StartOSData(42, 0, nullptr));  // a second reference adds nothing
    CPB_ReleaseOSData();
    // One reference is still held, so the record and its entry survive the first release. The
    // second release frees both.
    EXPECT_EQ(CPB_FindFileSpecId(kCPB_ModuleSpecKind), 42);
    CPB_ReleaseOSData();
    EXPECT_EQ(CPB_GetOSData(), nullptr);
    EXPECT_TRUE(CPB_UnregisterThread());
    // The last registration has already gone, so there is nothing left to end and the call reports
    // that.
    EXPECT_FALSE(CPB_Terminate());
}

}  // namespace
