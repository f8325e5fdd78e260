/*
 * Checks how CWindowsEnv finds resources, sizes bitmap rows, judges free memory and describes the
 * machine. A lookup passes through two tables: the platform keeps the resources registered for
 * each module, and resrefs lists the modules to search. A resource is found only when its module
 * is in both, and a module in a later slot hides the same resource of an earlier one.
 */
#include "fulcrum/core/WindowsEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Starts every test with no resource module and puts the library's own back afterwards.
class WindowsEnvTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::copy(std::begin(CWindowsEnv::resrefs), std::end(CWindowsEnv::resrefs), saved_);
        std::fill(std::begin(CWindowsEnv::resrefs), std::end(CWindowsEnv::resrefs), 0);
    }
    void TearDown() override
    {
        std::copy(std::begin(saved_), std::end(saved_), CWindowsEnv::resrefs);
        // Runs after every test, whether or not it registered anything, so no table is left for
        // the next one.
        for (platform::ModuleHandle m : {kA, kB})
            platform::UnregisterModuleResources(m);
    }

    static constexpr platform::ModuleHandle kA = 0x1000, kB = 0x2000;

private:
    platform::ModuleHandle saved_[CWindowsEnv::kResModules];
};

BITMAPINFOHEADER MakeHeader(int32_t width, uint16_t bits)
{
    BITMAPINFOHEADER h;
    h.biWidth = width;
    h.biHeight = 1;
    h.biBitCount = bits;
    return h;
}

// These are arrays, so sizeof counts the closing zero: 7 bytes for "from A" and 8 for "from B!".
// The different lengths also show which module a size came from.
const char kDataA[] = "from A";
const char kDataB[] = "from B!";
const BITMAPINFOHEADER kBitmap = MakeHeader(3, 24);
// Five bytes with the zero, too few for a bitmap header.
const char kShortBitmap[] = "tiny";
const char kArrow[] = "arrow";

const platform::SResource kTableA[] = {
    {"RAWD", 7, nullptr, kDataA, sizeof kDataA},
    {"RAWD", 8, nullptr, kDataA, sizeof kDataA},
    {platform::kResTypeBitmap, 1, nullptr, &kBitmap, sizeof kBitmap},
    {platform::kResTypeBitmap, 2, nullptr, kShortBitmap, sizeof kShortBitmap},
    {platform::kResTypeCursor, 0, "Hand", kArrow, sizeof kArrow},
};
// The same identity as in the first table but a type in small letters, so finding it as "RAWD"
// shows that case does not matter.
const platform::SResource kTableB[] = {
    {"rawd", 7, nullptr, kDataB, sizeof kDataB},
};

} // namespace

TEST_F(WindowsEnvTest, ModuleSlotsFillInOrderAndRefuseDuplicatesOrAFullTable)
{
    for (int i = 1; i <= 6; ++i)
        EXPECT_EQ(CWindowsEnv::AddResReference(i), 1) << i;
    EXPECT_EQ(CWindowsEnv::AddResReference(7), 0);
    EXPECT_EQ(CWindowsEnv::RemoveResReference(3), 1);
    EXPECT_EQ(CWindowsEnv::resrefs[2], 0);
    // The gap in slot 2 is not filled while the last slot is in use. Slot order decides which
    // module wins a lookup, so a newcomer must not land below older ones.
    EXPECT_EQ(CWindowsEnv::AddResReference(7), 0) << "the last slot is still taken";
    EXPECT_EQ(CWindowsEnv::RemoveResReference(3), 0);

    std::fill(std::begin(CWindowsEnv::resrefs), std::end(CWindowsEnv::resrefs), 0);
    EXPECT_EQ(CWindowsEnv::AddResReference(5), 1);
    EXPECT_EQ(CWindowsEnv::AddResReference(5), 0);
    // Written directly, because AddResReference refuses a second 5.
    CWindowsEnv::resrefs[2] = 5;
    EXPECT_EQ(CWindowsEnv::RemoveResReference(5), 1);
    EXPECT_EQ(CWindowsEnv::resrefs[2], 0) << "the highest slot goes first";
    EXPECT_EQ(CWindowsEnv::resrefs[0], 5);
}

TEST_F(WindowsEnvTest, ResourcesComeFromTheLaterModuleFirst)
{
    platform::RegisterModuleResources(kA, kTableA, std::size(kTableA));
    platform::RegisterModuleResources(kB, kTableB, std::size(kTableB));
    EXPECT_EQ(CWindowsEnv::GetResource("RAWD", 7), nullptr) << "no module registered for lookups";
    CWindowsEnv::AddResReference(kA);
    CWindowsEnv::AddResReference(kB);

    EXPECT_STREQ(CWindowsEnv::GetResource("RAWD", 7), "from B!");
    EXPECT_EQ(CWindowsEnv::GetResourceSize("RAWD", 7), sizeof kDataB);
    EXPECT_STREQ(CWindowsEnv::GetResource("RAWD", 8), "from A");
    // 0x10008 keeps only its low 16 bits, which are 8.
    EXPECT_STREQ(CWindowsEnv::GetResource("RAWD", 0x10008), "from A") << "identities are 16 bits";
    EXPECT_EQ(CWindowsEnv::GetResource("RAWD", 9), nullptr);
    EXPECT_EQ(CWindowsEnv::GetResourceSize("RAWD", 9), 0u);

    // The lookup returns the registered data itself, not a copy, so the addresses can be compared.
    EXPECT_EQ(CWindowsEnv::GetDIBResource(1), &kBitmap);
    EXPECT_EQ(CWindowsEnv::GetDDBResource(1), &kBitmap);
    EXPECT_EQ(CWindowsEnv::GetDIBResource(2), nullptr) << "shorter than a bitmap header";
    ASSERT_NE(CWindowsEnv::GetCursorResource("hand"), nullptr);
    EXPECT_EQ(CWindowsEnv::GetCursorResource("hand")->data, kArrow);
    EXPECT_EQ(CWindowsEnv::GetCursorResource(3), nullptr);

    CWindowsEnv::RemoveResReference(kB);
    // With the later module gone, the hidden entry of the first one shows again.
    EXPECT_STREQ(CWindowsEnv::GetResource("RAWD", 7), "from A");
}

TEST(WindowsEnv, RowBytesAreAlignedToFourBytes)
{
    struct Case {
        int32_t width;
        uint16_t bits;
        uint32_t bytes;
    };
    // Bits are rounded up to whole groups of 32: 3 pixels of 24 bits are 72 bits, so three groups
    // or 12 bytes, and 33 single bits need two groups or 8 bytes.
    for (const Case& c : {Case{3, 24, 12}, Case{33, 1, 8}, Case{32, 1, 4}, Case{5, 8, 8}, Case{1, 32, 4}, Case{0, 24, 0}})
        EXPECT_EQ(CWindowsEnv::GetDIBRowBytes(MakeHeader(c.width, c.bits)), c.bytes) << c.width << "x" << c.bits;
}

TEST(WindowsEnv, AvailableMemoryIsJudgedWithoutWrapping)
{
    const platform::SMemoryStatus small{1000, 400, 2000, 1500};
    // With these figures the limit is exactly 900, so one byte more must fail.
    EXPECT_TRUE(CWindowsEnv::CheckAvailMemory_(small, 900));
    EXPECT_FALSE(CWindowsEnv::CheckAvailMemory_(small, 901));
    EXPECT_FALSE(CWindowsEnv::CheckAvailMemory_(small, 0xFFFFFFFFu)) << "a huge request must not wrap";

    // The casts come before the shifts, since these sizes do not fit in 32 bits.
    const platform::SMemoryStatus large{uint64_t(8) << 30, uint64_t(6) << 30, uint64_t(1) << 47, uint64_t(1) << 46};
    EXPECT_TRUE(CWindowsEnv::CheckAvailMemory_(large, 1u << 20));
    EXPECT_GE(CWindowsEnv::PhysicalMemory(), 1u);
}

TEST(WindowsEnv, TheMachineIsDescribedOnce)
{
    EXPECT_EQ(CWindowsEnv::OSType(), CWindowsEnv::kOSTypeNT);
    EXPECT_STREQ(CWindowsEnv::OSDescription(), "Windows NT");
    // The major version is the low byte of the packed version number.
    EXPECT_EQ(CWindowsEnv::OSMajorVersion(), CWindowsEnv::OSGetVersion() & 0xFF);
    EXPECT_EQ(CWindowsEnv::AllocMethod(), CWindowsEnv::kAllocStandard);
    EXPECT_GE(CWindowsEnv::NumberProcessors(), 1);
    EXPECT_EQ(CWindowsEnv::OSScreenDepth(), 24u);
#if defined(__x86_64__)
    EXPECT_EQ(CWindowsEnv::ProcessorType(), 8664u);
    EXPECT_STREQ(CWindowsEnv::ProcessorDescription(), "Unknown Processor");
#endif
}
